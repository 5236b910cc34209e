// The object and weapon queries of the scripts on a test level with the shipped things: the
// object ahead of the query player and the weapon of a pickup there, objects by tag and by
// tid, those around a point in the blockmap walk's order, live counts, and the checks of
// the player module's two queries.

#include "morv/script/object_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ddf/attack.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/rules/damage.h"
#include "morv/rules/player.h"
#include "morv/script/lua_test_support.h"
#include "morv/script/script_api.h"
#include "morv/world/blockmap.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/world_test_support.h"

namespace
{
class ObjectQueryTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        SharedLuaState();
        GridLevelOptions options;
        options.columns = 4;
        options.rows = 2;
        BuildGridLevel(options);
        body_ = SpawnMapObject(100, 128, kOnFloorZ, ShippedThing("OUR_HERO"), 0);
        body_->player_ = &player_;
        body_->angle = 0;
        player_.map_object_ = body_;
        hud_query_player = &player_;
    }
    void TearDown() override
    {
        hud_query_player = nullptr;
        body_->player_ = nullptr;
        FreeTestLevel();
    }

    std::string Lua(const std::string &expression)
    {
        return RunLua("return " + expression);
    }

    Player player_;
    MapObject *body_ = nullptr;
};

TEST_F(ObjectQueryTest, TheMonsterAheadAsTableAndTexts)
{
    MapObject *zombie = SpawnMapObject(228, 128, kOnFloorZ, ShippedThing("ZOMBIEMAN"), 0);
    zombie->angle = 0x40000000u;
    EXPECT_EQ(Lua("string.format('%s %d %d %d %d %d %d %s %s', type(mapobject.object_info(1024)), "
                  "mapobject.object_info(1024).current_health, "
                  "mapobject.object_info(1024).spawn_health, mapobject.object_info(1024).radius, "
                  "mapobject.object_info(1024).angle, mapobject.object_info(1024).x, "
                  "mapobject.object_info(1024).y, mapobject.object_info(1024).type, "
                  "tostring(mapobject.object_info(1024).benefits))"),
              "table 20 20 20 89 228 128 MONSTER nil");
    EXPECT_EQ(Lua("player.query_object(1024, 1) == mapobject.object_info(1024).name"), "true");
    EXPECT_EQ(Lua("player.query_object(1024, 2)"), "20");
    EXPECT_EQ(Lua("player.query_object(1024, 6) .. player.query_object(1024, 7)"), "00");
    // Aimed at a monster, nothing of a weapon.
    EXPECT_EQ(Lua("type(mapobject.weapon_info(1024)) .. player.query_weapon(1024, 1) .. '|'"),
              "string|");
    // Too near to reach it, or looking away: a text, not a table.
    EXPECT_EQ(Lua("type(mapobject.object_info(100)) .. mapobject.object_info(100) .. '|'"),
              "string|");
    body_->angle = 0x80000000u;
    EXPECT_EQ(Lua("player.query_object(1024, 1) .. '|' .. mapobject.object_info(1024)"), "|");
    // Distances saturate before the search.
    body_->angle = 0;
    EXPECT_EQ(Lua("player.query_object(1e300, 2) .. player.query_object(0/0, 2) .. '|'"), "20|");
    // Without a query player nothing is ahead.
    hud_query_player = nullptr;
    EXPECT_EQ(Lua("player.query_object(1024, 1) .. '|'"), "|");
}

