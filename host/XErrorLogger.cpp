// Kept apart from the JUCE sources: Xlib's macros clash with JUCE's names.
#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int logXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);
    return 0;
}
} // namespace

namespace vst3host
{
void installXErrorLogger()
{
    static const bool installed = [] {
        XInitThreads();
        XSetErrorHandler (logXError);
        return true;
    }();
    (void) installed;
}
} // namespace vst3host
