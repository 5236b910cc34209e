// The blockmap on levels built in the test: the line raster, the line and thing walks, the
// links that place objects in subsectors, blocks, light cells and glow lists, and the sector
// contacts with their reuse.

#include "morv/world/blockmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "ddf/thing_container.h"
#include "morv/data_file_fixture.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace
{
std::vector<sector_t *> ContactSectors(const MapObject *mo)
{
    std::vector<sector_t *> sectors;
    for (const SectorContact *contact = mo->sector_contacts; contact != nullptr;
         contact = contact->map_object_next)
        if (contact->map_object == mo)
            sectors.push_back(contact->sector);
    return sectors;
}

bool CollectThing(MapObject *mo, void *data)
{
    static_cast<std::vector<MapObject *> *>(data)->push_back(mo);
    return true;
}

bool CollectLine(line_t *line, void *data)
{
    static_cast<std::vector<line_t *> *>(data)->push_back(line);
    return true;
}

// Records the line's index in the walk's own table, as a NestingWalk's nested walk does.
bool CollectIndex(line_t *line, void *data);

std::vector<MapObject *> ThingsIn(float x1, float y1, float x2, float y2)
{
    std::vector<MapObject *> found;
    ForEachThingInBox(x1, y1, x2, y2, CollectThing, &found);
    return found;
}

class BlockmapTest : public ShippedThingsTest
{
protected:
    void TearDown() override { FreeTestLevel(); }

    // A 4 x 4 grid of 256-unit sectors from (0, 0).
    void BuildLevel()
    {
        GridLevelOptions options;
        options.columns = 4;
        options.rows = 4;
        BuildGridLevel(options);
    }

    MapObject *Spawn(float x, float y, const MapObjectDefinition *info = nullptr)
    {
        return SpawnMapObject(x, y, kOnFloorZ, info ? info : ShippedThing("IMP"), 0);
    }

    MapObjectDefinition *Variant(const char *name)
    {
        variants_.emplace_back(new MapObjectDefinition);
        variants_.back()->CopyDetail(*ShippedThing(name));
        return variants_.back().get();
    }

    std::vector<std::unique_ptr<MapObjectDefinition>> variants_;
};

TEST_F(BlockmapTest, RasterListsTheBlocksOfEachColumn)
{
    Vertex v[8] = {
        {10, 10, 0, 0},   {100, 60, 0, 0},   // inside one block
        {300, 500, 0, 0}, {310, 20, 0, 0},   // one column, falling
        {8, 0, 0, 0},     {136, 284, 0, 0},  // crosses a row in the first column's last unit
        {0, 0, 0, 0},     {0, 0, 0, 0},
    };
    GenerateBlockmap(0, 0, 1000, 1000);  // origin (-8, -8)
    line_t lines[3] = {};
    for (int i = 0; i < 3; i++)
    {
        lines[i].vert1 = &v[2 * i];
        lines[i].vert2 = &v[2 * i + 1];
        AddLineToBlockmap(&lines[i]);
    }
    auto blocks_of = [](const line_t *line)
    {
        std::vector<std::pair<int, int>> blocks;
        for (int block = 0; block < blockmap_width * blockmap_height; block++)
        {
            const std::vector<line_t *> &list = blockmap_lines[block];
            const int count = static_cast<int>(std::count(list.begin(), list.end(), line));
            EXPECT_LE(count, 1);
            if (count == 1)
                blocks.emplace_back(block % blockmap_width, block / blockmap_width);
        }
        return blocks;
    };
    using Block = std::pair<int, int>;
    EXPECT_THAT(blocks_of(&lines[0]), ElementsAre(Block(0, 0)));
    EXPECT_THAT(blocks_of(&lines[1]),
                ElementsAre(Block(2, 0), Block(2, 1), Block(2, 2), Block(2, 3)));
    // From offset (16, 8) to (144, 292): the segment crosses the row boundary at 256 at
    // offset x 127.8, in column 0's last unit, so block (0, 2) holds the line as well as (1, 2).
    EXPECT_THAT(blocks_of(&lines[2]),
                ElementsAre(Block(0, 0), Block(0, 1), Block(0, 2), Block(1, 2)));
    FreeBlockmaps();
}

TEST_F(BlockmapTest, LineEndpointsOutsideTheGridAreAnInternalError)
{
    Vertex a{-100, 0, 0, 0}, b{50, 50, 0, 0};
    line_t line{};
    line.vert1 = &a;
    line.vert2 = &b;
    GenerateBlockmap(0, 0, 500, 500);
    EXPECT_EXIT(AddLineToBlockmap(&line), ::testing::ExitedWithCode(1),
                HasSubstr("0 <= x0 && (x0 / kBlockmapUnitSize) < blockmap_width"));
    FreeBlockmaps();
}

TEST_F(BlockmapTest, LineWalkSkipsBoxesThatOnlyTouch)
{
    BuildLevel();
    std::vector<line_t *> found;
    // The vertical line x = 256 from y = 0 to 256, touched along its side by the box.
    ForEachLineInBox(100, 10, 256, 20, CollectLine, &found);
    for (const line_t *line : found)
        EXPECT_FALSE(line->bbox[kBoxLeft] == 256 && line->bbox[kBoxRight] == 256);
    found.clear();
    ForEachLineInBox(100, 10, 256.5f, 20, CollectLine, &found);
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [](const line_t *line)
                            { return line->bbox[kBoxLeft] == 256 && line->bbox[kBoxBottom] == 0; }),
              1);
}

