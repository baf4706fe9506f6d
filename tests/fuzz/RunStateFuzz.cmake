# Writes a fresh seed corpus of real saved states and runs the fuzz target on
# it for a bounded time. Fails on a crash, a sanitizer report or a refused
# state that changed the settings; the input that did it is kept in WORK.
file(REMOVE_RECURSE "${WORK}/corpus")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")

execute_process(COMMAND "${SEEDS}" "${WORK}/corpus" RESULT_VARIABLE seeded)
if(NOT seeded EQUAL 0)
    message(FATAL_ERROR "writing the seed corpus failed (${seeded})")
endif()

execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -max_len=65536 -timeout=30 -print_final_stats=1
            -artifact_prefix=${WORK}/artifacts/ "${WORK}/corpus"
    RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
    message(FATAL_ERROR "the saved-state fuzz target failed (${fuzzed}); the input is in ${WORK}/artifacts")
endif()
