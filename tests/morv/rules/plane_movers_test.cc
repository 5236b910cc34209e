// Plane movers and their heights on a row of three test sectors (0 | 1 | 2, floor 0, ceiling
// 128): doors, crushers, instant moves, stop and resume, stairs, donuts, elevators, the
// height references and texture models, and the clear stops on bad data.

#include "morv/rules/plane_movers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/plane_mover.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_records.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/mover_heights.h"
#include "morv/world/blockmap.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/sector_height_change.h"
#include "morv/world/world_test_support.h"

namespace
{
int crush_hits = 0;

// Stands in for the game's damage call: it counts the hit and leaves the map object as it was, so
// a crushed monster loses no health through this seam and a test sees only how the plane reacts.
void CountCrush(MapObject *, MapObject *, MapObject *, float, const DamageDefinition *, bool)
{
    crush_hits++;
}

// The sectors carrying the tag, chained in array order.
void TagSectors(int tag, const std::vector<sector_t *> &sectors)
{
    // Each sector is linked to the one before it: for {a, b}, a gets no previous and b as next,
    // and b gets a as previous and no next. An empty list changes nothing, so older tags and links
    // stay.
    sector_t *previous = nullptr;
    for (sector_t *sector : sectors)
    {
        sector->tag = tag;
        sector->tag_previous = previous;
        // Cleared for each sector first, and filled in by the following round if there is one, so
        // the last sector of the chain ends it.
        sector->tag_next = nullptr;
        if (previous != nullptr)
            previous->tag_next = sector;
        previous = sector;
    }
}

// Exchanges the line's sides, so that its front sector becomes its back one.
void FlipLine(line_t *line)
{
    // Vertices, deltas, sectors and sides must change together: dx and dy run from the first
    // vertex to the second, and the front sector has to stay the one that the front side belongs
    // to.
    std::swap(line->vert1, line->vert2);
    line->dx = -line->dx;
    line->dy = -line->dy;
    std::swap(line->front_sector, line->back_sector);
    std::swap(line->side[0], line->side[1]);
}

// A definition with one speed for both directions. The defaults for a floor or a ceiling go in
// first, so that the arguments win over them; a test then sets the further fields it needs, such
// as the pause or the other reference.
PlaneMoverDefinition Mover(int type, bool is_ceiling, float speed, int reference, float offset)
{
    PlaneMoverDefinition definition;
    definition.SetDefaults(is_ceiling ? kMoverLineCeiling : kMoverLineFloor);
    definition.type_ = type;
    definition.is_ceiling_ = is_ceiling;
    definition.speed_up_ = definition.speed_down_ = speed;
    definition.destination_reference_ = reference;
    definition.destination_offset_ = offset;
    return definition;
}

// Each test gets a fresh row of three sectors with the same flat everywhere, no game rules bound
// but the counting damage call, and the level time at 0. A test that needs a height, flat, tag or
// special sets it itself.
class PlaneMoverTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        GridLevelOptions options;
        options.columns = 3;
        BuildGridLevel(options);
        for (int i = 0; i < 3; i++)
        {
            sector_t *const sector = GridSector(i, 0);
            sector->floor.image = flat_a_.get();
            sector->ceil.image = flat_a_.get();
        }
        // The bindings are saved before they are cleared, so that TearDown can put back what stood
        // here before the test.
        saved_seams_ = game_rules_seams;
        UnbindAllGameRulesSeams();
        game_rules_seams.damage_map_object = CountCrush;
        crush_hits = 0;
        level_time = 0;
    }
    void TearDown() override
    {
        // The movers go before the level: they point to its sectors, and deleting them also clears
        // the sectors' floor_move and ceil_move.
        DeleteAllPlaneMovers();
        FreeTestLevel();
        game_rules_seams = saved_seams_;
        level_time = 0;
    }

    // The level time goes up after the planes have run, so the first tic after SetUp runs at time
    // 0, and a later call goes on from where the last one ended.
    static void RunTics(int count)
    {
        for (int tic = 0; tic < count; tic++, level_time++)
            RunActivePlanes();
    }
    // Tics until the list is empty; -1 when it is not within the limit.
    static int TicsUntilIdle(int limit)
    {
        // The list is looked at after each tic, so the result is the number of the tic on which
        // the last mover left. A list that is empty from the start still gives 1, not 0.
        for (int tic = 1; tic <= limit; tic++)
        {
            RunTics(1);
            if (ActivePlanes().empty())
                return tic;
        }
        return -1;
    }

    sector_t *s0() { return GridSector(0, 0); }
    sector_t *s1() { return GridSector(1, 0); }
    sector_t *s2() { return GridSector(2, 0); }

    // Two blank images, told apart by address alone: the tests compare pointers. As members they
    // outlive TearDown, so the level is freed while its flats still exist.
    std::unique_ptr<Image> flat_a_ = std::make_unique<Image>();
    std::unique_ptr<Image> flat_b_ = std::make_unique<Image>();
    GameRulesSeams saved_seams_{};
};