TEST_F(BlockmapTest, ThingWalkFindsSquaresReachingIntoTheBox)
{
    BuildLevel();
    MapObject *const near = Spawn(120, 100);  // centre in block (0, 0), square reaches x 140
    MapObject *const edge = Spawn(184, 300);  // square from 164: touches the box edge only
    MapObjectDefinition *const unblocked = Variant("IMP");
    unblocked->flags_ |= kMapObjectFlagNoBlockmap;
    MapObject *const hidden = Spawn(140, 100, unblocked);
    EXPECT_THAT(ThingsIn(135, 90, 164, 110), ElementsAre(near));
    EXPECT_THAT(ThingsIn(150, 290, 164, 310), ElementsAre());
    (void)edge;
    // A NOBLOCKMAP object is in its subsector and touches its sector all the same.
    EXPECT_EQ(hidden->subsector_, &level_subsectors[0]);
    EXPECT_THAT(ContactSectors(hidden), ElementsAre(GridSector(0, 0)));
}

// The walk passes over blocks farther from the box than any radius linked so far; a square
// that grew or came in since reaches the box all the same, up to a block beyond it.
TEST_F(BlockmapTest, ThingWalkFindsSquaresOfEveryRadiusUpToABlockAway)
{
    BuildLevel();
    Spawn(600, 600);  // a small square somewhere: the largest radius so far is the imp's
    struct Case
    {
        float radius, centre_x;  // the box is x 300 to 340, y 300 to 340
        bool found;
    };
    const Case kCases[] = {
        {20, 359.5f, true}, {20, 360.5f, false}, {60, 399, true},    {60, 401, false},
        {110, 449, true},   {110, 451, false},   {20, 280.5f, true}, {110, 191, true},
    };
    for (const Case &c : kCases)
    {
        MapObjectDefinition *const wide = Variant("IMP");
        wide->radius_ = c.radius;
        MapObject *const mo = Spawn(c.centre_x, 320, wide);
        EXPECT_EQ(ThingsIn(300, 300, 340, 340).size(), c.found ? 1u : 0u)
            << "radius " << c.radius << " at " << c.centre_x;
        DespawnMapObject(mo);
    }
    // A square that grows in place.
    MapObject *const grower = Spawn(440, 320);
    EXPECT_THAT(ThingsIn(300, 300, 340, 340), ElementsAre());
    SetThingRadius(grower, 105);
    EXPECT_THAT(ThingsIn(300, 300, 340, 340), ElementsAre(grower));
}

