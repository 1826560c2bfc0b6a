# One check of the installed shape, run by ctest as `cmake -DSTEP=<step> ... -P`.
# WORK_DIR/prefix is the installed tree (made by the step "install", which installs into
# WORK_DIR/staging and then moves it there, so every later step proves the tree works
# after being moved).
cmake_minimum_required(VERSION 3.24)

set(PREFIX ${WORK_DIR}/prefix)
set(LIB ${PREFIX}/${LIBDIR})
# The development platform's own folder below the library folder.
set(PLATFORM_LIBDIR ${LIBDIR}/ondrix-dev-platform)
set(PLATFORM_LIB ${PREFIX}/${PLATFORM_LIBDIR})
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

# Runs a host with the environment ${ARGN} and compares what it prints with a file.
function(expect_output program expected_file)
  run(output ${CMAKE_COMMAND} -E env ${ARGN} ${program})
  file(READ ${expected_file} expected)
  expect_equal("output of ${program}" "${output}" "${expected}")
endfunction()

# Runs an example host and compares what it prints with the example's expected output.
function(expect_example_output program)
  expect_output(${program} ${SOURCE_DIR}/examples/host/expected_output.txt ${ARGN})
endfunction()

# Configures and builds the CMake project in `source` against the installed prefix; ${ARGN}
# are further cache settings.
function(build_against_prefix source build)
  file(REMOVE_RECURSE ${build})
  run(ignored ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${PREFIX}
      -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS_TEXT}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS_TEXT}"
      ${ARGN})
  run(ignored ${CMAKE_COMMAND} --build ${build})
endfunction()

# Compiles `source` into `program` with the flags pkg-config gives for `module` of the
# installed prefix; ${ARGN} are further linker arguments.
function(compile_with_pkg_config source module program)
  get_filename_component(build ${program} DIRECTORY)
  file(REMOVE_RECURSE ${build})
  file(MAKE_DIRECTORY ${build})
  run(flags ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${LIB}/pkgconfig pkg-config --cflags --libs ${module})
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(ignored ${CXX} -std=c++17 ${EXTRA_FLAGS} ${source} ${flags} ${ARGN} -o ${program})
endfunction()

# ONDRIX_VERSION of a version header, checked against its three parts.
function(header_version header out)
  file(READ ${header} text)
  foreach(part MAJOR MINOR PATCH)
    if(NOT text MATCHES "#define ONDRIX_VERSION_${part} ([0-9]+)")
      message(FATAL_ERROR "${header} has no ONDRIX_VERSION_${part}")
    endif()
    list(APPEND parts ${CMAKE_MATCH_1})
  endforeach()
  if(NOT text MATCHES "#define ONDRIX_VERSION \"([^\"]*)\"")
    message(FATAL_ERROR "${header} has no ONDRIX_VERSION")
  endif()
  list(JOIN parts "." joined)
  expect_equal("ONDRIX_VERSION against its parts" "${CMAKE_MATCH_1}" "${joined}")
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Runs a host built from the embedding guide and compares what it prints with what the
# guide's samples print: the photo's result and both captures' results, each paired with
# its capture.
function(expect_guide_output program)
  expect_output(${program} ${SOURCE_DIR}/tests/packaging/embedding_samples_expected.txt ${ARGN})
endfunction()