TEST_F(PlaneMoverTest, ADoorOpensToItsDestinationExactlyWaitsClosesAndLeaves)
{
    // The door starts shut. Of the neighbours' ceilings, 100.3 and 140, the lower one counts, and
    // the offset of -4 puts the open height at 96.3, which is no multiple of the speed and so
    // needs a shortened last step.
    SetSectorHeights(s1(), 0, 0);
    SetSectorHeights(s0(), 0, 100.3f);
    SetSectorHeights(s2(), 0, 140);
    RecalcAllGaps();
    PlaneMoverDefinition door =
        Mover(kPlaneMoverMoveWaitReturn, true, 2, kMoverReferenceLowSurroundCeiling, -4);
    door.pause_time_ = 150;
    ASSERT_TRUE(RunPlaneMover(s1(), &door, nullptr));
    ASSERT_EQ(ActivePlanes().size(), 1u);
    EXPECT_EQ(s1()->ceil_move, ActivePlanes()[0]);
    EXPECT_FALSE(RunPlaneMover(s1(), &door, nullptr)) << "a plane takes one mover";
    // Worked out in float like the heights, so that the exact comparison below can hold.
    const float top = 100.3f - 4;
    int tics = 0;
    // The limit of 100 tics ends the loop if the door never gets there; the count below then
    // fails.
    while (s1()->c_h < top && tics < 100)
    {
        RunTics(1);
        tics++;
    }
    EXPECT_EQ(tics, 49);  // 48 full steps of 2, then the rest
    EXPECT_EQ(s1()->c_h, top);
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveWaiting);
    // The wait is 150 tics: after 149 the door still waits, and the next tic only turns it round.
    RunTics(149);
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveWaiting);
    RunTics(1);
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveDown);
    EXPECT_EQ(s1()->c_h, top) << "the tic that ends the wait does not move";
    // The way down is as long as the way up, 48 steps of 2 and a rest of about 0.3, and the mover
    // leaves the list on the very tic it arrives.
    EXPECT_EQ(TicsUntilIdle(100), 49);
    EXPECT_EQ(s1()->c_h, 0);
    EXPECT_EQ(s1()->ceil_move, nullptr);
}

TEST_F(PlaneMoverTest, ALiftGoesDownWaitsAndReturns)
{
    // Only sector 0 lies lower, so the lift's destination is -64: 64 units at 4 a tic are 16 tics
    // each way.
    SetSectorHeights(s0(), -64, 128);
    RecalcAllGaps();
    PlaneMoverDefinition lift =
        Mover(kPlaneMoverMoveWaitReturn, false, 4, kMoverReferenceLowSurroundFloor, 0);
    lift.pause_time_ = 105;
    ASSERT_TRUE(RunPlaneMover(s1(), &lift, nullptr));
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveDown);
    RunTics(16);
    EXPECT_EQ(s1()->f_h, -64);
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveWaiting);
    RunTics(105);
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveUp);
    // A full 16 tics for the return: as with the door, the tic that ended the wait did not move
    // the floor.
    EXPECT_EQ(TicsUntilIdle(100), 16);
    EXPECT_EQ(s1()->f_h, 0);
    EXPECT_EQ(s1()->floor_move, nullptr);
    EXPECT_FALSE(IsSectorFloorLowering(s1()));
}