TEST_F(BlockmapTest, CallbacksMayRemoveTheObjectTheyAreGiven)
{
    BuildLevel();
    std::vector<MapObject *> spawned;
    for (int i = 0; i < 6; i++)
        spawned.push_back(Spawn(30 + 10 * i, 50));
    std::vector<MapObject *> seen;
    ForEachThingInBox(
        0, 0, 200, 200,
        [](MapObject *mo, void *data)
        {
            static_cast<std::vector<MapObject *> *>(data)->push_back(mo);
            DespawnMapObject(mo);  // a pickup
            return true;
        },
        &seen);
    EXPECT_THAT(seen, ::testing::UnorderedElementsAreArray(spawned));
    EXPECT_EQ(blockmap_things[0], nullptr);
}

// The thing walk as the chains alone give it: block by block, each object's successor taken
// before its call.
bool WalkThingChains(float x1, float y1, float x2, float y2, ThingInBoxCallback callback,
                     void *data)
{
    for (int row = std::max(0, BlockmapRow(y1) - 1);
         row <= std::min(blockmap_height - 1, BlockmapRow(y2) + 1); row++)
    {
        for (int column = std::max(0, BlockmapColumn(x1) - 1);
             column <= std::min(blockmap_width - 1, BlockmapColumn(x2) + 1); column++)
        {
            MapObject *next;
            for (MapObject *mo = blockmap_things[row * blockmap_width + column]; mo != nullptr;
                 mo = next)
            {
                next = mo->blockmap_next_;
                if (x1 < mo->x + mo->radius && mo->x - mo->radius < x2 && y1 < mo->y + mo->radius &&
                    mo->y - mo->radius < y2 && !callback(mo, data))
                    return false;
            }
        }
    }
    return true;
}

// What a walk's callback does the first time it is called, on the object it is given.
struct RelinkCase
{
    const char *name;
    void (*act)(MapObject *mo, std::vector<MapObject *> *objects);
};

struct RelinkWalk
{
    const RelinkCase *relink;
    std::vector<MapObject *> *objects;
    std::vector<int> visits;  // indices into objects
};

bool RecordAndRelink(MapObject *mo, void *data)
{
    RelinkWalk *const walk = static_cast<RelinkWalk *>(data);
    const auto found = std::find(walk->objects->begin(), walk->objects->end(), mo);
    walk->visits.push_back(static_cast<int>(found - walk->objects->begin()));
    if (walk->visits.size() == 1)
        walk->relink->act(mo, walk->objects);
    return walk->visits.size() < 40;
}

TEST_F(BlockmapTest, ThingWalkMeetsWhatTheChainsGiveWhenCallbacksRelink)
{
    const RelinkCase cases[] = {
        {"nothing", [](MapObject *, std::vector<MapObject *> *) {}},
        {"removes itself", [](MapObject *mo, std::vector<MapObject *> *) { DespawnMapObject(mo); }},
        {"removes its successor",
         [](MapObject *mo, std::vector<MapObject *> *) { DespawnMapObject(mo->blockmap_next_); }},
        {"moves its successor to a later block", [](MapObject *mo, std::vector<MapObject *> *)
         { RepositionThing(mo->blockmap_next_, 400, 420, mo->blockmap_next_->z); }},
        {"moves its successor to its own block's head",
         [](MapObject *mo, std::vector<MapObject *> *)
         {
             MapObject *const next = mo->blockmap_next_;
             RepositionThing(next, next->x + 1, next->y, next->z);
         }},
        {"moves itself to a later block",
         [](MapObject *mo, std::vector<MapObject *> *) { RepositionThing(mo, 300, 300, mo->z); }},
        {"shrinks an object of a later block out of the box",
         [](MapObject *, std::vector<MapObject *> *objects) { SetThingRadius((*objects)[5], 1); }},
        {"spawns into a later block", [](MapObject *, std::vector<MapObject *> *objects)
         { objects->push_back(SpawnMapObject(310, 310, kOnFloorZ, ShippedThing("IMP"), 0)); }},
    };
    // Three in block (0, 0), two in (1, 0), one reaching into the box from (3, 3).
    const float places[][2] = {{40, 40}, {60, 50}, {80, 40}, {150, 60}, {170, 80}, {420, 430}};
    for (const RelinkCase &relink : cases)
    {
        std::vector<int> visits[2];
        for (int run = 0; run < 2; run++)
        {
            BuildLevel();
            std::vector<MapObject *> objects;
            for (const auto &place : places)
                objects.push_back(Spawn(place[0], place[1]));
            RelinkWalk walk{&relink, &objects, {}};
            if (run == 0)
                WalkThingChains(0, 0, 400, 400, RecordAndRelink, &walk);
            else
                ForEachThingInBox(0, 0, 400, 400, RecordAndRelink, &walk);
            visits[run] = walk.visits;
            EXPECT_TRUE(BlockThingCopiesMatch()) << relink.name;
            FreeTestLevel();
        }
        EXPECT_EQ(visits[1], visits[0]) << relink.name;
        EXPECT_GE(visits[0].size(), 3u) << relink.name;
    }
}