function(dynamic_entries file out)
  run(entries readelf -d ${file})
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${WORK_DIR}/staging ${PREFIX})
  run(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/staging)
  file(RENAME ${WORK_DIR}/staging ${PREFIX})

  foreach(path ${LIBDIR}/libondrix.so.${VERSION} ${PLATFORM_LIBDIR}/libaihost.so.${VERSION}
          ${PLATFORM_LIBDIR}/libmodelbridge.so include/ondrix/ai_host.h include/ondrix/ondrix.h
          include/ondrix/ondrix_export.h include/ondrix/odx_diagnostics.h include/ondrix/ondrix_version.h bin/ondrix
          ${LIBDIR}/cmake/Ondrix/OndrixConfig.cmake ${LIBDIR}/cmake/Ondrix/OndrixConfigVersion.cmake
          ${LIBDIR}/cmake/Ondrix/OndrixTargets.cmake ${LIBDIR}/pkgconfig/ondrix.pc)
    if(NOT EXISTS ${PREFIX}/${path})
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
  # The plain name hosts load and the SONAME link, each pointing one step further.
  foreach(library ${LIB}/libondrix ${PLATFORM_LIB}/libaihost)
    get_filename_component(name ${library} NAME)
    file(READ_SYMLINK ${library}.so plain)
    expect_equal("${name}.so" "${plain}" "${name}.so.${MAJOR}")
    file(READ_SYMLINK ${library}.so.${MAJOR} soname)
    expect_equal("${name}.so.${MAJOR}" "${soname}" "${name}.so.${VERSION}")
    dynamic_entries(${library}.so entries)
    if(NOT entries MATCHES "Library soname: \\[${name}.so.${MAJOR}\\]")
      message(FATAL_ERROR "${name}.so has no SONAME ${name}.so.${MAJOR}:\n${entries}")
    endif()
  endforeach()
  # Run paths lead only from the installed file itself.
  foreach(file ${LIB}/libondrix.so ${PLATFORM_LIB}/libaihost.so ${PLATFORM_LIB}/libmodelbridge.so ${PREFIX}/bin/ondrix)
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
  build_against_prefix(${SOURCE_DIR}/examples/host ${WORK_DIR}/find_package)
  expect_example_output(${WORK_DIR}/find_package/example_host)

elseif(STEP STREQUAL "pkg_config_example")
  # pkg-config gives no run path: the program starts with the loader's search path naming
  # the prefix's library folder and the development platform's.
  compile_with_pkg_config(${SOURCE_DIR}/examples/host/main.cpp ondrix ${WORK_DIR}/pkg_config/example_host)
  expect_example_output(${WORK_DIR}/pkg_config/example_host LD_LIBRARY_PATH=${LIB}:${PLATFORM_LIB})

elseif(STEP STREQUAL "guide_find_package")
  # The guide's host, built against the moved prefix; it loads libondrix.so by name from
  # the loader's search path, which names the prefix's library folder.
  build_against_prefix(${SOURCE_DIR}/tests/packaging/guide_host ${WORK_DIR}/guide_find_package
                       -DGUIDE_SOURCE=${GUIDE_SOURCE})
  expect_guide_output(${WORK_DIR}/guide_find_package/guide_host LD_LIBRARY_PATH=${LIB})

