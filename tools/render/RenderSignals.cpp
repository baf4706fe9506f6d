// The tool's signal handler and the phases of writing an output it protects:
// a temporary file being written (removed by a signal), a finished render
// being put in place (a signal waits), and anything else (a signal acts as
// it would).

#include "tools/render/RenderSignals.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The phase lives in the low byte of one atomic word; a signal that came
// while placing sits above it, so a handler and the main thread never miss
// each other's change.
enum Phase : int
{
    idle = 0,
    writingTemporary = 1,
    placing = 2,
    stopping = 3
};
constexpr int phaseMask = 0xff;
constexpr int signalShift = 8;

std::atomic<int> state { idle };
std::atomic<bool> lineOpen { false };

// What a handler writes and removes, prepared before the phase begins.
int temporaryFolder = -1;
char temporaryName[NAME_MAX + 1] = {};
char keptText[PATH_MAX + 128] = {};

// What the output holds outside those phases: two texts, one of them being
// written while a handler may read the other.
char outcomeTexts[2][PATH_MAX + 512] = {};
std::atomic<int> outcomeShown { -1 };

void writeText (const char* text)
{
    for (size_t left = std::strlen (text); left > 0;)
    {
        const auto written = ::write (STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= (size_t) written;
    }
}

// "SIGTERM", or "signal 40" for a signal without a name; safe in a handler.
void writeSignalName (int signalNumber)
{
    if (const char* name = sigabbrev_np (signalNumber))
    {
        writeText ("SIG");
        writeText (name);
        return;
    }
    char digits[16] = {};
    int at = (int) sizeof (digits) - 1;
    for (int n = signalNumber; n > 0 && at > 0; n /= 10)
        digits[--at] = (char) ('0' + n % 10);
    writeText ("signal ");
    writeText (digits + at);
}

// "kestrow-render: stopped by SIGTERM" and the rest of the message.
void writeStopMessage (int signalNumber, const char* middle, const char* rest)
{
    if (lineOpen.load())
        writeText ("\n");
    writeText ("kestrow-render: stopped by ");
    writeSignalName (signalNumber);
    writeText (middle);
    writeText (rest);
    writeText ("\n");
}

// Ends the process by the signal's own default action.
[[noreturn]] void endBy (int signalNumber)
{
    std::signal (signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, signalNumber);
    sigprocmask (SIG_UNBLOCK, &only, nullptr);
    raise (signalNumber);
    for (;;)
        pause();
}

// Another thread is ending the process: nothing more is done here.
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        pause();
}

void onSignal (int signalNumber)
{
    for (;;)
    {
        int current = state.load();
        switch (current & phaseMask)
        {
            case placing:
                if ((current >> signalShift) != 0
                    || state.compare_exchange_weak (current, current | (signalNumber << signalShift)))
                    return;
                break;
            case writingTemporary:
                if (state.compare_exchange_weak (current, stopping))
                {
                    unlinkat (temporaryFolder, temporaryName, 0);
                    writeStopMessage (signalNumber, ": ", keptText);
                    endBy (signalNumber);
                }
                break;
            case stopping:
                waitForTheEnd();
            default:
                if (outcomeShown.load() < 0)
                    endBy (signalNumber);
                if (state.compare_exchange_weak (current, stopping))
                {
                    writeStopMessage (signalNumber, ": ", outcomeTexts[outcomeShown.load()]);
                    endBy (signalNumber);
                }
                break;
        }
    }
}

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, and SIGPIPE, which is ignored.
bool endsTheProcess (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGKILL: case SIGSTOP: case SIGPIPE: case SIGCHLD: case SIGCONT: case SIGTSTP:
        case SIGTTIN: case SIGTTOU: case SIGURG: case SIGWINCH:
            return false;
        default:
            return signalNumber < SIGRTMIN - 2 || signalNumber >= SIGRTMIN;  // glibc keeps the two below SIGRTMIN
    }
}

// A signal the tool was started with ignored (nohup's SIGHUP, a shell's
// SIGINT for a background job) stays ignored.
bool isIgnored (int signalNumber)
{
    struct sigaction current {};
    return sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Moves from one phase to another unless a handler is ending the process.
void moveFrom (Phase from, Phase to)
{
    int expected = from;
    if (! state.compare_exchange_strong (expected, to) && (expected & phaseMask) == stopping)
        waitForTheEnd();
}
} // namespace

void RenderSignals::install()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    for (int s = 1; s <= SIGRTMAX; ++s)
        if (endsTheProcess (s))
            sigaddset (&action.sa_mask, s);
    for (int s = 1; s <= SIGRTMAX; ++s)
        if (endsTheProcess (s) && ! isIgnored (s))
            sigaction (s, &action, nullptr);
    std::signal (SIGPIPE, SIG_IGN);
}

void RenderSignals::temporaryStarted (int folder, const std::string& temporary, const std::string& target)
{
    temporaryFolder = folder;
    std::snprintf (temporaryName, sizeof (temporaryName), "%s", temporary.c_str());
    std::snprintf (keptText, sizeof (keptText), "%s was left as it was (the unfinished render was removed)",
                   target.c_str());
    moveFrom (idle, writingTemporary);
}

void RenderSignals::temporaryEnded()
{
    moveFrom (writingTemporary, idle);
}

void RenderSignals::placingStarted()
{
    moveFrom (writingTemporary, placing);
}

void RenderSignals::setOutcome (const std::string& outcome)
{
    const int next = outcomeShown.load() == 0 ? 1 : 0;
    std::snprintf (outcomeTexts[next], sizeof (outcomeTexts[next]), "%s", outcome.c_str());
    outcomeShown.store (next);
}

void RenderSignals::placingEnded (const std::string& outcome)
{
    setOutcome (outcome);
    const int before = state.exchange (idle);
    const int deferred = before >> signalShift;
    if ((before & phaseMask) != placing || deferred == 0)
        return;
    writeStopMessage (deferred, ", which came while the render was put in place: ", outcome.c_str());
    endBy (deferred);
}

void RenderSignals::setOpenLine (bool open)
{
    lineOpen.store (open);
}
