// The maker's web address and the opener a click on the logo calls.

#include "editor/WebLink.h"

namespace WebLink
{
const char* const makerSiteAddress = "https://www.example.com/";

Opener& linkOpener()
{
    static Opener opener = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    return opener;
}

void openMakerSite()
{
    if (auto& open = linkOpener())
        open (juce::URL (makerSiteAddress));
}
} // namespace WebLink
