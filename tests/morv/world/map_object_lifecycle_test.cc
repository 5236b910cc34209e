// Spawning from the shipped thing definitions, removal, the item respawn queue, the tag and
// tid indexes, the deferred free and the dump of the list.

#include "morv/world/map_object_lifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddf/benefits_and_conditions.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/geometry.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_animations.h"
#include "morv/rules/player.h"
#include "morv/world/blockmap.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Text as the message functions format it (their own %p form).
std::string EngineFormat(const char *format, ...)
{
    char buffer[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(buffer, sizeof(buffer), format, values);
    va_end(values);
    // Returning a string copies the text out of the local buffer before that goes away.
    return buffer;
}

class MapObjectLifecycleTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        // Two cells of 512 side by side make two sectors along x: a point at x = 256 lies in the
        // middle of the first and one at x = 768 in the middle of the second.
        GridLevelOptions options;
        options.columns = 2;
        options.cell_size = 512;
        options.ceiling = 256;
        BuildGridLevel(options);
    }
    void TearDown() override { FreeTestLevel(); }

    // A copy of a shipped thing with changes of the test's own; lives for the test.
    MapObjectDefinition *Variant(const char *name)
    {
        variants_.emplace_back(new MapObjectDefinition);
        variants_.back()->CopyDetail(*ShippedThing(name));
        variants_.back()->name_ = name;
        return variants_.back().get();
    }

    // The objects keep pointers to these definitions. Holding each one by its own pointer keeps
    // its address when the vector grows, and as a member the vector outlives TearDown, which frees
    // the level.
    std::vector<std::unique_ptr<MapObjectDefinition>> variants_;
};

TEST_F(MapObjectLifecycleTest, EveryShippedThingSpawnsAsDefined)
{
    int kills = 0, items = 0;
    for (int i = 0; i < mapobject_definitions.Size(); i++)
    {
        const MapObjectDefinition *const info = mapobject_definitions.At(i);
        SCOPED_TRACE(info->name_);
        // All things are stacked on the same point, since spawning places an object without
        // testing whether it fits there.
        MapObject *const mo = SpawnMapObject(256, 256, kOnFloorZ, info, 0);
        EXPECT_EQ(mo->info_, info);
        EXPECT_EQ(mo->radius, info->radius_);
        EXPECT_EQ(mo->height, info->height_);
        EXPECT_EQ(mo->health, info->spawn_health_);
        EXPECT_EQ(mo->spawnhealth, info->spawn_health_);
        uint32_t flags = info->flags_;
        // A usable thing is made touchy as well, so the flags expected are not always those of the
        // definition.
        if (info->extended_flags_ & kExtendedFlagUsable)
            flags |= kMapObjectFlagTouchy;
        EXPECT_EQ(mo->flags, flags);
        EXPECT_EQ(mo->extendedflags, info->extended_flags_);
        EXPECT_EQ(mo->hyperflags, info->hyper_flags_);
        // The first of these states that exists is used, index 0 meaning that the definition has
        // none. A thing with only meander and idle states therefore starts meandering.
        const int32_t first = info->spawn_state_     ? info->spawn_state_
                              : info->meander_state_ ? info->meander_state_
                                                     : info->idle_state_;
        EXPECT_EQ(mo->state_, &ddf_states[first]);
        // The object already points at its first state, which is also its next one. With no tics
        // left, the first countdown enters it properly, and so its action runs then and not during
        // the spawn.
        EXPECT_EQ(mo->next_state, mo->state_);
        EXPECT_EQ(mo->tics, 0);  // entered at the first think
        EXPECT_EQ(mo->alpha, 1.0f);
        // A blank record holds 0 here and in lastheard; spawning sets both to -1.
        EXPECT_EQ(mo->model_last_frame, -1);
        EXPECT_EQ(mo->lastheard, -1);
        EXPECT_EQ(mo->on_ladder, -1);
        EXPECT_EQ(mo->subsector_, &level_subsectors[0]);
        // The height is remembered as it was passed in, sentinel included, while z holds the
        // height that the sentinel resolved to.
        EXPECT_EQ(mo->origheight, kOnFloorZ);
        EXPECT_EQ(mo->z, 0.0f);
        EXPECT_EQ(map_object_list_head, mo);
        kills += (info->flags_ & kMapObjectFlagCountAsKill) != 0;
        items += (info->flags_ & kMapObjectFlagCountAsItem) != 0;
    }
    // The two minimums keep the comparison of the totals from passing with nothing counted.
    EXPECT_GT(kills, 10);
    EXPECT_GT(items, 5);
    EXPECT_EQ(intermission_stats.kills_total, kills);
    EXPECT_EQ(intermission_stats.items_total, items);
    // Each definition was spawned once and is held once, so the two sizes agree.
    EXPECT_EQ(static_cast<int>(spawned_definitions.size()), mapobject_definitions.Size());
}

