// The savegame tables on freedoom2 MAP01, played headless: a game written, the level built
// afresh and the file read back into it; and the reference texts with their bad forms.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/boom_types.h"
#include "ddf/line_type.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/weapon.h"
#include "morv/core/game_settings.h"
#include "morv/flow/game_flow.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_game.h"
#include "morv/flow/savegame_globals.h"
#include "morv/flow/savegame_level_tables.h"
#include "morv/flow/savegame_mover_tables.h"
#include "morv/flow/savegame_player_tables.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_structures.h"
#include "morv/flow/savegame_test_support.h"
#include "morv/flow/savegame_thing_tables.h"
#include "morv/images/sky_image.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/rules/scrollers.h"
#include "morv/rules/sliding_doors.h"
#include "morv/test_support.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

using ::testing::HasSubstr;

namespace
{
// A Boom generalized lift: floor mover, lower-wait-raise, manual trigger bits clear.
constexpr int kGeneralizedLift = 0x3400 + 0x0040;

class SavegameTablesTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        if (!started_)
            return;
        SV_LinkDefinitions();
        sky_image = nullptr;  // the runner's levels have no sky of the game flow's
        LoadRunnerLevel("MAP01", 1);
        RunRunnerTics(20);
    }

    // Writes the running game, as the save action does.
    std::string Save()
    {
        const std::string path = folder_.Join("game.msv");
        EXPECT_TRUE(SV_OpenWriteFile(path, kSavegameVersion));
        EXPECT_TRUE(WriteSaveGame("tables"));
        return path;
    }

    // Writes the running game as a build whose table of `record` lacks the named fields would
    // have written it (an earlier build's file, or a broken one).
    std::string SaveWithout(SaveStructDef &record, const std::vector<std::string> &left_out)
    {
        std::vector<SaveField> rows;
        for (const SaveField *field = record.fields; field->type.kind != kSaveFieldInvalid;
             field++)
        {
            if (std::find(left_out.begin(), left_out.end(), field->field_name) == left_out.end())
                rows.push_back(*field);
        }
        rows.push_back(SaveField{});
        SaveField *const fields = record.fields;
        record.fields = rows.data();
        const std::string path = Save();
        record.fields = fields;
        return path;
    }

    // The level built afresh, then the file read over it as a saved game's load does.
    static void Reload(const std::string &path, int players = 1)
    {
        LoadRunnerLevel("MAP01", players);
        ReadInto(path);
    }

    static void ReadInto(const std::string &path)
    {
        EXPECT_TRUE(LoadFile(path)) << SV_CorruptionReason();
    }

    // Loads the file into the level as the game's load does; false when the load is refused
    // (SV_CorruptionReason says why), the file's definitions then let go unfinished.
    static bool LoadFile(const std::string &path)
    {
        int version = 0;
        if (!SV_OpenReadFile(path))
            return false;
        EXPECT_TRUE(SV_VerifyHeader(&version) && SV_VerifyContents());
        SV_BeginLoad(false);
        SaveGlobals *globals = SV_LoadGLOB();
        EXPECT_NE(globals, nullptr);
        const bool loaded = globals != nullptr && SV_LoadAndFinishContents();
        SV_FreeGLOB(globals);
        SV_GetError();
        SV_CloseReadFile();
        return loaded;
    }

    static MapObject *FindObject(bool (*wanted)(const MapObject *))
    {
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            if (!mo->IsRemoved() && wanted(mo))
                return mo;
        return nullptr;
    }

    TemporaryFolder folder_;
};

bool IsMonster(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagCountAsKill) != 0;
}

bool IsItem(const MapObject *mo)
{
    return (mo->flags & kMapObjectFlagSpecial) != 0 && mo->spawnpoint.info != nullptr;
}

bool IsScenery(const MapObject *mo)
{
    return mo->player_ == nullptr && !IsMonster(mo) && !IsItem(mo) && mo->info_ != nullptr &&
           !mo->info_->state_grp_.empty();
}

