#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The maker's web site, opened by a click on the logo.
namespace WebLink
{
// A reserved example domain, so the logo never leads to a stranger's site;
// the maker's own address is set here once it is registered.
extern const char* const makerSiteAddress;

using Opener = std::function<void (const juce::URL&)>;

// The function that opens a link; by default the system's browser. Tests
// replace it so that no browser starts.
Opener& linkOpener();

// Opens makerSiteAddress through linkOpener(); failures are ignored.
void openMakerSite();
} // namespace WebLink
