// What the COAL tests share: a printer that records everything the VM prints, and a VM
// made fresh for each test with that printer set.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "coal/coal_machine.h"
#include "kri/message.h"

// Everything the recording printer received since the last TakePrinted.
inline std::string &PrintedText()
{
    static std::string text;
    return text;
}

inline void RecordingPrinter(const char *format, ...)
{
    char part[4096];
    va_list values;
    va_start(values, format);
    std::vsnprintf(part, sizeof(part), format, values);
    va_end(values);
    PrintedText() += part;
}

inline std::string TakePrinted()
{
    std::string text;
    text.swap(PrintedText());
    return text;
}

struct DeleteMachine
{
    void operator()(coal::CoalMachine *machine) const { coal::DeleteVM(machine); }
};
using MachinePointer = std::unique_ptr<coal::CoalMachine, DeleteMachine>;

inline MachinePointer MakeRecordingMachine()
{
    MachinePointer machine(static_cast<coal::CoalMachine *>(coal::CreateVM()));
    machine->SetPrinter(RecordingPrinter);
    TakePrinted();
    return machine;
}

// The tools/coal_compile process run on the text written to a file of its own: its exit
// status (as waitpid gives it) and everything it printed. The options follow the file name.
struct CoalProcessResult
{
    int status;
    std::string output;
    std::string path;  // the file the text was in (removed again)
};

inline CoalProcessResult RunCoalCompileProcess(const std::string &text, const std::string &options)
{
    char path[] = "/tmp/coal_process_XXXXXX";
    const int descriptor = mkstemp(path);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(descriptor);
    const std::string command =
        std::string(MORV_BINARY_DIR) + "/tests/coal_compile " + path + " " + options + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[1024];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, count);
    const int status = pclose(pipe);
    unlink(path);
    return {status, output, path};
}

class CoalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("MORVANE_NO_ERROR_BOX", "1", 1);
        machine_ = MakeRecordingMachine();
    }

    // The listing of every function the text defines.
    std::string ListingOf(const char *text)
    {
        machine_->SetAsmDump(true);
        machine_->CompileFile(text, "listing.coal");
        return TakePrinted();
    }

    MachinePointer machine_;
};
