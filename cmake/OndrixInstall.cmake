# Install rules: the three libraries, the host-interface headers under include/ondrix, the
# ondrix program, a CMake package (find_package(Ondrix) gives Ondrix::ondrix,
# Ondrix::aihost, Ondrix::modelbridge and Ondrix::cli) and pkg-config files. Every path
# inside the installed tree is relative to it ($ORIGIN run paths, a package and pkg-config
# files that locate themselves), so the tree still works after being moved.
#
# Every file belongs to one of four components, the Debian packages of `make package`:
#   runtime      libondrix0       the shared library alone, what a camera application ships
#   development  libondrix-dev    its headers, CMake package, pkg-config file, unversioned link
#   tools        ondrix-tools     the ondrix program and its local detectors
#   platform     ondrix-dev-platform  the development platform stand-in (libaihost.so, the
#                development model services in it, libmodelbridge.so, the host-interface
#                headers), in a folder of its own below the library folder, so that it
#                never shadows a device's own platform libraries.
include(CMakePackageConfigHelpers)
# Installing and packaging take what the build made; `make install` and `make package`
# build first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ONDRIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ondrix)
set(ONDRIX_PLATFORM_FOLDER ondrix-dev-platform)
set(ONDRIX_PLATFORM_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${ONDRIX_PLATFORM_FOLDER})
# From the program's folder to the libraries' folder, for the program's run path.
file(RELATIVE_PATH ONDRIX_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

install(TARGETS ondrix EXPORT OndrixTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS aihost modelbridge EXPORT OndrixPlatformTargets
        LIBRARY DESTINATION ${ONDRIX_PLATFORM_LIBDIR} COMPONENT platform)
if(TARGET ondrix_cli)
  set(ONDRIX_TOOLS_FOLDER ondrix-tools)
  set_target_properties(ondrix_cli PROPERTIES
                        INSTALL_RPATH "$ORIGIN/${ONDRIX_BIN_TO_LIB};$ORIGIN/${ONDRIX_BIN_TO_LIB}/${ONDRIX_PLATFORM_FOLDER};$ORIGIN/${ONDRIX_BIN_TO_LIB}/${ONDRIX_TOOLS_FOLDER}"
                        EXPORT_NAME cli)
  install(TARGETS ondrix_cli EXPORT OndrixToolsTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  # The program's media module (codecs, video input) and detector module (local detectors),
  # which it loads on demand from its private folder, beside ONNX Runtime.
  set_target_properties(ondrix_media ondrix_detectors PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ondrix_media ondrix_detectors LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${ONDRIX_TOOLS_FOLDER}
          COMPONENT tools)
  install(EXPORT OndrixToolsTargets NAMESPACE Ondrix:: DESTINATION ${ONDRIX_CMAKE_DIR} COMPONENT tools)
  # The local detectors' runtime in a private folder of the program's (it is ONNX Runtime's
  # own prebuilt library, not a library of the system's; see cmake/ondrix-tools.lintian-overrides)
  # and their converted models in the data folder, where the program looks for them
  # (platform/local_detectors).
  install(FILES ${ONDRIX_NEURAL_MODELS_DIR}/onnxruntime/lib/libonnxruntime.so.1
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/${ONDRIX_TOOLS_FOLDER} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/ondrix-tools.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ondrix-tools COMPONENT tools)
  install(FILES ${ONDRIX_NEURAL_MODELS_DIR}/centernet.onnx ${ONDRIX_NEURAL_MODELS_DIR}/movenet-thunder.onnx
          DESTINATION ${ONDRIX_INSTALLED_MODELS_DIR} COMPONENT tools)
endif()

file(GLOB ONDRIX_HOST_INTERFACE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/include/*.h)
install(FILES ${ONDRIX_HOST_INTERFACE_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrix COMPONENT platform)
install(FILES ${ONDRIX_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrix COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/docs/embedding.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

install(EXPORT OndrixTargets NAMESPACE Ondrix:: DESTINATION ${ONDRIX_CMAKE_DIR} COMPONENT development)
install(EXPORT OndrixPlatformTargets NAMESPACE Ondrix:: DESTINATION ${ONDRIX_CMAKE_DIR} COMPONENT platform)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OndrixConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OndrixConfig.cmake INSTALL_DESTINATION ${ONDRIX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OndrixConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OndrixConfig.cmake ${PROJECT_BINARY_DIR}/OndrixConfigVersion.cmake
        DESTINATION ${ONDRIX_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own folder.
file(RELATIVE_PATH ONDRIX_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ONDRIX_PC_TO_PREFIX "${ONDRIX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ondrix.pc.in ${PROJECT_BINARY_DIR}/ondrix.pc @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/ondrix-dev-platform.pc.in ${PROJECT_BINARY_DIR}/ondrix-dev-platform.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ondrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/ondrix-dev-platform.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT platform)
