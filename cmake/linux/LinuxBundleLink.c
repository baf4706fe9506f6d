/* Two stand-ins the Linux VST 3 module links in place of what it would take
   from the C library, so that the module loads with glibc 2.35 and needs no
   copy relocation (cmake/PortableLinuxBundle.cmake sets up both). */

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>

/* Debian's libpng16.a is compiled as position-independent executable code:
   its default error and warning handlers (JUCE's PNG writer keeps them)
   read the C library's stderr relative to the program counter, which a
   shared object cannot do. The build renames that reference to this copy of
   stderr, local to the module and taken when the module loads, before any
   image is read or written. */
FILE* kestrow_png_stderr;

__attribute__ ((constructor)) static void copyStandardError (void)
{
    kestrow_png_stderr = stderr;
}

/* The static libstdc++'s std::random_device calls arc4random, which glibc
   gained in 2.36. Linked with --wrap=arc4random, that call comes here and
   draws from getrandom (glibc 2.25) instead. A getrandom that fails for
   another reason than a signal (a kernel older than 3.17) ends the process,
   as glibc's arc4random does when it finds no entropy: the function has no
   way to report a failure. */
uint32_t __wrap_arc4random (void)
{
    uint32_t value;
    unsigned char* const bytes = (unsigned char*) &value;
    size_t filled = 0;
    while (filled < sizeof value)
    {
        const ssize_t got = getrandom (bytes + filled, sizeof value - filled, 0);
        if (got > 0)
            filled += (size_t) got;
        else if (got < 0 && errno != EINTR)
            abort();
    }
    return value;
}
