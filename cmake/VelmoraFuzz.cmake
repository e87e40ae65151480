# The fuzz targets (fuzz/CMakeLists.txt), built with clang++ into build/fuzz/ as part of this
# build, and the tests fuzz.<target>, which replay each target's seeds and findings and fuzz it
# for a few seconds. On by default when clang++ links a libFuzzer program.
find_program(VELMORA_FUZZ_CXX NAMES clang++ clang++-14)
if(NOT DEFINED CACHE{VELMORA_FUZZ})
  set(links OFF)
  if(VELMORA_FUZZ_CXX)
    set(probe ${CMAKE_BINARY_DIR}/fuzzprobe)
    file(WRITE ${probe}.cpp
      "#include <cstddef>\n#include <cstdint>\n"
      "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
    execute_process(COMMAND ${VELMORA_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp
      -o ${probe} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE ${probe} ${probe}.cpp)
    if(NOT failed)
      set(links ON)
    endif()
  endif()
  message(STATUS "Fuzz targets (clang++ with libFuzzer): ${links}")
  set(VELMORA_FUZZ ${links} CACHE BOOL "Build the fuzz targets with clang++ and replay them as tests")
endif()
set(VELMORA_FUZZ_JOBS 4 CACHE STRING "Parallel jobs of the fuzz build")
if(NOT VELMORA_FUZZ)
  return()
endif()
if(NOT VELMORA_FUZZ_CXX)
  message(FATAL_ERROR "VELMORA_FUZZ needs clang++")
endif()

include(ExternalProject)
set(VELMORA_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(velmora_fuzz
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${VELMORA_FUZZ_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VELMORA_FUZZ_CXX}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${VELMORA_FUZZ_DIR} --parallel ${VELMORA_FUZZ_JOBS}
  # The fuzz build tracks its own sources.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

file(STRINGS ${PROJECT_SOURCE_DIR}/fuzz/targets.txt targets)
foreach(target ${targets})
  add_test(NAME fuzz.${target}
    COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/runtarget.sh ${VELMORA_FUZZ_DIR} 3 ${target}
      ${VELMORA_FUZZ_DIR}/runs/${target} --fresh)
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT 300)
endforeach()
