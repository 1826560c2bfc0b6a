# The ondrix command-line host, its sources in tools/. It links the host platform
# (libaihost.so, shared with the library) and loads libondrix.so at run time with dlopen, as
# a device host does, so it does not link the library itself.
#
# Included by the top level before the library is defined: Ninja (1.11, Debian's) starts,
# of the jobs that are ready, the one written first, and a directory's targets are written
# in the order they were defined. The program's few long units then start first and the
# library's many short ones fill the cores around them; defined after the library, they
# started only once every library unit had, and the build ended with them on one or two
# cores.
set(ONDRIX_TOOLS_DIR ${PROJECT_SOURCE_DIR}/tools)
find_library(OPENCV_IMGCODECS_LIBRARY opencv_imgcodecs REQUIRED)
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
# The argument parser (Debian's libcli11-dev, header only).
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)

set(ONDRIX_TOOL_SOURCES
  ondrix/bundles/answer_labels.cpp
  ondrix/bundles/atomic_file.cpp
  ondrix/bundles/bundle_reader.cpp
  ondrix/bundles/bundle_writer.cpp
  ondrix/bundles/capture_bundle.cpp
  ondrix/bundles/json_field.cpp
  ondrix/bundles/staged_bundle.cpp
  ondrix/bundles/utf8_text.cpp
  ondrix/command_line/batch_runner.cpp
  ondrix/command_line/capture_command.cpp
  ondrix/command_line/command_line.cpp
  ondrix/command_line/demo_command.cpp
  ondrix/command_line/eval_command.cpp
  ondrix/command_line/import_command.cpp
  ondrix/command_line/main.cpp
  ondrix/command_line/output_guard.cpp
  ondrix/command_line/output_writer.cpp
  ondrix/command_line/photo_command.cpp
  ondrix/command_line/progress_bar.cpp
  ondrix/command_line/synth_command.cpp
  ondrix/command_line/tool_version.cpp
  ondrix/common/memory_budget.cpp
  ondrix/common/temp_folder.cpp
  ondrix/host/capture_runner.cpp
  ondrix/host/diagnostics_observer.cpp
  ondrix/host/host_listener.cpp
  ondrix/host/host_session.cpp
  ondrix/host/library_loader.cpp
  ondrix/host/library_log.cpp
  ondrix/host/library_nodes.cpp
  ondrix/host/photo_runner.cpp
  ondrix/images/frame_image.cpp
  ondrix/images/image_header.cpp
  ondrix/images/media_module_loader.cpp
  ondrix/images/program_module.cpp
  ondrix/images/quiet_opencv.cpp
  ondrix/import/detector_module_loader.cpp
  ondrix/import/import_frame_fitter.cpp
  ondrix/import/import_source.cpp
  ondrix/import/local_answer_filler.cpp
  ondrix/import/scene_chooser.cpp
  ondrix/replay/frame_matcher.cpp
  ondrix/replay/pose_crop_mapper.cpp
  ondrix/replay/pose_sequence_matcher.cpp
  ondrix/replay/replay_answer_encoder.cpp
  ondrix/replay/replay_services.cpp
  ondrix/reports/analysis_painter.cpp
  ondrix/reports/capture_evidence.cpp
  ondrix/reports/face_state.cpp
  ondrix/reports/html_report.cpp
  ondrix/reports/nice_ticks.cpp
  ondrix/reports/photo_keys.cpp
  ondrix/reports/report_path.cpp
  ondrix/reports/report_renderer.cpp
  ondrix/reports/result_printer.cpp
  ondrix/scenarios/face_model.cpp
  ondrix/scenarios/figure_model.cpp
  ondrix/scenarios/fireworks_scenario.cpp
  ondrix/scenarios/group_scenario.cpp
  ondrix/scenarios/jump_scenario.cpp
  ondrix/scenarios/pet_scenario.cpp
  ondrix/scenarios/portrait_scenario.cpp
  ondrix/scenarios/scenario_registry.cpp
  ondrix/scenarios/scene_painter.cpp
  ondrix/scenarios/tilted_horizon_scenario.cpp
)
list(TRANSFORM ONDRIX_TOOL_SOURCES PREPEND ${ONDRIX_TOOLS_DIR}/)
add_executable(ondrix_cli ${ONDRIX_TOOL_SOURCES})
set_target_properties(ondrix_cli PROPERTIES OUTPUT_NAME ondrix)
# Most of a source's compile time went into instantiating the same JSON, OpenCV and standard
# templates: the sources are compiled in groups, one unit each, and the headers they share
# are precompiled once. The groups are of about equal compile time, so that the last of
# them does not finish long after the others; a source in no group (the slowest two, and a
# new one until it is given a group) is a unit of its own. The sources of a group must not
# define the same file-scope name twice.
set_target_properties(ondrix_cli PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
function(ondrix_tool_unit group)
  list(TRANSFORM ARGN PREPEND ${ONDRIX_TOOLS_DIR}/ OUTPUT_VARIABLE sources)
  set_source_files_properties(${sources} PROPERTIES UNITY_GROUP ${group})
endfunction()
ondrix_tool_unit(bundle_reading ondrix/bundles/answer_labels.cpp ondrix/bundles/bundle_reader.cpp
                 ondrix/bundles/json_field.cpp ondrix/bundles/utf8_text.cpp)
ondrix_tool_unit(bundle_writing ondrix/bundles/atomic_file.cpp ondrix/bundles/bundle_writer.cpp
                 ondrix/bundles/capture_bundle.cpp ondrix/bundles/staged_bundle.cpp)
ondrix_tool_unit(batches ondrix/command_line/batch_runner.cpp ondrix/command_line/import_command.cpp
                 ondrix/command_line/output_writer.cpp ondrix/command_line/progress_bar.cpp)
ondrix_tool_unit(commands ondrix/command_line/capture_command.cpp ondrix/command_line/demo_command.cpp
                 ondrix/command_line/main.cpp ondrix/command_line/output_guard.cpp
                 ondrix/command_line/photo_command.cpp ondrix/command_line/synth_command.cpp
                 ondrix/command_line/tool_version.cpp)
ondrix_tool_unit(host ondrix/host/capture_runner.cpp ondrix/host/diagnostics_observer.cpp
                 ondrix/host/host_listener.cpp ondrix/host/host_session.cpp ondrix/host/library_loader.cpp
                 ondrix/host/library_log.cpp ondrix/host/library_nodes.cpp ondrix/host/photo_runner.cpp)
ondrix_tool_unit(inputs ondrix/common/memory_budget.cpp ondrix/common/temp_folder.cpp
                 ondrix/images/frame_image.cpp ondrix/images/image_header.cpp ondrix/images/media_module_loader.cpp
                 ondrix/images/program_module.cpp ondrix/images/quiet_opencv.cpp
                 ondrix/import/detector_module_loader.cpp ondrix/import/import_frame_fitter.cpp
                 ondrix/import/import_source.cpp ondrix/import/local_answer_filler.cpp ondrix/import/scene_chooser.cpp)
ondrix_tool_unit(replay ondrix/replay/frame_matcher.cpp ondrix/replay/pose_crop_mapper.cpp
                 ondrix/replay/pose_sequence_matcher.cpp ondrix/replay/replay_answer_encoder.cpp
                 ondrix/replay/replay_services.cpp)
ondrix_tool_unit(pages ondrix/reports/face_state.cpp ondrix/reports/html_report.cpp ondrix/reports/nice_ticks.cpp
                 ondrix/reports/photo_keys.cpp ondrix/reports/report_path.cpp)
ondrix_tool_unit(pictures ondrix/reports/analysis_painter.cpp ondrix/reports/capture_evidence.cpp
                 ondrix/reports/report_renderer.cpp ondrix/reports/result_printer.cpp)
ondrix_tool_unit(scenarios ondrix/scenarios/face_model.cpp ondrix/scenarios/figure_model.cpp
                 ondrix/scenarios/fireworks_scenario.cpp ondrix/scenarios/group_scenario.cpp
                 ondrix/scenarios/jump_scenario.cpp ondrix/scenarios/pet_scenario.cpp
                 ondrix/scenarios/portrait_scenario.cpp ondrix/scenarios/scenario_registry.cpp
                 ondrix/scenarios/scene_painter.cpp ondrix/scenarios/tilted_horizon_scenario.cpp)
target_precompile_headers(ondrix_cli PRIVATE <algorithm> <cmath> <cstdint> <cstdio> <map> <string> <vector>
                          <nlohmann/json.hpp> <opencv2/core.hpp> <opencv2/imgproc.hpp>)
# Full debug information (the types and variables of every JSON, OpenCV and argument-parser
# template instance) took a third of the program's compile time. Line tables keep what a
# backtrace or a profile of the program needs; -DONDRIX_TOOL_DEBUG_INFO=-g gives all of it.
set(ONDRIX_TOOL_DEBUG_INFO -g1 CACHE STRING "Debug information of the ondrix program in the optimised build")
target_compile_options(ondrix_cli PRIVATE $<$<CONFIG:RelWithDebInfo>:${ONDRIX_TOOL_DEBUG_INFO}>)
target_include_directories(ondrix_cli PRIVATE ${ONDRIX_TOOLS_DIR} ${PROJECT_SOURCE_DIR}/service
                           ${ONDRIX_GENERATED_INCLUDE_DIR})
target_include_directories(ondrix_cli SYSTEM PRIVATE ${OPENCV_INCLUDE_DIR} ${NLOHMANN_JSON_INCLUDE_DIR}
                           ${CLI11_INCLUDE_DIR})
target_link_libraries(ondrix_cli PRIVATE aihost ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY} Threads::Threads
                      ${CMAKE_DL_LIBS})
