// The BSP walk on fixture maps built by the real loader and node builder: which subsectors
// and segs a view collects, a closed door hiding the room behind it, the box and seg tests
// at their edges, and distance culling.

#include "morv/render/bsp_walk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "morv/core/console_variable.h"
#include "morv/core/view_state.h"
#include "morv/level/level_test_support.h"
#include "morv/render/draw_pools.h"
#include "morv/render/mirrors.h"
#include "morv/render/occlusion_buffer.h"
#include "morv/render/world_view.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/vertical_gaps.h"

namespace
{
constexpr BAMAngle kDegree = kBAMAnglePerDegree;

// Every direction hidden, in pieces under half a turn.
void OccludeEverything()
{
    OccludeAngleRange(0, 0x50000000u);
    OccludeAngleRange(0x50000000u, 0xA0000000u);
    OccludeAngleRange(0xA0000000u, 0xFFFFFFFFu);
}

class BspWalkTest : public LevelSuiteTest
{
protected:
    void SetUp() override
    {
        iwad_ = InstalledIwad("freedoom2.wad");
        if (iwad_.empty())
            GTEST_SKIP() << "freedoom2.wad is not installed";
        AllocateDrawPools();
    }
    void TearDown() override
    {
        if (iwad_.empty())
            return;
        StopProgramData();
        FreeDrawPools();
        draw_list.clear();
        ClearOcclusion();
        draw_culling.ResetToDefault();
        renderer_far_clip.SetText("64000");
    }

    void Load(const FixtureMap &map)
    {
        // One WAD name a test: the suite shares its node cache folder.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string wad = WriteWad(folder_.Join(name + ".wad"), "PWAD", map.Lumps("MAP01"));
        StartProgramData(iwad_, {wad}, cache_->Path());
        LoadTestLevel("MAP01");
    }

    // The view from (x, y) at eye height 41 facing the angle, set up as a frame does.
    void LookFrom(float x, float y, double degrees)
    {
        camera_ = MapObject();
        camera_.x = x;
        camera_.y = y;
        camera_.z = 41;
        camera_.angle = static_cast<BAMAngle>(degrees * kDegree);
        camera_.subsector_ = FindSubsectorAtPoint(x, y);
        SetupViewState(0, 0, 1280, 720, &camera_, false, 1.0f);
    }

    // A fresh frame's walk from the root.
    void Walk()
    {
        ResetDrawPools();
        ClearOcclusion();
        draw_list.clear();
        WalkBspNode(root_node);
    }

    std::set<int> CollectedSectors() const
    {
        std::set<int> sectors;
        for (const VisibleSubsector *vs : draw_list)
            sectors.insert(static_cast<int>(vs->subsector->sector - level_sectors));
        return sectors;
    }
    std::set<int> CollectedLines() const
    {
        std::set<int> lines;
        for (const VisibleSubsector *vs : draw_list)
        {
            for (const VisibleSeg *seg : vs->segs)
                lines.insert(static_cast<int>(seg->seg->linedef - level_lines));
        }
        return lines;
    }
    // The line whose two vertices are these map points.
    static int LineBetween(float x1, float y1, float x2, float y2)
    {
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            const bool forward = line.vert1->x == x1 && line.vert1->y == y1 &&
                                 line.vert2->x == x2 && line.vert2->y == y2;
            const bool backward = line.vert1->x == x2 && line.vert1->y == y2 &&
                                  line.vert2->x == x1 && line.vert2->y == y1;
            if (forward || backward)
                return i;
        }
        return -1;
    }

    std::string iwad_;
    TemporaryFolder folder_;
    MapObject camera_;
};

