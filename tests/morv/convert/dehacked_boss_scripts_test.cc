// The boss-death scripts a DeHackEd patch converts to: the scripts lump each fixture patch
// gives, the maps it replaces the boss waits of, and the lump read by the RTS reader without
// an error (strict, in a child process, since a reader error stops the program).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ddf/kinds.h"
#include "ddf/reader.h"
#include "ddf/sources.h"
#include "dehacked/deh_driver.h"
#include "dehacked/deh_weapons.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_reader.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rts/rts_thing_actions.h"

namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Ends in a blank line, so a patch body can be appended as it is.
constexpr char kHeader[] =
    "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n";
// Both headings are expected in every converted lump, even with no block beneath them.
constexpr char kOpening[] = "// <SCRIPTS>\n\n// --- DOOM I Scripts ---\n\n";
constexpr char kDoomTwo[] = "// --- DOOM II Scripts ---\n\n";

// One patch and what it must convert to. The two block strings hold only what stands under each
// heading; the test adds the headings itself.
struct BossCase
{
    const char *name;
    const char *patch;  // after kHeader
    std::string doom_one_blocks;
    std::string doom_two_blocks;
    std::vector<std::string> disarmed_maps;
};

// The scripts lump a patch converts to, with the maps it disarms.
struct ScriptsLump
{
    std::string text;
    std::vector<std::string> disarmed_maps;
    // Convert keeps the text of the last lump it meets, so this count is what shows a second one.
    int count = 0;  // scripts lumps queued
};

// Keeps the two pieces of global state a conversion touches, the definitions queue and the
// DeHackEd tables, from carrying over between tests.
class DehackedBossScriptsTest : public RtsTest
{
protected:
    void SetUp() override
    {
        RtsTest::SetUp();
        ddf_sources.clear();
        DehackedResetTables();
    }
    void TearDown() override
    {
        ddf_sources.clear();
        RtsTest::TearDown();
    }

    // Runs one patch through the converter and takes its scripts lump out of the queue. The tables
    // stay patched afterwards, so a caller converting several patches resets them in between.
    static ScriptsLump Convert(const std::string &patch)
    {
        const std::string bytes = kHeader + patch;
        TranslateDehackedPatch(reinterpret_cast<const uint8_t *>(bytes.data()),
                               static_cast<int32_t>(bytes.size()), "boss.deh");
        ScriptsLump lump;
        for (const DDFFile &file : ddf_sources)
        {
            // A conversion queues other kinds of definitions too; only the scripts matter here.
            if (file.kind != kDDFKindRadTrig)
                continue;
            lump.text = file.text;
            lump.disarmed_maps = file.disarmed_wait_maps;
            lump.count++;
        }
        // Without this the next call would count this patch's lump again.
        ddf_sources.clear();
        return lump;
    }
};

// Builds the expected text of one trigger. Each entry of wait_lines becomes one wait line with its
// names already joined by spaces, and action is pasted in unchanged, so it brings its own indent
// and newline.
std::string Trigger(const std::vector<std::string> &wait_lines, const char *action)
{
    std::string text = "  radiustrigger 0 0 -1\n";
    for (const std::string &names : wait_lines)
        text += "    wait_until_dead " + names + "\n";
    return text + action + "  end_radiustrigger\n";
}

// With empty triggers this is a map block with no script in it, the expected result for a map that
// has lost its last boss.
std::string Block(const char *map, const std::string &triggers)
{
    return std::string("START_MAP ") + map + "\n" + triggers + "END_MAP\n\n\n";
}

constexpr char kLowerFloors[] = "    activate_linetype 38 666\n";
constexpr char kRaiseFloors[] = "    activate_linetype 30 667\n";
constexpr char kEndLevel[] = "    exit_level 5\n";

// The spider mastermind keeps the flag: eleven bosses.
constexpr char kElevenBosses[] =
    "Thing 2\nMBF21 Bits = E4M8BOSS\nThing 3\nMBF21 Bits = E4M8BOSS\n"
    "Thing 4\nMBF21 Bits = E4M8BOSS\nThing 5\nMBF21 Bits = E4M8BOSS\n"
    "Thing 6\nMBF21 Bits = E4M8BOSS\nThing 7\nMBF21 Bits = E4M8BOSS\n"
    "Thing 8\nMBF21 Bits = E4M8BOSS\nThing 11\nMBF21 Bits = E4M8BOSS\n"
    "Thing 12\nMBF21 Bits = E4M8BOSS\nThing 13\nMBF21 Bits = E4M8BOSS\n";

