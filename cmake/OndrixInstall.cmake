# Install rules: the three libraries, the host-interface headers under include/ondrix, the
# ondrix program, a CMake package (find_package(Ondrix) gives Ondrix::ondrix,
# Ondrix::aihost, Ondrix::modelbridge and Ondrix::cli) and a pkg-config file. Every path
# inside the installed tree is relative to it ($ORIGIN run paths, a package and a
# pkg-config file that locate themselves), so the tree still works after being moved.
include(CMakePackageConfigHelpers)
# Installing and packaging take what the build made; `make install` and `make package`
# build first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ONDRIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ondrix)
# From the program's folder to the libraries' folder, for the program's run path.
file(RELATIVE_PATH ONDRIX_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

install(TARGETS ondrix aihost modelbridge EXPORT OndrixTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET ondrix_cli)
  set_target_properties(ondrix_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${ONDRIX_BIN_TO_LIB}" EXPORT_NAME cli)
  install(TARGETS ondrix_cli EXPORT OndrixTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The local detectors' runtime beside the libraries and their converted models in the
  # data folder, where the program looks for them (platform/local_detectors).
  install(FILES ${ONDRIX_NEURAL_MODELS_DIR}/onnxruntime/lib/libonnxruntime.so.1 DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${ONDRIX_NEURAL_MODELS_DIR}/centernet.onnx ${ONDRIX_NEURAL_MODELS_DIR}/movenet-thunder.onnx
          DESTINATION ${ONDRIX_INSTALLED_MODELS_DIR})
endif()

file(GLOB ONDRIX_HOST_INTERFACE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/include/*.h)
install(FILES ${ONDRIX_HOST_INTERFACE_HEADERS} ${ONDRIX_PUBLIC_HEADERS}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrix)
install(FILES ${PROJECT_SOURCE_DIR}/docs/embedding.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT OndrixTargets NAMESPACE Ondrix:: DESTINATION ${ONDRIX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OndrixConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OndrixConfig.cmake INSTALL_DESTINATION ${ONDRIX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OndrixConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OndrixConfig.cmake ${PROJECT_BINARY_DIR}/OndrixConfigVersion.cmake
        DESTINATION ${ONDRIX_CMAKE_DIR})

# The pkg-config file finds the prefix from its own folder.
file(RELATIVE_PATH ONDRIX_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ONDRIX_PC_TO_PREFIX "${ONDRIX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ondrix.pc.in ${PROJECT_BINARY_DIR}/ondrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ondrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