TEST_F(PlaneMoverTest, ACrusherSlowsOrTurnsBackOnAMonsterByItsDamageAndSpeed)
{
    struct Case
    {
        int crush_damage;
        float speed_down;
        float expected_speed;
        int expected_direction;
    };
    // With damage, a crusher of speed 1 drops to an eighth of it when it meets the imp, while one
    // of speed 2 keeps its pace. Without damage the plane turns back up instead.
    const Case cases[] = {
        {10, 1, 0.125f, kPlaneMoveDown},
        {10, 2, 2, kPlaneMoveDown},
        {0, 1, 1, kPlaneMoveUp},
    };
    for (const Case &c : cases)
    {
        SetSectorHeights(s1(), 0, 60);
        RecalcAllGaps();
        MapObject *const imp = Spawn("IMP", 384, 128);
        PlaneMoverDefinition crusher =
            Mover(kPlaneMoverContinuous, true, c.speed_down, kMoverReferenceFloor, 8);
        crusher.other_reference_ = kMoverReferenceCeiling;
        crusher.crush_damage_ = c.crush_damage;
        ASSERT_TRUE(RunPlaneMover(s1(), &crusher, nullptr));
        plane_move_t *const mover = ActivePlanes()[0];
        // Direction and speed are set by hand, so that each case begins on the way down whatever
        // the mover chose at its start.
        mover->direction = kPlaneMoveDown;
        mover->speed = c.speed_down;
        // Eight tics are enough to meet the imp at either speed: at 1 the ceiling is at 56 after
        // four tics, at 2 after two. They are too few to reach the lower end at 8: even at speed 2
        // the ceiling only gets to 44.
        RunTics(8);  // 60 down past the imp's 56
        EXPECT_FLOAT_EQ(mover->speed, c.expected_speed) << c.crush_damage << " " << c.speed_down;
        EXPECT_EQ(mover->direction, c.expected_direction) << c.crush_damage << " " << c.speed_down;
        // The next case puts a new crusher on the same ceiling, which would be refused while this
        // one holds it.
        DeleteAllPlaneMovers();
        DespawnMapObject(imp);
    }
}

TEST_F(PlaneMoverTest, ANegativeSpeedArrivesOnTheFirstTicWithoutAnInBetweenHeight)
{
    // Were the speed taken as 1 unit a tic, the way to 64 would need 64 tics; a negative one
    // covers it in a single tic.
    PlaneMoverDefinition instant = Mover(kPlaneMoverOnce, false, -1, kMoverReferenceAbsolute, 64);
    ASSERT_TRUE(RunPlaneMover(s1(), &instant, nullptr));
    RunTics(1);
    EXPECT_EQ(s1()->f_h, 64);
    // The old height is moved along with the new one, so there is no difference left between them
    // to blend over.
    EXPECT_EQ(s1()->o_f_h, 64);
    EXPECT_TRUE(ActivePlanes().empty());
}

TEST_F(PlaneMoverTest, AStopThenAPlatformOfTheSameTagResumesTheOldDirection)
{
    TagSectors(5, {s1()});
    PlaneMoverDefinition plat = Mover(kPlaneMoverPlatform, false, 4, kMoverReferenceAbsolute, -64);
    plat.other_reference_ = kMoverReferenceFloor;
    plat.pause_time_ = 10;
    ASSERT_TRUE(RunPlaneMover(s1(), &plat, nullptr));
    RunTics(3);
    // Three tics at 4 a tic, well short of the destination at -64, so the stop catches the
    // platform in the middle of its way down.
    EXPECT_EQ(s1()->f_h, -12);
    const PlaneMoverDefinition stop = Mover(kPlaneMoverStop, false, 0, 0, 0);
    EXPECT_TRUE(RunPlaneMover(s1(), &stop, nullptr));
    EXPECT_FALSE(RunPlaneMover(s1(), &stop, nullptr)) << "nothing left to stop";
    RunTics(5);
    EXPECT_EQ(s1()->f_h, -12);
    // The same definition on a stopped plane wakes the old mover and does not add a second: the
    // list still holds one, heading down, and the next tic goes on from -12 to -16.
    EXPECT_TRUE(RunPlaneMover(s1(), &plat, nullptr));
    ASSERT_EQ(ActivePlanes().size(), 1u);
    EXPECT_EQ(ActivePlanes()[0]->direction, kPlaneMoveDown);
    RunTics(1);
    EXPECT_EQ(s1()->f_h, -16);
}

