# Precompiled headers for the library, the platform and the ondrix program (the test
# programs have their own in tests/): the standard and third-party headers most of their
# sources include, parsed once per target instead of once per source. make test turns them
# on in the sanitizer builds, which are not optimised, so that parsing headers is most of
# what a source costs there; the normal build compiles every source with its own includes
# only, which keeps each one complete.
set(ONDRIX_STANDARD_PRECOMPILED_HEADERS
  <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <string> <thread> <unordered_map> <vector>)

target_precompile_headers(ondrix_objects PRIVATE ${ONDRIX_STANDARD_PRECOMPILED_HEADERS} <opencv2/core.hpp>)
# The pixel loops are compiled with flags of their own, which a precompiled header made with
# the library's flags does not serve.
set_source_files_properties(${ONDRIX_PIXEL_LOOP_SOURCES} TARGET_DIRECTORY ondrix_objects
                            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

target_precompile_headers(aihost PRIVATE ${ONDRIX_STANDARD_PRECOMPILED_HEADERS})

if(TARGET ondrix_cli)
  target_precompile_headers(ondrix_cli PRIVATE ${ONDRIX_STANDARD_PRECOMPILED_HEADERS} <cstdio> <filesystem>
                            <nlohmann/json.hpp> <opencv2/core.hpp> <opencv2/imgproc.hpp>)
endif()
