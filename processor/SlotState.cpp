// Whether two comparison slots hold the same settings.

#include "processor/SlotState.h"

#include <cmath>

namespace
{
// Values this close are the same setting; it keeps a knob that only wobbled
// from making an undo step of its own.
constexpr float sameValueTolerance = 1.0e-5f;
} // namespace

bool SlotState::isSameAs (const SlotState& other) const
{
    if (values.size() != other.values.size() || presetName != other.presetName)
        return false;

    for (size_t i = 0; i < values.size(); ++i)
        if (! (std::abs (values[i] - other.values[i]) <= sameValueTolerance)) // a NaN is never the same
            return false;

    return true;
}