TEST_F(SavegameTablesTest, ObjectsComeBackWithTheirLinksStatesAndDefinitions)
{
    Player *player = players[0];
    ASSERT_NE(player->map_object_, nullptr);
    MapObject *monster = FindObject(IsMonster);
    MapObject *item = FindObject(IsItem);
    MapObject *scenery = FindObject(IsScenery);
    ASSERT_TRUE(monster != nullptr && item != nullptr && scenery != nullptr);
    AssignTarget(monster, player->map_object_);
    const int player_references = player->map_object_->reference_count_;

    // A fireball of an attack, a decoration in a state of the imp's, a thing of a
    // definition that will be gone, and an item with its own tid and tag.
    const AttackDefinition *fireball = ddf_attacks.FindByName("IMP_FIREBALL");
    ASSERT_TRUE(fireball != nullptr && fireball->atk_mobj_ != nullptr);
    MapObject *missile = SpawnMapObject(monster->x, monster->y, monster->z + 32,
                                        fireball->atk_mobj_, 0);
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP", true);
    ASSERT_NE(imp, nullptr);
    const State *borrowed = &ddf_states[imp->chase_state_ + 1];
    scenery->state_ = borrowed;
    MapObjectDefinition gone;
    gone.CopyDetail(*monster->info_);
    gone.name_ = "NO_LONGER_DEFINED";
    MapObject *orphan = SpawnMapObject(player->map_object_->x, player->map_object_->y,
                                       player->map_object_->z, monster->info_, 0);
    orphan->info_ = &gone;
    item->spawnpoint.tid = 77;
    item->spawnpoint.tag = 88;
    iteminque_t *queued = new iteminque_t;
    queued->spawnpoint = item->spawnpoint;
    queued->time = 31;
    iteminque_t *empty = new iteminque_t;
    queued->next = empty;
    empty->previous = queued;
    item_respawn_queue = queued;
    // A weapon on its way up.
    pspdef_t &weapon = player->psprites_[kPlayerSpriteWeapon];
    const WeaponDefinition *ready = ddf_weapons.FindByName("PISTOL");
    ASSERT_NE(ready, nullptr);
    weapon.state = &ddf_states[ready->up_state_];
    weapon.tics = 1;

    auto position = [](const MapObject *mo) { return SaveGameMapObjectGetIndex(mo); };
    const int monster_at = position(monster), missile_at = position(missile),
              scenery_at = position(scenery), orphan_at = position(orphan),
              item_at = position(item);
    const std::string path = Save();

    MessageCapture messages;
    Reload(path);
    Player *loaded = players[0];
    ASSERT_NE(loaded, nullptr);
    MapObject *body = loaded->map_object_;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->player_, loaded);
    EXPECT_EQ(SaveGameMapObjectFindByIndex(monster_at)->target, body);
    EXPECT_EQ(body->reference_count_, player_references);
    EXPECT_EQ(SaveGameMapObjectFindByIndex(missile_at)->info_, fireball->atk_mobj_);
    EXPECT_EQ(SaveGameMapObjectFindByIndex(scenery_at)->state_, borrowed);
    const MapObject *default_thing = SaveGameMapObjectFindByIndex(orphan_at);
    EXPECT_EQ(default_thing->info_, mapobject_definitions.FindByNumber(0));
    EXPECT_EQ(default_thing->state_, nullptr);
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: no such thing type 'NO_LONGER_DEFINED'"));
    const MapObject *loaded_item = SaveGameMapObjectFindByIndex(item_at);
    EXPECT_EQ(loaded_item->spawnpoint.tid, 77);
    EXPECT_EQ(loaded_item->spawnpoint.tag, 88);
    ASSERT_NE(item_respawn_queue, nullptr);
    EXPECT_EQ(item_respawn_queue->next, nullptr);
    EXPECT_EQ(item_respawn_queue->spawnpoint.tid, 77);
    EXPECT_EQ(item_respawn_queue->spawnpoint.tag, 88);
    EXPECT_EQ(item_respawn_queue->time, 31);
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: discarding empty ItemInQue"));
    EXPECT_EQ(loaded->psprites_[kPlayerSpriteWeapon].state, &ddf_states[ready->up_state_]);
    EXPECT_EQ(loaded->psprites_[kPlayerSpriteWeapon].tics, 1);
    EXPECT_EQ(console_player, 0);
    EXPECT_EQ(display_player, 0);
}

