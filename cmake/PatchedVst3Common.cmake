# JUCE 7.0.5's VST 3 client copies each input bus's channel mapping (which
# holds a std::vector) by value in every process call, so the shipped bundle
# allocates on the audio thread. The plug-in's VST 3 module therefore compiles
# against a copy of that header, generated here from the installed one, that
# takes the mapping by reference (as later JUCE versions do). The wrapper
# includes the header by its module path, so the copy's folder goes first on
# the module target's include path; nothing else sees it.

function(kestrow_use_patched_vst3_common target)
    set(relative juce_audio_processors/format_types/juce_VST3Common.h)
    set(original "${JUCE_MODULES_DIR}/${relative}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "Cannot find JUCE's ${relative} (JUCE_MODULES_DIR is '${JUCE_MODULES_DIR}').")
    endif()

    set(by_value "            const auto mapping = map[busIndex];")
    set(by_reference "            const auto& mapping = map[busIndex];")
    file(READ "${original}" text)
    string(FIND "${text}" "${by_value}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR
            "${original} does not hold the line '${by_value}' that copies a channel mapping per block. "
            "This JUCE is not 7.0.5: check whether its VST 3 client still allocates in process() and "
            "update cmake/PatchedVst3Common.cmake.")
    endif()
    string(REPLACE "${by_value}" "${by_reference}" patched "${text}")

    set(include_dir "${CMAKE_CURRENT_BINARY_DIR}/patched-juce")
    # Written only when it changes, so a reconfigure does not rebuild the module.
    file(WRITE "${include_dir}/${relative}.new" "${patched}")
    file(COPY_FILE "${include_dir}/${relative}.new" "${include_dir}/${relative}" ONLY_IF_DIFFERENT)
    file(REMOVE "${include_dir}/${relative}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
    target_include_directories(${target} BEFORE PRIVATE "${include_dir}")
endfunction()
