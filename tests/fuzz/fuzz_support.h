// What every fuzz target shares: the fatal path that returns to the target, and the input as
// a file where a reader wants a path.
//
// A reader that refuses its input ends the program with ExitWithError. Under the fuzzer that
// is a correct answer, not a finding: the fuzz build links ExitWithError to a replacement
// (--wrap at link time, see CMakeLists.txt) that formats the message as the real one does and
// then unwinds back to RunReader, which reports false. The engine is built with exceptions
// there only for this. An internal check ("Assertion '...' failed", "Internal Error") is a
// finding: the replacement prints it and aborts. With MORV_FUZZ_SHOW_REFUSALS set, every
// refusal's message goes to the standard error (to see how far seeds get).
//
// Whatever global state a reader touched must be reset by the target after every input,
// refused or not, so that each input starts from the same state.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Runs the reader on the current input. False when it ended with a fatal error.
template <typename Reader>
bool RunReader(Reader reader);

// Writes the bytes to a file of this process's own (under the temporary folder, removed at
// exit) and returns its path; the same path for every call with the same suffix.
const std::string &WriteInputFile(const uint8_t *data, size_t size, const char *suffix);

// Where targets keep files they write themselves (node files): this process's own folder.
const std::string &FuzzScratchFolder();

// A level definition of MAP01 (lump MAP01, the defaults otherwise), added to the level
// definitions once; the targets that load a level make it their current map.
class LevelDefinition;
const LevelDefinition *DefineFuzzMap01();

// Thrown by the fatal path replacement; caught only by RunReader.
struct FatalErrorStop
{
};

template <typename Reader>
bool RunReader(Reader reader)
{
    try
    {
        reader();
    }
    catch (const FatalErrorStop &)
    {
        return false;
    }
    return true;
}
