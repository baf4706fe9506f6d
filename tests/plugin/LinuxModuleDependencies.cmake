# What the bundle's Linux module asks of the machine that loads it, read from
# the built file: the libraries it needs (exactly glibc's, FreeType and zlib),
# the newest glibc symbol version it takes (at most that of Ubuntu 22.04), and
# the symbols it exports (exactly the VST 3 entry points).
#
#   cmake -DMODULE=<.so> -DCHECK=libraries|glibc|exports
#         -DREADELF=<readelf> -DNM=<nm> -P LinuxModuleDependencies.cmake

set(allowed_libraries ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libfreetype.so.6 libz.so.1)
set(newest_glibc 2.35)
set(entry_points GetPluginFactory ModuleEntry ModuleExit)

function(run_tool result)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE failed)
    if(failed)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed: ${errors}")
    endif()
    set(${result} "${output}" PARENT_SCOPE)
endfunction()

# Names the first few of what is found but not expected, and what is missing.
function(expect_same_set noun found expected)
    set(extra ${found})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${found})
    if(extra OR missing)
        list(LENGTH extra extra_count)
        list(SUBLIST extra 0 10 shown)
        list(JOIN shown "\n    " shown)
        list(JOIN missing ", " missing)
        if(NOT missing)
            set(missing "none")
        endif()
        message(FATAL_ERROR "${MODULE}: ${extra_count} ${noun} beyond the expected ones:\n    ${shown}\n"
            "Expected but missing: ${missing}")
    endif()
endfunction()

function(check_libraries)
    run_tool(dynamic ${READELF} --dynamic --wide "${MODULE}")
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${dynamic}")
    set(needed)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${line}")
        list(APPEND needed ${library})
    endforeach()
    expect_same_set("needed libraries" "${needed}" "${allowed_libraries}")
endfunction()

# Every version the module requires, from its version-needs section: the
# dynamic loader refuses a module that requires one the C library lacks.
function(check_glibc)
    run_tool(versions ${READELF} --version-info --wide "${MODULE}")
    string(REGEX MATCHALL "Name: GLIBC_[^ \n]+" names "${versions}")
    if(NOT names)
        message(FATAL_ERROR "${MODULE} requires no glibc version at all: is it a glibc module?")
    endif()
    set(newest 0)
    foreach(name IN LISTS names)
        string(REGEX REPLACE "^Name: GLIBC_" "" version "${name}")
        if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)+$")
            message(FATAL_ERROR "${MODULE} requires glibc's GLIBC_${version}, which no other glibc promises to keep.")
        endif()
        if(version VERSION_GREATER newest)
            set(newest ${version})
        endif()
    endforeach()
    if(newest VERSION_GREATER newest_glibc)
        run_tool(symbols ${READELF} --dyn-syms --wide "${MODULE}")
        string(REGEX MATCHALL "[^ \n]+@GLIBC_${newest}" takers "${symbols}")
        message(FATAL_ERROR "${MODULE} requires GLIBC_${newest}, newer than ${newest_glibc}, for: ${takers}")
    endif()
    message(STATUS "Newest glibc version required: ${newest}")
endfunction()

function(check_exports)
    run_tool(defined ${NM} --dynamic --defined-only --format=posix "${MODULE}")
    string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${defined}")
    list(TRANSFORM names STRIP)
    expect_same_set("exported symbols" "${names}" "${entry_points}")
endfunction()

if(CHECK STREQUAL "libraries")
    check_libraries()
elseif(CHECK STREQUAL "glibc")
    check_glibc()
elseif(CHECK STREQUAL "exports")
    check_exports()
else()
    message(FATAL_ERROR "CHECK must be libraries, glibc or exports, not '${CHECK}'.")
endif()