TEST_F(PlaneMoverTest, AStairClimbsThroughFrontFacingLinesOfTheSameFlat)
{
    struct Case
    {
        const char *name;
        int tagged;  // the first step
        bool other_flat_on_last;
        bool ignore_texture;
        std::vector<float> expected;  // floors of sectors 0, 1, 2 at the end
    };
    // The line between two sectors has the east one in front, so stairs climb westwards.
    const Case cases[] = {
        {"westwards", 2, false, false, {24, 16, 8}},
        {"stops at another flat", 2, true, false, {0, 16, 8}},
        {"any flat", 2, true, true, {24, 16, 8}},
        {"no front-facing line", 0, false, false, {8, 0, 0}},
    };
    // The cases share one level, so floors and flats are put back first; the case before has left
    // its steps raised.
    for (const Case &c : cases)
    {
        for (int i = 0; i < 3; i++)
        {
            SetSectorHeights(GridSector(i, 0), 0, 128);
            GridSector(i, 0)->floor.image = flat_a_.get();
        }
        if (c.other_flat_on_last)
            s0()->floor.image = flat_b_.get();
        RecalcAllGaps();
        TagSectors(0, {});
        TagSectors(9, {GridSector(c.tagged, 0)});
        // The offset is the height of one step, and each further step ends 8 above the one before:
        // 8, 16, 24 from sector 2 to sector 0.
        PlaneMoverDefinition stairs = Mover(kPlaneMoverStairs, false, 1, kMoverReferenceFloor, 8);
        stairs.ignore_texture_ = c.ignore_texture;
        EXPECT_TRUE(RunPlaneMover(GridSector(c.tagged, 0), &stairs, nullptr)) << c.name;
        // Greater than 0 means that the stairs finished; -1 would mean they were still moving
        // after 100 tics.
        EXPECT_GT(TicsUntilIdle(100), 0) << c.name;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(GridSector(i, 0)->f_h, c.expected[i]) << c.name << " sector " << i;
        // The tag is taken off again, so that the next case has its own first step as the only
        // tagged sector.
        GridSector(c.tagged, 0)->tag = 0;
    }
}

TEST_F(PlaneMoverTest, ADonutRaisesTheRingAndLowersThePillarToTheOuterFloor)
{
    // Pillar 0, ring 1, outer 2: the pillar's first line leads to the ring, and the ring's
    // line to the outer sector has the outer sector behind it.
    line_t *const pillar_ring = LineBetween(s0(), s1());
    line_t *const ring_outer = LineBetween(s1(), s2());
    // The line starts with its east sector, the outer one, in front; the flip puts it behind,
    // where the donut looks for it.
    FlipLine(ring_outer);
    // Moves the line to the ring to the front of the pillar's list, as its first line decides
    // which sector is the ring.
    for (int i = 0; i < s0()->line_count; i++)
    {
        if (s0()->lines[i] == pillar_ring)
            std::swap(s0()->lines[i], s0()->lines[0]);
    }
    // Pillar at 32 and ring at 0 both have 16 units to go to the outer floor at 16. At half a unit
    // a tic that takes 32 tics: the one checked below and 31 more.
    SetSectorHeights(s0(), 32, 128);
    SetSectorHeights(s1(), 0, 128);
    SetSectorHeights(s2(), 16, 128);
    s2()->floor.image = flat_b_.get();
    s2()->props.type = 0;
    s1()->props.type = 9;
    RecalcAllGaps();
    ASSERT_TRUE(RunDonut(s0(), DonutSounds{}));
    EXPECT_EQ(s1()->floor.image, flat_b_.get()) << "the ring takes the outer flat at once";
    EXPECT_EQ(s1()->props.type, 0);
    EXPECT_FALSE(RunDonut(s0(), DonutSounds{})) << "the pillar already moves";
    RunTics(1);
    EXPECT_EQ(s0()->f_h, 31.5f);
    EXPECT_EQ(s1()->f_h, 0.5f);
    EXPECT_EQ(TicsUntilIdle(100), 31);
    EXPECT_EQ(s0()->f_h, 16);
    EXPECT_EQ(s1()->f_h, 16);
    EXPECT_EQ(DonutRingLineType()->count_, 1);
    EXPECT_EQ(DonutPillarLineType()->floor_.destination_offset_, -32000.0f);
}