# The program loads the library and its media module from its own folder: build them
# whenever it is built. The detector module is built with everything else (make build),
# not for the program alone (make demo), which runs without it.
add_dependencies(ondrix_cli ondrix modelbridge ondrix_media)
# Installed, the program sits in bin/ and the library in the library folder.
file(RELATIVE_PATH ONDRIX_TOOL_TO_LIBRARY /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
target_compile_definitions(ondrix_cli PRIVATE ONDRIX_INSTALLED_LIBRARY_DIR="${ONDRIX_TOOL_TO_LIBRARY}")

# OpenCV's image codecs and video input, for images other than raw frames and `ondrix
# import`, and the local reference detectors, for `--detect local`; the library itself
# links none of them. Loaded up front they would hold about 70 MB in every run, so they
# are in two modules that the program loads when a command first needs one
# (ondrix/images/media_module.h, ondrix/import/detector_module.h): libondrix_media.so and
# libondrix_detectors.so, the only part of the program that needs dlib and ONNX Runtime.
# The program itself links only the detectors' plain parts.
add_subdirectory(${PROJECT_SOURCE_DIR}/platform/local_detectors ${PROJECT_BINARY_DIR}/tools/local_detectors)
find_library(OPENCV_VIDEOIO_LIBRARY opencv_videoio REQUIRED)
target_link_libraries(ondrix_cli PRIVATE localdetectorparts)
add_library(ondrix_media MODULE
  ${ONDRIX_TOOLS_DIR}/media/opencv_media_module.cpp
  ${ONDRIX_TOOLS_DIR}/media/opencv_video_reader.cpp
)
target_link_libraries(ondrix_media PRIVATE ${OPENCV_VIDEOIO_LIBRARY} ${OPENCV_IMGCODECS_LIBRARY}
                      ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
add_library(ondrix_detectors MODULE
  ${ONDRIX_TOOLS_DIR}/media/local_detector_module.cpp
)
target_link_libraries(ondrix_detectors PRIVATE localdetectors ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
foreach(module ondrix_media ondrix_detectors)
  set_target_properties(${module} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${module} PRIVATE ${ONDRIX_TOOLS_DIR})
  target_include_directories(${module} SYSTEM PRIVATE ${OPENCV_INCLUDE_DIR})
endforeach()
