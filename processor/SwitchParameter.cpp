/*
 * Reports the switch's normalised value as exactly 0 or 1.
 */
#include "processor/SwitchParameter.h"

float SwitchParameter::getValue() const
{
    return get() ? 1.0f : 0.0f;
}
