// Holding back what libraries write to standard error while one step runs.
//
// Some system libraries print their own complaints straight to the process's standard error
// (the sound library's back ends do, line after line, when a machine has no sound device).
// A caller that can judge them only once the step is over starts a capture before the step
// and finishes it after: the text written meanwhile comes back as a string, and the caller
// either writes it out after all (the step worked and the lines may matter) or files it
// away. Start and Finish pair on one thread; while a capture runs, standard error of the
// whole process goes to a temporary file, so captures are for short steps at start-up.

#pragma once

#include <cstdio>
#include <string>

class ErrorOutputCapture
{
public:
    ErrorOutputCapture() = default;
    ErrorOutputCapture(const ErrorOutputCapture &) = delete;
    ErrorOutputCapture &operator=(const ErrorOutputCapture &) = delete;
    ~ErrorOutputCapture();  // finishes a running capture and drops its text

    // Sends standard error to a temporary file; false (and nothing changed) when no file or
    // descriptor can be had, or when a capture already runs.
    bool Start();
    // Puts standard error back and returns what was written to it since Start; an empty
    // string when no capture runs.
    std::string Finish();
    bool IsRunning() const { return saved_descriptor_ >= 0; }

private:
    int saved_descriptor_ = -1;  // the real standard error while a capture runs
    FILE *file_ = nullptr;       // where the captured text goes
};
