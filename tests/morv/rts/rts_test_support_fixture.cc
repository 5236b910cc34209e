// Shared set-up of the RTS tests.

#include "ddf/reader.h"
#include "kri/message.h"
#include "morv/rts/rts_commands.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"

namespace
{
// Runs before and after each test, since the script list and both flags are globals that would
// otherwise carry over into the next test.
void ResetAll()
{
    RtsClearEverything();
    strict_errors = false;
    no_warnings = false;
}
}  // namespace

void RtsTest::SetUp()
{
    ResetAll();
}

void RtsTest::TearDown()
{
    ResetAll();
}

void ReadRts(const std::string &text)
{
    RtsParseText(text, "t.rts");
}

// The pointers are borrowed from the global list and keep its order; an empty list gives an empty
// vector.
std::vector<RadScript *> RtsScriptList()
{
    std::vector<RadScript *> list;
    for (RadScript *script = rts_scripts; script != nullptr; script = script->next)
        list.push_back(script);
    return list;
}

// The last of the given lines must end in a newline, because END_RADIUS_TRIGGER is joined straight
// onto it.
std::string OneTrigger(const std::string &lines)
{
    return "START_MAP map01\nRADIUS_TRIGGER 0 0 64\n" + lines + "END_RADIUS_TRIGGER\nEND_MAP\n";
}
