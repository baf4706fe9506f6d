#include "processor/SlotState.h"

#include <cmath>

bool SlotState::isSameAs (const SlotState& other) const
{
    if (values.size() != other.values.size() || presetName != other.presetName)
        return false;

    for (size_t i = 0; i < values.size(); ++i)
        if (! (std::abs (values[i] - other.values[i]) <= 1.0e-5f))
            return false;

    return true;
}
