#pragma once

// The measurements of one calibration path: a sweep of the input level up in
// 0.25 dB steps from -57 dB until the side chain's drive level passes the top
// of the table; from it, by linear interpolation, the input level of every
// table entry; and at that level each entry's period of drive levels, limited
// to the entry's own level. Every measurement is independent of the others,
// so helper threads take them in order while the path's own thread bisects
// the table, which waits for an entry only until its measurements are in.
// Internal to the calibration.

#include "engine/CellCalibrationWork.h"

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <vector>

namespace cellcalibration
{
class CalibrationSweep
{
public:
    // Sets the path's constants in work and starts `helpers` threads measuring.
    CalibrationSweep (CalibrationWork& work, int path, int helpers);

    // Stops the helpers after their current measurement and waits for them.
    ~CalibrationSweep();

    // Returns once work.inputLevel[i] is known and, with withLevels, entry i's
    // period of drive levels (work.levelRow (i)) too; measures while it waits.
    void awaitEntry (int i, bool withLevels);

private:
    static constexpr int maxSteps = 2400; // 600 dB of input range

    struct Task
    {
        enum Kind
        {
            none,
            sweepSteps,   // a group of sweep steps
            entryLevels   // a group of entries' periods of drive levels
        } kind = none;
        int group = 0;
    };

    // With the lock held: the next measurement anyone waits for, or none yet.
    Task takeTask();
    // Without the lock: the measurement itself.
    void measure (const Task& task);
    // With the lock held: what the measurement makes known.
    void finish (const Task& task);
    void invertKnownSteps();
    // Takes and measures one task, or waits for progress; false when nothing is left to take.
    bool helpOnce (std::unique_lock<std::mutex>& hold);
    void help();

    CalibrationWork& work;

    std::mutex lock;
    std::condition_variable progress;
    std::vector<char> stepGroupDone;
    int nextStepGroup = 0;
    int sweptSteps = 0;         // steps known from the first one on
    int firstAbove = maxSteps;  // the first step known above the top of the table
    int keptSteps = 0;          // the steps the inversion reads, once the sweep is complete
    int invertedEntries = 0;    // entries whose input level is known, from the first on
    int crossing = 1;           // the step the inversion of the next entry starts from
    std::vector<char> entryGroupDone;
    int nextEntryGroup = 0;
    bool stopping = false;
    std::exception_ptr failure;

    std::vector<std::future<void>> helpers;
};
} // namespace cellcalibration
