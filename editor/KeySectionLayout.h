#pragma once

#include <vector>

// Where one key-panel section sits, in design units: the centre of its title,
// the centres of its control slots and its row (0 upper, 1 lower).
struct KeySectionLayout
{
    float titleCentreX = 0.0f;
    std::vector<float> controlCentreX;
    int row = 0;

    float titleCentreY() const;
    float controlCentreY() const;
};

// The eight sections' layouts, in the order the key panel adds its sections.
std::vector<KeySectionLayout> makeKeySectionLayouts();
