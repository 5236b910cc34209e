// Patches of one start-up stack: each edits what the ones converted before it left, and every
// entry it writes holds all of those changes, so the definitions reader, which takes a later
// entry whole, ends with every patch's changes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddf/kinds.h"
#include "dehacked/deh_driver.h"
#include "dehacked_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
constexpr const char kBex[] =
    "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\n";

class StackingTest : public DehackedTest
{
protected:
    // The texts one patch queued, joined.
    std::string ConvertAll(const std::string &body)
    {
        std::string joined;
        for (const QueuedText &queued : Convert(kBex + body))
            joined += queued.text;
        return joined;
    }

    // The [ZOMBIEMAN:3004] entry of one patch's things lump; "" when it wrote none.
    std::string ZombiemanOf(const std::string &body)
    {
        for (const QueuedText &queued : Convert(kBex + body))
        {
            if (queued.kind != kDDFKindThings)
                continue;
            const size_t start = queued.text.find("[ZOMBIEMAN:3004]");
            if (start == std::string::npos)
                return std::string();
            return queued.text.substr(start, queued.text.find("\n\n[", start) - start);
        }
        return std::string();
    }
};

TEST_F(StackingTest, EachPatchEditsWhatTheEarlierOnesLeft)
{
    struct Case
    {
        const char *name;
        std::vector<const char *> earlier;  // converted first, in this order
        const char *last;
        std::vector<const char *> written;      // in the last patch's texts
        std::vector<const char *> not_written;  // not in them
    };
    const Case cases[] = {
        {"hit points, then speed",
         {"Thing 2\nHit points = 50\n"},
         "Thing 2\nSpeed = 12\n",
         {"[ZOMBIEMAN:3004]", "SPAWNHEALTH = 50;", "SPEED = 12;"},
         {"SPAWNHEALTH = 20;"}},
        {"the later patch wins field by field",
         {"Thing 2\nHit points = 50\nSpeed = 12\n"},
         "Thing 2\nHit points = 70\n",
         {"SPAWNHEALTH = 70;", "SPEED = 12;"},
         {"SPAWNHEALTH = 50;"}},
        {"three patches",
         {"Thing 2\nHit points = 50\n", "Thing 2\nPain chance = 0\nHit points = 60\n"},
         "Thing 2\nSpeed = 12\n",
         {"SPAWNHEALTH = 60;", "SPEED = 12;"},
         {"PAINCHANCE"}},
        {"a bright frame survives a code pointer on another frame of the thing",
         {"Frame 185\nSprite subnumber = 32773\n"},
         "[CODEPTR]\nFRAME 174 = Look\n",
         {"[ZOMBIEMAN:3004]", "POSS:F:8:BRIGHT:"},
         {"POSS:F:8:NORMAL:"}},
        {"a bright frame survives Monsters Infight",
         {"Frame 185\nSprite subnumber = 32773\n"},
         "Misc 0\nMonsters Infight = 221\n",
         {"[ZOMBIEMAN:3004]", "POSS:F:8:BRIGHT:"},
         {}},
        {"a code pointer survives a change of the thing",
         {"[CODEPTR]\nFRAME 185 = Scream\n"},
         "Thing 2\nSpeed = 12\n",
         {"POSS:F:8:NORMAL:MAKEDEATHSOUND"},
         {"POSS:F:8:NORMAL:SHOOT"}},
        {"a renamed sprite stays renamed",
         {"[SPRITES]\nPOSS = ABCD\n"},
         "Thing 2\nSpeed = 12\n",
         {"ABCD:A:"},
         {"POSS:A:"}},
        {"a sprite renamed back writes its states again",
         {"[SPRITES]\nPOSS = ABCD\n"},
         "[SPRITES]\nPOSS = POSS\n",
         {"[ZOMBIEMAN:3004]", "POSS:A:"},
         {"ABCD:"}},
        {"a renamed sound stays renamed where a thing uses it",
         {"[SOUNDS]\npistol = PISTL2\n"},
         "Thing 2\nSpeed = 12\n",
         {"[PISTOL]\nLUMP_NAME = \"DSPISTL2\";"},
         {"LUMP_NAME = \"DSPISTOL\";"}},
        {"the ammunition values stay for the pickups",
         {"Ammo 0\nPer ammo = 15\n"},
         "Thing 64\nHit points = 5\n",
         {"[CLIP:2007]", "PICKUP_BENEFIT = BULLETS(15);"},
         {"BULLETS(10)"}},
    };
    for (const Case &entry : cases)
    {
        SCOPED_TRACE(entry.name);
        Restart();
        for (const char *patch : entry.earlier)
            Convert(kBex + std::string(patch));
        const std::string last = ConvertAll(entry.last);
        for (const char *text : entry.written)
            EXPECT_THAT(last, HasSubstr(text));
        for (const char *text : entry.not_written)
            EXPECT_THAT(last, Not(HasSubstr(text)));
    }
}