TEST_F(MapObjectLifecycleTest, SpawnHeightsOnFlatAndSlopedFloors)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    const MapObjectDefinition *const hanging = ShippedThing("TWITCHING_BLOKE_I");
    ASSERT_TRUE(hanging->flags_ & kMapObjectFlagSpawnCeiling);
    sector_t *const flat = GridSector(1, 0);
    // Only the second sector is changed, and its floor and ceiling differ from the first one's, so
    // a lookup in the wrong sector would show.
    SetSectorHeights(flat, 16, 200);
    EXPECT_EQ(SpawnMapObject(768, 256, kOnFloorZ, imp, 0)->z, 16.0f);
    MapObject *const on_ceiling = SpawnMapObject(768, 256, kOnCeilingZ, hanging, 0);
    // The ceiling sentinel puts the top of the object against the ceiling, so its foot is its own
    // height below 200.
    EXPECT_EQ(on_ceiling->z, 200.0f - hanging->height_);
    EXPECT_EQ(on_ceiling->ceilingz, 200.0f);
    // A height that is no sentinel is taken as it stands, even though it leaves the thing in the
    // air 34 units above the floor.
    EXPECT_EQ(SpawnMapObject(768, 256, 50, imp, 0)->z, 50.0f);

    // A floor sloped by vertex heights: rising 1 unit per 8 along x from 0 at x = 0.
    sector_t *const sloped = GridSector(0, 0);
    sloped->floor_vertex_slope = true;
    // Each row is one corner as x, y and floor height. The floor climbs 64 over 512 units, and y
    // makes no difference.
    const float points[3][3] = {{0, 0, 0}, {0, 512, 0}, {512, 0, 64}};
    std::memcpy(sloped->floor_z_verts, points, sizeof(points));
    // The corners go in counter-clockwise as seen from above, which is another order than in the
    // array.
    const Vector3 normal =
        TriangleNormal(Vector3{0, 0, 0}, Vector3{512, 0, 64}, Vector3{0, 512, 0});
    sloped->floor_vs_normal[0] = normal.x;
    sloped->floor_vs_normal[1] = normal.y;
    sloped->floor_vs_normal[2] = normal.z;
    MapObject *const on_slope = SpawnMapObject(256, 100, kOnFloorZ, imp, 0);
    EXPECT_EQ(on_slope->z, 0.0f);  // the sentinel resolves to the plain floor height
    // At x = 256 the slope has climbed 256 / 8 = 32. Only floorz follows it here.
    EXPECT_FLOAT_EQ(on_slope->floorz, 32.0f);

    // A normal lying in the plane of the probe: no finite intersection, no offset.
    sloped->floor_vs_normal[0] = 1;
    sloped->floor_vs_normal[1] = 0;
    sloped->floor_vs_normal[2] = 0;
    // The probe is vertical and the normal is now horizontal, so their dot product is 0 and
    // dividing by it gives no usable height. The floor falls back to the sector's plain 0.
    EXPECT_EQ(SpawnMapObject(256, 100, kOnFloorZ, imp, 0)->floorz, 0.0f);
}

