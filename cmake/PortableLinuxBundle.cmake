# The Linux VST 3 module is copied onto other distributions than the one that
# built it, so it carries the C++ runtime: libstdc++ and libgcc are linked in
# statically, and a version script keeps all their symbols local, so that
# they neither take nor override those of the host. No symbol may take a
# glibc version newer than 2.35 (Ubuntu 22.04): the one that would,
# arc4random (2.36, called by libstdc++'s std::random_device), is wrapped.
# The bundle tests hold the module's glibc versions and exports to this.
#
# Only the module links this way: the tests and tools that link the shared
# code in-process keep the shared libraries. A sanitizer build's module is
# left as it was: it depends on the sanitizer's runtime in its host (clang's
# sanitizers do not link such a module at all), so it cannot be portable.

set(kestrow_platform_dir ${CMAKE_CURRENT_LIST_DIR}/../platform)

function(kestrow_make_bundle_portable target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR KESTROW_SANITIZE OR KESTROW_TSAN)
        return()
    endif()
    set_target_properties(${target} PROPERTIES KESTROW_PORTABLE_MODULE ON)
    target_sources(${target} PRIVATE ${kestrow_platform_dir}/LinuxBundleLink.c)
    target_link_options(${target} PRIVATE
        -static-libstdc++
        -static-libgcc
        -Wl,--wrap=arc4random
        "-Wl,--version-script=${kestrow_platform_dir}/LinuxBundleExports.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${kestrow_platform_dir}/LinuxBundleExports.map)
endfunction()
