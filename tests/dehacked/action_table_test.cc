// Every row of the action table, written as a state line in a group of its kind and read by
// the definitions reader: the written action keyword is one the reader knows, the attacks a
// row names are recorded in the slots, and the row's flags reach the entry's action flags.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dehacked/deh_frames.h"
#include "dehacked/deh_state_groups.h"
#include "kri/string_utilities.h"
#include "shipped_definitions_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
class ActionTableTest : public ShippedDefinitionsTest
{
};

bool IsWeaponRow(int action)
{
    return action == kA_FireCGun || (action >= kA_RefireTo && action <= kA_WeaponAlert) ||
           ComparePrefix(action_table[action].ddf_text, "W:") == 0;
}

TEST_F(ActionTableTest, EveryRowWritesAnActionTheReaderKnows)
{
    // Thing-naming actions name the zombieman and A_PlaySound the pistol; the others take
    // their own state as their state argument, and small numbers for the rest.
    std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n";
    Read(patch);
    for (int action = 0; action < kTotalMBF21Actions; action++)
    {
        SCOPED_TRACE(action_table[action].code_pointer);
        const int32_t number = 1100 + action;
        DehackedState &state = *GetStateWorkingCopy(number);
        state.sprite = 29;
        state.tics = 5;
        state.next = 0;
        state.action = action;
        const bool names_thing = action == kA_Spawn || action == kA_WeaponProjectile ||
                                 action == kA_SpawnObject || action == kA_MonsterProjectile;
        const bool names_sound = action == kA_PlaySound;  // the pistol
        SetStateArgument(state, 0, names_thing ? 2 : names_sound ? 1 : number);
        for (int i = 1; i < kStateArguments; i++)
            SetStateArgument(state, i, i + 1);

        const bool weapon = IsWeaponRow(action);
        const char letter = weapon ? 'a' : 'D';
        current_weap.active = weapon;
        current_weap.flash_state = 55;
        WAD_NewLump(weapon ? 18 : 17);
        ResetLabelGroups();
        SeedLabelGroup(letter, number);
        // The state is its own group: its jumps may only land on itself.
        WriteLabelGroup(letter);
        const std::string text = output_.back().text;
        current_weap = CurrentWeapon();

        const ActionInfo &info = action_table[action];
        EXPECT_EQ(action_flags, info.flags) << text;
        if (info.first_attack != nullptr)
        {
            const int slot = weapon || info.first_attack[0] == 'R' ? kRangeAttackSlot
                             : info.first_attack[0] == 'C'         ? kCloseAttackSlot
                                                                   : kSpareAttackSlot;
            EXPECT_EQ(attack_slots[slot], info.first_attack + 2);
        }

        const size_t before = ConsoleText().size();
        const std::string name = FormatText("ACTION_%d", action);
        if (weapon)
            DDFReadWeapons("<WEAPONS>\n[" + name + "]\n" + text);
        else
        {
            DDFReadThings("<THINGS>\n[" + name + "]\n" + text);
            DDFMobjCleanUp();
        }
        EXPECT_THAT(ConsoleText().substr(before), Not(HasSubstr("Unknown code pointer"))) << text;
        if (CompareText(info.ddf_text, "NOTHING") != 0)
        {
            EXPECT_THAT(text, Not(HasSubstr(":NOTHING"))) << text;
        }
    }
}
}  // namespace
