// Map objects without a level: the counted links and their rules, dead links, the sound
// category, the list's integrity checks and the pool's freed records.

#include "morv/world/map_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/rules/player.h"
#include "morv/sound/sound_category.h"
#include "morv/world/map_object_lifecycle.h"

using ::testing::HasSubstr;

namespace
{
// No level is built here. The objects come straight from the pool, with just enough set to be
// linked and to count as live.
class MapObjectTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DestroyAllMapObjects(false);
        // Linking enters the definition's address here, and the definition is a member of the
        // fixture, so the entry must not outlive the test.
        spawned_definitions.clear();
    }

    // A live, linked object of the test's definition at (x, y, z).
    MapObject *Make(float x = 0, float y = 0, float z = 0, float radius = 16, float height = 56)
    {
        MapObject *const mo = CreateBlankMapObject();
        mo->info_ = &definition_;
        // An object without a state counts as removed, so any state at all will do to keep this
        // one live.
        mo->state_ = &live_state_;
        mo->x = x, mo->y = y, mo->z = z;
        mo->radius = radius;
        mo->height = height;
        // Linking puts the object at the head, so the list runs from the newest object to the
        // oldest.
        LinkMapObject(mo);
        return mo;
    }

    // The objects point at these two, which as members are still there when TearDown destroys the
    // objects.
    MapObjectDefinition definition_;
    State live_state_;
};

TEST_F(MapObjectTest, BlankRecordsHaveTheirDefaults)
{
    MapObject *const mo = CreateBlankMapObject();
    EXPECT_EQ(mo->scale, 1.0f);
    EXPECT_EQ(mo->aspect, 1.0f);
    EXPECT_EQ(mo->alpha, 1.0f);
    EXPECT_EQ(mo->model_scale, 1.0f);
    EXPECT_EQ(mo->model_aspect, 1.0f);
    EXPECT_EQ(mo->on_ladder, -1);
    EXPECT_EQ(mo->model_last_frame, 0);
    EXPECT_EQ(mo->lastheard, 0);
    EXPECT_TRUE(mo->wud_tags.empty());
    // A blank record has no state yet, and so it counts as removed until it gets one.
    EXPECT_TRUE(mo->IsRemoved());
    EXPECT_EQ(mo->next_, nullptr);
    // The definition has to be set before linking, because linking records it among the spawned
    // ones.
    mo->info_ = &definition_;
    LinkMapObject(mo);
    EXPECT_EQ(map_object_list_head, mo);
    EXPECT_EQ(spawned_definitions.count(&definition_), 1u);
}

TEST_F(MapObjectTest, AssignKeepsReferenceCounts)
{
    MapObject *const a = Make();
    MapObject *const b = Make();
    MapObject *const c = Make();
    using Assign = void (*)(MapObject *, MapObject *);
    // Pairs each assigning function with the field it sets, so that all seven links are held to
    // the same rules.
    struct Link
    {
        Assign assign;
        MapObject *MapObject::*field;
    } const links[] = {
        {AssignTarget, &MapObject::target},
        {AssignSource, &MapObject::source},
        {AssignSpawnSource, &MapObject::spawn_source},
        {AssignTracer, &MapObject::tracer},
        {AssignSupport, &MapObject::supportobj},
        {AssignAboveObject, &MapObject::above_mo},
        {AssignBelowObject, &MapObject::below_mo},
    };
    // Each round ends with all three counts back at 0, so the next link starts from the same
    // position.
    for (const Link &link : links)
    {
        link.assign(a, b);
        EXPECT_EQ(a->*link.field, b);
        EXPECT_EQ(b->reference_count_, 1);
        link.assign(a, b);  // the same again: unchanged
        EXPECT_EQ(b->reference_count_, 1);
        // Moving the link takes the reference from the old object and gives it to the new one.
        link.assign(a, c);
        EXPECT_EQ(b->reference_count_, 0);
        EXPECT_EQ(c->reference_count_, 1);
        link.assign(a, a);  // itself: cleared
        EXPECT_EQ(a->*link.field, nullptr);
        EXPECT_EQ(c->reference_count_, 0);
        EXPECT_EQ(a->reference_count_, 0);
        link.assign(a, c);
        // Clears the state by hand, without the other work of a removal, so the link still points
        // at a dead object. Assigning that same object again must drop the link and not pass as
        // unchanged.
        c->state_ = nullptr;  // removed: assigning it clears the link too
        link.assign(a, c);
        EXPECT_EQ(a->*link.field, nullptr);
        EXPECT_EQ(c->reference_count_, 0);
        c->state_ = &live_state_;
        link.assign(a, b);
        link.assign(a, nullptr);
        EXPECT_EQ(b->reference_count_, 0);
    }
}