// The line walk as the block lists give it: each line's mark first, then its box.
bool WalkLinesAsListed(float x1, float y1, float x2, float y2, LineInBoxCallback callback,
                       void *data)
{
    visit_stamp++;
    for (int row = std::max(0, BlockmapRow(y1));
         row <= std::min(blockmap_height - 1, BlockmapRow(y2)); row++)
    {
        for (int column = std::max(0, BlockmapColumn(x1));
             column <= std::min(blockmap_width - 1, BlockmapColumn(x2)); column++)
        {
            for (line_t *line : blockmap_lines[row * blockmap_width + column])
            {
                if (IsLineVisitedElseMark(line))
                    continue;
                if (x1 < line->bbox[kBoxRight] && line->bbox[kBoxLeft] < x2 &&
                    y1 < line->bbox[kBoxTop] && line->bbox[kBoxBottom] < y2 &&
                    !callback(line, data))
                    return false;
            }
        }
    }
    return true;
}

// A line walk whose callback starts walks of its own (the same kind as the outer one) at
// chosen calls; every line given is recorded, the nested ones after a marker.
struct NestingWalk
{
    bool (*walk)(float, float, float, float, LineInBoxCallback, void *);
    const line_t *lines;
    std::vector<int> given;
    int calls = 0;
    int nest_at[2];
    float nested_box[4];
};

bool CollectIndex(line_t *line, void *data)
{
    NestingWalk *const walk = static_cast<NestingWalk *>(data);
    walk->given.push_back(static_cast<int>(line - walk->lines));
    return true;
}

bool RecordAndNest(line_t *line, void *data)
{
    NestingWalk *const walk = static_cast<NestingWalk *>(data);
    walk->given.push_back(static_cast<int>(line - walk->lines));
    const int call = walk->calls++;
    if (call == walk->nest_at[0] || call == walk->nest_at[1])
    {
        walk->given.push_back(-1);
        walk->walk(walk->nested_box[0], walk->nested_box[1], walk->nested_box[2],
                   walk->nested_box[3], CollectIndex, data);
        walk->given.push_back(-1);
    }
    return true;
}

