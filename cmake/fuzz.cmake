# Fuzz targets. Each is one source file defining LLVMFuzzerTestOneInput, with
# a seed corpus of small inputs in tests/fuzz/corpus/<name>/.
#
# With SPECTREL2_FUZZ=ON (clang only) every target of the project is compiled
# with coverage for libFuzzer and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target links libFuzzer's driver:
# `./run fuzz NAME SECONDS` runs one. Otherwise each target links a small
# driver that replays its seed corpus once, as the test fuzz_replay_<name>, so
# every build runs the seeds too.

option(SPECTREL2_FUZZ "Build the fuzz targets for libFuzzer (clang; implies ASan and UBSan)" OFF)

if(SPECTREL2_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SPECTREL2_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  if(SPECTREL2_SANITIZE)
    message(FATAL_ERROR "SPECTREL2_FUZZ brings its own sanitizers: leave SPECTREL2_SANITIZE empty")
  endif()
  target_compile_options(spectrel2_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(spectrel2_options INTERFACE -fsanitize=address,undefined)
  add_custom_target(fuzz_targets)
  # The list that `./run fuzz` shows and CI walks: one name per line.
  set(SPECTREL2_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
  file(WRITE ${SPECTREL2_FUZZ_LIST} "")
endif()

set(SPECTREL2_FUZZ_CORPUS_DIR ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus)
set(SPECTREL2_FUZZ_REPLAY_SOURCE ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)

# spectrel2_add_fuzz_target(NAME SOURCE LIBS...)
function(spectrel2_add_fuzz_target name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE spectrel2_options ${ARGN})
  set(corpus ${SPECTREL2_FUZZ_CORPUS_DIR}/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name}: no seed corpus in ${corpus}")
  endif()
  if(SPECTREL2_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
    file(APPEND ${SPECTREL2_FUZZ_LIST} "${name}\n")
  else()
    target_sources(${name} PRIVATE ${SPECTREL2_FUZZ_REPLAY_SOURCE})
    if(SPECTREL2_TESTS)
      add_test(NAME fuzz_replay_${name} COMMAND ${name} ${corpus})
    endif()
  endif()
endfunction()