TEST_F(MapObjectTest, RootSourceIsTheEndOfTheSourceChain)
{
    MapObject *const shooter = Make();
    MapObject *const missile = Make();
    MapObject *const fragment = Make();
    AssignSource(missile, shooter);
    // Follows the sources from the missile to the shooter, who has none. The fragment's reference
    // is therefore counted on the shooter, next to the missile's own, and not on the missile.
    AssignRootSource(fragment, missile);
    EXPECT_EQ(fragment->source, shooter);
    EXPECT_EQ(shooter->reference_count_, 2);
    // An empty chain clears the link and gives the reference back.
    AssignRootSource(fragment, nullptr);
    EXPECT_EQ(fragment->source, nullptr);
    EXPECT_EQ(shooter->reference_count_, 1);
}

TEST_F(MapObjectTest, DeadLinksAreReleasedAndTouchingCarriersKept)
{
    MapObject *const holder = Make(0, 0, 0);
    MapObject *const target = Make(100, 0, 0);
    // The holder is 56 high and starts at 0, so the rider's foot is exactly at its top. Both have
    // a radius of 16, so at a distance of 10 their squares overlap.
    MapObject *const rider = Make(10, 0, 56);    // stands on the holder
    MapObject *const carrier = Make(0, 0, -20);  // the holder stands on it, 20 high
    carrier->height = 20;
    rider->flags = carrier->flags = kMapObjectFlagSolid;
    // These two limits are handed to the holder once it lets go of the rider and the carrier.
    rider->ceilingz = 300;
    carrier->floorz = -64;
    AssignTarget(holder, target);
    AssignAboveObject(holder, rider);
    AssignBelowObject(holder, carrier);
    // Makes the target dead without releasing the link to it, which is the job of the call that
    // follows.
    target->state_ = nullptr;
    ReleaseDeadLinks(holder);
    EXPECT_EQ(holder->target, nullptr);
    EXPECT_EQ(target->reference_count_, 0);
    EXPECT_EQ(holder->above_mo, rider);
    // While the neighbours are kept they bound the holder: the rider's foot at 56 is its ceiling,
    // and the carrier's top at -20 + 20 = 0 its floor.
    EXPECT_EQ(holder->ceilingz, 56.0f);
    EXPECT_EQ(holder->below_mo, carrier);
    EXPECT_EQ(holder->floorz, 0.0f);

    // Squares that only touch do not overlap; a carrier that is not solid lets go.
    rider->x = 32;
    carrier->flags = 0;
    ReleaseDeadLinks(holder);
    EXPECT_EQ(holder->above_mo, nullptr);
    // Once the rider is let go, its own ceiling of 300 becomes the holder's, just as the carrier's
    // floor of -64 does below.
    EXPECT_EQ(holder->ceilingz, 300.0f);
    EXPECT_EQ(holder->below_mo, nullptr);
    EXPECT_EQ(holder->floorz, -64.0f);
    EXPECT_EQ(rider->reference_count_, 0);
    EXPECT_EQ(carrier->reference_count_, 0);
}

TEST_F(MapObjectTest, SoundCategoryByPlayerAndMonster)
{
    Player local, other;
    // The slots are saved because the two players are local variables and must not be left in the
    // global table.
    Player *const saved[2] = {players[0], players[1]};
    players[0] = &local;
    players[1] = &other;
    // The player in this slot counts as the local one.
    console_player = 0;
    MapObject *const mo = Make();
    mo->player_ = &local;
    EXPECT_EQ(SoundCategoryForObject(mo), kCategoryLocalPlayer);
    mo->player_ = &other;
    EXPECT_EQ(SoundCategoryForObject(mo), kCategoryOtherPlayer);
    mo->player_ = nullptr;
    EXPECT_EQ(SoundCategoryForObject(mo), kCategoryThing);
    // The flag alone, on an object without a player, turns a plain thing into a monster.
    mo->extendedflags = kExtendedFlagMonster;
    EXPECT_EQ(SoundCategoryForObject(mo), kCategoryMonster);
    players[0] = saved[0];
    players[1] = saved[1];
}

