# libFuzzer targets, built only with TORMO_BUILD_FUZZERS (clang): every library of the build
# is instrumented for coverage and built with AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   tormo_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <seed dir> [OPTIONS <flags...>])
#
# adds the fuzzer <name> (built by the `fuzzers` target) and a CTest test of the same name,
# labelled `fuzz`, that runs it for TORMO_FUZZ_SECONDS over its seed corpus and fails on a
# crash, a leak or an input that takes longer than TORMO_FUZZ_INPUT_TIMEOUT seconds. New
# inputs it finds go to a directory in the build tree, never into the seed corpus. OPTIONS are
# libFuzzer flags of its own (a larger -max_len, say).

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TORMO_BUILD_FUZZERS needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
endif()

set(TORMO_FUZZ_SECONDS 60 CACHE STRING "How long each fuzzer runs as a test")
set(TORMO_FUZZ_INPUT_TIMEOUT 10 CACHE STRING "Longest time one input may take, in seconds")

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

add_custom_target(fuzzers)

function(tormo_add_fuzzer name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "CORPUS" "SOURCES;LIBS;OPTIONS")
  if(NOT FUZZ_SOURCES OR NOT FUZZ_CORPUS)
    message(FATAL_ERROR "tormo_add_fuzzer(${name}) needs SOURCES and CORPUS")
  endif()
  add_executable(${name} ${FUZZ_SOURCES})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})

  get_filename_component(seeds ${FUZZ_CORPUS} ABSOLUTE)
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_found)
  file(MAKE_DIRECTORY ${found})
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${TORMO_FUZZ_SECONDS} -timeout=${TORMO_FUZZ_INPUT_TIMEOUT}
            -rss_limit_mb=2048 -print_final_stats=1 ${FUZZ_OPTIONS} -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-
            ${found} ${seeds})
  math(EXPR test_timeout "${TORMO_FUZZ_SECONDS} * 2 + 60")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${test_timeout}
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
