// The panel timer: VU needle ballistics, the history and spectrum data, and
// the slow refresh of presets, slots and the external-key warning.
#include "editor/VantorPanel.h"

#include "processor/VantorProcessor.h"

void VantorPanel::timerCallback()
{
}
