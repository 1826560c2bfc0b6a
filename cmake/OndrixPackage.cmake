# `make package`: four Debian packages below /usr, split as Debian splits a library (one
# per install component, see OndrixInstall.cmake):
#   libondrix0           the shared library; depends on OpenCV core and imgproc and the C++
#                        runtime only (its platform, libaihost.so.0, is the device's)
#   libondrix-dev        headers, CMake package, pkg-config file, the unversioned link
#   ondrix-tools         the ondrix program with the local detectors it links (dlib, OpenCV
#                        video input and object detection); their model data recommended
#   ondrix-dev-platform  the development platform stand-in, below the library folder
# Each carries a machine-readable copyright file and a changelog, as lintian asks.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Ondrix developers <ondrix@ondrix.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development platform)
if(TARGET ondrix_cli)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

# dpkg-shlibdeps finds the Debian packages of every library the installed programs and
# libraries link; the project's own libraries are found in the build and left out (the
# packages name each other below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ONNX Runtime, which the local detectors link, comes with the package too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ONDRIX_OUTPUT_DIR} ${ONDRIX_NEURAL_MODELS_DIR}/onnxruntime/lib)

set(ONDRIX_EXACT_VERSION "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libondrix0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "best moments of captures, scene, face and horizon of photos
 libondrix.so runs inside a camera's host AI framework. It picks the best
 moments of short captures of people and pets and reports scene labels, face
 state, enhancement hints and the horizon tilt of single photos. Inference is
 done by the device's model services; the platform library it runs on
 (libaihost.so.0) is the device's own.")
# The loader's cache is refreshed by dpkg's trigger, once for all packages installed.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A shlibs file tells packages built against a library which package provides it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libondrix-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libondrix0 ${ONDRIX_EXACT_VERSION}, ondrix-dev-platform ${ONDRIX_EXACT_VERSION}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "development files of libondrix
 The headers of libondrix.so, its CMake package (find_package(Ondrix)), its
 pkg-config file and the unversioned link for building hosts, with the
 embedding guide. The host platform's targets and headers come from
 ondrix-dev-platform.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ondrix-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libondrix0 ${ONDRIX_EXACT_VERSION}, ondrix-dev-platform ${ONDRIX_EXACT_VERSION}")
# The model files that `ondrix ... --detect local` reads are data packages that no linked
# library pulls in; everything else works without them.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "libdlib-data, opencv-data")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "command-line host of libondrix
 The ondrix program loads libondrix.so as a device host does, replays capture
 bundles, imports footage and photos, and answers from the frames' own pixels
 with local reference detectors.")

set(CPACK_DEBIAN_PLATFORM_PACKAGE_NAME ondrix-dev-platform)
set(CPACK_DEBIAN_PLATFORM_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_PLATFORM_DESCRIPTION "development stand-in of the host platform of libondrix
 For development machines only, not for devices: the host platform that
 libondrix.so runs on (libaihost.so, with the development model services),
 the model-service bridge (libmodelbridge.so) and the host-interface headers.
 The libraries are in a folder of their own below the library folder, so
 that they never shadow a device's own platform libraries.")

# The copyright file and the changelog of every package, in its documentation folder.
set(ONDRIX_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${ONDRIX_DEBIAN_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c INPUT_FILE ${ONDRIX_DEBIAN_DIR}/changelog
                OUTPUT_FILE ${ONDRIX_DEBIAN_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
foreach(component runtime development tools platform)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${ONDRIX_DEBIAN_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component})
endforeach()

include(CPack)
