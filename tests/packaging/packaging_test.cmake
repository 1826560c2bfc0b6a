# One check of the installed shape, run by ctest as `cmake -DSTEP=<step> ... -P`.
# WORK_DIR/prefix is the installed tree (made by the step "install", which installs into
# WORK_DIR/staging and then moves it there, so every later step proves the tree works
# after being moved).
cmake_minimum_required(VERSION 3.24)

set(PREFIX ${WORK_DIR}/prefix)
set(LIB ${PREFIX}/${LIBDIR})
separate_arguments(EXTRA_FLAGS UNIX_COMMAND "${EXTRA_FLAGS}")
string(REPLACE ";" " " EXTRA_FLAGS_TEXT "${EXTRA_FLAGS}")

# Runs a command; any failure ends the check with the command's output.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\n--- expected\n${expected}\n--- actual\n${actual}")
  endif()
endfunction()

# Runs an example host and compares what it prints with the example's expected output.
function(expect_example_output program)
  run(output ${CMAKE_COMMAND} -E env ${ARGN} ${program})
  file(READ ${SOURCE_DIR}/examples/host/expected_output.txt expected)
  expect_equal("output of ${program}" "${output}" "${expected}")
endfunction()

function(dynamic_entries file out)
  run(entries readelf -d ${file})
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${WORK_DIR}/staging ${PREFIX})
  run(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/staging)
  file(RENAME ${WORK_DIR}/staging ${PREFIX})

  foreach(path ${LIBDIR}/libondrix.so.${VERSION} ${LIBDIR}/libaihost.so.${VERSION} ${LIBDIR}/libmodelbridge.so
          include/ondrix/ai_host.h include/ondrix/ondrix.h include/ondrix/ondrix_export.h
          include/ondrix/odx_diagnostics.h bin/ondrix
          ${LIBDIR}/cmake/Ondrix/OndrixConfig.cmake ${LIBDIR}/cmake/Ondrix/OndrixConfigVersion.cmake
          ${LIBDIR}/cmake/Ondrix/OndrixTargets.cmake ${LIBDIR}/pkgconfig/ondrix.pc)
    if(NOT EXISTS ${PREFIX}/${path})
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
  # The plain name hosts load and the SONAME link, each pointing one step further.
  foreach(library ondrix aihost)
    file(READ_SYMLINK ${LIB}/lib${library}.so plain)
    expect_equal("lib${library}.so" "${plain}" "lib${library}.so.${MAJOR}")
    file(READ_SYMLINK ${LIB}/lib${library}.so.${MAJOR} soname)
    expect_equal("lib${library}.so.${MAJOR}" "${soname}" "lib${library}.so.${VERSION}")
    dynamic_entries(${LIB}/lib${library}.so entries)
    if(NOT entries MATCHES "Library soname: \\[lib${library}.so.${MAJOR}\\]")
      message(FATAL_ERROR "lib${library}.so has no SONAME lib${library}.so.${MAJOR}:\n${entries}")
    endif()
  endforeach()
  # Run paths lead only from the installed file itself.
  foreach(file ${LIB}/libondrix.so ${LIB}/libaihost.so ${LIB}/libmodelbridge.so ${PREFIX}/bin/ondrix)
    dynamic_entries(${file} entries)
    string(REGEX MATCHALL "R(UN)?PATH\\)[^\n]*\\[[^]]*\\]" paths "${entries}")
    foreach(path ${paths})
      string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${path}")
      string(REPLACE ":" ";" path "${path}")
      foreach(entry ${path})
        if(NOT entry MATCHES "^\\$ORIGIN")
          message(FATAL_ERROR "${file} has the run path ${entry}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  # No installed text names the folder it was installed into, the build or the sources.
  file(GLOB_RECURSE texts ${PREFIX}/*.cmake ${PREFIX}/*.pc)
  foreach(text ${texts})
    file(READ ${text} content)
    foreach(folder ${WORK_DIR} ${BUILD_DIR} ${SOURCE_DIR})
      string(FIND "${content}" "${folder}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${text} names ${folder}")
      endif()
    endforeach()
  endforeach()

elseif(STEP STREQUAL "exported_symbols")
  run(table nm -D -C --defined-only --format=posix ${LIB}/libondrix.so)
  string(REGEX MATCHALL "[^\n]+" lines "${table}")
  set(exported "")
  foreach(line ${lines})
    string(REGEX REPLACE " [A-Za-z] [0-9a-f]*( [0-9a-f]+)?$" "" name "${line}")
    list(APPEND exported "${name}")
  endforeach()
  list(SORT exported)
  # The list in the embedding guide: the fenced block marked "exported-symbols".
  file(READ ${SOURCE_DIR}/docs/embedding.md guide)
  string(REGEX MATCH "```text exported-symbols\n([^`]*)```" block "${guide}")
  string(REGEX MATCHALL "[^\n]+" documented "${CMAKE_MATCH_1}")
  list(SORT documented)
  list(JOIN exported "\n" exported_text)
  list(JOIN documented "\n" documented_text)
  expect_equal("dynamic symbols of the installed libondrix.so against docs/embedding.md"
               "${exported_text}" "${documented_text}")

elseif(STEP STREQUAL "find_package_example")
  set(build ${WORK_DIR}/find_package)
  file(REMOVE_RECURSE ${build})
  run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/host -B ${build} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS_TEXT}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS_TEXT}")
  run(ignored ${CMAKE_COMMAND} --build ${build})
  expect_example_output(${build}/example_host)

elseif(STEP STREQUAL "pkg_config_example")
  set(build ${WORK_DIR}/pkg_config)
  file(REMOVE_RECURSE ${build})
  file(MAKE_DIRECTORY ${build})
  run(flags ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${LIB}/pkgconfig pkg-config --cflags --libs ondrix)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(ignored ${CXX} -std=c++17 ${EXTRA_FLAGS} ${SOURCE_DIR}/examples/host/main.cpp ${flags} -o ${build}/example_host)
  expect_example_output(${build}/example_host LD_LIBRARY_PATH=${LIB})

elseif(STEP STREQUAL "installed_program")
  # The program finds the library through its own run path, from bin/ to the libraries.
  run(report ${PREFIX}/bin/ondrix demo tilted-horizon --json --quiet)
  if(NOT report MATCHES "HorizonAdjustResult")
    message(FATAL_ERROR "the installed ondrix program reported no horizon:\n${report}")
  endif()

elseif(STEP STREQUAL "subproject_example")
  set(build ${WORK_DIR}/subproject)
  file(REMOVE_RECURSE ${build})
  # No build type: the library's sources are compiled once more, as fast as they compile.
  run(ignored ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/subproject -B ${build} -G ${GENERATOR}
      -DONDRIX_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CXX})
  # Taken in as a subproject, only the libraries are built.
  file(STRINGS ${build}/CMakeCache.txt options REGEX "^ONDRIX_(WERROR|BUILD_TESTS|BUILD_TOOLS|BUILD_BENCH|INSTALL):")
  foreach(option ${options})
    if(NOT option MATCHES "=OFF$")
      message(FATAL_ERROR "as a subproject: ${option}")
    endif()
  endforeach()
  run(ignored ${CMAKE_COMMAND} --build ${build} --parallel 2)
  expect_example_output(${build}/example_host)

elseif(STEP STREQUAL "debian_package")
  set(build ${WORK_DIR}/debian)
  file(REMOVE_RECURSE ${build})
  run(ignored cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${build})
  file(GLOB packages ${build}/*.deb)
  list(LENGTH packages count)
  expect_equal("Debian packages made" "${count}" "1")
  run(contents dpkg-deb --contents ${packages})
  foreach(path usr/${LIBDIR}/libondrix.so.${VERSION} "usr/${LIBDIR}/libondrix.so -> libondrix.so.${MAJOR}"
          usr/${LIBDIR}/libaihost.so.${VERSION} usr/${LIBDIR}/libmodelbridge.so usr/include/ondrix/ai_host.h
          usr/include/ondrix/ondrix.h usr/bin/ondrix usr/${LIBDIR}/cmake/Ondrix/OndrixConfig.cmake
          usr/${LIBDIR}/pkgconfig/ondrix.pc)
    string(FIND "${contents}" "./${path}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
    endif()
  endforeach()
  run(depends dpkg-deb --field ${packages} Depends)
  if(NOT depends MATCHES "libopencv-core[0-9]+" OR NOT depends MATCHES "libopencv-imgproc[0-9]+")
    message(FATAL_ERROR "the package does not depend on OpenCV: ${depends}")
  endif()
  run(recommends dpkg-deb --field ${packages} Recommends)
  if(NOT recommends MATCHES "libdlib-data" OR NOT recommends MATCHES "opencv-data")
    message(FATAL_ERROR "the package does not recommend the local detectors' model files: ${recommends}")
  endif()

elseif(STEP STREQUAL "demo_builds_no_tests")
  # `make demo` on a fresh clone builds only what the demo runs: the targets its recipe
  # names (read from a dry run of the Makefile), in a freshly configured tree, need the
  # commands (as Ninja lists them) that compile the ondrix program, the library and the
  # platform, and no test, stress, fuzz or benchmark program.
  set(DEMO_DIR ${WORK_DIR}/demo-build)
  file(REMOVE_RECURSE ${DEMO_DIR})
  run(recipe make -n -C ${SOURCE_DIR} demo BUILD_DIR=${DEMO_DIR} JOBS=1)
  if(NOT recipe MATCHES "cmake --build ${DEMO_DIR}/release -j 1 --target ([^\n]+)\n")
    message(FATAL_ERROR "the demo recipe builds no named targets:\n${recipe}")
  endif()
  separate_arguments(targets UNIX_COMMAND "${CMAKE_MATCH_1}")

  run(configured ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${DEMO_DIR}/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  run(plan ${NINJA} -C ${DEMO_DIR}/release -t commands ${targets})
  foreach(needed ondrix_cli.dir ondrix_objects.dir aihost.dir modelbridge.dir)
    string(FIND "${plan}" "CMakeFiles/${needed}/" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the demo does not build ${needed}")
    endif()
  endforeach()
  foreach(unwanted "CMakeFiles/test_" "CMakeFiles/ondrix_test_support" "CMakeFiles/ondrix_stress"
          "CMakeFiles/ondrix_bench" "CMakeFiles/gtest" "_fuzz.dir")
    string(FIND "${plan}" "${unwanted}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${plan}" ${at} 200 context)
      message(FATAL_ERROR "the demo builds more than it runs: ${context}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${DEMO_DIR})
  message(STATUS "make demo builds ${targets} and no test program")

else()
  message(FATAL_ERROR "unknown step ${STEP}")
endif()
