# `make docs` (the target ondrix_docs): HTML of the installed headers with Doxygen in
# build/<type>/docs/html. Any warning about the public headers (an undocumented name, a
# wrong parameter name) fails the build.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(ONDRIX_DOCS_HEADERS "")
  file(GLOB ONDRIX_DOCS_HOST_HEADERS ${PROJECT_SOURCE_DIR}/platform/include/*.h)
  foreach(header ${ONDRIX_DOCS_HOST_HEADERS} ${ONDRIX_PUBLIC_HEADERS})
    string(APPEND ONDRIX_DOCS_HEADERS " \"${header}\"")
  endforeach()
  set(ONDRIX_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
  configure_file(${PROJECT_SOURCE_DIR}/Doxyfile ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_target(ondrix_docs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ONDRIX_DOCS_OUTPUT}
    COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API documentation of the public headers in ${ONDRIX_DOCS_OUTPUT}/html"
    VERBATIM)
endif()
