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

# The Debian packages that own the libraries the installed files link.
set(ONDRIX_PACKAGE_LINKED ${OPENCV_CORE_LIBRARY} ${OPENCV_IMGPROC_LIBRARY})
if(TARGET ondrix_cli)
  list(APPEND ONDRIX_PACKAGE_LINKED ${OPENCV_IMGCODECS_LIBRARY})
endif()
set(ONDRIX_PACKAGE_DEPENDS libc6 libstdc++6)
foreach(library ${ONDRIX_PACKAGE_LINKED})
  get_filename_component(resolved ${library} REALPATH)
  execute_process(COMMAND dpkg-query -S ${resolved} OUTPUT_VARIABLE owner ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  if(owner)
    list(APPEND ONDRIX_PACKAGE_DEPENDS ${owner})
  endif()
endforeach()
list(REMOVE_DUPLICATES ONDRIX_PACKAGE_DEPENDS)
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${ONDRIX_PACKAGE_DEPENDS}")

include(CPack)