TEST_F(MapObjectLifecycleTest, StartStateFallsBackToIdle)
{
    MapObjectDefinition *const idle_only = Variant("IMP");
    idle_only->spawn_state_ = 0;
    idle_only->meander_state_ = 0;
    // Spawn and meander states are gone, so the idle state is the last one left to start in.
    MapObject *const mo = SpawnMapObjectUntagged(idle_only, 100, 100, kOnFloorZ);
    EXPECT_EQ(mo->state_, &ddf_states[idle_only->idle_state_]);
    idle_only->idle_state_ = 0;
    // With all three indexes at 0 the object would have no state, which is what makes an object
    // count as removed, so the spawn stops on its own assertion. The exit happens in a child
    // process, and the test itself goes on.
    EXPECT_EXIT(SpawnMapObjectUntagged(idle_only, 100, 100, kOnFloorZ),
                ::testing::ExitedWithCode(1), HasSubstr("Assertion '!mobj->IsRemoved()' failed"));
}

TEST_F(MapObjectLifecycleTest, SpeedAndReactionFollowTheGameSettings)
{
    MapObjectDefinition *const fast = Variant("IMP");
    fast->fast_speed_ = 20;
    fast->reaction_time_ = 8;
    // Without the fast monsters flag the definition's fast speed is ignored.
    EXPECT_EQ(SpawnMapObject(100, 100, kOnFloorZ, fast, 0)->speed, fast->speed_);
    level_game_flags.fast_monsters_ = true;
    MapObject *const quick = SpawnMapObject(100, 100, kOnFloorZ, fast, 0);
    EXPECT_EQ(quick->speed, 20.0f);
    EXPECT_EQ(quick->reactiontime, 8);
    EXPECT_LT(quick->last_look, 16);
    game_skill = kSkillNightmare;
    // The fast monsters flag is still set, and the previous object had its full reaction time of 8
    // under it, so it is the skill that brings this one to 0.
    EXPECT_EQ(SpawnMapObject(100, 100, kOnFloorZ, fast, 0)->reactiontime, 0);
}

TEST_F(MapObjectLifecycleTest, TagsAndTidsIndexTheObjects)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    // Two objects may share a tag, so the index holds several entries under one key.
    MapObject *const a = SpawnMapObject(100, 100, kOnFloorZ, imp, 7);
    MapObject *const b = SpawnMapObject(200, 100, kOnFloorZ, imp, 7);
    EXPECT_EQ(map_objects_by_tag.count(7), 2u);
    // Removal must take out the entry of this very object and leave the others with the same tag.
    // The object's own tag is cleared too.
    DespawnMapObject(a);
    ASSERT_EQ(map_objects_by_tag.count(7), 1u);
    EXPECT_EQ(map_objects_by_tag.find(7)->second, b);
    EXPECT_EQ(a->tag, 0);

    MapObjectDefinition *const numbered = Variant("IMP");
    // Objects whose definition carries this flag are numbered from 1 upwards as they spawn.
    numbered->hyper_flags_ |= kHyperFlagAssignTid;
    EXPECT_EQ(SpawnMapObject(100, 100, kOnFloorZ, numbered, 0)->tid, 1);
    MapObject *const second = SpawnMapObject(100, 100, kOnFloorZ, numbered, 0);
    EXPECT_EQ(second->tid, 2);
    EXPECT_EQ(map_objects_by_tid.find(2)->second, second);
    DespawnMapObject(second);
    EXPECT_EQ(map_objects_by_tid.count(2), 0u);
    // The two objects removed above are still lingering at this point, and they have to be freed
    // along with the live ones for the count to reach 0.
    DestroyAllMapObjects(true);
    EXPECT_EQ(CountAllocatedMapObjects(), 0);
    EXPECT_TRUE(map_objects_by_tag.empty());
    // Destroying everything also starts the numbering over.
    EXPECT_EQ(SpawnMapObject(100, 100, kOnFloorZ, numbered, 0)->tid, 1);
}

