// Shared helpers of the converter tests.

#include "dehacked_fixture.h"

#include <cstdio>
#include <sstream>

#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_output.h"
#include "dehacked/deh_weapons.h"
#include "kri/message.h"
#include "test_file_text.h"

namespace
{
// Surrounds every converter test with captured output and freshly reset globals. SetUp points the
// debug file at a temporary file, sends console messages to console_text and empties ddf_sources.
// Convert then runs a patch and hands back what it queued, while the text getters read the two
// captures. TearDown releases the captures and clears the settings again, so no test sees what
// another left behind.
std::string console_text;

// The sink is a plain function that gets no object to work on, which is why the text it collects
// lives at file level.
void CaptureConsole(const char *text)
{
    console_text += text;
}
}  // namespace

// GoogleTest finds this by argument lookup and uses it to show a queued text when a match fails.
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
    // The converter's tables last for a start-up: every test starts from the served ones.
    DehackedResetTables();
}

void DehackedTest::TearDown()
{
    SetConsoleMessageSink(nullptr);
    std::fclose(debug_file);
    debug_file = nullptr;
    ddf_sources.clear();
    dehacked_dump_level = 0;
    strict_errors = false;
}

void DehackedTest::Restart()
{
    // Both calls are virtual, so a derived fixture's own TearDown runs here too.
    TearDown();
    SetUp();
}

std::vector<QueuedText> DehackedTest::Convert(const std::string &patch, const char *source)
{
    // Texts queued by earlier conversions stay in ddf_sources, so only those from this index on
    // belong to this call.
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

// ConvertChanges compares this with the whole lump byte for byte. A things lump that holds
// anything more is therefore kept in full, this entry included.
const char kFixedThingsLump[] =
    "<THINGS>\n\n[BRAIN_DEATH_MISSILE]\nDEH_THING_ID = 34;\nRADIUS = 11.0;\nHEIGHT = 8.0;\n"
    "SPEED = 20.00;\nREACTION_TIME = 8T;\nSIGHTING_SOUND = \"RLAUNC\";\n"
    "DEATH_SOUND = \"BAREXP\";\n\nSTATES(SPAWN) =\n    MISL:B:10:BRIGHT:NOTHING,#IDLE:2;\n\n"
    "STATES(IDLE) =\n    MISL:B:10:BRIGHT:NOTHING,\n    MISL:C:10:BRIGHT:NOTHING,\n"
    "    MISL:D:10:BRIGHT:BRAINMISSILEEXPLODE,#REMOVE;\n\n"
    "SPECIAL = NOBLOCKMAP,NOGRAVITY,DROPOFF,MISSILE,DEHACKED_COMPAT;\n"
    "PROJECTILE_DAMAGE.VAL = 128;\nPROJECTILE_DAMAGE.MAX = 1024;\n\n\n";
const char kEmptyScriptsLump[] =
    "// <SCRIPTS>\n\n// --- DOOM I Scripts ---\n\n// --- DOOM II Scripts ---\n\n\n";
// Each entry carries its closing blank line, so erasing both from an otherwise empty lump leaves
// just the header and three newlines.
const char *const kFixedSoundEntries[2] = {
    "[RLAUNC]\nLUMP_NAME = \"DSRLAUNC\";\nDEH_SOUND_ID = 14;\nPRIORITY = 64;\n\n",
    "[BAREXP]\nLUMP_NAME = \"DSBAREXP\";\nDEH_SOUND_ID = 82;\nPRIORITY = 60;\n\n",
};

std::vector<QueuedText> DehackedTest::ConvertChanges(const std::string &patch,
                                                     const char *source)
{
    std::vector<QueuedText> changes;
    for (QueuedText &queued : Convert(patch, source))
    {
        if ((queued.kind == 17 && queued.text == kFixedThingsLump) ||
            (queued.kind == 19 && queued.text == kEmptyScriptsLump))
            continue;
        if (queued.kind == 13)
        {
            for (const std::string entry : kFixedSoundEntries)
            {
                // An entry that the patch has altered no longer matches and stays in the text as a
                // change.
                const size_t fixed = queued.text.find(entry);
                if (fixed != std::string::npos)
                    queued.text.erase(fixed, entry.size());
            }
            if (queued.text == "<SOUNDS>\n\n\n")
                continue;
        }
        changes.push_back(queued);
    }
    return changes;
}

std::pair<int, std::string> DehackedTest::ReadResult(const std::string &patch)
{
    DehackedInit();
    DehackedAddInput(reinterpret_cast<const uint8_t *>(patch.data()),
                     static_cast<int32_t>(patch.size()));
    std::vector<DehackedOutputLump> output;
    const int result = DehackedConvert(output);
    DehackedShutdown();
    return {result, DehackedTakeError()};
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
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("Dehacked: Warning - ", 0) == 0)
            warnings.push_back(line);
    }
    return warnings;
}

std::string DehackedTest::ConsoleText() const
{
    return console_text;
}
