# The Linux VST 3 module is copied onto other distributions than the one that
# built it, so it carries every library but glibc's own (libc, libm and the
# dynamic loader), FreeType and zlib: libstdc++ and libgcc, libpng and libjpeg
# are linked in statically, and a version script keeps all their symbols
# local, so that they neither take nor override those of the host. No symbol
# may take a glibc version newer than 2.35 (Ubuntu 22.04): the one that would,
# arc4random (2.36, called by libstdc++'s std::random_device), is wrapped.
# The bundle tests hold the module's needed libraries, glibc versions and
# exports to this.
#
# Only the module links this way: the tests and tools that link the shared
# code in-process keep the shared libraries. A sanitizer build's module is
# left as it was: it depends on the sanitizer's runtime in its host (clang's
# sanitizers do not link such a module at all), so it cannot be portable.

set(kestrow_platform_dir ${CMAKE_CURRENT_LIST_DIR}/linux)

# Debian's libpng16.a is built as position-independent executable code: one
# object reads the C library's stderr relative to the program counter, which
# the linker refuses in a shared object. The module links a copy of the
# archive whose reference is renamed to a copy of stderr in the module
# (cmake/linux/LinuxBundleLink.c). Every other reference of the archive is to
# its own symbols or to functions, which the version script keeps valid.
function(_kestrow_png_archive_for_modules result)
    find_library(KESTROW_PNG_ARCHIVE NAMES libpng16.a REQUIRED)
    set(renamed "${CMAKE_BINARY_DIR}/module-libs/libpng16.a")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/module-libs")
    execute_process(
        COMMAND ${CMAKE_OBJCOPY} --redefine-sym stderr=kestrow_png_stderr "${KESTROW_PNG_ARCHIVE}" "${renamed}.new"
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Cannot rename stderr in a copy of ${KESTROW_PNG_ARCHIVE} with ${CMAKE_OBJCOPY}.")
    endif()
    # Replaced only when it changes, so a reconfigure does not relink the module.
    file(COPY_FILE "${renamed}.new" "${renamed}" ONLY_IF_DIFFERENT)
    file(REMOVE "${renamed}.new")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTROW_PNG_ARCHIVE}")
    set(${result} "${renamed}" PARENT_SCOPE)
endfunction()

# JUCE links libpng and libjpeg through one pkg-config target, shared. A
# target whose KESTROW_PORTABLE_MODULE property is on takes the static
# archives from it instead.
function(_kestrow_offer_static_image_codecs)
    get_target_property(shared pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE_LINK_LIBRARIES)
    _kestrow_png_archive_for_modules(png_archive)
    find_library(KESTROW_JPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
    # libpng's archive needs zlib, which stays shared.
    set(static "${png_archive};${KESTROW_JPEG_ARCHIVE};z")
    set(wanted "$<BOOL:$<TARGET_PROPERTY:KESTROW_PORTABLE_MODULE>>")
    list(TRANSFORM static PREPEND "$<${wanted}:")
    list(TRANSFORM static APPEND ">")
    list(TRANSFORM shared PREPEND "$<$<NOT:${wanted}>:")
    list(TRANSFORM shared APPEND ">")
    set_target_properties(pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES INTERFACE_LINK_LIBRARIES "${static};${shared}")
endfunction()

function(kestrow_make_bundle_portable target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR KESTROW_SANITIZE OR KESTROW_TSAN)
        return()
    endif()
    _kestrow_offer_static_image_codecs()
    set_target_properties(${target} PROPERTIES KESTROW_PORTABLE_MODULE ON)
    target_sources(${target} PRIVATE ${kestrow_platform_dir}/LinuxBundleLink.c)
    target_link_options(${target} PRIVATE
        -static-libstdc++
        -static-libgcc
        -Wl,--wrap=arc4random
        "-Wl,--version-script=${kestrow_platform_dir}/LinuxBundleExports.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${kestrow_platform_dir}/LinuxBundleExports.map)
endfunction()
