# `make package`: a Debian package of the installed tree (libraries, headers, CMake and
# pkg-config files, the ondrix program) below /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Ondrix developers <ondrix@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)

# dpkg-shlibdeps finds the Debian packages of every library the installed programs and
# libraries link; the project's own libraries are found in the package being built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ONNX Runtime, which the local detectors link, comes with the package too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ONDRIX_OUTPUT_DIR} ${ONDRIX_NEURAL_MODELS_DIR}/onnxruntime/lib)

# The model files that `ondrix ... --detect local` reads are data packages that no linked
# library pulls in; everything else works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdlib-data, opencv-data")

include(CPack)