// The expected results follow a few rules. A map gets a block only when its set of bosses changes,
// and the block then lists the whole new set in order of thing number: baron 16 stands before
// cyberdemon 22. The bits line replaces all of a thing's flags, so the cyberdemon case repeats
// E2M8BOSS and E4M6BOSS to leave those maps alone. A Keen thing adds no name: moving E1M8BOSS to
// it leaves an empty block, and giving it the flag beside the baron changes nothing.
const std::vector<BossCase> &Cases()
{
    // Built once, on the first call, so the returned reference stays valid for the whole run.
    static const std::vector<BossCase> cases = {
        {"a patch without boss flags", "Thing 2\nHit points = 30\n", "", "", {}},
        {"the cyberdemon given E1M8BOSS too",
         "Thing 22\nMBF21 Bits = E1M8BOSS+E2M8BOSS+E4M6BOSS\n",
         Block("E1M8", Trigger({"BARON_OF_HELL THE_CYBERDEMON"}, kLowerFloors)),
         "",
         {"E1M8"}},
        {"the baron's flag cleared", "Thing 16\nMBF21 Bits = 0\n", Block("E1M8", ""), "", {"E1M8"}},
        {"E1M8BOSS moved from the baron to a Keen thing",
         "Thing 16\nMBF21 Bits = 0\nThing 25\nMBF21 Bits = E1M8BOSS\n",
         Block("E1M8", ""),
         "",
         {"E1M8"}},
        {"a Keen thing given E1M8BOSS beside the baron",
         "Thing 25\nMBF21 Bits = E1M8BOSS\n",
         "",
         "",
         {}},
        {"MAP07BOSS2 also on the mancubus",
         "Thing 9\nMBF21 Bits = MAP07BOSS1+MAP07BOSS2\n",
         "",
         Block("MAP07", Trigger({"MANCUBUS"}, kLowerFloors) +
                            Trigger({"MANCUBUS ARACHNOTRON"}, kRaiseFloors)),
         {"MAP07"}},
        {"an attack thing given E2M8BOSS",
         "Thing 32\nMBF21 Bits = E2M8BOSS\n",
         Block("E2M8", Trigger({"THE_CYBERDEMON *IMP_FIREBALL"}, kEndLevel)),
         "",
         {"E2M8"}},
        {"a new thing given E3M8BOSS",
         "Thing 151\nMBF21 Bits = E3M8BOSS\n",
         Block("E3M8", Trigger({"THE_SPIDER_MASTERMIND MT_EXTRA00"}, kEndLevel)),
         "",
         {"E3M8"}},
        {"eleven things with E4M8BOSS",
         kElevenBosses,
         Block("E4M8", Trigger({"ZOMBIEMAN SHOTGUN_GUY ARCHVILE *ARCHVILE_FIRE REVENANT "
                                "*REVENANT_MISSILE SMOKE HEAVY_WEAPON_DUDE IMP DEMON",
                                "THE_SPIDER_MASTERMIND"},
                               kLowerFloors)),
         "",
         {"E4M8"}},
        {"a boss duty of every map but E4M8 moved",
         "Thing 16\nMBF21 Bits = E2M8BOSS\nThing 22\nMBF21 Bits = E3M8BOSS\n"
         "Thing 20\nMBF21 Bits = E4M6BOSS+E4M8BOSS+E1M8BOSS\n"
         "Thing 9\nMBF21 Bits = MAP07BOSS2\nThing 21\nMBF21 Bits = MAP07BOSS1\n",
         Block("E1M8", Trigger({"THE_SPIDER_MASTERMIND"}, kLowerFloors)) +
             Block("E2M8", Trigger({"BARON_OF_HELL"}, kEndLevel)) +
             Block("E3M8", Trigger({"THE_CYBERDEMON"}, kEndLevel)) +
             Block("E4M6", Trigger({"THE_SPIDER_MASTERMIND"}, "    activate_linetype 2 666\n")),
         Block("MAP07",
               Trigger({"ARACHNOTRON"}, kLowerFloors) + Trigger({"MANCUBUS"}, kRaiseFloors)),
         {"E1M8", "E2M8", "E3M8", "E4M6", "MAP07"}},
    };
    return cases;
}