elseif(STEP STREQUAL "guide_pkg_config")
  compile_with_pkg_config(${GUIDE_SOURCE} ondrix-dev-platform ${WORK_DIR}/guide_pkg_config/guide_host -ldl)
  expect_guide_output(${WORK_DIR}/guide_pkg_config/guide_host LD_LIBRARY_PATH=${LIB}:${PLATFORM_LIB})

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
  set(root ${build}/root)
  file(REMOVE_RECURSE ${build})
  run(ignored cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${build})
  file(GLOB packages ${build}/*.deb)
  list(LENGTH packages count)
  expect_equal("Debian packages made" "${count}" "4")
  header_version(${BUILD_DIR}/include/ondrix_version.h version)
  # What each package has to hold; the copyright file and changelog are everyone's.
  set(holds_libondrix0 usr/${LIBDIR}/libondrix.so.${VERSION} "usr/${LIBDIR}/libondrix.so.${MAJOR} -> libondrix.so.${VERSION}")
  set(holds_libondrix-dev "usr/${LIBDIR}/libondrix.so -> libondrix.so.${MAJOR}" usr/include/ondrix/ondrix.h
      usr/include/ondrix/ondrix_version.h usr/include/ondrix/odx_diagnostics.h usr/${LIBDIR}/cmake/Ondrix/OndrixConfig.cmake
      usr/${LIBDIR}/cmake/Ondrix/OndrixTargets.cmake usr/${LIBDIR}/pkgconfig/ondrix.pc)
  set(holds_ondrix-tools usr/bin/ondrix usr/${LIBDIR}/cmake/Ondrix/OndrixToolsTargets.cmake)
  set(holds_ondrix-dev-platform usr/${PLATFORM_LIBDIR}/libaihost.so.${VERSION} usr/${PLATFORM_LIBDIR}/libmodelbridge.so
      usr/include/ondrix/ai_host.h usr/${LIBDIR}/cmake/Ondrix/OndrixPlatformTargets.cmake
      usr/${LIBDIR}/pkgconfig/ondrix-dev-platform.pc)
  set(all_files "")
  foreach(name libondrix0 libondrix-dev ondrix-tools ondrix-dev-platform)
    file(GLOB deb ${build}/${name}_*.deb)
    if(NOT deb)
      message(FATAL_ERROR "no package ${name} among ${packages}")
    endif()
    set(deb_${name} ${deb})
    run(field dpkg-deb --field ${deb} Version)
    string(STRIP "${field}" field)
    expect_equal("version of ${name} against ondrix_version.h" "${field}" "${version}")
    run(contents dpkg-deb --contents ${deb})
    foreach(path ${holds_${name}} usr/share/doc/${name}/copyright usr/share/doc/${name}/changelog.gz)
      string(FIND "${contents}" "./${path}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${name} lacks ${path}:\n${contents}")
      endif()
    endforeach()
    # Side by side: no file is in two packages.
    string(REGEX MATCHALL "\\./[^\n]*[^/\n]\n" files "${contents}")
    foreach(file ${files})
      string(REGEX REPLACE " -> .*" "" file "${file}")
      string(STRIP "${file}" file)
      if(file IN_LIST all_files)
        message(FATAL_ERROR "${file} is in two packages")
      endif()
      list(APPEND all_files "${file}")
    endforeach()
    run(ignored dpkg-deb -x ${deb} ${root})
  endforeach()

  # The runtime package: the library alone, which pulls in nothing of the tools.
  run(contents dpkg-deb --contents ${deb_libondrix0})
  if(contents MATCHES "usr/include|usr/bin|libondrix\\.so ->|libaihost|libmodelbridge")
    message(FATAL_ERROR "libondrix0 holds more than the library:\n${contents}")
  endif()
  run(depends dpkg-deb --field ${deb_libondrix0} Depends)
  dynamic_entries(${root}/usr/${LIBDIR}/libondrix.so.${VERSION} entries)
  if(NOT depends MATCHES "libopencv-core[0-9]+" OR NOT depends MATCHES "libopencv-imgproc[0-9]+")
    message(FATAL_ERROR "libondrix0 does not depend on OpenCV core and imgproc: ${depends}")
  endif()
  if("${depends}${entries}" MATCHES "dlib|videoio|objdetect|imgcodecs|ondrix-dev-platform|ondrix-tools")
    message(FATAL_ERROR "libondrix0 pulls in what only the tools need:\n${depends}\n${entries}")
  endif()
  run(shlibs dpkg-deb --info ${deb_libondrix0} shlibs)
  if(NOT shlibs MATCHES "libondrix ${MAJOR} libondrix0")
    message(FATAL_ERROR "libondrix0 has no shlibs entry for libondrix.so.${MAJOR}: ${shlibs}")
  endif()
  # The tools name the library and the platform of their version, and recommend the
  # local detectors' model data.
  run(depends dpkg-deb --field ${deb_ondrix-tools} Depends)
  foreach(needed "libondrix0 \\(= ${VERSION}\\)" "ondrix-dev-platform \\(= ${VERSION}\\)" "libdlib")
    if(NOT depends MATCHES "${needed}")
      message(FATAL_ERROR "ondrix-tools does not depend on ${needed}: ${depends}")
    endif()
  endforeach()
  run(recommends dpkg-deb --field ${deb_ondrix-tools} Recommends)
  if(NOT recommends MATCHES "libdlib-data" OR NOT recommends MATCHES "opencv-data")
    message(FATAL_ERROR "ondrix-tools does not recommend the local detectors' model files: ${recommends}")
  endif()
  # The platform stand-in never lands in the library folder itself, where it would shadow
  # a device's own.
  file(GLOB shadowing ${root}/usr/${LIBDIR}/libaihost* ${root}/usr/${LIBDIR}/libmodelbridge*)
  expect_equal("platform libraries in the library folder" "${shadowing}" "")

  # Installed side by side, the program runs from the scratch root, and the library finds
  # the development platform's bridge, which is not beside it.
  execute_process(COMMAND ${root}/usr/bin/ondrix demo tilted-horizon --json --quiet
                  RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE log)
  if(NOT rc EQUAL 0 OR NOT report MATCHES "HorizonAdjustResult" OR log MATCHES "libmodelbridge")
    message(FATAL_ERROR "the packaged ondrix program (${rc}) reported no horizon:\n${report}\n${log}")
  endif()
  # Without the development files (no plain libondrix.so) the program loads the SONAME.
  set(runtime_root ${build}/runtime-root)
  foreach(name libondrix0 ondrix-tools ondrix-dev-platform)
    run(ignored dpkg-deb -x ${deb_${name}} ${runtime_root})
  endforeach()
  run(version ${runtime_root}/usr/bin/ondrix --version)
  if(NOT version MATCHES "libondrix.so ${VERSION} \\([^)]*/libondrix.so.${MAJOR}\\)")
    message(FATAL_ERROR "the packaged ondrix program without libondrix-dev: ${version}")
  endif()
  # Debian's own checks of the packages: no error.
  run(lintian_report lintian --fail-on error --tag-display-limit 0 ${packages})
  message(STATUS "lintian:\n${lintian_report}")