TEST_F(PlaneMoverTest, AnElevatorHoldsBothPlanesAndIsRefusedWhileEitherMoves)
{
    const PlaneMoverDefinition lift_ceiling =
        Mover(kPlaneMoverOnce, true, 2, kMoverReferenceAbsolute, 64);
    PlaneMoverDefinition elevator = Mover(kPlaneMoverElevator, false, 2, kMoverReferenceAbsolute, 32);
    const PlaneMoverDefinition floor_mover =
        Mover(kPlaneMoverOnce, false, 2, kMoverReferenceAbsolute, -32);

    ASSERT_TRUE(RunPlaneMover(s1(), &lift_ceiling, nullptr));
    EXPECT_FALSE(RunPlaneMover(s1(), &elevator, nullptr)) << "the ceiling moves";
    DeleteAllPlaneMovers();
    ASSERT_TRUE(RunPlaneMover(s1(), &floor_mover, nullptr));
    EXPECT_FALSE(RunPlaneMover(s1(), &elevator, nullptr)) << "the floor moves";
    DeleteAllPlaneMovers();
    // Deleting a mover must also free its plane in the sector, or the elevator below would be
    // refused.
    EXPECT_EQ(s1()->floor_move, nullptr);

    ASSERT_TRUE(RunPlaneMover(s1(), &elevator, nullptr));
    plane_move_t *const moving = ActivePlanes()[0];
    // One mover fills both slots of the sector, which is what keeps a separate floor or ceiling
    // mover out until it is done.
    EXPECT_EQ(s1()->floor_move, moving);
    EXPECT_EQ(s1()->ceil_move, moving);
    EXPECT_FALSE(RunPlaneMover(s1(), &lift_ceiling, nullptr)) << "no ceiling mover beside it";
    // Floor and ceiling both go up 32 units at 2 a tic, so the gap of 128 between them stays the
    // same.
    EXPECT_EQ(TicsUntilIdle(100), 16);
    EXPECT_EQ(s1()->f_h, 32);
    EXPECT_EQ(s1()->c_h, 160);
    EXPECT_EQ(s1()->floor_move, nullptr);
    EXPECT_EQ(s1()->ceil_move, nullptr);
}

TEST_F(PlaneMoverTest, AVertexSlopedSectorRefusesWithAWarning)
{
    // The capture has to exist before the mover is tried, or the warning would be missed.
    DebugCapture debug;
    s1()->floor_vertex_slope = true;
    const PlaneMoverDefinition lift = Mover(kPlaneMoverOnce, false, 2, kMoverReferenceAbsolute, 32);
    EXPECT_FALSE(RunPlaneMover(s1(), &lift, nullptr));
    EXPECT_TRUE(ActivePlanes().empty());
    EXPECT_NE(debug.Text().find("Plane movers are not supported for vertex slopes! (Sector 1)\n"),
              std::string::npos);
}