TEST_F(BlockmapTest, LineWalkGivesWhatTheBlockListsGiveWithNestedWalks)
{
    // Short lines inside one block and long ones across several, over a 5 x 5 grid of blocks.
    const float ends[][4] = {{10, 10, 60, 70},     {20, 100, 500, 120}, {130, 20, 140, 90},
                             {150, 150, 600, 600}, {300, 40, 310, 50},  {40, 300, 45, 520},
                             {260, 260, 270, 280}, {500, 20, 20, 500},  {390, 390, 400, 395},
                             {140, 400, 600, 410}, {200, 10, 210, 600}, {600, 100, 620, 110}};
    constexpr int kLines = sizeof(ends) / sizeof(ends[0]);
    Vertex vertices[2 * kLines];
    line_t lines[kLines] = {};
    GenerateBlockmap(0, 0, 640, 640);
    for (int i = 0; i < kLines; i++)
    {
        vertices[2 * i] = {ends[i][0], ends[i][1], 0, 0};
        vertices[2 * i + 1] = {ends[i][2], ends[i][3], 0, 0};
        lines[i].vert1 = &vertices[2 * i];
        lines[i].vert2 = &vertices[2 * i + 1];
        lines[i].bbox[kBoxLeft] = std::min(ends[i][0], ends[i][2]);
        lines[i].bbox[kBoxRight] = std::max(ends[i][0], ends[i][2]);
        lines[i].bbox[kBoxBottom] = std::min(ends[i][1], ends[i][3]);
        lines[i].bbox[kBoxTop] = std::max(ends[i][1], ends[i][3]);
        AddLineToBlockmap(&lines[i]);
    }
    struct Case
    {
        float box[4];
        int nest_at[2];
        float nested_box[4];
    } cases[] = {
        {{0, 0, 640, 640}, {-1, -1}, {}},                     // no nesting
        {{0, 0, 640, 640}, {0, -1}, {100, 100, 400, 400}},    // at the first call
        {{0, 0, 640, 640}, {2, 5}, {0, 0, 640, 640}},         // twice, over everything
        {{100, 0, 420, 420}, {1, -1}, {250, 250, 300, 300}},  // a small nested box
        {{0, 0, 300, 300}, {0, 1}, {280, 280, 640, 640}},     // nested boxes off the outer one
    };
    for (const Case &c : cases)
    {
        NestingWalk listed{WalkLinesAsListed,
                           lines,
                           {},
                           0,
                           {c.nest_at[0], c.nest_at[1]},
                           {c.nested_box[0], c.nested_box[1], c.nested_box[2], c.nested_box[3]}};
        NestingWalk packed = listed;
        packed.walk = ForEachLineInBox;
        WalkLinesAsListed(c.box[0], c.box[1], c.box[2], c.box[3], RecordAndNest, &listed);
        ForEachLineInBox(c.box[0], c.box[1], c.box[2], c.box[3], RecordAndNest, &packed);
        EXPECT_EQ(packed.given, listed.given) << "box from " << c.box[0] << ", " << c.box[1];
        EXPECT_GE(listed.given.size(), 3u);
    }
    FreeBlockmaps();
}

TEST_F(BlockmapTest, ContactsFollowTheSquareAndAreReusedInPlace)
{
    BuildLevel();
    MapObject *const mo = Spawn(100, 100);
    EXPECT_THAT(ContactSectors(mo), ElementsAre(GridSector(0, 0)));
    // Straddling the corner of four sectors.
    RepositionThing(mo, 250, 250, 0);
    EXPECT_THAT(ContactSectors(mo), UnorderedElementsAre(GridSector(0, 0), GridSector(1, 0),
                                                         GridSector(0, 1), GridSector(1, 1)));
    const int allocated = CountAllocatedSectorContacts();
    for (int i = 0; i < 20; i++)
        RepositionThing(mo, 250 - (i % 3), 250 + (i % 2), 0);
    EXPECT_EQ(CountAllocatedSectorContacts(), allocated);
    RepositionThing(mo, 600, 600, 0);
    EXPECT_THAT(ContactSectors(mo), ElementsAre(GridSector(2, 2)));
    int idle = 0;
    for (const SectorContact *c = mo->sector_contacts; c != nullptr; c = c->map_object_next)
        idle += c->map_object == nullptr;
    EXPECT_EQ(idle, 0);  // the idle tail went back to the free list
    EXPECT_EQ(GridSector(1, 1)->touch_things, nullptr);
    // Another object, touching two sectors, takes two of the three freed contacts.
    Spawn(250, 100);
    EXPECT_EQ(CountAllocatedSectorContacts(), allocated);
}

