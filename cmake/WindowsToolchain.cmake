# Cross-builds the project for 64-bit Windows with Debian's MinGW-w64 GCC (the
# posix thread model, which std::thread needs), everything linked statically so
# that the plug-in needs no DLL beyond Windows' own. Programs the build runs
# (the calibration generator) and the tests run under Wine.
#
# KESTROW_WINDOWS_LIBRARIES: the folder tools/windows/build-libraries.sh
# installs libpng, libjpeg and GoogleTest into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kestrow_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kestrow_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kestrow_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kestrow_mingw}-windres)

if(NOT KESTROW_WINDOWS_LIBRARIES)
    message(FATAL_ERROR "Set KESTROW_WINDOWS_LIBRARIES to the folder of tools/windows/build-libraries.sh (tools/build-windows.sh does).")
endif()
# try_compile projects read this file again: they need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTROW_WINDOWS_LIBRARIES)

# GCC may spill 32-byte AVX registers to a stack that Win64 aligns to 16
# bytes only: the assembler turns every aligned vector move into an unaligned
# one, which costs nothing on the processors that run AVX.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# Headers, libraries and CMake packages come from the MinGW roots and the
# libraries built for Windows, never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${kestrow_mingw} ${KESTROW_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config too: otherwise it reports the build machine's Linux packages.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTROW_WINDOWS_LIBRARIES}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's JUCE is platform-independent source under the build machine's
# /usr; juceaide, which JUCE builds for itself, runs there natively.
file(GLOB kestrow_juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.*)
list(GET kestrow_juce_dirs -1 kestrow_juce_dir)
set(JUCE_DIR ${kestrow_juce_dir} CACHE PATH "Debian's JUCE CMake package")

# xsimd is header only: its own folder, never /usr/include itself (where
# Linux's headers would come in with it).
file(MAKE_DIRECTORY ${KESTROW_WINDOWS_LIBRARIES}/xsimd-include)
file(CREATE_LINK /usr/include/xsimd ${KESTROW_WINDOWS_LIBRARIES}/xsimd-include/xsimd SYMBOLIC)
set(XSIMD_INCLUDE_DIR ${KESTROW_WINDOWS_LIBRARIES}/xsimd-include CACHE PATH "xsimd's headers")

# Programs built here run under Wine, each in a Wine prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine-run.sh ${KESTROW_WINDOWS_LIBRARIES}/wine-prefix)
