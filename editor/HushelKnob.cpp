// One Hushel knob, built and destroyed out of line; the attachment, declared
// last, goes first.

#include "editor/HushelKnob.h"

HushelKnob::HushelKnob() = default;

HushelKnob::~HushelKnob() = default;
