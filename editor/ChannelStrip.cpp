#include "editor/ChannelStrip.h"

ChannelStrip::ChannelStrip()
    : compressButton ("COMPRESS"),
      limitButton ("LIMIT")
{
}

ChannelStrip::~ChannelStrip() = default;