// What decides the next tics of play comes back exactly: a monster's aim, MBF21 flags and
// where its next search for players starts; the tics a detonated missile skips and a thing
// held at a floorless ceiling; the offset of a weapon half raised; the buttons a weapon and
// use still count as held, and the weapon each weapon key chose last.
TEST_F(SavegameTablesTest, WhatDecidesTheNextTicsComesBackExactly)
{
    MapObject *monster = FindObject(IsMonster);
    ASSERT_NE(monster, nullptr);
    // An aim a slope in a float cannot hold to the unit.
    constexpr BAMAngle kAim = 0xFC5A1B2Bu;
    monster->vertangle = kAim;
    monster->mbf21flags = monster->info_->mbf21_flags_ ^ kMBF21FlagLowGravity;
    monster->last_look = 5;
    monster->tic_skip = 3;
    monster->held_at_ceiling = true;
    Player *player = players[0];
    pspdef_t &weapon = player->psprites_[kPlayerSpriteWeapon];
    const WeaponDefinition *pistol = ddf_weapons.FindByName("PISTOL");
    ASSERT_NE(pistol, nullptr);
    weapon.state = weapon.next_state = &ddf_states[pistol->up_state_];
    weapon.sx = 3.25f;
    weapon.sy = 30;
    player->attack_down_[0] = true;
    player->attack_down_[2] = true;
    player->use_down_ = true;
    player->key_choices_[3] = 4;
    std::vector<int> choices(player->key_choices_, player->key_choices_ + kTotalWeaponBindKeys);
    const int monster_at = SaveGameMapObjectGetIndex(monster);
    const uint32_t flags = monster->mbf21flags;
    const std::string path = Save();

    Reload(path);
    const MapObject *loaded_monster = SaveGameMapObjectFindByIndex(monster_at);
    EXPECT_EQ(loaded_monster->vertangle, kAim);
    EXPECT_EQ(loaded_monster->mbf21flags, flags);
    EXPECT_EQ(loaded_monster->last_look, 5);
    EXPECT_EQ(loaded_monster->tic_skip, 3);
    EXPECT_TRUE(loaded_monster->held_at_ceiling);
    const Player *loaded = players[0];
    const pspdef_t &loaded_weapon = loaded->psprites_[kPlayerSpriteWeapon];
    EXPECT_FLOAT_EQ(loaded_weapon.sx, 3.25f);
    EXPECT_FLOAT_EQ(loaded_weapon.sy, 30);
    EXPECT_FLOAT_EQ(loaded_weapon.old_sx, 3.25f);
    EXPECT_FLOAT_EQ(loaded_weapon.old_sy, 30);
    EXPECT_TRUE(loaded->attack_down_[0]);
    EXPECT_FALSE(loaded->attack_down_[1]);
    EXPECT_TRUE(loaded->attack_down_[2]);
    EXPECT_TRUE(loaded->use_down_);
    EXPECT_EQ(std::vector<int>(loaded->key_choices_, loaded->key_choices_ + kTotalWeaponBindKeys),
              choices);

    // The weapon goes on coming up from where it was, not from the top.
    RunRunnerTics(1);
    EXPECT_GT(players[0]->psprites_[kPlayerSpriteWeapon].sy, 0);
}

// A file of an earlier build, without the fields above: the aim to the slope's precision,
// the objects' MBF21 flags their definitions', the rest as before.
TEST_F(SavegameTablesTest, FilesWithoutTheLaterObjectFieldsStillLoad)
{
    // A monster whose definition has MBF21 flags of its own.
    const MapObjectDefinition *archvile = mapobject_definitions.FindByName("ARCHVILE", true);
    ASSERT_TRUE(archvile != nullptr && archvile->mbf21_flags_ != 0);
    const MapObject *body = players[0]->map_object_;
    MapObject *monster = SpawnMapObject(body->x, body->y, body->z, archvile, 0);
    constexpr BAMAngle kAim = 0xFC5A1B2Bu;
    monster->vertangle = kAim;
    monster->mbf21flags = 0;
    const int monster_at = SaveGameMapObjectGetIndex(monster);
    const std::string path =
        SaveWithout(sv_struct_mobj, {"vertangle_bam", "mbf21flags", "last_look"});

    Reload(path);
    const MapObject *loaded = SaveGameMapObjectFindByIndex(monster_at);
    EXPECT_EQ(loaded->info_, archvile);
    EXPECT_EQ(loaded->mbf21flags, archvile->mbf21_flags_);
    EXPECT_NEAR(static_cast<double>(static_cast<int32_t>(loaded->vertangle)),
                static_cast<double>(static_cast<int32_t>(kAim)), 8.0);
    EXPECT_EQ(loaded->last_look, 0);
}

