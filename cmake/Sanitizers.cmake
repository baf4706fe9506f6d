# The sanitizer and fuzzer flags of the build, all in one place.
#
# kestrow_sanitizers carries the flags that KESTROW_SANITIZE or KESTROW_TSAN
# turn on. The engine's options link it, so the flags travel with the engine
# to everything that links it: the shared code (JUCE included), the tests and
# the fuzz target. With KESTROW_FUZZ the same objects also carry libFuzzer's
# coverage, so one compile of JUCE serves the sanitized tests and the fuzzer;
# only the fuzz target itself links libFuzzer, through kestrow_fuzzer.

if(KESTROW_SANITIZE AND KESTROW_TSAN)
    message(FATAL_ERROR "KESTROW_SANITIZE and KESTROW_TSAN need separate build directories.")
endif()
if(KESTROW_FUZZ AND NOT (KESTROW_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    message(FATAL_ERROR "KESTROW_FUZZ needs clang (CXX=clang++) and KESTROW_SANITIZE=ON.")
endif()

add_library(kestrow_sanitizers INTERFACE)
if(KESTROW_SANITIZE)
    set(kestrow_sanitizer_list address,undefined)
    if(KESTROW_FUZZ)
        string(APPEND kestrow_sanitizer_list ",fuzzer-no-link")
    endif()
    target_compile_options(kestrow_sanitizers INTERFACE -fsanitize=${kestrow_sanitizer_list} -fno-omit-frame-pointer)
    target_link_options(kestrow_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(KESTROW_TSAN)
    target_compile_options(kestrow_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(kestrow_sanitizers INTERFACE -fsanitize=thread)
endif()

if(KESTROW_FUZZ)
    add_library(kestrow_fuzzer INTERFACE)
    target_link_options(kestrow_fuzzer INTERFACE -fsanitize=fuzzer)
endif()