TEST_F(MapObjectLifecycleTest, PickedUpItemsQueueOnlyWhenItemsRespawn)
{
    const MapObjectDefinition *const potion = ShippedThing("HEALTH_POTION");
    ASSERT_TRUE(potion->flags_ & kMapObjectFlagSpecial);
    // Spawns a potion, gives it the spawnpoint that a thing placed on the map would have, and
    // removes it again as a pickup does. The x of 100 is there to be found again in the queue.
    auto remove_placed = [potion](uint32_t extra_flags)
    {
        MapObject *const mo = SpawnMapObject(100, 100, kOnFloorZ, potion, 0);
        mo->spawnpoint.info = potion;
        mo->spawnpoint.x = 100;
        mo->flags |= extra_flags;
        DespawnMapObject(mo);
    };
    remove_placed(0);
    EXPECT_EQ(item_respawn_queue, nullptr);
    level_game_flags.item_respawn_ = true;
    remove_placed(0);
    ASSERT_NE(item_respawn_queue, nullptr);
    // The entry waits for the time that the definition gives.
    EXPECT_EQ(item_respawn_queue->time, potion->respawn_time_);
    EXPECT_EQ(item_respawn_queue->spawnpoint.info, potion);
    EXPECT_EQ(item_respawn_queue->spawnpoint.x, 100.0f);
    // Respawning is still switched on, so only the dropped flag keeps this one out and the queue
    // stays at one entry.
    remove_placed(kMapObjectFlagDropped);  // dropped by a monster: never
    EXPECT_EQ(item_respawn_queue->next, nullptr);
    level_game_flags.item_respawn_ = false;
    deathmatch = 2;  // altdeath
    remove_placed(0);
    ASSERT_NE(item_respawn_queue->next, nullptr);
    // The queue is linked both ways, and an entry added to one that is not empty must set both
    // links.
    EXPECT_EQ(item_respawn_queue->next->previous, item_respawn_queue);
    // Deathmatch alone is not enough: mode 1 does not bring items back, and the queue stays at two
    // entries.
    deathmatch = 1;
    remove_placed(0);
    EXPECT_EQ(item_respawn_queue->next->next, nullptr);
}

TEST_F(MapObjectLifecycleTest, RemovingTwiceOnlyWarns)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    MapObject *const mo = SpawnMapObject(100, 100, kOnFloorZ, imp, 3);
    MapObject *const watcher = SpawnMapObject(150, 100, kOnFloorZ, imp, 0);
    // Gives the object one reference, so that a removal which wrongly dropped links of others
    // would show in its count.
    AssignTarget(watcher, mo);
    // Taken before the first removal: neither that one nor the repeats may lower the total of
    // kills.
    const int kills = intermission_stats.kills_total;
    DespawnMapObject(mo);
    EXPECT_TRUE(mo->IsRemoved());
    EXPECT_EQ(mo->fuse, kRemovedObjectLingerTics);
    EXPECT_EQ(mo->tics, -1);
    EXPECT_EQ(mo->flags, 0u);
    // Capturing starts after the first removal, so the text holds just the warnings of the two
    // repeats.
    DebugCapture debug;
    DespawnMapObject(mo);
    DespawnMapObject(mo);
    const std::string expected =
        EngineFormat("Warning: object %p already removed.\n", static_cast<void *>(mo));
    EXPECT_EQ(debug.Text(), expected + expected);
    EXPECT_EQ(mo->reference_count_, 1);
    EXPECT_EQ(mo->fuse, kRemovedObjectLingerTics);
    EXPECT_EQ(intermission_stats.kills_total, kills);
    EXPECT_TRUE(map_objects_by_tag.empty());
}

TEST_F(MapObjectLifecycleTest, RemovalMakesPlayersForgetTheirAttacker)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    MapObject *const attacker = SpawnMapObject(100, 100, kOnFloorZ, imp, 0);
    MapObject *const other = SpawnMapObject(300, 100, kOnFloorZ, imp, 0);
    Player hurt, hurt_by_other;
    hurt.attacker_ = attacker;
    hurt_by_other.attacker_ = other;
    players[0] = &hurt;
    players[15] = &hurt_by_other;
    DespawnMapObject(attacker);
    EXPECT_EQ(hurt.attacker_, nullptr);
    // Only a player whose attacker is the removed object loses it.
    EXPECT_EQ(hurt_by_other.attacker_, other);
    // The players are local variables, so their slots are emptied before they go out of scope.
    players[0] = players[15] = nullptr;
}