// A move's relink takes the lines the square straddles from the check that allowed the move:
// the contacts are those a relink that walks the lines gives, in the same order (an object
// following the same steps by plain relinks, on a grid of its own).
TEST_F(BlockmapTest, AMoveGivesTheContactsARelinkGives)
{
    GridLevelOptions options;
    options.columns = 8;
    options.rows = 4;
    BuildGridLevel(options);
    constexpr float kHalf = 4 * 256;  // the mover keeps to the east half, four sectors over
    MapObject *const mover = Spawn(kHalf + 200, 200);
    MapObject *const placed = Spawn(200, 200);
    const float kSteps[][2] = {{230, 230}, {250, 250}, {262, 249}, {300, 250}, {300, 300}};
    for (const auto &step : kSteps)
    {
        ASSERT_TRUE(AttemptMove(mover, kHalf + step[0], step[1]));
        RepositionThing(placed, step[0], step[1], 0);
        std::vector<int> moved, relinked;
        for (const sector_t *sector : ContactSectors(mover))
            moved.push_back(static_cast<int>(sector - level_sectors));
        for (const sector_t *sector : ContactSectors(placed))
            relinked.push_back(static_cast<int>(sector - level_sectors) + 4);
        EXPECT_EQ(moved, relinked) << step[0] << ", " << step[1];
        EXPECT_GE(moved.size(), 1u);
    }
}

TEST_F(BlockmapTest, LightsJoinTheirCellOrTheirSectorsGlowList)
{
    BuildLevel();
    MapObjectDefinition *const lamp = Variant("IMP");
    lamp->dlight_.type_ = kDynamicLightTypeAdd;
    lamp->dlight_.radius_ = 80;
    MapObjectDefinition *const glow = Variant("IMP");
    glow->dlight_.type_ = kDynamicLightTypeAdd;
    glow->glow_type_ = kGlowTypeFloor;
    MapObject *const first = Spawn(600, 600, lamp);
    MapObject *const second = Spawn(610, 620, lamp);
    MapObject *const glowing = Spawn(600, 600, glow);
    EXPECT_EQ(first->dynamic_light_.dlight_qty, 80.0f);
    const int cell = BlockmapColumn(600) * 0 + ((600 + 8) / 512) * dynamic_light_blockmap_width +
                     (600 + 8) / 512;
    EXPECT_EQ(dynamic_light_blockmap_things[cell], second);
    EXPECT_EQ(second->dynamic_light_next_, first);
    EXPECT_EQ(GridSector(2, 2)->glow_things, glowing);
    DespawnMapObject(second);
    EXPECT_EQ(dynamic_light_blockmap_things[cell], first);
    DespawnMapObject(glowing);
    EXPECT_EQ(GridSector(2, 2)->glow_things, nullptr);
}

TEST_F(BlockmapTest, PositioningTwiceIsFatal)
{
    BuildLevel();
    MapObject *const a = Spawn(100, 100);
    Spawn(110, 100);  // a now has a chain neighbour
    EXPECT_EXIT(SetThingPosition(a), ::testing::ExitedWithCode(1),
                HasSubstr("INTERNAL ERROR: Double SetThingPosition call."));
}

TEST_F(BlockmapTest, GridSizesAreWrittenToTheDebugFile)
{
    DebugCapture debug;
    GenerateBlockmap(-100, 20, 900, 300);
    AllocateThingBlockmaps();
    EXPECT_THAT(debug.Text(), HasSubstr("GenerateBlockmap: MAP (-100,20) -> (900,300)\n"
                                        "GenerateBlockmap: BLOCKS 8 x 3  TOTAL 24\n"));
    EXPECT_EQ(blockmap_origin_x, -108.0f);
    EXPECT_EQ(blockmap_origin_y, 12.0f);
    EXPECT_EQ(dynamic_light_blockmap_width, 2);   // (12 x 128 - 1) / 512
    EXPECT_EQ(dynamic_light_blockmap_height, 1);  // (7 x 128 - 1) / 512
    FreeBlockmaps();
    EXPECT_EQ(blockmap_width, 0);
    EXPECT_EQ(blockmap_things, nullptr);
}
}  // namespace
