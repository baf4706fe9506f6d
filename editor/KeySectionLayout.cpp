// Where each key-panel section sits on the panel.

#include "editor/KeySectionLayout.h"

float KeySectionLayout::titleCentreY() const
{
    return row == 0 ? 1461.0f : 1702.0f;
}

float KeySectionLayout::controlCentreY() const
{
    return row == 0 ? 1579.0f : 1813.0f;
}

std::vector<KeySectionLayout> makeKeySectionLayouts()
{
    return {
        { 278.0f, { 200.0f, 440.0f }, 0 },                      // high-pass
        { 773.0f, { 626.0f, 754.0f, 903.0f }, 0 },              // low shelf
        { 1292.0f, { 1073.0f, 1203.0f, 1355.0f, 1504.0f }, 0 }, // bell
        { 271.0f, { 121.0f, 258.0f, 411.0f }, 1 },              // high shelf
        { 723.0f, { 585.0f, 721.0f, 890.0f }, 1 },              // low-pass
        { 1082.0f, { 1082.0f }, 1 },                            // emphasis
        { 1316.0f, { 1256.0f, 1383.0f }, 1 },                   // external key
        { 1565.0f, { 1565.0f }, 1 },                            // monitor
    };
}