TEST_F(BspWalkTest, ABoxRoomSeenFromItsCentreCollectsItsSubsectorAndTheWallsAhead)
{
    FixtureMap map;
    map.sectors.push_back(FixtureSector());
    map.AddRoom({{0, 0}, {512, 0}, {512, 256}, {0, 256}}, 0);
    Load(map);
    LookFrom(256, 128, 0);
    Walk();
    ASSERT_EQ(draw_list.size(), 1u);
    EXPECT_TRUE(draw_list[0]->visible);
    const int east = LineBetween(512, 0, 512, 256);
    const int north = LineBetween(0, 256, 512, 256);
    const int south = LineBetween(0, 0, 512, 0);
    const int west = LineBetween(0, 0, 0, 256);
    EXPECT_EQ(CollectedLines(), (std::set<int>{east, north, south}));
    EXPECT_NE(west, -1);

    // Facing west the other way round; facing north the side walls' far ends.
    LookFrom(256, 128, 180);
    Walk();
    EXPECT_EQ(CollectedLines(), (std::set<int>{west, north, south}));
    // One slice: the room's floor and ceiling, lowest and highest at once.
    ASSERT_EQ(draw_list[0]->floors.size(), 1u);
    const VisibleFloor *slice = draw_list[0]->floor_list;
    EXPECT_EQ(slice->f_h, 0);
    EXPECT_EQ(slice->c_h, 128);
    EXPECT_EQ(slice->is_lowest, 1);
    EXPECT_EQ(slice->is_highest, 1);
}

TEST_F(BspWalkTest, AClosedDoorLineHidesTheFarRoomUntilItOpens)
{
    FixtureMap map = RowOfRoomsMap(2);
    map.sectors[1].ceiling = 0;  // the door: a closed sector
    Load(map);
    LookFrom(128, 128, 0);
    Walk();
    EXPECT_EQ(CollectedSectors(), (std::set<int>{0}));

    sector_t &door = level_sectors[1];
    door.c_h = door.i_c_h = door.o_c_h = 128;
    RecalcLineGaps(&level_lines[JoiningLine(2, 0)]);
    Walk();
    EXPECT_EQ(CollectedSectors(), (std::set<int>{0, 1}));
}

TEST_F(BspWalkTest, BoxesAroundOrOnTheEyeAreVisitedWhateverIsOccluded)
{
    FixtureMap map = RowOfRoomsMap(1);
    Load(map);
    LookFrom(128, 128, 90);
    ClearOcclusion();
    OccludeEverything();
    const float around[4] = {200, 0, 0, 256};  // top, bottom, left, right
    EXPECT_TRUE(IsBoxVisible(around));
    const float elsewhere[4] = {200, 150, 300, 400};
    EXPECT_FALSE(IsBoxVisible(elsewhere));
    // The eye on the bottom edge of a box above it (behind the eye, which faces south): its
    // silhouette spans half a turn as the fast angles measure it, more than the test allows.
    LookFrom(128, 128, 270);
    OccludeEverything();
    const float above[4] = {256, 128, 0, 256};
    EXPECT_TRUE(IsBoxVisible(above));
    ClearOcclusion();
    // Behind the eye and outside the clip window.
    const float behind[4] = {256, 200, 0, 256};
    EXPECT_FALSE(IsBoxVisible(behind));
}

TEST_F(BspWalkTest, WithCullingAFarSubsectorContributesNothing)
{
    FixtureMap map = RowOfRoomsMap(8);
    Load(map);
    draw_culling.SetText("1");
    renderer_far_clip.float_value_ = 500;  // culled beyond 1000
    LookFrom(128, 128, 0);
    ResetDrawPools();
    ClearOcclusion();
    draw_list.clear();
    const uint32_t near =
        static_cast<uint32_t>(FindSubsectorAtPoint(128 + 896, 128) - level_subsectors);
    const uint32_t far =
        static_cast<uint32_t>(FindSubsectorAtPoint(128 + 1280, 128) - level_subsectors);
    WalkBspNode(kLeafSubsector | far);
    EXPECT_TRUE(draw_list.empty());
    WalkBspNode(kLeafSubsector | near);
    EXPECT_EQ(draw_list.size(), 1u);

    // The whole walk stops at the culling distance: rooms 0 to 4 of 8.
    Walk();
    std::set<int> expected;
    for (int room = 0; room <= 4; room++)
        expected.insert(room);
    EXPECT_EQ(CollectedSectors(), expected);
    draw_culling.SetText("0");
    Walk();
    EXPECT_EQ(CollectedSectors().size(), 8u);
}

