// kestrow-calibration OUT.cpp: calibrates the gain cell at the oversampled
// rates of the standard host rates and writes the results as a C++ source that
// defines embeddedCalibrations (engine/EmbeddedCalibrations.h). Every value is
// written as a hexadecimal literal, so the embedded records are bit for bit
// what the calibration computed. The build runs it and compiles the output
// into the engine.

#include "engine/GainCell.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
// The standard host rates, from 8 to 384 kHz.
constexpr double standardHostRates[] = { 8000.0,  11025.0, 16000.0, 22050.0,  32000.0,  44100.0,  48000.0,
                                         64000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

// The oversampled rates they run at, each once, in rising order: eleven, as
// 32 and 64 kHz share 128 kHz, 44.1 and 88.2 kHz 176.4 kHz, 48 and 96 kHz 192 kHz.
std::set<double> embeddedRates()
{
    std::set<double> rates;
    for (double hostRate : standardHostRates)
        rates.insert (GainCell::oversamplingFactorFor (hostRate) * hostRate);
    return rates;
}

std::string hexLiteral (double value)
{
    char text[64];
    std::snprintf (text, sizeof text, "%a", value);
    return text;
}

std::string hexLiteral (float value)
{
    return hexLiteral (static_cast<double> (value)) + "f";
}

void writeTable (std::FILE* out, const float* table)
{
    std::fputs ("          {", out);
    for (int k = 0; k < CellCalibration::tableSize; ++k)
        std::fprintf (out, "%s%s", k % 6 == 0 ? "\n              " : " ", (hexLiteral (table[k]) + ",").c_str());
    std::fputs ("\n          },\n", out);
}

void writeRecord (std::FILE* out, double rate, const CellCalibration& calibration)
{
    std::fprintf (out, "    { %s, // %.1f Hz\n      {\n", hexLiteral (rate).c_str(), rate);
    writeTable (out, calibration.compressTable);
    writeTable (out, calibration.limitTable);
    std::fprintf (out, "          %s,\n          %s,\n      } },\n", hexLiteral (calibration.detectorPeakDb).c_str(),
                  hexLiteral (calibration.maxCalibrationErrorDb).c_str());
}

std::string contentsOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Written beside the target and renamed, so that an interrupted run never
// leaves a partial source behind; an unchanged source is left untouched, so
// that the build does not compile it again. Written in binary mode and renamed
// through std::filesystem, which replaces an existing file on Windows too
// (std::rename does not there), so both systems write the same bytes.
bool writeSource (const std::string& path)
{
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen (partial.c_str(), "wb");
    if (out == nullptr)
        return false;

    std::fputs ("// Written by kestrow-calibration while building; do not edit.\n\n"
                "#include \"engine/EmbeddedCalibrations.h\"\n\n"
                "const EmbeddedCalibration embeddedCalibrations[] = {\n",
                out);
    const GainCell cell;
    const std::set<double> rates = embeddedRates();
    for (double rate : rates)
    {
        CellCalibration calibration;
        cell.buildCalibration (rate, calibration);
        writeRecord (out, rate, calibration);
    }
    std::fprintf (out, "};\n\nconst int embeddedCalibrationCount = %d;\n", static_cast<int> (rates.size()));

    const bool complete = std::ferror (out) == 0;
    const bool written = std::fclose (out) == 0 && complete;
    if (written && contentsOf (partial) == contentsOf (path))
        return std::remove (partial.c_str()) == 0;
    std::error_code error;
    if (written)
        std::filesystem::rename (partial, path, error);
    return written && ! error;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kestrow-calibration OUT.cpp\n");
        return 2;
    }
    if (! writeSource (argv[1]))
    {
        std::fprintf (stderr, "kestrow-calibration: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
