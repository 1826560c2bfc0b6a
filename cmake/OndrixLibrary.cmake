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

# The library: every source below service/ and client/.
file(GLOB_RECURSE ONDRIX_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/service/*.cpp
  ${PROJECT_SOURCE_DIR}/client/*.cpp)
# Development aid: leave out sources matching a regular expression (for example work in
# progress of another checkout area) with -DONDRIX_SOURCE_EXCLUDE=<regex>.
set(ONDRIX_SOURCE_EXCLUDE "" CACHE STRING "Regex of library and test sources to leave out")
if(ONDRIX_SOURCE_EXCLUDE)
  list(FILTER ONDRIX_SOURCES EXCLUDE REGEX "${ONDRIX_SOURCE_EXCLUDE}")
endif()

# The version header, made from the project's version (the one source of every version
# the build writes: the SONAME, OdxGetVersion, the CMake and pkg-config files, the packages).
set(ONDRIX_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ondrix_version.h.in ${ONDRIX_GENERATED_INCLUDE_DIR}/ondrix_version.h @ONLY)

# What compiling against the library's internals needs.
add_library(ondrix_internal_usage INTERFACE)
target_include_directories(ondrix_internal_usage INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/service
                           ${ONDRIX_GENERATED_INCLUDE_DIR} ${OPENCV_INCLUDE_DIR})
target_link_libraries(ondrix_internal_usage INTERFACE aihost ${OPENCV_CORE_LIBRARY} ${OPENCV_IMGPROC_LIBRARY}
                      Threads::Threads ${CMAKE_DL_LIBS})

add_library(ondrix_objects OBJECT ${ONDRIX_SOURCES})
# The pixel loops of the photo and frame measures are plain loops across output pixels left
# to the vectoriser. Contraction into fused multiply-adds stays off, so that every product and
# sum is rounded as written on every target (see tilt_correction/vector_dispatch.h); errno is
# not set by their square roots, which lets those vectorise too.
file(GLOB ONDRIX_PIXEL_LOOP_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/service/algos/horizon_detection/tilt_correction/*.cpp
  ${PROJECT_SOURCE_DIR}/service/algos/sharpness_estimation_v2/odx_sharpness_estimation_local.cpp
  ${PROJECT_SOURCE_DIR}/service/algos/sharpness_estimation_v2/odx_gradient_energy.cpp)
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
