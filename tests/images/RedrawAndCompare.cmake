# Draws the editor's images again into a fresh folder and checks that every
# file is byte for byte the one the build embedded: the art is deterministic.
# Arguments: GENERATOR (the image program), EMBEDDED (the build's image folder),
# SCRATCH (a folder this test may empty and use).
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${GENERATOR}" "${SCRATCH}" RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
    message(FATAL_ERROR "the image generator failed: ${drawn}")
endif()

file(GLOB embedded RELATIVE "${EMBEDDED}" "${EMBEDDED}/*.png")
list(LENGTH embedded count)
if(NOT count EQUAL 7)
    message(FATAL_ERROR "expected 7 embedded images, found ${count}")
endif()
foreach(image IN LISTS embedded)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${EMBEDDED}/${image}" "${SCRATCH}/${image}"
                    RESULT_VARIABLE different)
    if(NOT different EQUAL 0)
        message(FATAL_ERROR "${image} differs when drawn again")
    endif()
endforeach()
message(STATUS "7 images drawn again, byte for byte the same")