TEST_F(BspWalkTest, ATinySegIsNeverTestedForOcclusion)
{
    FixtureMap map = RowOfRoomsMap(1);
    Load(map);
    LookFrom(0, 0, 0);
    line_t line = level_lines[0];
    line.blocked = false;
    const struct
    {
        float half_width;  // of a seg 10000 units ahead, across the view
        bool collected;
    } cases[] = {
        {20, true},   // about 0.23 degree
        {90, false},  // about one degree: hidden
    };
    for (const auto &test : cases)
    {
        Vertex left = {10000, test.half_width, 0, 0};
        Vertex right = {10000, -test.half_width, 0, 0};
        Seg seg = {};
        seg.vert1 = &left;
        seg.vert2 = &right;
        seg.linedef = &line;
        seg.sidedef = line.side[0];
        ResetDrawPools();
        ClearOcclusion();
        OccludeEverything();
        VisibleSubsector *vs = GetVisibleSubsector();
        vs->segs.clear();
        vs->visible = false;
        WalkSeg(vs, &seg);
        EXPECT_EQ(vs->visible, test.collected) << test.half_width;
        EXPECT_EQ(vs->segs.size(), test.collected ? 1u : 0u) << test.half_width;
    }
}

// The lines of a list of visible subsectors, and the mirrors opened in it.
std::set<int> LinesOf(const std::vector<VisibleSubsector *> &list)
{
    std::set<int> lines;
    for (const VisibleSubsector *vs : list)
    {
        for (const VisibleSeg *seg : vs->segs)
            lines.insert(static_cast<int>(seg->seg->linedef - level_lines));
    }
    return lines;
}
std::vector<VisibleMirror *> MirrorsOf(const std::vector<VisibleSubsector *> &list)
{
    std::vector<VisibleMirror *> mirrors;
    for (const VisibleSubsector *vs : list)
        mirrors.insert(mirrors.end(), vs->mirrors.begin(), vs->mirrors.end());
    return mirrors;
}

// A 512 x 256 room whose east wall is a mirror line, and behind it a closed room of its own.
TEST_F(BspWalkTest, AMirrorLineWalksTheLevelAgainIntoItsOwnList)
{
    FixtureMap map;
    map.sectors = {FixtureSector(), FixtureSector()};
    map.AddRoom({{0, 0}, {512, 0}, {512, 256}, {0, 256}}, 0);
    map.AddRoom({{600, 0}, {856, 0}, {856, 256}, {600, 256}}, 1);
    Load(map);
    const int east = LineBetween(512, 0, 512, 256);
    const int west = LineBetween(0, 0, 0, 256);
    const int north = LineBetween(0, 256, 512, 256);
    const int south = LineBetween(0, 0, 512, 0);
    level_lines[east].flags |= kLineFlagMirror;
    LookFrom(128, 128, 0);
    const BAMAngle scope = view_state.clip_scope_;
    Walk();

    // The room behind the mirror stays hidden, and the mirror line is no wall.
    EXPECT_EQ(CollectedSectors(), (std::set<int>{0}));
    EXPECT_EQ(CollectedLines().count(east), 0u);
    const std::vector<VisibleMirror *> mirrors = MirrorsOf(draw_list);
    ASSERT_EQ(mirrors.size(), 1u);
    const VisibleMirror *mirror = mirrors[0];
    EXPECT_EQ(mirror->seg->linedef, &level_lines[east]);
    EXPECT_FALSE(mirror->is_portal);
    // Its opening: the line's ends as seen from the eye, left above right.
    EXPECT_NEAR(mirror->left / double(kDegree), 18.43, 0.1);
    EXPECT_NEAR((0u - mirror->right) / double(kDegree), 18.43, 0.1);
    EXPECT_EQ(walk_mirror_set.active_, 0);
    EXPECT_EQ(view_state.clip_scope_, scope);

    // Inside: the room again, its west wall facing the eye from behind the mirror, without
    // the mirror line and without the closed room, which the mirror would bring in front.
    const std::set<int> seen = LinesOf(mirror->subsectors);
    EXPECT_EQ(seen.count(west), 1u);
    EXPECT_EQ(seen.count(north) + seen.count(south), 2u);
    EXPECT_EQ(seen.count(east), 0u);
    for (const int line : seen)
        EXPECT_LT(line, 4) << "a line of the closed room inside the mirror";
}