TEST_F(DehackedBossScriptsTest, BossFlagsGiveTheScriptsLumpTheRtsReaderTakes)
{
    for (const BossCase &entry : Cases())
    {
        // Names the case in any failure below, as all cases share the same expectations.
        SCOPED_TRACE(entry.name);
        DehackedResetTables();  // each case is a start-up of its own
        const ScriptsLump lump = Convert(entry.patch);
        // Holds for the patch without boss flags as well: it still queues one lump, made of the
        // headings alone.
        EXPECT_EQ(lump.count, 1);
        EXPECT_EQ(lump.text,
                  kOpening + entry.doom_one_blocks + kDoomTwo + entry.doom_two_blocks + "\n");
        // Order counts: the maps must come in the order of their blocks, E1M8 first and MAP07
        // last.
        EXPECT_THAT(lump.disarmed_maps, ElementsAreArray(entry.disarmed_maps));
        // The child must leave through std::exit(0), because a statement that merely returns fails
        // the check. strict_errors and the scripts read are changed in the child only, so the next
        // case starts without them. The empty pattern accepts whatever is printed.
        EXPECT_EXIT(
            {
                strict_errors = true;
                ReadRts(lump.text);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The names of each WAIT_UNTIL_DEAD state of the map's scripts, in state order.
std::vector<std::vector<std::string>> WaitNames(const char *map)
{
    std::vector<std::vector<std::string>> waits;
    for (RadScript *script : RtsScriptList())
    {
        // The null test has to come first, since a std::string cannot be made from a null pointer.
        if (script->map_name == nullptr || std::string(script->map_name) != map)
            continue;
        for (RadScriptState *state = script->first_state; state != nullptr; state = state->next)
        {
            // The action tells what parameters points to, so the cast below is valid only for this
            // one.
            if (state->action != RtsActionWaitUntilDead)
                continue;
            const auto *wait = static_cast<WaitUntilDeadParameters *>(state->parameters);
            std::vector<std::string> names;
            // Unused name slots are null and are skipped. A wait whose names have all been removed
            // still adds an empty list, which is how a disarmed wait shows up.
            for (const char *name : wait->monster_names)
                if (name != nullptr)
                    names.push_back(name);
            waits.push_back(names);
        }
    }
    return waits;
}

// More than ten bosses wait in one trigger, ten names a state, the states one after another.
TEST_F(DehackedBossScriptsTest, ElevenBossesWaitInTwoStatesOfOneTrigger)
{
    ReadRts(Convert(kElevenBosses).text);
    // The names alone would look the same if they were spread over two triggers; the single script
    // proves that both waits belong to one.
    EXPECT_EQ(RtsScriptList().size(), 1u);
    EXPECT_THAT(WaitNames("E4M8"),
                ElementsAre(ElementsAre("ZOMBIEMAN", "SHOTGUN_GUY", "ARCHVILE", "*ARCHVILE_FIRE",
                                        "REVENANT", "*REVENANT_MISSILE", "SMOKE",
                                        "HEAVY_WEAPON_DUDE", "IMP", "DEMON"),
                            ElementsAre("THE_SPIDER_MASTERMIND")));
}

// At namespace scope because RecordAndDisarm is a plain function with no test object to write to.
// The test using it clears the list first.
std::vector<std::string> disarmed_maps;

// Stands in for the disarmer in the queue: it notes the map and still does the real reset, without
// which the shipped wait would keep its names.
void RecordAndDisarm(const char *map)
{
    disarmed_maps.push_back(map);
    RtsResetMapWaitUntilDead(map);
}

// A map's generated block is read after the shipped scripts, through the definitions queue:
// the map's shipped wait is disarmed first, so only the generated one can end the map; other
// maps keep theirs.
TEST_F(DehackedBossScriptsTest, TheGeneratedBlockReplacesTheShippedWaitOfItsMapOnly)
{
    disarmed_maps.clear();
    DDFSetRtsWaitDisarmer(RecordAndDisarm);
    DDFSetRtsReader(RtsParseText);
    // Two maps with one wait each: E1M8 is the one the patch changes, E2M8 shows that the others
    // are left alone.
    std::string shipped =
        "START_MAP E1M8\n  RADIUS_TRIGGER 0 0 -1\n    WAIT_UNTIL_DEAD BARON_OF_HELL\n"
        "    ACTIVATE_LINETYPE 38 666\n  END_RADIUS_TRIGGER\nEND_MAP\n"
        "START_MAP E2M8\n  RADIUS_TRIGGER 0 0 -1\n    WAIT_UNTIL_DEAD THE_CYBERDEMON\n"
        "    EXIT_LEVEL 5\n  END_RADIUS_TRIGGER\nEND_MAP\n";
    // Queued before the patch is converted, so the shipped scripts are read first and their wait
    // exists when the generated block comes to disarm it.
    DDFQueueSource(kDDFKindRadTrig, shipped, "rscript.rts");
    // Moves the E1M8 duty from the baron to the imp, so the generated wait and the shipped one
    // have different names and can be told apart.
    const std::string patch =
        std::string(kHeader) + "Thing 16\nMBF21 Bits = 0\nThing 12\nMBF21 Bits = E1M8BOSS\n";
    TranslateDehackedPatch(reinterpret_cast<const uint8_t *>(patch.data()),
                           static_cast<int32_t>(patch.size()), "boss.deh");
    // Only the scripts are read here; the other converted texts need the whole definitions.
    std::vector<DDFFile> scripts;
    // Keeps the queue's order, shipped file before generated lump. The entries left behind may be
    // moved from, but the assignment below drops them all.
    for (DDFFile &file : ddf_sources)
        if (file.kind == kDDFKindRadTrig)
            scripts.push_back(std::move(file));
    ddf_sources = std::move(scripts);
    DDFParseAllSources();
    // Both hooks are global, so they are taken out before the checks and no later test runs
    // through them.
    DDFSetRtsWaitDisarmer(nullptr);
    DDFSetRtsReader(nullptr);

    // Exactly one entry: the shipped file disarms nothing, and the patch only the map it rewrites.
    EXPECT_THAT(disarmed_maps, ElementsAre("E1M8"));
    // Newest script first: the generated wait, then the shipped one emptied.
    EXPECT_THAT(WaitNames("E1M8"), ElementsAre(ElementsAre("IMP"), ElementsAre()));
    EXPECT_THAT(WaitNames("E2M8"), ElementsAre(ElementsAre("THE_CYBERDEMON")));
}
}  // namespace