TEST_F(StackingTest, ABossDutyGivenBackKeepsItsBlock)
{
    const auto scripts = [this](const std::string &body)
    {
        for (const QueuedText &queued : Convert(kBex + body))
            if (queued.kind == kDDFKindRadTrig)
                return queued.text;
        return std::string();
    };
    const std::string barons =
        "START_MAP E1M8\n  radiustrigger 0 0 -1\n    wait_until_dead BARON_OF_HELL\n"
        "    activate_linetype 38 666\n  end_radiustrigger\nEND_MAP\n";
    const std::string cyberdemons =
        "START_MAP E1M8\n  radiustrigger 0 0 -1\n    wait_until_dead THE_CYBERDEMON\n";
    EXPECT_THAT(scripts("Thing 16\nMBF21 Bits = 0\nThing 22\nMBF21 Bits = E1M8BOSS\n"),
                HasSubstr(cyberdemons));
    // The duty back with the barons: the shipped wait is gone, so the block comes back too;
    // later patches keep writing it.
    EXPECT_THAT(scripts("Thing 16\nMBF21 Bits = E1M8BOSS\nThing 22\nMBF21 Bits = 0\n"),
                HasSubstr(barons));
    EXPECT_THAT(scripts("Thing 2\nSpeed = 12\n"), HasSubstr(barons));
    // A new start-up writes nothing for a map no patch moved.
    DehackedResetTables();
    EXPECT_THAT(scripts("Thing 2\nSpeed = 12\n"), Not(HasSubstr("START_MAP")));
}

TEST_F(StackingTest, EntriesNoLaterPatchTouchesAreNotWrittenAgain)
{
    Convert(std::string(kBex) + "Thing 2\nHit points = 50\n");
    EXPECT_EQ(ZombiemanOf("Thing 3\nSpeed = 12\n"), "");
    EXPECT_THAT(ZombiemanOf("Thing 2\nSpeed = 12\n"), HasSubstr("SPAWNHEALTH = 50;"));
}

TEST_F(StackingTest, ResetTablesStartsTheNextPatchFromTheServedGame)
{
    Convert(std::string(kBex) +
            "Thing 2\nHit points = 50\n\nFrame 185\nSprite subnumber = 32773\n"
            "[SPRITES]\nPOSS = ABCD\n");
    DehackedResetTables();
    const std::string zombieman = ZombiemanOf("Thing 2\nSpeed = 12\n");
    EXPECT_THAT(zombieman, HasSubstr("SPAWNHEALTH = 20;"));
    EXPECT_THAT(zombieman, HasSubstr("POSS:F:8:NORMAL:"));
    EXPECT_THAT(zombieman, Not(HasSubstr("ABCD")));
}

TEST_F(StackingTest, ARefusedPatchLeavesNothingForTheNextOne)
{
    // The program stops on a refused patch; the reader alone goes on, and nothing of what it
    // read before the refusal reaches the next patch.
    const auto [result, error] =
        ReadResult(std::string(kBex) + "Thing 2\nHit points = 50\nDoom version = 12\n");
    EXPECT_EQ(result, kPatchRejected);
    EXPECT_EQ(error, "Text patches for DOOM V1.2 are not supported.\n");
    EXPECT_THAT(ZombiemanOf("Thing 2\nSpeed = 12\n"), HasSubstr("SPAWNHEALTH = 20;"));
}
}  // namespace