TEST_F(ObjectQueryTest, TheWeaponOfTheShotgunPickupAhead)
{
    SpawnMapObject(228, 128, kOnFloorZ, ShippedThing("SHOTGUN"), 0);
    const WeaponDefinition *shotgun = ddf_weapons.FindByName("SHOTGUN");
    ASSERT_NE(shotgun, nullptr);
    const AttackDefinition *attack = shotgun->attack_[0];
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(Lua("mapobject.object_info(1024).type .. ' ' .. player.query_object(1024, 4)"),
              "WEAPON WEAPON=1AMMO02=8");
    EXPECT_EQ(Lua("string.format('%s %s %s %d', mapobject.weapon_info(1024).name, "
                  "math.type(mapobject.weapon_info(1024).zoom_factor), "
                  "tostring(mapobject.weapon_info(1024).shared_clip), "
                  "#mapobject.weapon_info(1024).attacks)"),
              "SHOTGUN float false 0");
    RunLua("a = mapobject.weapon_info(1024).attacks[0]");
    const std::string expected =
        "2 1 " + std::to_string(static_cast<int>(attack->damage_.value_)) + ".0 " +
        std::to_string(static_cast<int>(attack->damage_.max_)) + ".0 " +
        std::to_string(static_cast<int>(attack->range_)) + " " +
        (shotgun->autofire_[0] ? "true" : "false");
    EXPECT_EQ(Lua("a.ammo_type .. ' ' .. a.ammo_per_shot .. ' ' .. a.damage .. ' ' .. "
                  "a.damage_max .. ' ' .. a.range .. ' ' .. tostring(a.is_automatic)"),
              expected);
    EXPECT_EQ(Lua("tostring(mapobject.weapon_info(1024).attacks[1])"), "nil");
    EXPECT_EQ(Lua("player.query_weapon(1024, 1) .. '|' .. player.query_weapon(1024, 6, 1) .. '|' "
                  ".. player.query_weapon(1024, 1, 1) .. '|' .. player.query_weapon(1024, 3, nil)"),
              "SHOTGUN||SHOTGUN|2");
}