TEST_F(MapObjectTest, MomentumInTheSpawnStateStopsInterpolation)
{
    DDFStatesStartup();
    // Index 0 means no state, so the table needs a second entry before there is a spawn state to
    // point at.
    ddf_states.resize(2);
    definition_.spawn_state_ = 1;
    MapObject *const mo = Make();
    mo->state_ = &ddf_states[1];
    // Pushed while still in its spawn state, the object has its old position marked as not to be
    // interpolated from.
    AddMapObjectMomentum(mo, 1, 2, 3);
    EXPECT_EQ(mo->mom[2], 3.0f);
    EXPECT_EQ(mo->old_x, kNoInterpolation);
    EXPECT_EQ(mo->old_z, kNoInterpolation);
    mo->state_ = &live_state_;
    mo->old_x = 5;
    // In any other state the momentum is still added, 1 + 1 = 2, but the old position stays as it
    // was.
    AddMapObjectMomentum(mo, 1, 0, 0);
    EXPECT_EQ(mo->mom[0], 2.0f);
    EXPECT_EQ(mo->old_x, 5.0f);
    // Resets the table for other tests. The object has left the spawn state by now, so its state_
    // does not point into the table.
    DDFStatesStartup();
}

TEST_F(MapObjectTest, FreedRecordsAreMarkedAndReused)
{
    MapObject *const mo = Make();
    mo->wud_tags = "12 34";
    EXPECT_EQ(CountAllocatedMapObjects(), 1);
    // Unlinking comes before freeing, or the list would still lead through the freed record.
    UnlinkMapObject(mo);
    FreeMapObject(mo);
    // Reading the marker touches no freed memory: the pool keeps the record.
    EXPECT_TRUE(IsMapObjectFreed(mo));
    EXPECT_EQ(CountAllocatedMapObjects(), 0);
    MapObject *const again = CreateBlankMapObject();
    // The pool hands out the freed record again, so an old pointer may come to mean a new object,
    // and the freed marker says nothing about which one it is.
    EXPECT_EQ(again, mo);
    EXPECT_FALSE(IsMapObjectFreed(again));
    EXPECT_TRUE(again->wud_tags.empty());
    again->info_ = &definition_;
    // Puts the reused record back into the list, so it is there when TearDown destroys the
    // objects.
    LinkMapObject(again);
}

TEST_F(MapObjectTest, FreeingARecordStillReferencedIsFatal)
{
    MapObject *const a = Make();
    MapObject *const b = Make();
    AssignTarget(a, b);
    // The target link holds one reference, and freeing the record would leave it dangling. The
    // exit happens in a child process, so both objects are intact for TearDown.
    EXPECT_EXIT(FreeMapObject(b), ::testing::ExitedWithCode(1),
                HasSubstr("INTERNAL ERROR: DeleteMobh with refcount 1"));
}

TEST_F(MapObjectTest, BrokenListLinksStopTheUnlink)
{
    // The first function breaks one pointer of the list, and the second picks the object to
    // unlink. When it returns null, the damage is to be noticed by linking a new object instead.
    struct Case
    {
        void (*corrupt)(MapObject *first, MapObject *middle, MapObject *last);
        MapObject *(*victim)(MapObject *first, MapObject *middle, MapObject *last);
        const char *text;
    } const cases[] = {
        {[](MapObject *first, MapObject *, MapObject *) { first->next_ = first; },
         [](MapObject *, MapObject *middle, MapObject *) { return middle; },
         "Assertion 'mo->previous_->next_ == mo' failed"},
        {[](MapObject *, MapObject *, MapObject *last) { map_object_list_head = last; },
         [](MapObject *first, MapObject *, MapObject *) { return first; },
         "Assertion 'map_object_list_head == mo' failed"},
        {[](MapObject *, MapObject *, MapObject *last) { last->previous_ = last; },
         [](MapObject *, MapObject *middle, MapObject *) { return middle; },
         "Assertion 'mo->next_->previous_ == mo' failed"},
        {[](MapObject *first, MapObject *, MapObject *) { first->previous_ = first; },
         [](MapObject *, MapObject *, MapObject *) -> MapObject * { return nullptr; },
         "Assertion 'mo->next_->previous_ == nullptr' failed"},
    };
    // Made in reverse, because each new object goes to the head: the list then reads first,
    // middle, last.
    MapObject *const last = Make();
    MapObject *const middle = Make();
    MapObject *const first = Make();
    for (const Case &c : cases)
    {
        // The statement runs in a child process, so the damage is gone with it and each case
        // starts from a whole list.
        EXPECT_EXIT(
            {
                c.corrupt(first, middle, last);
                MapObject *const victim = c.victim(first, middle, last);
                if (victim != nullptr)
                    UnlinkMapObject(victim);
                else
                    Make();
            },
            ::testing::ExitedWithCode(1), HasSubstr(c.text));
    }
}
}  // namespace
