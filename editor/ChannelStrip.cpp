// One channel's controls, built with the mode buttons' texts; the attachments,
// declared after the controls, are destroyed first.

#include "editor/ChannelStrip.h"

ChannelStrip::ChannelStrip()
    : compressButton ("COMPRESS"),
      limitButton ("LIMIT")
{
}

ChannelStrip::~ChannelStrip() = default;