elseif(STEP STREQUAL "abi" OR STEP STREQUAL "abi_update")
  # The exported surface of the installed library against the description kept in the
  # sources (abi/libondrix.abi, written by libabigail's abidw; `make abi` rewrites it).
  # abidiff cannot tell a compatible change of a type from an incompatible one: every
  # removed or changed function or variable counts as incompatible and has to move the
  # SONAME (the major version); added ones are compatible. A change reviewed as compatible
  # (a field appended to a structure only the library allocates) is accepted by
  # rewriting the description.
  set(kept ${SOURCE_DIR}/abi/libondrix.abi)
  set(current ${WORK_DIR}/libondrix.abi)
  run(ignored abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --exported-interfaces-only
      --type-id-style hash --out-file ${current} ${LIB}/libondrix.so.${VERSION})
  if(STEP STREQUAL "abi_update")
    file(COPY_FILE ${current} ${kept})
    message(STATUS "wrote ${kept}")
    return()
  endif()
  execute_process(COMMAND abidiff ${kept} ${current} RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE errors)
  # abidiff's result is a bit field: 1 error, 2 usage error, 4 a change, 8 an incompatible one.
  if(NOT rc MATCHES "^[0-9]+$" OR rc EQUAL 1 OR rc EQUAL 2 OR rc EQUAL 3)
    message(FATAL_ERROR "abidiff could not compare ${kept} with ${current} (${rc}):\n${report}${errors}")
  endif()
  set(incompatible OFF)
  math(EXPR removed_bit "${rc} & 8")
  if(NOT removed_bit EQUAL 0)
    set(incompatible ON)
  endif()
  foreach(kind Functions Variables)
    if(report MATCHES "${kind} changes summary: ([0-9]+) Removed, ([0-9]+) Changed"
       AND NOT "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" STREQUAL "00")
      set(incompatible ON)
    endif()
  endforeach()
  file(STRINGS ${kept} kept_corpus REGEX "<abi-corpus " LIMIT_COUNT 1)
  file(STRINGS ${current} current_corpus REGEX "<abi-corpus " LIMIT_COUNT 1)
  string(REGEX MATCH "soname='[^']*'" kept_soname "${kept_corpus}")
  string(REGEX MATCH "soname='[^']*'" current_soname "${current_corpus}")
  if(incompatible AND kept_soname STREQUAL current_soname)
    message(FATAL_ERROR "incompatible change of the ABI of libondrix.so with the same ${current_soname}: move "
                        "the major version (the SONAME) with it, or, for a change reviewed as compatible, "
                        "rewrite the description with `make abi`.\n${report}")
  endif()
  if(NOT rc EQUAL 0)
    message(STATUS "ABI changed compatibly (or with a new SONAME, ${current_soname}); `make abi` records it:\n${report}")
  endif()

