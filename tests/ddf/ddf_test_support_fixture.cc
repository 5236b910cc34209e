// Shared helpers of the definition tests.

#include <cstdlib>

#include "ddf_test_support.h"
#include "kri/message.h"

namespace
{
// Shared by all captures, because the sink is a plain function without an object. Two captures
// alive at once would therefore mix their text, and the first to end would remove the sink for
// both.
std::string captured;
void Capture(const char *text)
{
    captured += text;
}

void StartEntry(const char *name, bool extend)
{
    RecordingKind::events.push_back(std::string("start ") + name + (extend ? " extend" : ""));
}
void ParseField(const char *field, const char *contents, int index, bool is_last)
{
    RecordingKind::events.push_back(std::string("field ") + field + "=" + contents + "#" +
                                    std::to_string(index) + (is_last ? "!" : ""));
}
void FinishEntry()
{
    RecordingKind::events.push_back("finish");
}
void ClearAll()
{
    RecordingKind::events.push_back("clear");
}

void ResetSwitches()
{
    strict_errors = lax_errors = no_warnings = false;
}
}  // namespace

ConsoleCapture::ConsoleCapture()
{
    // Cleared before the sink is set, so text from an earlier capture is gone.
    captured.clear();
    SetConsoleMessageSink(Capture);
}
ConsoleCapture::~ConsoleCapture()
{
    SetConsoleMessageSink(nullptr);
}
// Returns a reference to the shared string, so it shows later output too.
const std::string &ConsoleCapture::Text() const
{
    return captured;
}
void ConsoleCapture::Clear()
{
    captured.clear();
}

std::vector<std::string> RecordingKind::events;

DDFReadInfo RecordingKind::Info(const char *lump_name, const char *tag)
{
    return DDFReadInfo{lump_name, tag, StartEntry, ParseField, FinishEntry, ClearAll};
}

std::vector<std::string> RecordingKind::Read(const std::string &text)
{
    // Each read starts with an empty record, and the caller gets a copy that later reads do not
    // change.
    events.clear();
    DDFReadText(Info(), text);
    return events;
}

void DDFTest::SetUp()
{
    // A fatal error must never wait on a message box.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    ResetSwitches();
}
void DDFTest::TearDown()
{
    // Undoes switches that a test turned on, such as lax_errors, even if it stopped early.
    ResetSwitches();
}