TEST_F(BspWalkTest, FacingMirrorsNestThreeDeepAndTheFourthIsAWall)
{
    FixtureMap map;
    map.sectors.push_back(FixtureSector());
    map.AddRoom({{0, 0}, {512, 0}, {512, 256}, {0, 256}}, 0);
    Load(map);
    const int east = LineBetween(512, 0, 512, 256);
    const int west = LineBetween(0, 0, 0, 256);
    level_lines[east].flags |= kLineFlagMirror;
    level_lines[west].flags |= kLineFlagMirror;
    LookFrom(128, 128, 0);
    Walk();

    std::vector<VisibleSubsector *> list = draw_list;
    const int expected_lines[3] = {east, west, east};
    for (int depth = 0; depth < 3; depth++)
    {
        const std::vector<VisibleMirror *> mirrors = MirrorsOf(list);
        ASSERT_EQ(mirrors.size(), 1u) << depth;
        EXPECT_EQ(mirrors[0]->seg->linedef, &level_lines[expected_lines[depth]]) << depth;
        EXPECT_EQ(LinesOf(list).count(expected_lines[depth]), 0u) << depth;
        list = mirrors[0]->subsectors;
    }
    // Three mirrors deep the west mirror line is an ordinary wall.
    EXPECT_TRUE(MirrorsOf(list).empty());
    EXPECT_EQ(LinesOf(list).count(west), 1u);
}

}  // namespace

// ---- Slices of hand-built subsectors ----------------------------------------------------

namespace
{
class SliceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AllocateDrawPools();
        saved_subsectors_ = level_subsectors;
        level_subsectors = &subsector_;
        sector_ = sector_t{};
        sector_.f_h = sector_.i_f_h = 0;
        sector_.c_h = sector_.i_c_h = 256;
        sector_.p = &sector_.props;
        subsector_ = Subsector{};
        subsector_.sector = &sector_;
        view_state = ViewState{};
        draw_list.clear();
    }
    void TearDown() override
    {
        level_subsectors = saved_subsectors_;
        draw_list.clear();
        FreeDrawPools();
    }
    // Links the extrafloors, lowest first, as the sector's solid list.
    void SetSolidExtrafloors(std::vector<extrafloor_t *> floors)
    {
        for (size_t i = 0; i < floors.size(); i++)
            floors[i]->higher = i + 1 < floors.size() ? floors[i + 1] : nullptr;
        sector_.bottom_ef = floors.empty() ? nullptr : floors[0];
    }
    const VisibleSubsector &Collect(float eye_z)
    {
        view_state.z_ = eye_z;
        ResetDrawPools();
        draw_list.clear();
        WalkBspNode(kLeafSubsector | 0);
        return *draw_list.at(0);
    }
    static std::vector<std::pair<float, float>> Slices(const VisibleFloor *slice)
    {
        std::vector<std::pair<float, float>> heights;
        for (; slice != nullptr; slice = slice->next)
            heights.push_back({slice->f_h, slice->c_h});
        return heights;
    }

    Subsector *saved_subsectors_ = nullptr;
    Subsector subsector_;
    sector_t sector_;
};

