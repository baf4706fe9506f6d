/* What the Linux VST 3 module links in place of what it would take from the
   C library, so that the module loads with glibc 2.35
   (cmake/PortableLinuxBundle.cmake sets it up). */

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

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