elseif(STEP STREQUAL "guide_names")
  # The guides name only what the installed headers declare: every code name of the
  # library (Odx..., Ondrix...) and every qualified name (a::b) they quote.
  file(GLOB headers ${PREFIX}/include/ondrix/*.h)
  set(declared "")
  foreach(header ${headers})
    file(READ ${header} text)
    string(APPEND declared "${text}")
  endforeach()
  foreach(guide embedding.md robustness.md)
    file(READ ${SOURCE_DIR}/docs/${guide} text)
    string(REGEX MATCHALL "`[A-Za-z_][A-Za-z0-9_:]*`" quoted "${text}")
    foreach(name ${quoted})
      string(REPLACE "`" "" name "${name}")
      if(name MATCHES "^Ondrix::" OR NOT name MATCHES "::|^(Odx|Ondrix)[A-Za-z0-9_]+$")
        continue()  # CMake targets, plain words
      endif()
      string(REPLACE "::" ";" parts "${name}")
      foreach(part ${parts})
        if(NOT declared MATCHES "[^A-Za-z0-9_]${part}[^A-Za-z0-9_]")
          message(FATAL_ERROR "docs/${guide} names `${name}`, which no installed header declares")
        endif()
      endforeach()
    endforeach()
  endforeach()

elseif(STEP STREQUAL "versions")
  # One version everywhere: the header, the CMake package, the pkg-config file.
  header_version(${PREFIX}/include/ondrix/ondrix_version.h version)
  expect_equal("ONDRIX_VERSION against the project's version" "${version}" "${VERSION}")
  include(${LIB}/cmake/Ondrix/OndrixConfigVersion.cmake)
  expect_equal("version of the CMake package" "${PACKAGE_VERSION}" "${version}")
  run(modversion ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${LIB}/pkgconfig pkg-config --modversion ondrix)
  string(STRIP "${modversion}" modversion)
  expect_equal("version of the pkg-config file" "${modversion}" "${version}")

elseif(STEP STREQUAL "demo_builds_no_tests")
  # `make demo` on a fresh clone builds only what the demo runs: the targets its recipe
  # names (read from a dry run of the Makefile), in a freshly configured tree, need the
  # commands (as Ninja lists them) that compile the ondrix program, the library and the
  # platform, and no test, stress, fuzz or benchmark program, nor the local detectors, their
  # runtime or the conversion of their models (which the full build makes).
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
          "CMakeFiles/ondrix_bench" "CMakeFiles/gtest" "_fuzz.dir" "fetch-local-models.sh --models"
          "CMakeFiles/localdetectors.dir/" "CMakeFiles/ondrix_detectors.dir/" "fetch-local-models.sh --runtime")
    string(FIND "${plan}" "${unwanted}" at)
    if(NOT at EQUAL -1)
      string(SUBSTRING "${plan}" ${at} 200 context)
      message(FATAL_ERROR "the demo builds more than it runs: ${context}")
    endif()
  endforeach()
  run(full_plan ${NINJA} -C ${DEMO_DIR}/release -t commands all)
  foreach(needed "fetch-local-models.sh --models" "CMakeFiles/ondrix_detectors.dir/")
    string(FIND "${full_plan}" "${needed}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the full build does not make the local detectors (${needed})")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${DEMO_DIR})
  message(STATUS "make demo builds ${targets} and no test program")

else()
  message(FATAL_ERROR "unknown step ${STEP}")
endif()
