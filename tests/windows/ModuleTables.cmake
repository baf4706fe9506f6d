# What the Windows plug-in module shows the loader: its export table names
# exactly the three VST 3 module functions, and its import table only DLLs
# that come with Windows (no libgcc, libstdc++ or winpthread, nothing a user
# would have to install). Reads the tables with the cross binutils' objdump.
#
#   cmake -DOBJDUMP=... -DMODULE=... -P ModuleTables.cmake

# Windows' own DLLs that a JUCE plug-in may import.
set(windows_dlls
    advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwmapi.dll dwrite.dll dxgi.dll
    gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll opengl32.dll rpcrt4.dll shell32.dll
    shlwapi.dll user32.dll uxtheme.dll version.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${MODULE}")
endif()

# Exports: the name table's entries, "\t[   0] ExitDll".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" name_table "${dump}")
string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" exports "${name_table}")
list(TRANSFORM exports REPLACE "^\t\\[ *[0-9]+\\] " "")
list(SORT exports)
if(NOT exports STREQUAL "ExitDll;GetPluginFactory;InitDll")
    message(FATAL_ERROR "The module exports '${exports}', not exactly ExitDll, GetPluginFactory and InitDll")
endif()

# Imports: "\tDLL Name: KERNEL32.dll".
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(TRANSFORM imports TOLOWER)
if(NOT imports)
    message(FATAL_ERROR "No import table found in ${MODULE}")
endif()
set(foreign ${imports})
list(REMOVE_ITEM foreign ${windows_dlls})
if(foreign)
    message(FATAL_ERROR "The module imports DLLs that do not come with Windows: ${foreign}")
endif()
list(JOIN imports ", " import_list)
message(STATUS "exports ${exports}; imports ${import_list}")
