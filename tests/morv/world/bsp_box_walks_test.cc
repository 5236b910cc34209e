// The BSP box walks on a grid level built in the test: which objects standing in a doorway
// block it (items and non-solid corpses never do), the margin beyond the line's ends, and the
// box test of blocking objects.

#include "morv/world/bsp_box_walks.h"

#include <gtest/gtest.h>

#include "ddf/thing_definition.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
class BspBoxWalksTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 2;
        options.rows = 3;
        BuildGridLevel(options);
        doorway_ = LineBetween(GridSector(0, 0), GridSector(1, 0));  // x = 256, y 0..256
        ASSERT_NE(doorway_, nullptr);
    }
    void TearDown() override { FreeTestLevel(); }

    const line_t *doorway_ = nullptr;
};

TEST_F(BspBoxWalksTest, OnlySolidOrLiveThingsAcrossTheLineBlockIt)
{
    struct Case
    {
        const char *name;
        uint32_t set, clear;
        float x, y;
        bool blocks;
    };
    const Case cases[] = {
        {"STIMPACK", 0, 0, 256, 128, false},                                      // an item
        {"IMP", kMapObjectFlagCorpse, kMapObjectFlagSolid, 256, 128, false},      // a body
        {"IMP", kMapObjectFlagCorpse, 0, 256, 128, true},                         // a solid body
        {"IMP", 0, 0, 256, 128, true},                                            // a monster
        {"IMP", 0, 0, 256, 280, true},   // on the line's extension, within the margin
        {"IMP", 0, 0, 200, 128, false},  // wholly on one side
        {"IMP", 0, 0, 256, 340, true},   // its subsector meets the box: the walk does not measure
        {"IMP", 0, 0, 256, 600, false},  // its subsector lies beyond the box
    };
    for (const Case &c : cases)
    {
        MapObject *mo = SpawnMapObject(c.x, c.y, kOnFloorZ, ShippedThing(c.name), 0);
        mo->flags = (mo->flags | c.set) & ~c.clear;
        EXPECT_EQ(ThingBlocksLine(doorway_), c.blocks) << c.name << " at " << c.x << ", " << c.y;
        DespawnMapObject(mo);
    }
    EXPECT_FALSE(ThingBlocksLine(doorway_));
}

TEST_F(BspBoxWalksTest, AnyBlockingThingInBoxCountsTouchingSquares)
{
    MapObject *monster = SpawnMapObject(100, 100, kOnFloorZ, ShippedThing("IMP"), 0);
    const float r = monster->radius;
    const float touching[4] = {300, 100 + r, 100 + r, 300};  // top, bottom, left, right
    EXPECT_TRUE(AnyBlockingThingInBox(touching));
    const float apart[4] = {300, 100 + r + 1, 100 + r + 1, 300};
    EXPECT_FALSE(AnyBlockingThingInBox(apart));
    monster->flags |= kMapObjectFlagSpecial;
    EXPECT_FALSE(AnyBlockingThingInBox(touching));
}
}  // namespace