TEST_F(ObjectQueryTest, QueriesCheckWhatInfoBeforeSearching)
{
    struct Case
    {
        const char *script;
        const char *message;
    };
    const Case cases[] = {
        {"player.query_object(1024, 8)", "player.query_object: bad whatInfo number: 8"},
        {"player.query_object(1024, 0)", "player.query_object: bad whatInfo number: 0"},
        {"player.query_weapon(1024, 10)", "player.query_weapon: bad whatInfo number: 10"},
        {"player.query_weapon(1024, 1, 2)", "player.query_weapon: bad secAttackInfo number: 2"},
        {"player.query_weapon(1024, 1, -1)", "player.query_weapon: bad secAttackInfo number: -1"},
        // whatInfo is checked first.
        {"player.query_weapon(1024, 0, 2)", "player.query_weapon: bad whatInfo number: 0"},
        {"player.query_object(1024, 1e300)",
         "player.query_object: bad whatInfo number: 2147483647"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(RunLua(c.script), ::testing::ExitedWithCode(1), c.message) << c.script;
}

TEST_F(ObjectQueryTest, TagsAndTidsInTheOrderEntered)
{
    MapObject *first = SpawnMapObject(400, 64, kOnFloorZ, ShippedThing("IMP"), 7);
    MapObject *second = SpawnMapObject(400, 192, kOnFloorZ, ShippedThing("ZOMBIEMAN"), 7);
    first->health = 11;
    second->health = 22;
    EXPECT_EQ(Lua("mapobject.query_tagged(7, 2)"), "11");
    EXPECT_EQ(Lua("mapobject.tagged_info(7)[1].current_health .. ' ' .. "
                  "mapobject.tagged_info(7)[2].current_health .. ' ' .. "
                  "tostring(mapobject.tagged_info(7)[3]) .. ' ' .. mapobject.tagged_info(7)[1].tag"),
              "11 22 nil 7");
    // No object under a key: texts and "", never a table.
    EXPECT_EQ(Lua("type(mapobject.tagged_info(8)) .. mapobject.tagged_info(8) .. '|' .. "
                  "mapobject.query_tagged(8, 1) .. '|' .. mapobject.query_tagged(7, 8) .. '|' .. "
                  "mapobject.query_tagged(7, 0) .. '|'"),
              "string||||");
    EXPECT_EQ(Lua("tostring(mapobject.render_view_tag(0, 0, 320, 200, 8))"), "false");
    // Removal takes the object out of its key.
    DespawnMapObject(first);
    EXPECT_EQ(Lua("mapobject.query_tagged(7, 2) .. ' ' .. #mapobject.tagged_info(7)"), "22 1");

    // Tids count from 1 in a level and start again on the next one.
    MapObjectDefinition *imp = const_cast<MapObjectDefinition *>(ShippedThing("IMP"));
    const uint32_t saved_flags = imp->hyper_flags_;
    imp->hyper_flags_ |= kHyperFlagAssignTid;
    MapObject *a = SpawnMapObject(600, 64, kOnFloorZ, imp, 0);
    MapObject *b = SpawnMapObject(600, 192, kOnFloorZ, imp, 0);
    EXPECT_EQ(a->tid, 1);
    EXPECT_EQ(b->tid, 2);
    b->health = 33;
    EXPECT_EQ(Lua("mapobject.query_tid(2, 2) .. ' ' .. mapobject.query_tid(2, 7) .. ' ' .. "
                  "mapobject.tid_info(1)[1].tid .. ' ' .. #mapobject.tid_info(2)"),
              "33 2 1 1");
    EXPECT_EQ(Lua("type(mapobject.tid_info(3)) .. mapobject.query_tid(2, 8) .. '|' .. "
                  "tostring(mapobject.render_view_tid(0, 0, 320, 200, 3))"),
              "string|false");
    EXPECT_EQ(Lua("mapobject.query_tid(1e300, 1) .. mapobject.query_tagged(0/0, 1) .. '|'"), "|");
    FreeTestLevel();
    GridLevelOptions options;
    BuildGridLevel(options);
    body_ = SpawnMapObject(100, 128, kOnFloorZ, ShippedThing("OUR_HERO"), 0);
    body_->player_ = &player_;
    player_.map_object_ = body_;
    MapObject *again = SpawnMapObject(50, 50, kOnFloorZ, imp, 0);
    EXPECT_EQ(again->tid, 1);
    imp->hyper_flags_ = saved_flags;
}

TEST_F(ObjectQueryTest, ObjectsAroundAPointBySquaresInWalkOrder)
{
    // The player's body stands at (100, 128); clear the area around the point first.
    const float cx = 700, cy = 300, radius = 100;
    EXPECT_EQ(Lua("type(mapobject.objects_in_radius(700, 300, 100)) .. "
                  "#mapobject.objects_in_radius(700, 300, 100) .. "
                  "tostring(next(mapobject.objects_in_radius(700, 300, 100)))"),
              "table0nil");
    const MapObjectDefinition *barrel = ShippedThing("BARREL");
    auto place = [&](float x, float y, float own_radius, float health)
    {
        MapObject *mo = SpawnMapObject(x, y, kOnFloorZ, barrel, 0);
        ClearThingPosition(mo);
        mo->radius = own_radius;
        SetThingPosition(mo);
        mo->health = health;
        return mo;
    };
    // 1.3 radius lengths away along the diagonal, with a radius of 0.1 of the search's:
    // beyond the circle, inside the square.
    const float diagonal = static_cast<float>(1.3 * radius / std::sqrt(2.0));
    place(cx + diagonal, cy + diagonal, 0.1f * radius, 1);
    // Its square only touches the box's edge: not taken.
    place(cx - radius - 10, cy, 10, 2);
    // Lower rows first, then lower columns: these are walked before the first one.
    place(cx - 50, cy - 60, 5, 3);
    place(cx + 60, cy - 60, 5, 4);
    EXPECT_EQ(Lua("(function() local s = '' for i, o in ipairs(mapobject.objects_in_radius(700, "
                  "300, 100)) do s = s .. o.current_health end return s end)()"),
              "341");
    // Numbers beyond any map take in everything (the player's body too); NaN takes nothing.
    EXPECT_EQ(Lua("#mapobject.objects_in_radius(0, 0, 1e300) .. ' ' .. "
                  "#mapobject.objects_in_radius(0/0, 0, 100) .. ' ' .. "
                  "#mapobject.objects_in_radius(1e300, -1e300, 0/0) .. ' ' .. "
                  "#mapobject.objects_in_radius(1e30, 1e30, 100)"),
              "5 0 0 0");
}

TEST_F(ObjectQueryTest, CountsLiveObjectsOfANumber)
{
    const MapObjectDefinition *zombie = ShippedThing("ZOMBIEMAN");
    MapObject *one = SpawnMapObject(500, 64, kOnFloorZ, zombie, 0);
    SpawnMapObject(500, 192, kOnFloorZ, zombie, 0);
    SpawnMapObject(700, 64, kOnFloorZ, ShippedThing("IMP"), 0);
    EXPECT_EQ(Lua("mapobject.count(3004) .. math.type(mapobject.count(3004))"), "2integer");
    // As the damage routine does: the health gone, then the kill.
    one->health = 0;
    KillMapObject(nullptr, one, nullptr, false);
    EXPECT_EQ(Lua("mapobject.count(3004) .. ' ' .. mapobject.count(3001) .. ' ' .. "
                  "mapobject.count(1e300) .. ' ' .. mapobject.count(-1e300)"),
              "1 1 0 0");
}
}  // namespace
