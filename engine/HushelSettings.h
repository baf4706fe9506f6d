#pragma once

// The Hushel section's settings, filled from its parameters before every block
// and copied whole into the stage. A frequency of 0 means that band or filter
// is off; gains are in decibels.
struct HushelSettings
{
    bool on = false;        // the section is in: its switch on, the plug-in active, Key Listen off
    bool invert = false;    // the section's output polarity is inverted
    bool bandsIn = true;    // the three bands together
    bool filtersIn = true;  // the high-pass and the low-pass together
    double highPassHz = 0.0;
    double lowShelfHz = 0.0;
    double lowShelfDb = 0.0;
    double midHz = 0.0;
    double midDb = 0.0;
    bool narrowMid = true;  // Q 2 instead of Q 0.7
    double highShelfHz = 0.0;
    double highShelfDb = 0.0;
    double lowPassHz = 0.0;

    // Exact comparison of every field; a NaN never compares equal.
    bool operator== (const HushelSettings& other) const;
    bool operator!= (const HushelSettings& other) const { return ! (*this == other); }
};