extrafloor_t MakeExtrafloor(float bottom, float top, surface_t *surface, region_properties_t *p)
{
    extrafloor_t ef = {};
    ef.bottom_h = bottom;
    ef.top_h = top;
    ef.top = ef.bottom = surface;
    ef.p = p;
    return ef;
}

TEST_F(SliceTest, ExtrafloorsCutTheSubsectorIntoSlicesDrawnFarthestFirst)
{
    surface_t surface = {};
    region_properties_t under = {};
    extrafloor_t low = MakeExtrafloor(64, 96, &surface, &under);
    extrafloor_t overlapping = MakeExtrafloor(80, 120, &surface, &under);  // below low's top
    extrafloor_t high = MakeExtrafloor(160, 192, &surface, &under);
    SetSolidExtrafloors({&low, &overlapping, &high});

    const VisibleSubsector &vs = Collect(130);
    ASSERT_EQ(vs.floors.size(), 3u);  // the overlapping one adds nothing
    EXPECT_EQ(vs.floors[0]->f_h, 0);
    EXPECT_EQ(vs.floors[0]->c_h, 64);
    EXPECT_EQ(vs.floors[0]->ef, &low);
    EXPECT_EQ(vs.floors[0]->props, &under);
    EXPECT_EQ(vs.floors[1]->f_h, 96);
    EXPECT_EQ(vs.floors[1]->c_h, 160);
    EXPECT_EQ(vs.floors[2]->f_h, 192);
    EXPECT_EQ(vs.floors[2]->c_h, 256);
    EXPECT_EQ(vs.floors[2]->ef, nullptr);
    EXPECT_EQ(vs.floors[2]->props, &sector_.props);
    EXPECT_EQ(vs.floors.front()->is_lowest, 1);
    EXPECT_EQ(vs.floors.back()->is_highest, 1);
    EXPECT_EQ(vs.floors[1]->is_lowest + vs.floors[1]->is_highest, 0);

    // Drawing order: slices above the eye first, highest first, then the rest from the
    // lowest up, so the slice holding the eye comes last.
    const std::vector<std::pair<float, float>> eye_in_middle = {{192, 256}, {0, 64}, {96, 160}};
    EXPECT_EQ(Slices(vs.floor_list), eye_in_middle);
    const std::vector<std::pair<float, float>> eye_at_top = {{0, 64}, {96, 160}, {192, 256}};
    EXPECT_EQ(Slices(Collect(200).floor_list), eye_at_top);
    const std::vector<std::pair<float, float>> eye_at_bottom = {{192, 256}, {96, 160}, {0, 64}};
    EXPECT_EQ(Slices(Collect(10).floor_list), eye_at_bottom);
}

TEST_F(SliceTest, AHeightSectorGivesTheSliceOfTheEyesZone)
{
    sector_t height = {};
    height.f_h = height.i_f_h = 0;
    height.c_h = height.i_c_h = 64;  // deep water up to 64
    height.p = &height.props;
    sector_.heightsec = &height;
    struct Case
    {
        int zone;
        float eye;
        float low, high;
        const surface_t *floor;
        const region_properties_t *props;
    };
    const Case cases[] = {
        {1, 100, 64, 256, &height.floor, &height.props},  // above the water
        {3, -10, 0, 0, &height.floor, &height.props},     // below its floor
        {2, 32, 0, 64, &sector_.floor, &sector_.props},   // in the water
        {0, 32, 0, 64, &sector_.floor, &sector_.props},
    };
    for (const Case &test : cases)
    {
        view_state.height_zone_ = test.zone;
        const VisibleSubsector &vs = Collect(test.eye);
        ASSERT_EQ(vs.floors.size(), 1u);
        EXPECT_EQ(vs.floors[0]->f_h, test.low) << test.zone;
        EXPECT_EQ(vs.floors[0]->c_h, test.high) << test.zone;
        EXPECT_EQ(vs.floors[0]->floor, test.floor) << test.zone;
        EXPECT_EQ(vs.floors[0]->props, test.props) << test.zone;
    }
}
}  // namespace
