// What the COAL tests share: a printer that records everything the VM prints, and a VM
// made fresh for each test with that printer set.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
