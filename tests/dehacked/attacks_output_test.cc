// The attacks lump written by hand from the rules: changed attack things, the player's copy
// of the cyberdemon's missile, the brain cube with the spawn fire's states, the pain
// elemental's spawners, the scratch attacks frame actions make, and the lump read back by
// the definitions reader with strict errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ddf/kinds.h"
#include "kri/message.h"
#include "shipped_definitions_fixture.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace
{
// Stands in front of each patch; its closing newline keeps the patch's first line, such as Thing
// 32, off the header's last line.
const char kBex[] = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";

class AttacksOutputTest : public ShippedDefinitionsTest
{
protected:
    // Puts the header before the patch, converts the whole and hands back the text of the attacks
    // lump, which is empty when the patch changes no attack.
    std::string AttacksLump(const std::string &patch)
    {
        return ReadLump(std::string(kBex) + patch, kDDFKindAttacks);
    }
};

TEST_F(AttacksOutputTest, ChangedAttackThingsAndTheirCompanions)
{
    // A row holds a patch, an entry's name, text the entry must contain and text it must lack, or
    // null for no such check. Speed 786432 is 12 times 65536 and comes out as SPEED = 12.00. The
    // one change to thing 34 must yield two entries, CYBERDEMON_MISSILE and PLAYER_MISSILE, which
    // differ in attack height (44 and 32) and in FACE_TARGET.
    ExpectEntries(
        {
            {"Thing 32\nSpeed = 786432\n", "IMP_FIREBALL",
             "[IMP_FIREBALL]\nATTACKTYPE = PROJECTILE;\nRADIUS = 6.0;\nHEIGHT = 8.0;\n"
             "SPEED = 12.00;\nFAST = 2.0;\nATTACK_HEIGHT = 32;\nDAMAGE.VAL = 3;\nDAMAGE.MAX = 24;\n"
             "TRANSLUCENCY = 75%;\nATTACK_SPECIAL = FACE_TARGET;\n",
             nullptr},
            {"Thing 34\nSpeed = 20\n", "CYBERDEMON_MISSILE", "ATTACK_HEIGHT = 44;\n", "FAST ="},
            {"Thing 34\nSpeed = 20\n", "CYBERDEMON_MISSILE",
             "ATTACK_SPECIAL = FACE_TARGET,KILL_FAILED_SPAWN;\n", nullptr},
            {"Thing 34\nSpeed = 20\n", "PLAYER_MISSILE", "ATTACK_HEIGHT = 32;\n", "FACE_TARGET"},
            {"Thing 34\nSpeed = 20\n", "PLAYER_MISSILE", "ATTACK_SPECIAL = KILL_FAILED_SPAWN;\n",
             nullptr},
            {"Thing 30\nSpeed = 3\n", "BRAIN_CUBE", "\nSTATES(DEATH) =\n", nullptr},
            {"Thing 19\nFar attack frame = 0\n", "ELEMENTAL_SPAWNER",
             "[ELEMENTAL_SPAWNER]\nATTACKTYPE = SPAWNER;\nATTACK_HEIGHT = 8;\n"
             "ATTACK_SPECIAL = PRESTEP_SPAWN,FACE_TARGET;\nSPAWNED_OBJECT = LOST_SOUL;\n"
             "SPAWN_OBJECT_STATE = CHASE:1;\nSPAWN_LIMIT = 21;",
             nullptr},
            {"Thing 19\nFar attack frame = 0\n", "ELEMENTAL_DEATHSPAWN",
             "[ELEMENTAL_DEATHSPAWN]\nATTACKTYPE = TRIPLE_SPAWNER;\nATTACK_HEIGHT = 8;\n"
             "ATTACK_SPECIAL = PRESTEP_SPAWN,FACE_TARGET;\nSPAWNED_OBJECT = LOST_SOUL;\n"
             "SPAWN_OBJECT_STATE = CHASE:1;\n",
             "SPAWN_LIMIT"},
            {"Thing 5\nSpeed = 3\n", "ARCHVILE_FIRE",
             "DAMAGE.VAL = 20;\nEXPLODE_DAMAGE.VAL = 70;\n", nullptr},
            {"Thing 5\nSpeed = 3\n", "ARCHVILE_FIRE", "ATTACK_SPECIAL = FACE_TARGET,NEED_SIGHT;\n",
             nullptr},
            {"Thing 7\nSpeed = 3\n", "REVENANT_MISSILE",
             "PUFF = SMOKE;\nTOO_CLOSE_RANGE = 196;\nNO_TRACE_CHANCE = 50%;\nTRACE_ANGLE = 9;\n"
             "ATTACK_SPECIAL = FACE_TARGET,SMOKING_TRACER;\n",
             nullptr},
        },
        kDDFKindAttacks, kBex);
    // Every attack entry's flags are projectile flags.
    EXPECT_THAT(EntryOf(AttacksLump("Thing 32\nSpeed = 786432\n"), "IMP_FIREBALL"),
                MatchesRegex("(.|\n)*\nPROJECTILE_SPECIAL = [A-Z_,]*DEHACKED_COMPAT;\n(.|\n)*"));
}

TEST_F(AttacksOutputTest, NoAttackChangedWritesNoLump)
{
    // Thing 19 gives no lump here because just its speed changes; the test above gets two spawner
    // entries from the same thing by changing its far attack frame.
    for (const char *patch :
         {"", "Thing 2\nSpeed = 9\n", "Thing 19\nSpeed = 9\n", "Thing 30\nSpeed = 3\n"})
    {
        // Without a fresh start the tables would still hold the previous patch's changes, and an
        // empty lump would prove nothing.
        Restart();
        const std::string lump = AttacksLump(patch);
        // Thing 30 is itself written as an attack, BRAIN_CUBE, so its lump cannot be required to
        // be empty, just free of the spawn fire's entry.
        if (std::string(patch).find("Thing 30") != std::string::npos)
            EXPECT_THAT(lump, Not(HasSubstr("[SPAWNFIRE]")));
        else
            EXPECT_EQ(lump, "") << patch;
    }
}

TEST_F(AttacksOutputTest, ScratchesOfOneDamageAndSoundMakeOneAttack)
{
    // Frames 1101 and 1102 both run Scratch with the same two arguments, 5 and 55, so two frames
    // ask for one and the same attack.
    const std::string lump = AttacksLump(
        "Thing 200\nFirst moving frame = 1100\nClose attack frame = 1101\n"
        "Frame 1100\nSprite number = 29\nDuration = 4\nNext frame = 1100\n"
        "Frame 1101\nSprite number = 29\nDuration = 4\nNext frame = 1102\nArgs1 = 5\n"
        "Args2 = 55\nFrame 1102\nSprite number = 29\nDuration = 4\nNext frame = 1100\n"
        "Args1 = 5\nArgs2 = 55\n[CODEPTR]\nFRAME 1101 = Scratch\nFRAME 1102 = Scratch\n");
    const size_t first = lump.find("[SCRATCH_");
    // This has to stop the test: npos + 1 wraps to 0, and the search below would then find nothing
    // from the start of the lump and pass.
    ASSERT_NE(first, std::string::npos) << lump;
    EXPECT_EQ(lump.find("[SCRATCH_", first + 1), std::string::npos) << lump;
    // The damage 5 is Args1 of the frames, as both value and maximum. The match ends at the equals
    // sign, so the sound's name is left open.
    EXPECT_THAT(lump, HasSubstr("ATTACKTYPE=CLOSECOMBAT;\nDAMAGE.VAL=5;\nDAMAGE.MAX=5;\n"
                                "ATTACKRANGE=80;\nATTACK_SPECIAL=FACE_TARGET;\nENGAGED_SOUND="));
}

TEST_F(AttacksOutputTest, WrittenAttacksAreReadStrictly)
{
    const std::string lump = AttacksLump(
        "Thing 32\nSpeed = 786432\nThing 34\nSpeed = 20\nThing 30\nSpeed = 3\n"
        "Thing 19\nFar attack frame = 0\nThing 5\nSpeed = 3\nThing 7\nSpeed = 3\n"
        "Thing 36\nSpeed = 30\nThing 43\nSpeed = 3\n");
    // Set after the lump is made, so that strictness applies to reading the definitions and not to
    // converting the patch.
    strict_errors = true;
    // The console already holds the conversion's output; from this mark on it is the reader's
    // alone.
    const size_t before = ConsoleText().size();
    DDFReadAttacks(lump);
    EXPECT_THAT(ConsoleText().substr(before), Not(HasSubstr("WARNING")));
    // A lump without warnings could still lack an entry, so the names are looked up in the table
    // the reader filled.
    for (const char *name : {"IMP_FIREBALL", "CYBERDEMON_MISSILE", "PLAYER_MISSILE", "BRAIN_CUBE",
                             "ELEMENTAL_SPAWNER", "ELEMENTAL_DEATHSPAWN", "ARCHVILE_FIRE",
                             "REVENANT_MISSILE", "PLAYER_BFG9000", "BFG9000_SPRAY"})
        EXPECT_NE(ddf_attacks.FindByName(name), nullptr) << name;
}
}  // namespace
