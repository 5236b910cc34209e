// The handlers of the RTS action commands: what each line stores, and the lines refused.

#include "morv/rts/rts_action_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ddf/benefit.h"
#include "kri/message.h"
#include "morv/rts/rts_level_actions.h"
#include "morv/rts/rts_menu.h"
#include "morv/rts/rts_parameters.h"
#include "morv/rts/rts_scripts.h"
#include "morv/rts/rts_test_support.h"
#include "morv/rts/rts_thing_actions.h"
#include "morv/rts/rts_tips.h"
#include "morv/test_support.h"

using ::testing::HasSubstr;

namespace
{
// Feeds script lines to the RTS reader one at a time and checks the record each leaves behind.
// ReadState wraps a line in a map and a radius trigger, reads it and returns the one state it
// made; Stored goes on to check the state's action routine and hands back its parameters as the
// expected record type. The scripts live in a global list that is cleared before each such read,
// so a record's fields are checked before the next line is read. Lines that are refused end the
// process, so they run inside exit tests that match the message.
class RtsActionCommandsTest : public RtsTest
{
};

// The one state the line made, after reading it in a radius trigger with a height band
// (0 to 64, so z 32 and half z 32) centred on (100, 200).
RadScriptState *ReadState(const std::string &line, bool with_band = true)
{
    // Without this the scripts of the previous line would still be in the list.
    RtsClearAllScripts();
    // The last two numbers are the height band. Leaving them out lets a test see which height a
    // command falls back on when the trigger has none.
    const std::string opener = with_band ? "RADIUS_TRIGGER 100 200 50 0 64\n"
                                         : "RADIUS_TRIGGER 100 200 50\n";
    ReadRts("START_MAP map01\n" + opener + line + "\nEND_RADIUS_TRIGGER\nEND_MAP\n");
    RadScript *script = rts_scripts;
    EXPECT_NE(script, nullptr);
    EXPECT_NE(script->first_state, nullptr);
    // First and last being the same state proves that the line made exactly one.
    EXPECT_EQ(script->first_state, script->last_state);
    return script->first_state;
}

template <typename Record>
const Record &Stored(const std::string &line, RtsActionRoutine action, bool with_band = true)
{
    // The cast below cannot check the type, so Record has to be the struct that the command's
    // handler stores. Several commands share a routine, and then they share the record too.
    RadScriptState *state = ReadState(line, with_band);
    EXPECT_EQ(state->action, action);
    EXPECT_NE(state->parameters, nullptr);
    return *static_cast<Record *>(state->parameters);
}

// A turn of 4294967296 units divided by 360 is 11930464.7, rounded up here to a whole number. The
// excess shows in the results: 90 degrees is 1073741850, which is 26 more than a quarter turn.
constexpr double kDegree = 11930465.0;

TEST_F(RtsActionCommandsTest, TipsStoreTheirTextsTimesAndProperties)
{
    {
        // The script holds a backslash and an n, which the reader turns into a line break. Times
        // are given in seconds and stored in tics, 35 to the second, so 2 becomes 70.
        const TipParameters &tip = Stored<TipParameters>("TIP \"one\\ntwo\" 2 TRUE 0.5", RtsActionTip);
        EXPECT_STREQ(tip.tip_text, "one\ntwo");
        EXPECT_EQ(tip.display_time, 70);
        EXPECT_TRUE(tip.playsound);
        EXPECT_FLOAT_EQ(tip.gfx_scale, 0.5f);
    }
    {
        // Left out, the time is three seconds, the sound is off and the scale is 1.
        const TipParameters &tip = Stored<TipParameters>("TIP \"plain\"", RtsActionTip);
        EXPECT_EQ(tip.display_time, 105);
        EXPECT_FALSE(tip.playsound);
        EXPECT_FLOAT_EQ(tip.gfx_scale, 1.0f);
    }
    // The three kinds of tip share one routine and one record and differ in which text field is
    // filled.
    EXPECT_STREQ(Stored<TipParameters>("TIP_LDF HELLO_TEXT", RtsActionTip).tip_ldf, "HELLO_TEXT");
    EXPECT_STREQ(Stored<TipParameters>("TIP_GRAPHIC M_DOOM 3T", RtsActionTip).tip_graphic,
                 "M_DOOM");

    const TipSlotParameters &slot = Stored<TipSlotParameters>("TIP_SLOT 45", RtsActionTipProperties);
    // Slots count from 1 in a script and from 0 in the record.
    EXPECT_EQ(slot.slot_num, 44);
    // The property commands share one record, so a field that the line does not set holds a
    // marker: a negative position, a null colour, or -1 for the slot.
    EXPECT_LT(slot.x_pos, 0);
    EXPECT_EQ(slot.colour, nullptr);
    const TipSlotParameters &position =
        Stored<TipSlotParameters>("TIP_SET_POS 50% -10% 1", RtsActionTipProperties);
    // Percentages are stored as fractions, and a position may be negative.
    EXPECT_FLOAT_EQ(position.x_pos, 0.5f);
    EXPECT_FLOAT_EQ(position.y_pos, -0.1f);
    EXPECT_EQ(position.fade_time, 35);
    EXPECT_EQ(position.slot_num, -1);
    EXPECT_STREQ(Stored<TipSlotParameters>("TIP_SET_COLOUR #FF0000", RtsActionTipProperties).colour,
                 "#FF0000");
    const TipSlotParameters &trans =
        Stored<TipSlotParameters>("TIP_SET_TRANS 50% 2", RtsActionTipProperties);
    EXPECT_FLOAT_EQ(trans.translucency, 0.5f);
    EXPECT_EQ(trans.fade_time, 70);
    EXPECT_EQ(Stored<TipSlotParameters>("TIP_SET_ALIGN centre", RtsActionTipProperties).left_just, 0);
    EXPECT_EQ(Stored<TipSlotParameters>("TIP_SET_ALIGN LEFT", RtsActionTipProperties).left_just, 1);
    // Has to exist before the line is read, or the message would be missed. An unknown word is
    // only reported: the record is still made, with -1 for the alignment.
    MessageCapture capture;
    EXPECT_EQ(Stored<TipSlotParameters>("TIP_SET_ALIGN right", RtsActionTipProperties).left_just, -1);
    EXPECT_THAT(capture.Text(), HasSubstr("TIP_POS: unknown justify method 'right'\n"));
}

TEST_F(RtsActionCommandsTest, SpawnThingReadsPositionsAnglesAndKeywords)
{
    {
        const SpawnThingParameters &spawn =
            Stored<SpawnThingParameters>("SPAWNTHING IMP", RtsActionSpawnThing);
        EXPECT_STREQ(spawn.thing_name, "IMP");
        // With no position on the line the thing goes to the centre of the trigger.
        EXPECT_FLOAT_EQ(spawn.x, 100);
        EXPECT_FLOAT_EQ(spawn.y, 200);
        EXPECT_FLOAT_EQ(spawn.z, 0);  // the bottom of the band
        EXPECT_EQ(spawn.appear, 0xFFFFu);
        EXPECT_FALSE(spawn.ambush || spawn.spawn_effect);
    }
    // Without a band there is no bottom to use, so the height is a marker for the floor.
    EXPECT_EQ(Stored<SpawnThingParameters>("SPAWNTHING IMP", RtsActionSpawnThing, false).z,
              kRtsFloorMarker);
    {
        // Three numbers after the name are x, y and the angle, not a height.
        const SpawnThingParameters &spawn =
            Stored<SpawnThingParameters>("SPAWNTHING IMP 128 256 90", RtsActionSpawnThing);
        EXPECT_FLOAT_EQ(spawn.x, 128);
        EXPECT_FLOAT_EQ(spawn.y, 256);
        // Goes through a 64-bit integer so that a product too large for 32 bits is cut to its low
        // bits and not converted out of range.
        EXPECT_EQ(spawn.angle, static_cast<BAMAngle>(static_cast<int64_t>(90 * kDegree)));
        EXPECT_GT(spawn.angle, 0x40000000u);
    }
    {
        // A number in place of a name is stored as the thing's type. After the angle come the
        // height and the slope, the slope given in degrees and stored as its tangent, so 45
        // becomes 1.
        const SpawnThingParameters &spawn = Stored<SpawnThingParameters>(
            "SPAWNTHING_AMBUSH 3001 1 2 45 16 45", RtsActionSpawnThing);
        EXPECT_EQ(spawn.thing_type, 3001);
        EXPECT_FLOAT_EQ(spawn.z, 16);
        EXPECT_FLOAT_EQ(spawn.slope, 1.0f);
        EXPECT_TRUE(spawn.ambush);
    }
    // Angles: degrees from -360 to 360 (the exact product's low bits), else 65536ths.
    const struct
    {
        const char *word;
        BAMAngle angle;
    } angles[] = {
        {"ANGLE=360", 104},
        {"ANGLE=-360", 0},
        {"ANGLE=-90", static_cast<BAMAngle>(static_cast<int64_t>(270 * kDegree))},
        {"ANGLE=720", 720u << 16},
        {"ANGLE=-720", static_cast<BAMAngle>(static_cast<uint32_t>(-720) << 16)},
        {"ANGLE=40000", static_cast<BAMAngle>(40000u << 16)},
    };
    for (const auto &row : angles)
    {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(Stored<SpawnThingParameters>(std::string("SPAWNTHING_FLASH IMP ") + row.word,
                                               RtsActionSpawnThing)
                      .angle,
                  row.angle);
    }
    // Keywords may come in any order and in small letters, and they override the position of the
    // trigger.
    const SpawnThingParameters &keywords = Stored<SpawnThingParameters>(
        "SPAWNTHING IMP X=10 Y=20 TAG=5 WHEN=DM SLOPE=-45 z=8", RtsActionSpawnThing);
    EXPECT_FLOAT_EQ(keywords.x, 10);
    EXPECT_FLOAT_EQ(keywords.y, 20);
    EXPECT_FLOAT_EQ(keywords.z, 8);
    EXPECT_EQ(keywords.tag, 5);
    EXPECT_FLOAT_EQ(keywords.slope, -1.0f);
    // The mask keeps three of the bits of appear, and WHEN=DM leaves just one of them set.
    EXPECT_EQ(keywords.appear & 0x700u, 0x400u);  // deathmatch only
}

TEST_F(RtsActionCommandsTest, ThingAndPlayerCommandsStoreTheirRecords)
{
    // -1 stands for any type of monster.
    EXPECT_EQ(Stored<DamageMonstersParameters>("DAMAGE_MONSTERS ANY 100", RtsActionDamageMonsters)
                  .thing_type,
              -1);
    {
        // TAG=7 draws a message about too many parameters, yet the line is accepted and the tag
        // stored.
        MessageCapture capture;
        const DamageMonstersParameters &damage = Stored<DamageMonstersParameters>(
            "DAMAGE_MONSTERS 3004 100 TAG=7", RtsActionDamageMonsters);
        EXPECT_EQ(damage.thing_type, 3004);
        EXPECT_EQ(damage.thing_tag, 7);
        EXPECT_FLOAT_EQ(damage.damage, 100);
        EXPECT_THAT(capture.Text(), HasSubstr("DAMAGE_MONSTERS: Too many parameters.\n"));
    }
    {
        const ThingEventParameters &event =
            Stored<ThingEventParameters>("THING_EVENT IMP pain:2 tag=3", RtsActionThingEvent);
        EXPECT_STREQ(event.thing_name, "IMP");
        EXPECT_STREQ(event.label, "pain");
        // The number after the colon counts from 1 and is stored from 0.
        EXPECT_EQ(event.offset, 1);
        EXPECT_EQ(event.thing_tag, 3);
    }
    {
        const ReplaceThingParameters &replace =
            Stored<ReplaceThingParameters>("REPLACE_THING 3001 IMP", RtsActionReplaceThing);
        // A number fills the type and leaves the name null, while a name leaves the type at -1.
        // The two halves of the line are read separately, so they can be mixed.
        EXPECT_EQ(replace.old_thing_type, 3001);
        EXPECT_EQ(replace.old_thing_name, nullptr);
        EXPECT_STREQ(replace.new_thing_name, "IMP");
        EXPECT_EQ(replace.new_thing_type, -1);
    }
    {
        const HealPlayerParameters &heal =
            Stored<HealPlayerParameters>("HEALPLAYER 25 100", RtsActionHealPlayer);
        EXPECT_FLOAT_EQ(heal.heal, 25);
        EXPECT_FLOAT_EQ(heal.limit, 100);
        // The default limit, and the same one applies to armour.
        EXPECT_FLOAT_EQ(Stored<HealPlayerParameters>("HEALPLAYER 25", RtsActionHealPlayer).limit, 200);
    }
    {
        // The colour is matched whatever its case and stored as an index.
        const GiveArmourParameters &armour =
            Stored<GiveArmourParameters>("GIVEARMOUR purple 50", RtsActionGiveArmour);
        EXPECT_EQ(armour.type, 2);
        EXPECT_FLOAT_EQ(armour.armour, 50);
        EXPECT_FLOAT_EQ(armour.limit, 200);
    }
    EXPECT_FLOAT_EQ(Stored<DamagePlayerParameters>("DAMAGEPLAYER 12", RtsActionDamagePlayer).damage, 12);
    {
        const BenefitParameters &benefit =
            Stored<BenefitParameters>("LOSE_BENEFIT SHELLS(20)", RtsActionBenefit);
        EXPECT_TRUE(benefit.lose);
        // An assertion, because the next check reads through the pointer.
        ASSERT_NE(benefit.benefits, nullptr);
        EXPECT_FLOAT_EQ(benefit.benefits->amount, 20);
    }
    // No arguments and so no record to look at, just the routine.
    EXPECT_EQ(ReadState("TELEPORT_TO_START")->action, RtsActionTeleportToStart);
    EXPECT_STREQ(Stored<SwitchWeaponParameters>("SWITCH_WEAPON \"SHOTGUN\"", RtsActionSwitchWeapon)
                     .weapon_name,
                 "SHOTGUN");
    const ReplaceWeaponParameters &replace =
        Stored<ReplaceWeaponParameters>("REPLACE_WEAPON PISTOL CHAINGUN", RtsActionReplaceWeapon);
    EXPECT_STREQ(replace.old_weapon, "PISTOL");
    EXPECT_STREQ(replace.new_weapon, "CHAINGUN");
    const WeaponEventParameters &event =
        Stored<WeaponEventParameters>("WEAPON_EVENT PISTOL ready:3", RtsActionWeaponEvent);
    EXPECT_STREQ(event.weapon_name, "PISTOL");
    EXPECT_STREQ(event.label, "ready");
    EXPECT_EQ(event.offset, 2);
}

// The tag counter runs on from one text to the next, so waits read at different times do not share
// a number. Starting at first, the first text takes first and first + 1, the second takes first +
// 2, and the counter ends at first + 3.
TEST_F(RtsActionCommandsTest, WaitUntilDeadTagsGrowAcrossTexts)
{
    const int32_t first = rts_wait_until_dead_next_tag;
    // Both texts stay loaded, as neither read goes through ReadState and its clearing.
    ReadRts(OneTrigger("WAIT_UNTIL_DEAD IMP\nWAIT_UNTIL_DEAD DEMON SPECTRE\n"));
    ReadRts(OneTrigger("WAIT_UNTIL_DEAD BARON_OF_HELL\n"));
    std::vector<WaitUntilDeadParameters *> waits;
    // Each state is put in at the front, which turns the order round: the newest script, met
    // first, ends up last in waits.
    for (RadScript *script : RtsScriptList())
        for (RadScriptState *state = script->first_state; state; state = state->next)
            waits.insert(waits.begin(), static_cast<WaitUntilDeadParameters *>(state->parameters));
    // Newest script first in the list; within the first script the states in order.
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(waits[2]->tag, first + 2);
    EXPECT_STREQ(waits[2]->monster_names[0], "BARON_OF_HELL");
    // The sum holds whichever of the two states took which tag.
    EXPECT_EQ(waits[1]->tag + waits[0]->tag, 2 * first + 1);
    EXPECT_EQ(rts_wait_until_dead_next_tag, first + 3);
}

TEST_F(RtsActionCommandsTest, SoundFlowAndSectorCommandsStoreTheirRecords)
{
    {
        const PlaySoundParameters &sound =
            Stored<PlaySoundParameters>("PLAYSOUND DSPISTOL", RtsActionPlaySound);
        EXPECT_EQ(sound.kind, 0);
        EXPECT_FLOAT_EQ(sound.x, 100);
        // A sound sits at the middle of the band, (0 + 64) / 2, where a spawned thing takes the
        // bottom.
        EXPECT_FLOAT_EQ(sound.z, 32);
    }
    {
        const PlaySoundParameters &sound =
            Stored<PlaySoundParameters>("PLAYSOUND_BOSSMAN DSPISTOL 10 20", RtsActionPlaySound, false);
        EXPECT_EQ(sound.kind, 1);
        EXPECT_FLOAT_EQ(sound.x, 10);
        EXPECT_FLOAT_EQ(sound.y, 20);
        // The x and y are given but the height is not, and the trigger has no band, so the floor
        // marker is used.
        EXPECT_EQ(sound.z, kRtsFloorMarker);
    }
    EXPECT_FLOAT_EQ(Stored<PlaySoundParameters>("PLAYSOUND DSPISTOL 1 2 3", RtsActionPlaySound).z, 3);
    EXPECT_EQ(ReadState("KILLSOUND")->action, RtsActionKillSound);
    EXPECT_EQ(Stored<ChangeMusicParameters>("CHANGE_MUSIC 4", RtsActionChangeMusic).playlist_number, 4);
    EXPECT_EQ(Stored<PlayMovieParameters>("PLAY_MOVIE Intro", RtsActionPlayMovie).movie_name, "Intro");
    // Without a time the exit waits 10 tics. A plain number is in seconds, 2 x 35 = 70.
    EXPECT_EQ(Stored<ExitParameters>("EXITLEVEL", RtsActionExitLevel).exit_time, 10);
    EXPECT_EQ(Stored<ExitParameters>("EXITLEVEL 2", RtsActionExitLevel).exit_time, 70);
    EXPECT_TRUE(Stored<ExitParameters>("SECRETEXIT 5T", RtsActionExitLevel).is_secret);
    EXPECT_TRUE(Stored<GotoMapParameters>("GOTOMAP MAP05 SKIP_ALL", RtsActionGotoMap).skip_all);
    {
        // A flag it does not know is reported and then left out: the map is still stored and
        // skip_all stays off.
        MessageCapture capture;
        const GotoMapParameters &map = Stored<GotoMapParameters>("GOTOMAP MAP05 NOW", RtsActionGotoMap);
        EXPECT_STREQ(map.map_name, "MAP05");
        EXPECT_FALSE(map.skip_all);
        EXPECT_THAT(capture.Text(), HasSubstr("GOTOMAP: unknown flag 'NOW'.\n"));
    }
    {
        // A hub exit uses the record of GOTOMAP, marked with is_hub and carrying a tag.
        const GotoMapParameters &hub = Stored<GotoMapParameters>("HUB_EXIT MAP02 3", RtsActionGotoMap);
        EXPECT_TRUE(hub.is_hub);
        EXPECT_EQ(hub.tag, 3);
    }
    EXPECT_EQ(ReadState("EXITGAME")->action, RtsActionExitGame);
    {
        const SkillParameters &skill = Stored<SkillParameters>("SKILL 5 TRUE FALSE", RtsActionSkill);
        // Skills count from 1 in a script and from 0 in the record.
        EXPECT_EQ(skill.skill, 4);
        EXPECT_TRUE(skill.respawn);
        EXPECT_FALSE(skill.fast_monsters);
    }
    // A skill outside 1 to 5 would reach the game as a shift and an index: clamped.
    for (const auto &row : {std::pair<const char *, int>{"SKILL 0 FALSE TRUE", 0},
                            std::pair<const char *, int>{"SKILL 9 FALSE TRUE", 4}})
    {
        // The lower row comes to 0 - 1 = -1 and is held at 0, the upper one to 8 and is held at 4.
        // Both are reported.
        MessageCapture capture;
        EXPECT_EQ(Stored<SkillParameters>(row.first, RtsActionSkill).skill, row.second);
        EXPECT_THAT(capture.Text(), HasSubstr("out of range (1-5)\n"));
    }

    // TRUE selects the floor and FALSE the ceiling. The value is a change in height unless
    // ABSOLUTE follows. SECTORV names a sector by index and leaves the tag at 0, so index 0 is
    // valid there, while MOVE_SECTOR refuses tag 0.
    const struct
    {
        const char *line;
        int tag, index;
        bool ceiling, relative;
        float value;
    } moves[] = {
        {"MOVE_SECTOR 5 -64 FLOOR", 5, 0, false, true, -64},
        {"MOVE_SECTOR 5 0 CEILING ABSOLUTE", 5, 0, true, false, 0},
        {"MOVE_SECTOR 5 8 TRUE", 5, 0, false, true, 8},
        {"MOVE_SECTOR 5 8 FALSE", 5, 0, true, true, 8},
        {"SECTORV 0 8 FLOOR", 0, 0, false, true, 8},
        {"SECTORV 12 -8 CEILING", 0, 12, true, true, -8},
    };
    for (const auto &row : moves)
    {
        SCOPED_TRACE(row.line);
        const MoveSectorParameters &move = Stored<MoveSectorParameters>(row.line, RtsActionMoveSector);
        EXPECT_EQ(move.tag, row.tag);
        EXPECT_EQ(move.sector_index, row.index);
        EXPECT_EQ(move.is_ceiling, row.ceiling);
        EXPECT_EQ(move.relative, row.relative);
        EXPECT_FLOAT_EQ(move.value, row.value);
    }
    {
        MessageCapture capture;
        const LightSectorParameters &light =
            Stored<LightSectorParameters>("LIGHT_SECTOR 3 160 ABS", RtsActionLightSector);
        // A misspelt ABSOLUTE is reported but not fatal, and the light change stays relative.
        EXPECT_TRUE(light.relative);
        EXPECT_EQ(light.tag, 3);
        EXPECT_THAT(capture.Text(),
                    HasSubstr("LIGHT_SECTOR: expected 'ABSOLUTE' but got 'ABS'.\n"));
    }
    EXPECT_FALSE(Stored<LightSectorParameters>("LIGHT_SECTOR 3 160 absolute", RtsActionLightSector)
                     .relative);
    EXPECT_EQ(Stored<LightSectorParameters>("SECTORL 7 -16", RtsActionLightSector).sector_index, 7);

    // A null colour by itself is ambiguous: CLEAR and SAME both give it, and only leave_colour
    // tells them apart. The density works alike with leave_density. CLEAR as the density also
    // turns relative off, so that 0 means no fog and not no change.
    const struct
    {
        const char *line;
        bool leave_colour, leave_density, relative;
        const char *colour;
        float density;
    } fogs[] = {
        {"FOG_SECTOR 7 SAME CLEAR", true, false, false, nullptr, 0},
        {"FOG_SECTOR 7 #FF0000 -10%", false, false, true, "#FF0000", -0.1f},
        {"FOG_SECTOR 7 #FF0000 50% ABSOLUTE", false, false, false, "#FF0000", 0.5f},
        {"FOG_SECTOR 7 CLEAR SAME", false, true, true, nullptr, 0},
    };
    for (const auto &row : fogs)
    {
        SCOPED_TRACE(row.line);
        const FogSectorParameters &fog = Stored<FogSectorParameters>(row.line, RtsActionFogSector);
        EXPECT_EQ(fog.tag, 7);
        EXPECT_EQ(fog.leave_colour, row.leave_colour);
        EXPECT_EQ(fog.leave_density, row.leave_density);
        EXPECT_EQ(fog.relative, row.relative);
        if (row.colour == nullptr)
            EXPECT_EQ(fog.colour, nullptr);
        else
            EXPECT_STREQ(fog.colour, row.colour);
        EXPECT_FLOAT_EQ(fog.density, row.density);
    }

    {
        const ChangeTextureParameters &change =
            Stored<ChangeTextureParameters>("CHANGE_TEX FRONT_MIDDLE DOOR3 12", RtsActionChangeTexture);
        EXPECT_EQ(change.part, 1);
        EXPECT_STREQ(change.texture_name, "DOOR3");
        EXPECT_EQ(change.tag, 12);
        // Zero when the line gives no second tag.
        EXPECT_EQ(change.subtag, 0);
    }
    // The front or right side holds 0 to 2 and the back or left side 3 to 5, each in the order
    // upper, middle, lower. LEFT_MIDDLE is therefore 3 + 1 = 4.
    const struct
    {
        const char *word;
        int part;
    } parts[] = {{"RIGHT_UPPER", 0}, {"right_lower", 2}, {"BACK_UPPER", 3}, {"LEFT_MIDDLE", 4},
                 {"BACK_LOWER", 5},  {"SKY", 6},         {"FLOOR", 7},      {"CEILING", 8}};
    for (const auto &row : parts)
    {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(Stored<ChangeTextureParameters>(std::string("CHANGE_TEX ") + row.word + " X 1 2",
                                                  RtsActionChangeTexture)
                      .part,
                  row.part);
    }
    {
        const ActivateLineTypeParameters &activate = Stored<ActivateLineTypeParameters>(
            "ACTIVATE_LINETYPE 38 666", RtsActionActivateLinetype);
        EXPECT_EQ(activate.line_type, 38);
        EXPECT_EQ(activate.tag, 666);
    }
    // The two commands store the same record, and only the routine says whether lines are blocked
    // or freed.
    EXPECT_EQ(Stored<LineBlockParameters>("BLOCK_LINES 4", RtsActionBlockLines).tag, 4);
    EXPECT_EQ(Stored<LineBlockParameters>("UNBLOCK_LINES 4", RtsActionUnblockLines).tag, 4);
}

TEST_F(RtsActionCommandsTest, ScriptAndMenuCommandsStoreTheirRecords)
{
    {
        const EnableScriptParameters &enable =
            Stored<EnableScriptParameters>("DISABLE_SCRIPT gate", RtsActionEnableScript);
        EXPECT_STREQ(enable.script_name, "gate");
        // Enabling and disabling share one routine, so this flag carries the difference.
        EXPECT_TRUE(enable.new_disabled);
    }
    EXPECT_EQ(Stored<EnableScriptParameters>("ENABLE_TAGGED 12", RtsActionEnableScript).tag_number, 12);
    // A tag that is not a number is kept as a hash of its name. The hash ignores case, since boss
    // and Boss agree.
    EXPECT_EQ(Stored<EnableScriptParameters>("ENABLE_TAGGED boss", RtsActionEnableScript).tag_hash,
              RtsTagNameHash("Boss"));
    {
        // With its sign, -12 does not count as a number. It is hashed as a name and the number
        // stays 0.
        const EnableScriptParameters &negative =
            Stored<EnableScriptParameters>("DISABLE_TAGGED -12", RtsActionEnableScript);
        EXPECT_EQ(negative.tag_number, 0);
        EXPECT_EQ(negative.tag_hash, RtsTagNameHash("-12"));
        EXPECT_TRUE(negative.new_disabled);
    }
    {
        const JumpParameters &jump = Stored<JumpParameters>("JUMP loop 25%", RtsActionJump);
        EXPECT_STREQ(jump.label, "loop");
        EXPECT_FLOAT_EQ(jump.random_chance, 0.25f);
        // Reading stores the label alone and does not look the target up.
        EXPECT_EQ(jump.target, nullptr);
        EXPECT_FLOAT_EQ(Stored<JumpParameters>("JUMP loop", RtsActionJump).random_chance, 1.0f);
    }
    {
        const JumpOnParameters &jump =
            Stored<JumpOnParameters>("JUMP_ON MENU first second third", RtsActionJumpOn);
        EXPECT_STREQ(jump.labels[2], "third");
        // The slot after the last label is null, which marks the end of the list.
        EXPECT_EQ(jump.labels[3], nullptr);
    }
    EXPECT_EQ(ReadState("SLEEP")->action, RtsActionSleep);
    {
        // Nine options is the most a menu takes, so this fills the array up to index 8.
        const ShowMenuParameters &menu = Stored<ShowMenuParameters>(
            "SHOW_MENU \"Pick one\" a b c d e f g h i", RtsActionShowMenu);
        EXPECT_STREQ(menu.title, "Pick one");
        EXPECT_STREQ(menu.options[8], "i");
        EXPECT_FALSE(menu.use_ldf);
        EXPECT_TRUE(Stored<ShowMenuParameters>("SHOW_MENU_LDF TITLE A", RtsActionShowMenu).use_ldf);
    }
    EXPECT_STREQ(Stored<MenuStyleParameters>("MENU_STYLE \"my style\"", RtsActionMenuStyle).style_name,
                 "my style");
    // RETRIGGER is accepted only in a trigger already marked TAGGED_INDEPENDENT, so both lines are
    // read together. The mark makes no state of its own: the first state is the retrigger.
    RtsClearAllScripts();
    ReadRts(OneTrigger("TAGGED_INDEPENDENT\nRETRIGGER\n"));
    EXPECT_EQ(rts_scripts->first_state->action, RtsActionRetrigger);
}

TEST_F(RtsActionCommandsTest, BadLinesAreRefusedWithTheirTexts)
{
    // Some rows pin down which check comes first. NOWHERE with LONGNAME9 is wrong twice, and the
    // nine-letter texture name is the one reported. In X=10 64 the plain number after the keyword
    // makes the keyword be read as a coordinate. A value may not exceed its limit, given or
    // default: 100 against 50, or 250 against 200.
    const struct
    {
        const char *line;
        // Matched as part of the output, so text printed around it does not matter.
        const char *message;
    } rows[] = {
        {"TIP Hello", "Needed string for TIP command.\n"},
        {"TIP_SLOT 46", "Bad tip slot '46' -- must be between 1-45\n"},
        {"TIP_SLOT 0", "Bad tip slot '0' -- must be between 1-45\n"},
        {"TIP_SET_TRANS 150%", "Percentage out of range: 150%\n"},
        {"TIP_SET_TRANS 50", "Parameter '50' is not of percent type.\n"},
        {"SPAWNTHING IMP X=10 64", "Parameter 'X=10' is not of numeric type.\n"},
        {"SPAWNTHING IMP FOO=1", "SPAWN_THING: unknown keyword parameter: FOO=1\n"},
        {"DAMAGE_MONSTERS IMP 10 SEVEN", "DAMAGE_MONSTERS: Bad keyword parameter: SEVEN\n"},
        {"DAMAGE_MONSTERS +5 10", "Parameter '+5' is not of numeric type.\n"},
        {"THING_EVENT IMP :2", "THING_EVENT: Bad label ':2'.\n"},
        {"HEALPLAYER 100 50", "Health value out of range: 100.0\n"},
        {"HEALPLAYER 250", "Health value out of range: 250.0\n"},
        {"HEALPLAYER 10 300", "Health limit out of range: 300.0\n"},
        {"GIVEARMOUR PINK 10", "Unknown armour type: PINK\n"},
        {"GIVEARMOUR RED 10 201", "Armour limit out of range: 201.0\n"},
        {"GIVEARMOUR RED 60 50", "Armour value out of range: 60.0\n"},
        {"REPLACE_THING 30x1 IMP", "Parameter '30x1' is not of numeric type.\n"},
        {"REPLACE_THING 30% IMP", "Parameter '30%' should not be a percentage.\n"},
        {"PLAYSOUND DSPISTOL 10", "PLAYSOUND: Wrong number of parameters.\n"},
        {"MOVE_SECTOR 0 8 FLOOR", "MOVE_SECTOR: Invalid tag number: 0\n"},
        {"LIGHT_SECTOR 0 8", "LIGHT_SECTOR: Invalid tag number: 0\n"},
        {"FOG_SECTOR 0 SAME SAME", "FOG_SECTOR: Invalid tag number: 0\n"},
        {"FOG_SECTOR 7 #FF0000 50% FOO", "FOG_SECTOR: Malformed FOG_SECTOR command\n"},
        {"FOG_SECTOR 7 #FF0000 150% ABSOLUTE", "Percentage out of range: 150%\n"},
        {"CHANGE_TEX NOWHERE LONGNAME9", "CHANGE_TEX: Texture name too long: LONGNAME9\n"},
        {"CHANGE_TEX NOWHERE DOOR3", "Unknown ChangeTex type 'NOWHERE'\n"},
        {"JUMP loop 125%", "Percentage out of range: 125%\n"},
        {"JUMP_ON CHOICE first", "JUMP_ON: Unknown variable 'CHOICE' (should be MENU)\n"},
        {"JUMP_ON MENU a b c d e f g h i j", "JUMP_ON: too many labels (limit is 9)\n"},
        {"SHOW_MENU T a b c d e f g h i j", "SHOW_MENU: too many option strings (limit is 9)\n"},
        {"RETRIGGER", "RETRIGGER can only be used with TAGGED_INDEPENDENT.\n"},
        {"SKILL x TRUE TRUE", "Parameter 'x' is not of numeric type.\n"},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.line);
        // The read runs in a child process that must end with code 1, so the test itself carries
        // on to the next row.
        EXPECT_EXIT(ReadRts(OneTrigger(std::string(row.line) + "\n")),
                    ::testing::ExitedWithCode(1), HasSubstr(row.message));
    }
    // Problems turn fatal under -strict.
    strict_errors = true;
    // The same line was only reported, and its record kept, when the flag was off.
    EXPECT_EXIT(ReadRts(OneTrigger("GOTOMAP MAP05 NOW\n")), ::testing::ExitedWithCode(1),
                HasSubstr("GOTOMAP: unknown flag 'NOW'.\n"));
}

TEST_F(RtsActionCommandsTest, WaitUntilDeadTakesAtMostTenNames)
{
    MessageCapture capture;
    // Eleven names, one over the limit.
    EXPECT_EXIT(ReadRts(OneTrigger("WAIT_UNTIL_DEAD a b c d e f g h i j k\n")),
                ::testing::ExitedWithCode(1),
                HasSubstr("WAIT_UNTIL_DEAD: too many monsters (limit is 10)\n"));
}
}  // namespace
