# The library, libondrix.so, and the internal target the project's own tests and tools
# link to reach what the library does not export.
#
# Every source is compiled once, into ondrix_objects, with hidden visibility. The shared
# object is linked from these objects and exports only the names marked ONDRIX_EXPORT
# (cmake/ondrix.map keeps the standard library's and OpenCV's template instances local).
# ondrix_internal links the very same objects statically, as a whole archive, so that
# the file-scope registrars are not dropped. A program links either libondrix.so or
# ondrix_internal, never both: the node registrars, the client registry, the history
# stores and the library's loggers then exist once per process, and the process-wide
# host state (node and client factories, log sink, parameters) lives in libaihost.so,
# which both shapes share.

# The library's sources, one a line (a new source is added here; make lint fails on a
# tracked source that no CMake file names).
set(ONDRIX_SOURCES
  client/v2/ai_client/ai_client.cpp
  client/v2/ai_client/client_load.cpp
  service/algos/action_detection/odx_action_detection_algo.cpp
  service/algos/action_detection/odx_action_detection_listener.cpp
  service/algos/bestmoment/bestmoment_event_listner.cpp
  service/algos/bestmoment/odx_bestmoment_algo.cpp
  service/algos/bestmoment/odx_bestmoment_rating.cpp
  service/algos/bestmoment/odx_bestmoment_run.cpp
  service/algos/bestmoment/odx_capture_analyses.cpp
  service/algos/bestmoment/odx_capture_rating.cpp
  service/algos/bestmoment/odx_capture_rating_action.cpp
  service/algos/bestmoment/odx_capture_rating_face.cpp
  service/algos/bestmoment/odx_capture_rating_raters.cpp
  service/algos/bestmoment/odx_capture_rating_scene.cpp
  service/algos/bestmoment/odx_capture_rating_sync.cpp
  service/algos/bestmoment/odx_frame_quality.cpp
  service/algos/bestmoment/odx_petsnaps_algo.cpp
  service/algos/bestmoment/odx_quality_guard.cpp
  service/algos/common/odx_event_driven_algo_base.cpp
  service/algos/common/odx_event_driven_listener.cpp
  service/algos/common/odx_frame_number_queue.cpp
  service/algos/common/odx_model_algo_base.cpp
  service/algos/common/odx_neural_network_buffer.cpp
  service/algos/facestory/odx_facestory_algo.cpp
  service/algos/facestory/odx_facestory_listener.cpp
  service/algos/horizon_detection/horizon_detection_event_listner.cpp
  service/algos/horizon_detection/odx_horizon_detection_algo.cpp
  service/algos/horizon_detection/tilt_correction/canny.cpp
  service/algos/horizon_detection/tilt_correction/hough_lines.cpp
  service/algos/horizon_detection/tilt_correction/hough_vote_rows.cpp
  service/algos/horizon_detection/tilt_correction/tap_sums.cpp
  service/algos/horizon_detection/tilt_correction/thumbnail_reduction.cpp
  service/algos/horizon_detection/tilt_correction/tilt_correction.cpp
  service/algos/object_detection/odx_object_detection_algo.cpp
  service/algos/object_detection/odx_object_detection_listener.cpp
  service/algos/pet_detection/odx_pet_algo_base.cpp
  service/algos/pet_detection/odx_pet_answer.cpp
  service/algos/pet_detection/odx_pet_attribute_algo.cpp
  service/algos/pet_detection/odx_pet_attribute_event_listner.cpp
  service/algos/pet_detection/odx_pet_attribute_listener.cpp
  service/algos/pet_detection/odx_pet_location_algo.cpp
  service/algos/pet_detection/odx_pet_location_event_listner.cpp
  service/algos/pet_detection/odx_pet_location_listener.cpp
  service/algos/pose_estimation/odx_pose_crop_history.cpp
  service/algos/pose_estimation/odx_pose_estimation_algo.cpp
  service/algos/pose_estimation/odx_pose_estimation_listener.cpp
  service/algos/scene_recognition/odx_scene_recognition_algo.cpp
  service/algos/scene_recognition/odx_scene_recognition_listener.cpp
  service/algos/sharpness_estimation_v2/odx_gradient_energy.cpp
  service/algos/sharpness_estimation_v2/odx_sharpness_estimation_global.cpp
  service/algos/sharpness_estimation_v2/odx_sharpness_estimation_local.cpp
  service/common/ainnnode_registerar.cpp
  service/common/odx_capture_tracker.cpp
  service/common/odx_common_proxy.cpp
  service/common/odx_common_proxy_mgr.cpp
  service/common/odx_deferred_teardowns.cpp
  service/common/odx_node_binding.cpp
  service/common/odx_node_table.cpp
  service/common/odx_publicbuf_mgr.cpp
  service/diagnostics/odx_diagnostics_hub.cpp
  service/event/odx_deadline_timer.cpp
  service/event/odx_event_handler.cpp
  service/event/odx_event_listener_map.cpp
  service/event/odx_event_manager.cpp
  service/event/odx_frame_event.cpp
  service/ondrix.cpp
  service/ondrix_constants.cpp
  service/ondrix_listener.cpp
  service/ondrix_service.cpp
)
list(TRANSFORM ONDRIX_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
# Development aid: leave out sources matching a regular expression (for example work in
# progress of another checkout area) with -DONDRIX_SOURCE_EXCLUDE=<regex>.
set(ONDRIX_SOURCE_EXCLUDE "" CACHE STRING "Regex of library and test sources to leave out")
if(ONDRIX_SOURCE_EXCLUDE)
  list(FILTER ONDRIX_SOURCES EXCLUDE REGEX "${ONDRIX_SOURCE_EXCLUDE}")
endif()

# What compiling against the library's internals needs.
add_library(ondrix_internal_usage INTERFACE)
target_include_directories(ondrix_internal_usage INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/service
                           ${ONDRIX_GENERATED_INCLUDE_DIR})
# Third-party headers are system headers: the stricter warnings are for this project's code.
target_include_directories(ondrix_internal_usage SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(ondrix_internal_usage INTERFACE aihost ${OPENCV_CORE_LIBRARY} ${OPENCV_IMGPROC_LIBRARY}
                      Threads::Threads ${CMAKE_DL_LIBS})

add_library(ondrix_objects OBJECT ${ONDRIX_SOURCES})
# The pixel loops of the photo and frame measures are plain loops across output pixels left
# to the vectoriser. Contraction into fused multiply-adds stays off, so that every product and
# sum is rounded as written on every target (see tilt_correction/vector_dispatch.h); errno is
# not set by their square roots, which lets those vectorise too.
set(ONDRIX_PIXEL_LOOP_SOURCES
  service/algos/horizon_detection/tilt_correction/canny.cpp
  service/algos/horizon_detection/tilt_correction/hough_lines.cpp
  service/algos/horizon_detection/tilt_correction/hough_vote_rows.cpp
  service/algos/horizon_detection/tilt_correction/tap_sums.cpp
  service/algos/horizon_detection/tilt_correction/thumbnail_reduction.cpp
  service/algos/horizon_detection/tilt_correction/tilt_correction.cpp
  service/algos/sharpness_estimation_v2/odx_sharpness_estimation_local.cpp
  service/algos/sharpness_estimation_v2/odx_gradient_energy.cpp)
list(TRANSFORM ONDRIX_PIXEL_LOOP_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
set_source_files_properties(${ONDRIX_PIXEL_LOOP_SOURCES} PROPERTIES COMPILE_OPTIONS "-O3;-ffp-contract=off;-fno-math-errno")
set_target_properties(ondrix_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# The standard headers nearly every unit includes, compiled once: parsing them was a third of
# a unit's compile time. The pixel-loop sources, compiled with other options than the
# precompiled header, parse them as written.
target_precompile_headers(ondrix_objects PRIVATE <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint>
                          <cstring> <deque> <functional> <map> <memory> <mutex> <set> <string> <thread> <vector>)
set_source_files_properties(${ONDRIX_PIXEL_LOOP_SOURCES} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
target_link_libraries(ondrix_objects PUBLIC ondrix_internal_usage)

# The names of the public headers installed under include/ondrix: the host interface of
# the platform and the library's own. A header that declares names marked ONDRIX_EXPORT
# belongs here.
set(ONDRIX_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/service/ondrix.h
  ${PROJECT_SOURCE_DIR}/service/ondrix_export.h
  ${PROJECT_SOURCE_DIR}/service/diagnostics/odx_diagnostics.h
  ${ONDRIX_GENERATED_INCLUDE_DIR}/ondrix_version.h)

set(ONDRIX_EXPORT_MAP ${PROJECT_SOURCE_DIR}/cmake/ondrix.map)
add_library(ondrix SHARED $<TARGET_OBJECTS:ondrix_objects>)
add_library(Ondrix::ondrix ALIAS ondrix)
set_target_properties(ondrix PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                        LINK_DEPENDS ${ONDRIX_EXPORT_MAP})
ondrix_library_folder(ondrix)
target_include_directories(ondrix PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/service>
                           $<BUILD_INTERFACE:${ONDRIX_GENERATED_INCLUDE_DIR}>
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/ondrix>)
target_link_libraries(ondrix PUBLIC aihost PRIVATE ${OPENCV_CORE_LIBRARY} ${OPENCV_IMGPROC_LIBRARY}
                      Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(ondrix PRIVATE -Wl,--no-undefined -Wl,--version-script=${ONDRIX_EXPORT_MAP})
# The library opens the model-service bridge that sits beside it: build them together.
add_dependencies(ondrix modelbridge)

# Built only for what links it (tests, benchmarks), not for a project that takes this one in.
add_library(ondrix_archive STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:ondrix_objects>)
target_link_libraries(ondrix_archive PUBLIC ondrix_internal_usage)
add_dependencies(ondrix_archive modelbridge)
add_library(ondrix_internal INTERFACE)
target_link_libraries(ondrix_internal INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,ondrix_archive>")
