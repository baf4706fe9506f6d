#include "editor/HushelKnob.h"

HushelKnob::HushelKnob() = default;

HushelKnob::~HushelKnob() = default;