TEST_F(SavegameTablesTest, MoversScrollersAndGeneratedTypesComeBack)
{
    // A generalized lift moving in the first sector, and a wall set scrolling.
    const LineType *lift_type = P_LookupLineType(kGeneralizedLift);
    ASSERT_NE(lift_type, nullptr);
    sector_t *lift_sector = &level_sectors[0];
    plane_move_t *lift = CreatePlaneMover(lift_sector, &lift_type->floor_, lift_sector);
    ASSERT_NE(lift, nullptr);
    RunRunnerTics(2);
    const float lift_height = lift_sector->f_h;
    side_t *wall = level_lines[0].side[0];
    wall->middle.scroll[0] = 1.5f;
    level_sectors[1].props.lightlevel_i = 37;
    level_sectors[1].props.colourmap = nullptr;
    const std::string path = Save();
    const int movers = static_cast<int>(ActivePlanes().size());

    Reload(path);
    ASSERT_EQ(static_cast<int>(ActivePlanes().size()), movers);
    const plane_move_t *loaded = nullptr;
    for (const plane_move_t *mover : ActivePlanes())
        if (mover->sector == &level_sectors[0])
            loaded = mover;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(SV_MoverTypeReference(loaded->type), "L:F:" + std::to_string(kGeneralizedLift));
    EXPECT_EQ(loaded->type, &P_LookupLineType(kGeneralizedLift)->floor_);
    EXPECT_EQ(level_sectors[0].floor_move, loaded);
    EXPECT_FLOAT_EQ(level_sectors[0].f_h, lift_height);
    EXPECT_EQ(level_sectors[1].props.lightlevel_i, 37);
    const float offset = level_lines[0].side[0]->middle.offset[0];
    RunRunnerTics(4);
    EXPECT_FLOAT_EQ(level_lines[0].side[0]->middle.offset[0], offset + 4 * 1.5f);
    EXPECT_NE(level_sectors[0].f_h, lift_height);  // the lift goes on
}

TEST_F(SavegameTablesTest, CoopPlayersKeepTheirSlots)
{
    LoadRunnerLevel("MAP01", 3);
    // Only players 1 and 3 remain.
    players[1]->map_object_->player_ = nullptr;
    delete players[1];
    players[1] = nullptr;
    total_players = 2;
    players[2]->player_flags_ &= ~kPlayerFlagConsole;
    players[2]->health_ = 55;
    const std::string path = Save();

    Reload(path, 1);
    EXPECT_EQ(total_players, 2);
    ASSERT_NE(players[0], nullptr);
    ASSERT_NE(players[2], nullptr);
    EXPECT_EQ(players[1], nullptr);
    EXPECT_FLOAT_EQ(players[2]->health_, 55);
    EXPECT_EQ(players[2]->map_object_->player_, players[2]);
    EXPECT_EQ(console_player, 0);
}

TEST_F(SavegameTablesTest, BrokenFilesRefuseTheLoadWithTheirMessages)
{
    // A player record without its number.
    const std::string path = Save();
    const std::string without_number = SaveWithout(sv_struct_player, {"pnum"});
    LoadRunnerLevel("MAP01", 1);
    EXPECT_FALSE(LoadFile(without_number));
    EXPECT_EQ(SV_CorruptionReason(), "LOADGAME: player did not load (index 0) !\n");

    // A level with one line fewer than the file's "Arry" count.
    LoadRunnerLevel("MAP01", 1);
    const int lines = total_level_lines;
    total_level_lines = lines - 1;
    EXPECT_FALSE(LoadFile(path));
    total_level_lines = lines;
    EXPECT_THAT(SV_CorruptionReason(), HasSubstr("LOADGAME: LINE MISMATCH !  ("));

    // As the game puts back its kept game after a refused load: a whole file replaces every
    // half-loaded record. The runner's level release leaves the movers (the program's
    // destroys them through its seams), so they go here.
    DeleteAllPlaneMovers();
    DeleteAllSliders();
    LoadRunnerLevel("MAP01", 1);
    const std::string whole = Save();
    Reload(whole);
    EXPECT_EQ(players[0]->map_object_->player_, players[0]);
}

TEST_F(SavegameTablesTest, NoGameIsSavedAsADeathmatch)
{
    deathmatch = 1;
    const std::string path = Save();
    deathmatch = 0;
    ASSERT_TRUE(SV_OpenReadFile(path));
    int version = 0;
    ASSERT_TRUE(SV_VerifyHeader(&version));
    SaveGlobals *globals = SV_LoadGLOB();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->netgame, 0);
    EXPECT_EQ(globals->mapline.count, total_level_lines);
    EXPECT_EQ(globals->mapline.crc, level_line_checksum);
    SV_FreeGLOB(globals);
    SV_CloseReadFile();
}