TEST_F(PlaneMoverTest, HeightReferencesResolveFromTheNeighbours)
{
    // Sector 1 lies between its neighbours in floor height (-8, 16, 40) and in ceiling height
    // (100, 128, 200), so each reference has one clear answer.
    SetSectorHeights(s0(), 40, 100);
    SetSectorHeights(s1(), 16, 128);
    SetSectorHeights(s2(), -8, 200);
    struct Case
    {
        const char *name;
        int reference;
        const sector_t *model;
        float expected;
    };
    // The absolute reference itself is 0, which makes a mover's offset its destination. The
    // trigger reference reads the model sector passed in, and gives 0 without one.
    const Case cases[] = {
        {"absolute", kMoverReferenceAbsolute, nullptr, 0},
        {"own ceiling", kMoverReferenceCeiling, nullptr, 128},
        {"lowest floor", kMoverReferenceLowSurroundFloor, nullptr, -8},
        {"highest floor", kMoverReferenceHighSurroundFloor, nullptr, 40},
        {"lowest ceiling", kMoverReferenceLowSurroundCeiling, nullptr, 100},
        {"next higher floor", kMoverReferenceNextHighestFloor, nullptr, 40},
        {"next lower floor", kMoverReferenceNextLowestFloor, nullptr, -8},
        {"next higher ceiling", kMoverReferenceNextHighestCeiling, nullptr, 200},
        {"highest floor with itself", kMoverReferenceHighSurroundFloor | kMoverReferenceInclude,
         nullptr, 40},
        {"trigger floor", kMoverReferenceTriggerFloor, GridSector(2, 0), -8},
        {"trigger floor without a model", kMoverReferenceTriggerFloor, nullptr, 0},
    };
    const PlaneMoverDefinition definition = Mover(kPlaneMoverOnce, false, 1, 0, 0);
    for (const Case &c : cases)
        EXPECT_EQ(GetSecHeightReference(c.reference, &definition, s1(), c.model), c.expected)
            << c.name;

    // Edges: nothing higher gives the own floor; INCLUDE keeps the own floor as a bound.
    SetSectorHeights(s0(), 0, 128);
    // Both neighbours now have their floor at 0, below sector 1's own 16. The highest surrounding
    // floor is therefore 16 with INCLUDE and 0 without it.
    SetSectorHeights(s2(), 0, 128);
    EXPECT_EQ(FindSurroundingHeight(kMoverReferenceNextHighestFloor, s1()), 16);
    EXPECT_EQ(FindSurroundingHeight(kMoverReferenceHighSurroundFloor | kMoverReferenceInclude, s1()),
              16);
    EXPECT_EQ(FindSurroundingHeight(kMoverReferenceHighSurroundFloor, s1()), 0);
}

// With no neighbour to compare, the search hands back the bound it began with, 32000 for the
// lowest and -32000 for the highest, and not the sector's own floor. The test stands outside the
// fixture, so it builds and frees its level itself.
TEST(PlaneMoverHeightsTest, ASectorWithoutTwoSidedLinesHasNoLowestNeighbour)
{
    GridLevelOptions options;
    BuildGridLevel(options);
    EXPECT_EQ(FindSurroundingHeight(kMoverReferenceLowSurroundFloor, GridSector(0, 0)), 32000.0f);
    EXPECT_EQ(FindSurroundingHeight(kMoverReferenceHighSurroundFloor, GridSector(0, 0)), -32000.0f);
    FreeTestLevel();
}