TEST_F(MapObjectLifecycleTest, TimeStopsWhileAnyPlayerHoldsTheTimeStopPower)
{
    Player first, second;
    // Two slots far apart, since a player in any of them can stop time.
    players[2] = &first;
    players[11] = &second;
    struct Case
    {
        float first_timer, second_timer;
        bool stopped;
    } const cases[] = {{0, 0, false}, {0, 35, true}, {1, 0, true}, {-1, 0, false}};
    // The flag is worked out anew in each tick. One running timer is enough, whichever player has
    // it, and a value of -1 does not count as running.
    for (const Case &c : cases)
    {
        first.powers_[kPowerTypeTimeStop] = c.first_timer;
        second.powers_[kPowerTypeTimeStop] = c.second_timer;
        TickMapObjects();
        EXPECT_EQ(time_stop_active, c.stopped) << c.first_timer << " " << c.second_timer;
    }
    players[2] = players[11] = nullptr;
    TickMapObjects();
    EXPECT_FALSE(time_stop_active);
}

TEST_F(MapObjectLifecycleTest, RemovedObjectsAreFreedAfterTheirLingerWhenUnreferenced)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    MapObject *const loner = SpawnMapObject(100, 100, kOnFloorZ, imp, 0);
    MapObject *const hunted = SpawnMapObject(200, 100, kOnFloorZ, imp, 0);
    MapObject *const hunter = SpawnMapObject(300, 100, kOnFloorZ, imp, 0);
    // This link is a reference to the hunted object, and a record that is still referenced may not
    // be freed.
    AssignTarget(hunter, hunted);
    DespawnMapObject(loner);
    DespawnMapObject(hunted);
    // A time stop freezes the hunter, whose think would drop the dead link.
    CreatePlayer(0, false);
    // Long enough to outlast the ticks run below, so the hunter does not think until the players
    // are destroyed.
    players[0]->powers_[kPowerTypeTimeStop] = 1000;
    for (int tic = 0; tic < kRemovedObjectLingerTics; tic++)
    {
        TickMapObjects();
        ASSERT_FALSE(IsMapObjectFreed(loner)) << tic;
    }
    // The linger time has run out, even while time stood still, but the record is still there. It
    // is freed by the tick that finds the fuse at 0.
    EXPECT_EQ(loner->fuse, 0);
    TickMapObjects();  // the tic after the 175th step
    EXPECT_TRUE(IsMapObjectFreed(loner));
    // Well past the linger time of the hunted object as well, so only the hunter's reference keeps
    // it.
    for (int tic = 0; tic < 50; tic++)
        TickMapObjects();
    EXPECT_FALSE(IsMapObjectFreed(hunted));  // still a target
    EXPECT_EQ(hunter->target, hunted);
    DestroyAllPlayers();  // the hunter's next think lets go of it
    // With no player left, time runs again. The hunter's think releases the link in this tick, and
    // the hunted object, now unreferenced, is gone after the next.
    TickMapObjects();
    EXPECT_EQ(hunter->target, nullptr);
    TickMapObjects();
    EXPECT_TRUE(IsMapObjectFreed(hunted));
    EXPECT_EQ(map_object_list_head, hunter);
    EXPECT_EQ(hunter->next_, nullptr);
}

TEST_F(MapObjectLifecycleTest, DumpWritesEveryObject)
{
    const MapObjectDefinition *const imp = ShippedThing("IMP");
    // The fractions are chosen to show that the dump rounds to the nearest unit: 100.4 becomes 100
    // and 40.6 becomes 41.
    MapObject *const removed = SpawnMapObject(100.4f, 200, kOnFloorZ, imp, 0);
    MapObject *const live = SpawnMapObject(-30, 40.6f, 12, imp, 0);
    // A removed object stays in the list while it lingers, so it is dumped too, with -1 for its
    // two states and its tics.
    DespawnMapObject(removed);
    DebugCapture debug;
    DumpMapObjects();
    // The object spawned last is the head and comes first. Its current and next state are both the
    // spawn state, because it has not had a think yet.
    const std::string lines = EngineFormat(
        "MOBJs:\n"
        "    0: %p next:%p prev:%p [IMP] at (-30,41,12) states=%d > %d tics=0\n"
        "    1: %p next:%p prev:%p [IMP] at (100,200,0) states=-1 > -1 tics=-1\n"
        "END OF MOBJs\n",
        static_cast<void *>(live), static_cast<void *>(removed), nullptr, imp->spawn_state_,
        imp->spawn_state_, static_cast<void *>(removed), nullptr, static_cast<void *>(live));
    EXPECT_EQ(debug.Text(), lines);
}
}  // namespace