// The reference texts: each good form read back, each bad form reported as the file's
// corruption with its message.
TEST_F(SavegameTablesTest, ReferenceTextsAndTheirBadForms)
{
    const LineType *door = P_LookupLineType(1);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(SV_MoverTypeReference(&door->ceiling_), "L:C:1");
    EXPECT_EQ(SV_FindMoverTypeByReference("L:C:1"), &door->ceiling_);
    EXPECT_EQ(SV_FindMoverTypeByReference("D:F:0"), &DonutRingLineType()->floor_);
    EXPECT_EQ(SV_FindMoverTypeByReference("D:C:1"), &DonutPillarLineType()->ceiling_);
    EXPECT_EQ(SV_MoverTypeReference(&DonutPillarLineType()->floor_), "D:F:1");
    EXPECT_EQ(SV_LightTypeReference(&door->light_), "L:1");
    EXPECT_EQ(SV_FindLightTypeByReference("L:1"), &door->light_);
    EXPECT_EQ(SV_SliderReference(&door->slider_), ":1");
    EXPECT_EQ(SV_FindSliderByReference(":1"), &door->slider_);
    EXPECT_EQ(SV_FindLineTypeByReference(":1"), door);
    EXPECT_EQ(SV_ImageReference(level_sectors[0].floor.image).substr(0, 2), "F:");
    EXPECT_EQ(SV_FindImageByReference(SV_ImageReference(level_sectors[0].floor.image).c_str()),
              level_sectors[0].floor.image);
    const MapObject *body = players[0]->map_object_;
    const std::string state = SV_ThingStateReference(body, body->state_);
    EXPECT_EQ(state.substr(0, 2), "*:");
    EXPECT_EQ(SV_FindThingState(body, state.c_str()), body->state_);
    const State *weapon_state = &ddf_states[ddf_weapons.FindByName("PISTOL")->ready_state_ + 1];
    EXPECT_EQ(SV_FindWeaponState(SV_WeaponStateReference(weapon_state).c_str()), weapon_state);

    const struct
    {
        const char *text;
        const State *(*read)(const char *);
        const char *message;
    } fatal[] = {
        {"L-C:1", [](const char *t) { SV_FindMoverTypeByReference(t); return (const State *)nullptr; },
         "SR_PlaneMoveGetType: invalid movestr `L-C:1'"},
        {"L:X:1", [](const char *t) { SV_FindMoverTypeByReference(t); return (const State *)nullptr; },
         "SR_PlaneMoveGetType: invalid floortype `L:X:1'"},
        {"Q:F:1", [](const char *t) { SV_FindMoverTypeByReference(t); return (const State *)nullptr; },
         "SR_PlaneMoveGetType: invalid srctype `Q:F:1'"},
        {"X:1", [](const char *t) { SV_FindLightTypeByReference(t); return (const State *)nullptr; },
         "SR_LightGetType: invalid lighttype `X:1'"},
        {"1", [](const char *t) { SV_FindSliderByReference(t); return (const State *)nullptr; },
         "SR_SliderGetInfo: invalid special `1'"},
        {"12", [](const char *t) { SV_FindLineTypeByReference(t); return (const State *)nullptr; },
         "SaveGameLineGetSpecial: invalid special `12'"},
        {"PISTOL", SV_FindWeaponState, "Corrupt savegame: bad weapon state 1: `PISTOL'"},
        {"PISTOL:READY", SV_FindWeaponState, "Corrupt savegame: bad weapon state 2: `PISTOL:READY'"},
        {"NO_SUCH_GUN:READY:1", SV_FindWeaponState,
         "LOADGAME: no such weapon NO_SUCH_GUN for state READY:1"},
    };
    for (const auto &row : fatal)
        EXPECT_THAT(CorruptionReportedBy([&row] { EXPECT_EQ(row.read(row.text), nullptr); }),
                    HasSubstr(row.message))
            << row.text;
    const struct
    {
        const char *text;
        const char *message;
    } bad_states[] = {
        {"SPAWN", "Corrupt savegame: bad state 1/2: `SPAWN'"},
        {"*:SPAWN", "Corrupt savegame: bad state 2/2: `*:SPAWN'"},
        {"NO_SUCH_THING:SPAWN:1", "LOADGAME: no such thing NO_SUCH_THING for state SPAWN:1"},
    };
    for (const auto &row : bad_states)
        EXPECT_THAT(CorruptionReportedBy([&] { EXPECT_EQ(SV_FindThingState(body, row.text), nullptr); }),
                    HasSubstr(row.message))
            << row.text;

    // Unknown labels fall back with a warning.
    MessageCapture messages;
    EXPECT_EQ(SV_FindThingState(body, "*:NO_LABEL:1"),
              &ddf_states[body->info_->idle_state_ != 0 ? body->info_->idle_state_
                                                        : body->info_->spawn_state_]);
    EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME: no such label `NO_LABEL' for state."));
    const WeaponDefinition *pistol = ddf_weapons.FindByName("PISTOL");
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(SV_FindWeaponState("PISTOL:NO_LABEL:3"), &ddf_states[pistol->ready_state_]);
    EXPECT_THAT(messages.Text(),
                HasSubstr("LOADGAME: no such label `NO_LABEL' for weapon state."));
}
}  // namespace
