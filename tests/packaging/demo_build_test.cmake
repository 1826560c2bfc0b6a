# `make demo` on a fresh clone builds only what the demo runs: the targets its recipe names
# (read from a dry run of the Makefile), in a freshly configured tree, need the commands
# (as Ninja lists them) that compile the ondrix program, the
# library and the platform, and no test, stress, fuzz or benchmark program. Run by ctest as
# `cmake -DSOURCE_DIR=... -DWORK_DIR=... -P`.
cmake_minimum_required(VERSION 3.24)

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${stdout}\n${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run(recipe make -n -C ${SOURCE_DIR} demo BUILD_DIR=${WORK_DIR} JOBS=1)
if(NOT recipe MATCHES "cmake --build ${WORK_DIR}/release -j 1 --target ([^\n]+)\n")
  message(FATAL_ERROR "the demo recipe builds no named targets:\n${recipe}")
endif()
separate_arguments(targets UNIX_COMMAND "${CMAKE_MATCH_1}")

run(configured ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
run(plan ${NINJA} -C ${WORK_DIR}/release -t commands ${targets})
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
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "make demo builds ${targets} and no test program")
