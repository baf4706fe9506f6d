#pragma once

#include <string>

// What a signal that ends the tool leaves of the files it writes.
//
// Every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGXFSZ, the real-time signals,
// a crash's SIGSEGV, ...) is caught, on whichever thread it lands:
// - while a temporary file is written in place of an output, the handler
//   removes it and says the output was left as it was;
// - while the finished render is put in the output's place (renamed, or
//   copied into a file with other hard links), the signal waits until that
//   is done, so the output is never left half new and half old; then the
//   process ends with the signal, saying where the whole render is;
// - otherwise (loading the plug-in, writing a stream, ...) the handler says
//   what the output then holds, as setOutcome last gave it, if it was given.
// The process then ends by the signal itself, so its exit status says so.
// A signal the tool was started with ignored (nohup's SIGHUP) stays ignored.
// SIGPIPE is ignored, so a stream whose reader went away reports an error.
class RenderSignals
{
public:
    static void install();

    // A temporary file, temporaryName in the folder open as folder, now
    // stands for target; until temporaryEnded, a signal removes it.
    static void temporaryStarted (int folder, const std::string& temporaryName, const std::string& target);

    // The temporary file was removed, or renamed into place.
    static void temporaryEnded();

    // The finished render is about to be put in its target's place: a signal
    // waits until placingEnded.
    static void placingStarted();

    // The render was put in place, or failed to be; outcome says what the
    // target and the temporary file then hold ("OUT holds the whole new
    // render", or the failure's message). A signal that came meanwhile now
    // ends the process, after writing outcome.
    static void placingEnded (const std::string& outcome);

    // What the output holds should a signal end the tool outside the phases
    // above ("OUT was left as it was (nothing had been written to it)").
    static void setOutcome (const std::string& outcome);

    // Whether a line without its end (the progress line) stands on standard
    // error; a signal's message then starts on a line of its own.
    static void setOpenLine (bool open);
};
