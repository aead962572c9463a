# The committed corpus of every fuzz target, replayed as a test of the ordinary build: each
# target's LLVMFuzzerTestOneInput linked with a small main (replay_main.cc) instead of
# libFuzzer, and run once over every input of fuzz/corpus/<target>/, so that an input that once
# broke a rule keeps failing the test command. The targets read their inputs through
# FuzzedDataProvider.h, the header that comes with clang's fuzzer runtime (Debian:
# libclang-rt-14-dev); without it each replay test says that it was skipped and why.
file(GLOB korvida_provider_dirs LIST_DIRECTORIES true
     /usr/lib/llvm-*/lib/clang/*/include /usr/lib/clang/*/include)
# The header is the same for every target, so a cross build takes it from the build machine's
# folders too.
find_path(FUZZED_DATA_PROVIDER_DIR fuzzer/FuzzedDataProvider.h HINTS ${korvida_provider_dirs}
          NO_CMAKE_FIND_ROOT_PATH)

# The header's folder alone, without the compiler headers beside it, which are clang's own.
if(FUZZED_DATA_PROVIDER_DIR)
  set(korvida_provider_include ${PROJECT_BINARY_DIR}/fuzz-include)
  file(MAKE_DIRECTORY ${korvida_provider_include})
  file(CREATE_LINK ${FUZZED_DATA_PROVIDER_DIR}/fuzzer ${korvida_provider_include}/fuzzer SYMBOLIC)
endif()

function(fuzz_target name library)
  if(FUZZED_DATA_PROVIDER_DIR)
    add_executable(${name}_replay ${CMAKE_CURRENT_LIST_DIR}/${name}.cc
                   ${CMAKE_CURRENT_LIST_DIR}/replay_main.cc)
    target_include_directories(${name}_replay SYSTEM PRIVATE ${korvida_provider_include})
    target_link_libraries(${name}_replay PRIVATE ${library} test_support_files)
    add_test(NAME FuzzCorpus.${name}
             COMMAND ${name}_replay ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
  else()
    add_test(NAME FuzzCorpus.${name}
             COMMAND sh -c "echo 'skipped: no fuzzer/FuzzedDataProvider.h (libclang-rt-14-dev)'; exit 77")
    set_tests_properties(FuzzCorpus.${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