TEST_F(PlaneMoverTest, ChangeTexOnlyWaitsForALoweringFloorAndIsAtOnceForARisingOne)
{
    // For either destination, -32 or 32, a neighbour with that very floor height serves as the
    // model. Both neighbours carry the other flat and special 7, so a change shows up whichever of
    // them is found.
    SetSectorHeights(s0(), -32, 128);
    SetSectorHeights(s2(), 32, 128);
    s0()->floor.image = flat_b_.get();
    s2()->floor.image = flat_b_.get();
    s0()->props.type = 7;
    s2()->props.type = 7;
    s1()->props.type = 3;
    RecalcAllGaps();
    // The model search skips each sector's last line: put the line to sector 0 first.
    line_t *const to_s0 = LineBetween(s0(), s1());
    for (int i = 0; i < s1()->line_count; i++)
    {
        if (s1()->lines[i] == to_s0)
            std::swap(s1()->lines[i], s1()->lines[0]);
    }
    PlaneMoverDefinition lower =
        Mover(kPlaneMoverOnce, false, 8, kMoverReferenceAbsolute, -32);
    lower.texture_ = "-changetexonly";
    ASSERT_TRUE(RunPlaneMover(s1(), &lower, nullptr));
    EXPECT_EQ(s1()->floor.image, flat_a_.get());
    // The way to -32 at 8 a tic takes four tics: after three the old flat must still be there, and
    // the fourth brings the height and the new flat together.
    RunTics(3);
    EXPECT_EQ(s1()->floor.image, flat_a_.get());
    RunTics(1);
    EXPECT_EQ(s1()->f_h, -32);
    EXPECT_EQ(s1()->floor.image, flat_b_.get());
    EXPECT_EQ(s1()->props.type, 3) << "the special stays";

    // The first mover has left on arrival, so the floor is free for a second one. Sector 0 goes up
    // to 32, so that both neighbours now match the new destination.
    SetSectorHeights(s1(), 0, 128);
    SetSectorHeights(s0(), 32, 128);
    s1()->floor.image = flat_a_.get();
    PlaneMoverDefinition raise = Mover(kPlaneMoverOnce, false, 8, kMoverReferenceAbsolute, 32);
    raise.texture_ = "-";
    ASSERT_TRUE(RunPlaneMover(s1(), &raise, nullptr));
    EXPECT_EQ(s1()->floor.image, flat_b_.get()) << "a rising floor changes at once";
    EXPECT_EQ(s1()->props.type, 7) << "a plain model change takes the special";
}

TEST_F(PlaneMoverTest, TheModelSearchDoesNotLookAtTheLastLine)
{
    SetSectorHeights(s0(), -32, 128);
    s0()->floor.image = flat_b_.get();
    line_t *const to_s0 = LineBetween(s0(), s1());
    const int last = s1()->line_count - 1;
    // Once the line has been moved, the last round finds it again at the end and swaps it with
    // itself, which changes nothing.
    for (int i = 0; i < s1()->line_count; i++)
    {
        if (s1()->lines[i] == to_s0)
            std::swap(s1()->lines[i], s1()->lines[last]);
    }
    // Sector 2 is searched too, but its own lines lead back only to sector 1.
    visit_stamp++;
    // Marks the starting sector as visited, so that the search does not come back to it through a
    // neighbour. Each search needs a new stamp, or sectors seen by the one before would be passed
    // over.
    s1()->valid_count = visit_stamp;
    EXPECT_EQ(FindNeighbourAtHeight(s1(), false, -32), nullptr);
    // The same line moved from the last place to the first is all that differs between the two
    // searches, so the position alone decides whether sector 0 is found.
    std::swap(s1()->lines[0], s1()->lines[last]);
    visit_stamp++;
    s1()->valid_count = visit_stamp;
    EXPECT_EQ(FindNeighbourAtHeight(s1(), false, -32), s0());
}

TEST_F(PlaneMoverTest, BadDataStopsWithClearMessages)
{
    PlaneMoverDefinition lift = Mover(kPlaneMoverOnce, false, 2, kMoverReferenceAbsolute, 32);
    // Built by hand like a mover from a saved game, since RunPlaneMover would not give it a
    // direction of 5. AddActivePlane enters it in the sector's slot as well as in the list.
    plane_move_t *const restored = new plane_move_t();
    restored->type = &lift;
    restored->sector = s1();
    restored->direction = 5;
    AddActivePlane(restored);
    EXPECT_EQ(s1()->floor_move, restored);
    // EXPECT_EXIT runs its statement in a child process, so the exit does not end the test, and
    // the list here stays as it was for the next check.
    EXPECT_EXIT(RunActivePlanes(), ::testing::ExitedWithCode(1), "MovePlane: Unknown direction 5");
    EXPECT_EXIT(GetSecHeightReference(0x09, &lift, s1(), nullptr), ::testing::ExitedWithCode(1),
                "GetSecHeightReference: undefined reference 9\n");
}
}  // namespace
