// State groups and state lines written by hand from the rules: which states a label's list
// holds, how each list ends, the zero-tic lines some actions bring, the attack slots, and the
// action texts of the argument-taking code pointers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conversion_fixture.h"
#include "dehacked/deh_frames.h"
#include "dehacked/deh_state_groups.h"
#include "dehacked/deh_things.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace
{
// A new thing (Thing 200) whose states are new states of the zombieman's sprite, POSS.
std::string NewThingPatch(const std::string &thing_fields, const std::string &frames)
{
    // Every piece is joined as it stands, so each argument must end its own lines with a newline.
    // The thing fields come straight after the "Thing 200" line and so belong to it; an empty
    // string leaves a thing with no fields changed.
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    patch += "Thing 200\n" + thing_fields;
    // The seven states get their sprite before the caller's frames are appended. A later "Frame
    // 1100" section therefore adds to a state that already shows POSS and need not repeat the
    // sprite number.
    for (int number = 1100; number <= 1106; number++)
        patch += "Frame " + std::to_string(number) + "\nSprite number = 29\n";
    // The caller's frames come last because they may close with a [CODEPTR] section, and a frame
    // field written after that heading would no longer stand in a Frame section.
    return patch + frames;
}

// Adds one step to the conversion fixture: read a patch for the new thing, then write that thing's
// groups again as a string. Tests that run several patches call Restart between them, since
// Warnings is compared as a whole list and would otherwise pile up.
class StateOutputTest : public ConversionTest
{
protected:
    // Read already runs a whole conversion, things writer included, and WriteThingGroups then
    // writes the same groups a second time. An action that warns therefore warns twice in tests
    // that use this method.
    std::string Groups(const std::string &thing_fields, const std::string &frames)
    {
        // Patches count things from 1 and the converter's tables from 0, so Thing 200 is index 199
        // in the call below.
        Read(NewThingPatch(thing_fields, frames));
        return WriteThingGroups(199);
    }
};

// The whole output is compared, so a group too many, a missing blank line or a wrong list end
// fails the row.
TEST_F(StateOutputTest, HowListsBeginAndEnd)
{
    // A number after a label counts its states from 1: "#IDLE:2" is the second IDLE line, and a
    // bare "#IDLE" the first. In the jump row, PAIN goes on to state 1101, which CHASE already
    // holds as its second line, so PAIN ends with "#CHASE:2" and does not repeat the state. In the
    // last row 32770 is 32768 + 2: the high bit makes the frame BRIGHT and the 2 gives the letter
    // C.
    const struct
    {
        // Only shown when a row fails, through SCOPED_TRACE.
        const char *name;
        const char *thing;
        const char *frames;
        // The complete text of all groups, in the order they are written.
        const char *text;
    } cases[] = {
        {"a lasting spawn state is only the SPAWN block", "Initial frame = 1100\n",
         "Frame 1100\nDuration = -1\n", "\nSTATES(SPAWN) =\n    POSS:A:-1:NORMAL:NOTHING;\n"},
        {"the SPAWN block goes on into the IDLE list", "Initial frame = 1100\n",
         "Frame 1100\nDuration = 5\nNext frame = 1101\n[CODEPTR]\nFRAME 1100 = Look\n"
         "Frame 1101\nSprite subnumber = 1\nDuration = -1\n",
         "\nSTATES(SPAWN) =\n    POSS:A:5:NORMAL:NOTHING,#IDLE:2;\n"
         "\nSTATES(IDLE) =\n    POSS:A:5:NORMAL:LOOKOUT,\n    POSS:B:-1:NORMAL:NOTHING;\n"},
        {"a state looping to itself names its next", "Initial frame = 1100\n",
         "Frame 1100\nDuration = 5\nNext frame = 1100\n",
         "\nSTATES(SPAWN) =\n    POSS:A:5:NORMAL:NOTHING,#IDLE;\n"
         "\nSTATES(IDLE) =\n    POSS:A:5:NORMAL:NOTHING,#IDLE;\n"},
        {"a spawn state that removes", "Initial frame = 1100\n",
         "Frame 1100\nDuration = 5\nNext frame = 0\n",
         "\nSTATES(SPAWN) =\n    POSS:A:5:NORMAL:NOTHING,#REMOVE;\n"},
        {"a lone lasting death state still follows its next", "Death frame = 1102\n",
         "Frame 1102\nDuration = -1\nNext frame = 1103\nFrame 1103\nDuration = 3\nNext frame = 0\n",
         "\nSTATES(DEATH) =\n    POSS:A:-1:NORMAL:NOTHING,\n    "
         "POSS:A:3:NORMAL:NOTHING,#REMOVE;\n"},
        {"a jump back into another group", "First moving frame = 1100\nInjury frame = 1102\n",
         "Frame 1100\nDuration = 4\nNext frame = 1101\nFrame 1101\nDuration = 4\nNext frame = "
         "1100\n"
         "Frame 1102\nDuration = 2\nNext frame = 1101\n",
         "\nSTATES(CHASE) =\n    POSS:A:4:NORMAL:NOTHING,\n    POSS:A:4:NORMAL:NOTHING,#CHASE;\n"
         "\nSTATES(PAIN) =\n    POSS:A:2:NORMAL:NOTHING,#CHASE:2;\n"},
        {"brain death waits 44 tics unless it lasts",
         "Death frame = 1102\nExploding frame = 1104\n",
         "Frame 1102\nDuration = 5\nNext frame = 0\nFrame 1104\nDuration = -1\n"
         "[CODEPTR]\nFRAME 1102 = BrainDie\nFRAME 1104 = BrainDie\n",
         "\nSTATES(DEATH) =\n    POSS:A:44:NORMAL:BRAINDIE,#REMOVE;\n"
         "\nSTATES(OVERKILL) =\n    POSS:A:-1:NORMAL:BRAINDIE;\n"},
        {"bright frames and fast states", "Initial frame = 1100\n",
         "Frame 1100\nSprite subnumber = 32770\nDuration = -1\nMBF21 Bits = 1\n",
         "\nSTATES(SPAWN) =\n    POSS:C:-1:BRIGHT:NOTHING:FAST;\n"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Must come before Groups, so that the states and warnings of the row before do not reach
        // this one.
        Restart();
        EXPECT_EQ(Groups(c.thing, c.frames), c.text);
        EXPECT_THAT(Warnings(), IsEmpty());
    }
}

// State 1102 is the thing's only labelled state, so an argument of 1102 is written as DEATH. State
// 1103 is reached by the jump alone, which is enough to bring it into the group as DEATH:2.
TEST_F(StateOutputTest, ActionTextsOfArgumentTakingCodePointers)
{
    // Jump chances are parts of 256 cut to whole percent: 128 gives 50%, while 1 (0.39%) and the
    // negative -3 both give 0%. Angles are cut to whole degrees too: 1073741850 is 90 times
    // 11930465 and gives 90, but 0x40000000 is 26 less and gives 89. Where the first argument is
    // needed and missing, as with RandomJump, Scratch, PlaySound and LineEffect, the action
    // becomes NOTHING without a warning.
    const struct
    {
        // Starts in the middle of the section, because the loop puts "Frame 1102" and its duration
        // in front; argument lines must therefore come before [CODEPTR].
        const char *frames;  // for state 1102, the thing's death state
        const char *text;    // of its line
    } cases[] = {
        {"Args1 = 1102\nArgs2 = 128\n[CODEPTR]\nFRAME 1102 = RandomJump\n", "JUMP(DEATH,50%)"},
        {"Args1 = 1102\nArgs2 = 256\n[CODEPTR]\nFRAME 1102 = RandomJump\n", "JUMP(DEATH,100%)"},
        {"Args1 = 1102\nArgs2 = 1\n[CODEPTR]\nFRAME 1102 = RandomJump\n", "JUMP(DEATH,0%)"},
        {"Args1 = 1103\nArgs2 = -3\n[CODEPTR]\nFRAME 1102 = RandomJump\n", "JUMP(DEATH:2,0%)"},
        {"Args2 = 128\n[CODEPTR]\nFRAME 1102 = RandomJump\n", "NOTHING"},
        {"Args1 = 1073741850\n[CODEPTR]\nFRAME 1102 = Turn\n", "TURN(90)"},
        {"Args1 = 0x40000000\n[CODEPTR]\nFRAME 1102 = Turn\n", "TURN(89)"},
        {"Args1 = 90\n[CODEPTR]\nFRAME 1102 = Turn\n", "TURN(0)"},
        {"Args1 = -1073741850\n[CODEPTR]\nFRAME 1102 = Face\n", "FACE(-90)"},
        {"Args1 = 3\nArgs2 = 4\n[CODEPTR]\nFRAME 1102 = Mushroom\n", "MUSHROOM(3,4)"},
        {"Args1 = 140\n[CODEPTR]\nFRAME 1102 = Spawn\n", "SPAWN(DOG)"},
        {"Args1 = 2\n[CODEPTR]\nFRAME 1102 = Spawn\n", "SPAWN(ZOMBIEMAN)"},
        {"Args1 = 32\n[CODEPTR]\nFRAME 1102 = MonsterProjectile\n",
         "DEH_MONSTER_PROJECTILE(deh_atk_IMP_FIREBALL,0,0,0,0)"},
        {"Args1 = 32\nArgs2 = 7\n[CODEPTR]\nFRAME 1102 = SpawnObject\n",
         "DEH_SPAWN_OBJECT(IMP_FIREBALL,7,0,0,0,0,0,0)"},
        {"Args1 = 5\n[CODEPTR]\nFRAME 1102 = Scratch\n", "CLOSE_ATTACK(SCRATCH_QUIET_5)"},
        {"Args1 = 5\nArgs2 = 55\n[CODEPTR]\nFRAME 1102 = Scratch\n",
         "CLOSE_ATTACK(SCRATCH_CLAW_5)"},
        {"[CODEPTR]\nFRAME 1102 = Scratch\n", "NOTHING"},
        {"Args1 = 1\n[CODEPTR]\nFRAME 1102 = PlaySound\n", "PLAYSOUND(\"PISTOL\")"},
        {"[CODEPTR]\nFRAME 1102 = PlaySound\n", "NOTHING"},
        {"Args1 = 11\nArgs2 = 7\n[CODEPTR]\nFRAME 1102 = LineEffect\n", "ACTIVATE_LINETYPE(11,7)"},
        {"Args2 = 7\n[CODEPTR]\nFRAME 1102 = LineEffect\n", "NOTHING"},
        {"Args1 = 1102\nArgs2 = 50\n[CODEPTR]\nFRAME 1102 = JumpIfHealthBelow\n",
         "DEH_HEALTH_JUMP(DEATH,50)"},
        {"Args1 = 1102\nArgs2 = 4\nArgs3 = 2\n[CODEPTR]\nFRAME 1102 = JumpIfFlagsSet\n",
         "DEH_FLAG_JUMP(DEATH,4,2)"},
        {"Args1 = 1\nArgs2 = 2\nArgs3 = 3\nArgs4 = 4\nArgs5 = 5\n[CODEPTR]\n"
         "FRAME 1102 = MonsterBulletAttack\n",
         "DEH_MONSTER_BULLET(1,2,3,4,5)"},
        {"Args1 = 8\n[CODEPTR]\nFRAME 1102 = AddFlags\n", "DEH_ADD_FLAGS(8,0)"},
        {"[CODEPTR]\nFRAME 1102 = KeenDie\n", "KEEN_DIE"},
        {"[CODEPTR]\nFRAME 1102 = Die\n", "DIE"},
    };
    for (const auto &c : cases)
    {
        // The rows have no names, so the frames themselves tell which one failed.
        SCOPED_TRACE(c.frames);
        Restart();
        const std::string text =
            Groups("Death frame = 1102\n", std::string("Frame 1102\nDuration = -1\n") + c.frames);
        // The line, then its end: ";" when the group has no more states, "," when the
        // action's jump target follows it.
        const std::string line = std::string("    POSS:A:-1:NORMAL:") + c.text;
        const size_t found = text.find(line);
        // Has to stop the test here: with npos the index worked out in the next check would be
        // meaningless.
        ASSERT_NE(found, std::string::npos) << text;
        // Looking at the character after the match proves that the action text ends there. Without
        // it, extra text such as a ":FAST" behind the action would pass unnoticed.
        EXPECT_TRUE(text[found + line.size()] == ';' || text[found + line.size()] == ',') << text;
        EXPECT_THAT(Warnings(), IsEmpty());
    }
}

// A state that names another thing needs that thing to have a definition, so writing the action
// has to mark it. A working copy that is not null is the sign of the mark.
TEST_F(StateOutputTest, SpawnActionsMarkTheThingsTheyName)
{
    // The returned text is dropped; only the effect on thing_working_copies matters. Arguments 140
    // and 33 count from 1, hence the indexes 139 and 32 below.
    Groups("Death frame = 1102\nExploding frame = 1103\n",
           "Frame 1102\nDuration = -1\nArgs1 = 140\nFrame 1103\nDuration = -1\nArgs1 = 33\n"
           "[CODEPTR]\nFRAME 1102 = Spawn\nFRAME 1103 = MonsterProjectile\n");
    EXPECT_NE(thing_working_copies[139], nullptr);  // DOG
    EXPECT_NE(thing_working_copies[32], nullptr);   // *CACO_FIREBALL
}

// Actions that cannot do what their state asks write NOTHING and say why.
TEST_F(StateOutputTest, ActionsOfTheWrongKindOrWithoutAThingWriteNothing)
{
    // The kA_SPAWN warnings give the index counted from 0, so a missing argument shows as -1 and
    // Args1 = 32 as 31, while the "names no thing" warnings repeat Args1 unchanged. Number 32 is
    // refused by Spawn though MonsterProjectile takes it as IMP_FIREBALL in the table of the test
    // above. In the last row bit 1 of the 7 is converted, which leaves 6 to be reported.
    const struct
    {
        const char *frames;
        const char *warning;
    } cases[] = {
        {"[CODEPTR]\nFRAME 1102 = FirePistol\n",
         "Dehacked: Warning - Frame 1102: weapon action A_FirePistol used in thing."},
        {"Args1 = 1100\n[CODEPTR]\nFRAME 1102 = RefireTo\n",
         "Dehacked: Warning - Frame 1102: weapon action A_RefireTo used in thing."},
        {"[CODEPTR]\nFRAME 1102 = FireCGun\n",
         "Dehacked: Warning - Frame 1102: weapon action A_FireCGun used in thing."},
        {"[CODEPTR]\nFRAME 1102 = Spawn\n",
         "Dehacked: Warning - Action kA_SPAWN unusable type (-1)"},
        {"Args1 = 32\n[CODEPTR]\nFRAME 1102 = Spawn\n",
         "Dehacked: Warning - Action kA_SPAWN unusable type (31)"},
        {"[CODEPTR]\nFRAME 1102 = SpawnObject\n",
         "Dehacked: Warning - Frame 1102: A_SpawnObject names no thing (Args1 = 0)."},
        {"Args1 = 0\n[CODEPTR]\nFRAME 1102 = MonsterProjectile\n",
         "Dehacked: Warning - Frame 1102: A_MonsterProjectile names no thing (Args1 = 0)."},
        {"Args1 = 2000000000\n[CODEPTR]\nFRAME 1102 = SpawnObject\n",
         "Dehacked: Warning - Frame 1102: A_SpawnObject names no thing (Args1 = 2000000000)."},
        {"MBF21 Bits = 7\n", "Dehacked: Warning - Unconverted flags 0x00000006 in frame 1102"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.frames);
        Restart();
        const std::string text =
            Groups("Death frame = 1102\n", std::string("Frame 1102\nDuration = -1\n") + c.frames);
        // Only a part is matched, because the row with MBF21 bits has a state flag after its
        // NOTHING.
        EXPECT_THAT(text, HasSubstr(":NOTHING")) << text;
        // Once by the conversion's things writer, once by the groups written here.
        EXPECT_THAT(Warnings(), ElementsAre(c.warning, c.warning));
        EXPECT_EQ(action_flags & 0x4000u, 0u);
    }
    // A chaingun shot in a thing follows no weapon flash.
    Restart();
    // Duration 5 and next frame 0 give the list a definite end, so a state wrongly joined to the
    // group would show in the exact comparison below.
    Read(NewThingPatch("Death frame = 1102\n",
                       "Frame 1102\nDuration = 5\nNext frame = 0\n"
                       "[CODEPTR]\nFRAME 1102 = FireCGun\n"));
    EXPECT_EQ(WriteThingGroups(199), "\nSTATES(DEATH) =\n    POSS:A:5:NORMAL:NOTHING,#REMOVE;\n");
}

TEST_F(StateOutputTest, ComboAttacksSpecialiseWhenTheSlotsAreTaken)
{
    // The chase states fire a pistol and claw first, so the imp's combo attack no longer
    // fits the slots: its missile state shoots, its melee state claws.
    const std::string text = Groups(
        "First moving frame = 1100\nClose attack frame = 1102\nFar attack frame = 1103\n",
        "Frame 1100\nDuration = 3\nNext frame = 1101\nFrame 1101\nDuration = 3\nNext frame = 1100\n"
        "Frame 1102\nDuration = 6\nNext frame = 1100\nFrame 1103\nDuration = 6\nNext frame = 1100\n"
        "[CODEPTR]\nFRAME 1100 = PosAttack\nFRAME 1101 = SargAttack\nFRAME 1102 = TroopAttack\n"
        "FRAME 1103 = TroopAttack\n");
    // Groups are written in the order CHASE, MELEE, MISSILE, and the first attack of each kind
    // takes the free slot. The chase lines can therefore use the bare RANGE_ATTACK and
    // CLOSE_ATTACK, while the later lines must name their attack in brackets. Both later states
    // run TroopAttack; their label decides which half of it is written.
    EXPECT_EQ(text,
              "\nSTATES(CHASE) =\n    POSS:A:3:NORMAL:RANGE_ATTACK,\n"
              "    POSS:A:3:NORMAL:CLOSE_ATTACK,#CHASE;\n"
              "\nSTATES(MELEE) =\n    // Specialising COMBOATTACK\n"
              "    POSS:A:6:NORMAL:CLOSE_ATTACK(IMP_CLOSECOMBAT),#CHASE;\n"
              "\nSTATES(MISSILE) =\n    // Specialising COMBOATTACK\n"
              "    POSS:A:6:NORMAL:RANGE_ATTACK(IMP_FIREBALL),#CHASE;\n");
    // The slots still hold what the chase states put there; the specialised lines must not
    // overwrite them.
    EXPECT_EQ(attack_slots[kRangeAttackSlot], "FORMER_HUMAN_PISTOL");
    EXPECT_EQ(attack_slots[kCloseAttackSlot], "DEMON_CLOSECOMBAT");
    EXPECT_THAT(Warnings(), IsEmpty());

    // With free slots the combo attack records both of its attacks.
    Restart();
    // One TroopAttack state is enough to fill both slots. The text is not compared here, only the
    // slots it leaves behind.
    Groups("Close attack frame = 1102\n",
           "Frame 1102\nDuration = -1\n"
           "[CODEPTR]\nFRAME 1102 = TroopAttack\n");
    EXPECT_EQ(attack_slots[kRangeAttackSlot], "IMP_FIREBALL");
    EXPECT_EQ(attack_slots[kCloseAttackSlot], "IMP_CLOSECOMBAT");
}

TEST_F(StateOutputTest, ZeroTicLinesComeBeforeTheirStates)
{
    const std::string text = Groups(
        "Far attack frame = 1102\nDeath frame = 1104\n",
        "Frame 1102\nDuration = 5\nNext frame = 1103\nFrame 1103\nDuration = 5\nNext frame = 0\n"
        "Frame 1104\nDuration = -1\n"
        "[CODEPTR]\nFRAME 1102 = FatAttack1\nFRAME 1103 = FatAttack2\nFRAME 1104 = PainDie\n");
    // The added lines last 0 tics and the state's own line keeps its duration, so the timing stays
    // the same: state 1102 takes 0 + 0 + 5 tics. The added line must stand first in DEATH above
    // all, since a line of -1 tics never moves on to another.
    EXPECT_EQ(text,
              "\nSTATES(MISSILE) =\n"
              "    POSS:A:0:NORMAL:RESET_SPREADER,\n"
              "    POSS:A:0:NORMAL:RANGE_ATTACK,  // kA_FatAttack\n"
              "    POSS:A:5:NORMAL:RANGE_ATTACK,\n"
              "    POSS:A:0:NORMAL:RANGE_ATTACK,  // kA_FatAttack\n"
              "    POSS:A:5:NORMAL:RANGE_ATTACK,#REMOVE;\n"
              "\nSTATES(DEATH) =\n"
              "    POSS:A:0:NORMAL:MAKEDEAD,  // A_PainDie\n"
              "    POSS:A:-1:NORMAL:SPARE_ATTACK;\n");
    EXPECT_EQ(attack_slots[kSpareAttackSlot], "ELEMENTAL_DEATHSPAWN");
}

TEST_F(StateOutputTest, WeaponGroupsFollowTheirFlashAndRefire)
{
    // Thing 200 is left without states here; the patch changes two of the chaingun's own states.
    // Argument 49 of RefireTo is the ready state, which is why the line below reads
    // REFIRE_TO(READY,1%).
    Read(NewThingPatch("",
                       "Frame 54\nArgs1 = 49\nArgs2 = 1\n[CODEPTR]\nFRAME 54 = RefireTo\n"
                       "FRAME 50 = Look\n"));
    ASSERT_TRUE(ChainHasWeaponFlash(52) == false);  // the chaingun's shot has no flash action
    const WeaponSeeds chaingun = kServedWeaponSeeds[3];
    // The record of the current weapon is not local to this test. It is filled before the groups
    // are written, and emptied straight after so that the later checks do not run with the
    // chaingun still active.
    current_weap.active = true;
    current_weap.flash_state = chaingun.flash;
    // Each pair gives a label's letter and its first state. The order matters: ATTACK stands
    // before FLASH, so a state both can reach is listed under ATTACK and FLASH only refers to it.
    const std::string groups = WriteGroups({{'u', chaingun.up},
                                            {'d', chaingun.down},
                                            {'r', chaingun.ready},
                                            {'a', chaingun.attack},
                                            {'f', chaingun.flash}});
    current_weap = CurrentWeapon();
    // The second shot's flash (56) is reached first by its jump from state 53, so it joins
    // the attack list; the first flash state begins the flash list with the shared end.
    EXPECT_THAT(groups, HasSubstr("STATES(ATTACK) =\n"
                                  "    CHGG:A:4:NORMAL:DEH_FIRE_CHAINGUN(FLASH),\n"
                                  "    CHGG:B:4:NORMAL:DEH_FIRE_CHAINGUN(ATTACK:4),\n"
                                  "    CHGG:B:0:NORMAL:REFIRE_TO(READY,1%),#READY,\n"
                                  "    CHGF:B:5:BRIGHT:LIGHT2,#FLASH:2;\n"));
    // The second line here is the one that "#FLASH:2" at the end of the attack list points to, so
    // both flashes share one ending.
    EXPECT_THAT(groups, HasSubstr("STATES(FLASH) =\n    CHGF:A:5:BRIGHT:LIGHT1,\n"
                                  "    SHTG:E:0:NORMAL:LIGHT0,#REMOVE;\n"));
    // State 50 is the down state that was given Look. A thing action cannot run in a weapon, so
    // its line falls back to NOTHING and keeps its loop to itself.
    EXPECT_THAT(groups, HasSubstr("STATES(DOWN) =\n    CHGG:A:1:NORMAL:NOTHING,#DOWN;\n"));
    EXPECT_EQ(attack_slots[kRangeAttackSlot], "PLAYER_CHAINGUN");
    // Once by the weapons writer of the conversion (the chaingun's state changed), once here.
    const std::string look = "Dehacked: Warning - Frame 50: thing action A_Look used in weapon.";
    EXPECT_THAT(Warnings(), ElementsAre(look, look));
    // The opposite case to the check on state 52 above: here the chain does hold a flash action.
    EXPECT_TRUE(ChainHasWeaponFlash(13 + 1));  // the pistol's shot
}
}  // namespace
