// Shared helpers of the converter tests.

#include "dehacked_fixture.h"

#include <cstdio>
#include <sstream>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_weapons.h"
#include "kri/message.h"
#include "test_file_text.h"

namespace
{
std::string console_text;

void CaptureConsole(const char *text)
{
    console_text += text;
}
}  // namespace

void PrintTo(const QueuedText &queued, std::ostream *stream)
{
    *stream << "{" << queued.kind << ", \"" << queued.text << "\"}";
}

void DehackedTest::SetUp()
{
    debug_file = std::tmpfile();
    console_text.clear();
    SetConsoleMessageSink(CaptureConsole);
    ddf_sources.clear();
    dehacked_dump_level = 0;
    strict_errors = false;
    // The weapon table lasts for a run: every test starts from the served one.
    dehacked_weapon_table = kServedWeaponTable;
}

void DehackedTest::TearDown()
{
    SetConsoleMessageSink(nullptr);
    std::fclose(debug_file);
    debug_file = nullptr;
    ddf_sources.clear();
    dehacked_dump_level = 0;
}

void DehackedTest::Restart()
{
    TearDown();
    SetUp();
}

std::vector<QueuedText> DehackedTest::Convert(const std::string &patch, const char *source)
{
    const size_t first = ddf_sources.size();
    TranslateDehackedPatch(reinterpret_cast<const uint8_t *>(patch.data()),
                           static_cast<int32_t>(patch.size()), source);
    std::vector<QueuedText> queued;
    for (size_t index = first; index < ddf_sources.size(); index++)
    {
        EXPECT_EQ(ddf_sources[index].source, source);
        EXPECT_TRUE(ddf_sources[index].converted);
        queued.push_back(QueuedText{ddf_sources[index].kind, ddf_sources[index].text});
    }
    return queued;
}

std::string DehackedTest::DebugText() const
{
    return ReadFileText(debug_file);
}

std::vector<std::string> DehackedTest::Warnings() const
{
    std::vector<std::string> warnings;
    std::istringstream lines(DebugText());
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.rfind("Dehacked: Warning - ", 0) == 0)
            warnings.push_back(line);
    }
    return warnings;
}

std::string DehackedTest::ConsoleText() const
{
    return console_text;
}
