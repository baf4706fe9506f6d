// Windows has no Xlib, so there is no error handler to install.
#include "host/Vst3Host.h"

namespace vst3host
{
void installXErrorLogger() {}
} // namespace vst3host
