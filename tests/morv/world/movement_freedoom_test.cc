// The position check, the move and the slide on the real geometry of freedoom2.wad's MAP01,
// loaded through the headless level runner, with the player's body of the definitions
// package and a monster: walking into a wall, stepping up and down stairs, sliding along a
// wall, a soak of random moves that must never cross a line without a gap to pass (also on
// every map of both IWADs), and a level shot from the start into the first wall it cannot
// pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/level/level_test_support.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/test_support.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/hitscan.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"
#include "morv/world/slide_move.h"
#include "morv/world/vertical_gaps.h"

namespace
{
constexpr double kBAMToRadians = 2.0 * M_PI / 4294967296.0;

// Does the axis-aligned square (centre x, y, half size r) meet the segment? Separated along
// x, along y or along the line's normal, or not at all.
bool SquareStraddlesLine(double x, double y, double r, const line_t &line)
{
    if (x + r <= line.bbox[kBoxLeft] || x - r >= line.bbox[kBoxRight] ||
        y + r <= line.bbox[kBoxBottom] || y - r >= line.bbox[kBoxTop])
        return false;
    float box[4] = {static_cast<float>(y + r), static_cast<float>(y - r), static_cast<float>(x - r),
                    static_cast<float>(x + r)};
    return SideOfLineForBox(box, line) == -1;
}

class MovementFreedoomTest : public Freedoom2RunnerTest
{
protected:
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        if (!started_)
            return;
        LoadRunnerLevel("MAP01", 1);
        hero_ = mapobject_definitions.FindByName("OUR_HERO");
        ASSERT_NE(hero_, nullptr);
        // The player's body where the map's player 1 start puts it.
        for (const MapLumps &map : ReadMaps(std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad"))
        {
            if (map.name != "MAP01")
                continue;
            for (const MapThing &thing : ReadMapThings(map))
            {
                if (thing.type != 1)
                    continue;
                // The level start spawned it there.
                body_ = players[0]->map_object_;
                ASSERT_NE(body_, nullptr);
                ASSERT_EQ(body_->x, thing.x);
                ASSERT_EQ(body_->y, thing.y);
                body_->angle = static_cast<BAMAngle>(thing.angle / 45) * 0x20000000u;
            }
        }
        ASSERT_NE(body_, nullptr);
    }

public:
    // Puts the object at x, y on its floor there, with the heights a check gives.
    static bool PlaceAt(MapObject *mo, float x, float y)
    {
        RepositionThing(mo, x, y, FindSubsectorAtPoint(x, y)->sector->f_h);
        const bool fits = EvaluateMovePosition(mo, x, y);
        mo->floorz = move_check.floorz;
        mo->ceilingz = move_check.ceilingz;
        mo->dropoffz = move_check.dropoffz;
        RepositionThing(mo, x, y, mo->floorz);
        return fits;
    }

protected:
    // Whether the line stops a mover of this size whose feet are at z, coming from side.
    static bool LineBlocks(const line_t &line, int from_side, float z, float height, float step)
    {
        if (line.back_sector == nullptr || (line.flags & kLineFlagBlocking))
            return true;
        const sector_t *to = from_side == 0 ? line.back_sector : line.front_sector;
        const float floor = std::max(line.front_sector->f_h, line.back_sector->f_h);
        const float ceiling = std::min(line.front_sector->c_h, line.back_sector->c_h);
        return to->f_h > z + step || ceiling - floor < height;
    }

    const MapObjectDefinition *hero_ = nullptr;
    MapObject *body_ = nullptr;
};

TEST_F(MovementFreedoomTest, WalkingIntoAWallStopsAtTheFirstBlockingLine)
{
    const float r = hero_->radius_, height = hero_->height_, step = hero_->step_size_;
    ASSERT_EQ(body_->radius, r);
    const double angle = body_->angle * kBAMToRadians;
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double sx = body_->x, sy = body_->y;

    // The cast: the first distance along the walk at which the square meets a blocking line,
    // the floor followed sector by sector as the walk crosses lines.
    double best = 1e9;
    const line_t *first = nullptr;
    float z = body_->z;
    for (double t = 0; t < 4096 && first == nullptr; t += 1)
    {
        const double x = sx + ux * t, y = sy + uy * t;
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            if (!SquareStraddlesLine(x, y, r, line))
                continue;
            const int side =
                SideOfDirectedLine(static_cast<float>(sx + ux * (t - 1)),
                                   static_cast<float>(sy + uy * (t - 1)), LineAsDirectedLine(line));
            if (LineBlocks(line, side, z, height, step))
            {
                best = t;
                first = &line;
                break;
            }
        }
        z = std::max(
            z, FindSubsectorAtPoint(static_cast<float>(x), static_cast<float>(y))->sector->f_h);
    }
    ASSERT_NE(first, nullptr);

    double walked = 0;
    while (AttemptMove(body_, static_cast<float>(sx + ux * (walked + 8)),
                       static_cast<float>(sy + uy * (walked + 8))))
    {
        walked += 8;
        body_->z = body_->floorz;  // as gravity would settle it
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            if (line.back_sector != nullptr)
                continue;
            ASSERT_FALSE(SquareStraddlesLine(body_->x, body_->y, r - 0.01, line))
                << "the square crossed line " << i << " after " << walked;
        }
        ASSERT_LT(walked, 4096);
    }
    EXPECT_EQ(blocking_line, first) << "stopped at line " << (blocking_line - level_lines)
                                    << ", the cast found " << (first - level_lines);
    EXPECT_LE(walked, best);
    EXPECT_GT(walked + 8, best - 1);
}

// A two-sided line between floors 24 apart, long enough that a square on its middle meets
// no other line; the low side's normal in *nx, *ny.
const line_t *FindStairLine(float r, float *nx, float *ny)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        if (line.back_sector == nullptr || (line.flags & kLineFlagBlocking) ||
            std::fabs(line.front_sector->f_h - line.back_sector->f_h) != 24 || line.length < 96)
            continue;
        const float mx = line.vert1->x + line.dx / 2, my = line.vert1->y + line.dy / 2;
        // The right-hand normal points to the front side.
        float fx = line.dy / line.length, fy = -line.dx / line.length;
        if (line.front_sector->f_h > line.back_sector->f_h)
            fx = -fx, fy = -fy;
        int straddled = 0;
        for (int j = 0; j < total_level_lines; j++)
        {
            for (float offset : {-(r + 2), 1.0f, r + 2})
            {
                if (SquareStraddlesLine(mx + fx * offset, my + fy * offset, r + 1, level_lines[j]))
                {
                    straddled++;
                    break;
                }
            }
        }
        if (straddled == 1 && std::min(line.front_sector->c_h, line.back_sector->c_h) -
                                      std::max(line.front_sector->f_h, line.back_sector->f_h) >=
                                  80)
        {
            *nx = fx;
            *ny = fy;
            return &line;
        }
    }
    return nullptr;
}

TEST_F(MovementFreedoomTest, StairsStepUpTwentyFourButNotTwentyFive)
{
    int steps_of_24 = 0;
    for (int i = 0; i < total_level_lines; i++)
        if (level_lines[i].back_sector &&
            std::fabs(level_lines[i].front_sector->f_h - level_lines[i].back_sector->f_h) == 24)
            steps_of_24++;
    EXPECT_EQ(steps_of_24, 33);

    const float r = body_->radius;
    float nx = 0, ny = 0;  // towards the low side
    const line_t *line = FindStairLine(r, &nx, &ny);
    ASSERT_NE(line, nullptr);
    const float mx = line->vert1->x + line->dx / 2, my = line->vert1->y + line->dy / 2;
    sector_t *high =
        line->front_sector->f_h > line->back_sector->f_h ? line->front_sector : line->back_sector;
    const float high_floor = high->f_h;

    ASSERT_TRUE(PlaceAt(body_, mx + nx * (r + 2), my + ny * (r + 2)));
    EXPECT_TRUE(AttemptMove(body_, mx - nx, my - ny));
    EXPECT_EQ(body_->floorz, high_floor);

    high->f_h = high_floor + 1;
    RecalcSectorGaps(high);
    ASSERT_TRUE(PlaceAt(body_, mx + nx * (r + 2), my + ny * (r + 2)));
    EXPECT_FALSE(AttemptMove(body_, mx - nx, my - ny));
    EXPECT_TRUE(float_ok);  // the space is tall enough; the step is what fails
    EXPECT_FLOAT_EQ(body_->x, mx + nx * (r + 2));

    // A monster steps down 25 only when it may drop (the body out of its way).
    body_->flags &= ~kMapObjectFlagSolid;
    MapObject *imp = SpawnMapObject(mx - nx * (r + 40), my - ny * (r + 40), kOnFloorZ,
                                    mapobject_definitions.FindByName("IMP"), 0);
    const float ir = imp->radius;
    struct Case
    {
        unsigned flags;
        bool moves;
    };
    for (const Case &c : {Case{0, false}, Case{kMapObjectFlagFloat, true},
                          Case{kMapObjectFlagDropOff, true}, Case{kMapObjectFlagTeleport, true}})
    {
        SCOPED_TRACE(c.flags);
        const unsigned saved = imp->flags;
        ASSERT_TRUE(PlaceAt(imp, mx - nx * (ir + 2), my - ny * (ir + 2)));
        imp->flags |= c.flags;
        EXPECT_EQ(AttemptMove(imp, mx + nx * (ir + 2), my + ny * (ir + 2)), c.moves);
        imp->flags = saved;
    }
    // On level ground it will not walk to where its centre hangs over the deep drop; already
    // standing so, it may move along the edge.
    ASSERT_TRUE(PlaceAt(imp, mx - nx * (ir + 2), my - ny * (ir + 2)));
    EXPECT_FALSE(AttemptMove(imp, mx + nx, my + ny));
    const float along_x = line->dx / line->length * 4, along_y = line->dy / line->length * 4;
    ASSERT_TRUE(PlaceAt(imp, mx + nx, my + ny));
    EXPECT_GT(imp->floorz - imp->dropoffz, imp->info_->step_size_);
    EXPECT_TRUE(AttemptMove(imp, mx + nx + along_x, my + ny + along_y));

    high->f_h = high_floor;
    RecalcSectorGaps(high);
    ASSERT_TRUE(PlaceAt(imp, mx - nx * (ir + 2), my - ny * (ir + 2)));
    EXPECT_TRUE(AttemptMove(imp, mx + nx * (ir + 2), my + ny * (ir + 2)));
    DespawnMapObject(imp);
}
}  // namespace

namespace
{
// A long axis-aligned one-sided wall with open floor before its middle; the inward normal.
const line_t *FindOpenWall(float r, float *nx, float *ny)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        if (line.back_sector != nullptr || line.length < 256 ||
            (line.slope_type != kLineSlopeHorizontal && line.slope_type != kLineSlopeVertical))
            continue;
        const float fx = line.dy / line.length, fy = -line.dx / line.length;  // to the front
        const float mx = line.vert1->x + line.dx / 2, my = line.vert1->y + line.dy / 2;
        const float ax = line.dx / line.length, ay = line.dy / line.length;
        bool clear = true;
        for (int j = 0; j < total_level_lines && clear; j++)
        {
            if (j == i)
                continue;
            for (float along = -64; along <= 64 && clear; along += 8)
                for (float out = r + 1; out <= r + 40 && clear; out += 4)
                    clear = !SquareStraddlesLine(mx + ax * along + fx * out,
                                                 my + ay * along + fy * out, r + 1, level_lines[j]);
        }
        const sector_t *sector = line.front_sector;
        if (clear && sector->c_h - sector->f_h >= 64)
        {
            *nx = fx;
            *ny = fy;
            return &line;
        }
    }
    return nullptr;
}
}  // namespace

TEST_F(MovementFreedoomTest, SlidingAlongAWallKeepsTheParallelPartOfTheMove)
{
    const float r = body_->radius;
    float nx = 0, ny = 0;
    const line_t *wall = FindOpenWall(r, &nx, &ny);
    ASSERT_NE(wall, nullptr);
    const float ax = wall->dx / wall->length, ay = wall->dy / wall->length;
    const float mx = wall->vert1->x + wall->dx / 2, my = wall->vert1->y + wall->dy / 2;
    ASSERT_TRUE(PlaceAt(body_, mx + nx * (r + 20), my + ny * (r + 20)));
    const float start_x = body_->x, start_y = body_->y;
    // 30 units into the wall and 30 along it: the straight move fails.
    const float to_x = start_x - nx * 30 + ax * 30, to_y = start_y - ny * 30 + ay * 30;
    ASSERT_FALSE(AttemptMove(body_, to_x, to_y));
    EXPECT_TRUE(SlideMove(body_, to_x, to_y));
    EXPECT_EQ(best_slide_line, wall);
    const float along = (body_->x - start_x) * ax + (body_->y - start_y) * ay;
    const float out = (body_->x - wall->vert1->x) * nx + (body_->y - wall->vert1->y) * ny;
    EXPECT_NEAR(along, 30.0f, 0.01f * std::hypot(30.0f, 30.0f));
    EXPECT_GE(out, r);  // never across
    EXPECT_LT(out, r + 1);

    // The back of a one-sided line never blocks a slide.
    MapObject behind;
    behind.x = mx - nx * 40;
    behind.y = my - ny * 40;
    behind.info_ = hero_;
    behind.height = body_->height;
    slide_mover = &behind;
    best_slide_fraction = kNoSlideFraction;
    PathCrossing crossing{0.5f, nullptr, const_cast<line_t *>(wall)};
    EXPECT_TRUE(CheckLineForSlide(&crossing, nullptr));
    EXPECT_FLOAT_EQ(best_slide_fraction, kNoSlideFraction);
    slide_mover = body_;
    EXPECT_FALSE(CheckLineForSlide(&crossing, nullptr));
    EXPECT_FLOAT_EQ(best_slide_fraction, 0.5f);
}

namespace
{
// A point with no line within 120 units and room above its floor.
bool FindOpenSpot(float *x, float *y)
{
    for (int i = 0; i < total_level_lines; i += 7)
    {
        const line_t &line = level_lines[i];
        for (float out : {130.0f, -130.0f})
        {
            const float px = line.vert1->x + line.dx / 2 + line.dy / line.length * out;
            const float py = line.vert1->y + line.dy / 2 - line.dx / line.length * out;
            bool clear = true;
            for (int j = 0; j < total_level_lines && clear; j++)
                clear = !SquareStraddlesLine(px, py, 120, level_lines[j]);
            const sector_t *sector = FindSubsectorAtPoint(px, py)->sector;
            if (clear && sector->c_h - sector->f_h >= 64 && sector->gap_count == 1)
            {
                *x = px;
                *y = py;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

TEST_F(MovementFreedoomTest, WithoutABlockingLineTheSlideTriesTheYPartThenTheXPart)
{
    float x = 0, y = 0;
    ASSERT_TRUE(FindOpenSpot(&x, &y));
    const MapObjectDefinition *imp_definition = mapobject_definitions.FindByName("IMP");
    // A solid thing where the whole move goes, and nothing where its y part goes.
    MapObject *blocker = SpawnMapObject(x + 70, y + 4, kOnFloorZ, imp_definition, 0);
    ASSERT_TRUE(PlaceAt(body_, x, y));
    EXPECT_FALSE(AttemptMove(body_, x + 40, y + 4));
    EXPECT_TRUE(SlideMove(body_, x + 40, y + 4));
    EXPECT_FLOAT_EQ(body_->x, x);
    EXPECT_FLOAT_EQ(body_->y, y + 4);

    // With the y part blocked too, the x part.
    RepositionThing(blocker, x + 4, y + 70, blocker->z);
    ASSERT_TRUE(PlaceAt(body_, x, y));
    EXPECT_FALSE(AttemptMove(body_, x + 4, y + 40));
    EXPECT_TRUE(SlideMove(body_, x + 4, y + 40));
    EXPECT_FLOAT_EQ(body_->x, x + 4);
    EXPECT_FLOAT_EQ(body_->y, y);
    DespawnMapObject(blocker);
}

// The level's lines by 128-unit cell, so that a soak tests a mover against the lines near
// it rather than every line of the map.
class LineGrid
{
public:
    LineGrid()
    {
        for (int i = 0; i < total_level_vertexes; i++)
        {
            min_x_ = std::min(min_x_, level_vertexes[i].x);
            max_x_ = std::max(max_x_, level_vertexes[i].x);
            min_y_ = std::min(min_y_, level_vertexes[i].y);
            max_y_ = std::max(max_y_, level_vertexes[i].y);
        }
        columns_ = static_cast<int>((max_x_ - min_x_) / kCell) + 1;
        rows_ = static_cast<int>((max_y_ - min_y_) / kCell) + 1;
        cells_.resize(static_cast<size_t>(columns_) * rows_);
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            ForCells(line.bbox[kBoxLeft], line.bbox[kBoxBottom], line.bbox[kBoxRight],
                     line.bbox[kBoxTop], [&](std::vector<int> &cell) { cell.push_back(i); });
        }
    }
    // Every line whose cells meet the box, once.
    std::vector<int> LinesNear(float x1, float y1, float x2, float y2)
    {
        std::vector<int> lines;
        ForCells(x1, y1, x2, y2,
                 [&](std::vector<int> &cell)
                 { lines.insert(lines.end(), cell.begin(), cell.end()); });
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        return lines;
    }
    float min_x_ = 1e9, min_y_ = 1e9, max_x_ = -1e9, max_y_ = -1e9;

private:
    static constexpr float kCell = 128;
    template <typename Visit>
    void ForCells(float x1, float y1, float x2, float y2, Visit visit)
    {
        const int c1 = std::clamp(static_cast<int>((x1 - min_x_) / kCell), 0, columns_ - 1);
        const int c2 = std::clamp(static_cast<int>((x2 - min_x_) / kCell), 0, columns_ - 1);
        const int r1 = std::clamp(static_cast<int>((y1 - min_y_) / kCell), 0, rows_ - 1);
        const int r2 = std::clamp(static_cast<int>((y2 - min_y_) / kCell), 0, rows_ - 1);
        for (int r = r1; r <= r2; r++)
            for (int c = c1; c <= c2; c++)
                visit(cells_[static_cast<size_t>(r) * columns_ + c]);
    }
    int columns_ = 0, rows_ = 0;
    std::vector<std::vector<int>> cells_;
};

// Random moves of a 16-radius mover from random positions of the loaded level: no accepted
// move leaves its square across a one-sided line or a two-sided line without a gap tall
// enough, or steps up more than the step size. Returns the failures; counts the accepted.
std::string SoakRandomMoves(MapObject *body, float step, int moves, uint32_t seed, int *accepted)
{
    std::mt19937 random(seed);
    LineGrid grid;
    std::uniform_real_distribution<float> x_at(grid.min_x_, grid.max_x_);
    std::uniform_real_distribution<float> y_at(grid.min_y_, grid.max_y_);
    std::uniform_real_distribution<float> length_of(1, 40), angle_of(0, 6.2831853f);
    const float r = body->radius, height = body->height;
    std::string failures;
    for (int move = 0; move < moves && failures.size() < 1000; move++)
    {
        if (!MovementFreedoomTest::PlaceAt(body, x_at(random), y_at(random)) ||
            body->ceilingz - body->floorz < height)
            continue;
        const float z = body->z;
        const float length = length_of(random), angle = angle_of(random);
        if (!AttemptMove(body, body->x + length * std::cos(angle),
                         body->y + length * std::sin(angle)))
            continue;
        (*accepted)++;
        if (body->floorz > z + step)
            failures += "stepped up " + std::to_string(body->floorz - z) + "\n";
        for (const int i : grid.LinesNear(body->x - r, body->y - r, body->x + r, body->y + r))
        {
            const line_t &line = level_lines[i];
            if (!SquareStraddlesLine(body->x, body->y, r - 0.01, line))
                continue;
            if (line.back_sector == nullptr)
                failures += "crossed one-sided line " + std::to_string(i) + "\n";
            else if (std::min(line.front_sector->c_h, line.back_sector->c_h) -
                         std::max(line.front_sector->f_h, line.back_sector->f_h) <
                     height)
                failures += "crossed the closed line " + std::to_string(i) + "\n";
        }
    }
    return failures;
}

TEST_F(MovementFreedoomTest, RandomMovesNeverCrossAClosedLineNorStepTooHigh)
{
    ASSERT_EQ(body_->radius, 16);
    int accepted = 0;
    EXPECT_EQ(SoakRandomMoves(body_, hero_->step_size_, 100000, 1033, &accepted), "");
    EXPECT_GT(accepted, 1000);
}

// The same soak on every map of both IWADs, each loaded through the runner.
class MovementSoakTest : public LevelSuiteTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(MovementSoakTest, RandomMovesOnEveryMapNeverCrossAClosedLineNorStepTooHigh)
{
    const std::string iwad = std::string(MORV_TEST_IWAD_DIR) + "/" + GetParam();
    if (!StartLevelRunner(GetParam(), cache_->Path()))
        GTEST_SKIP() << GetParam() << " is not installed";
    const MapObjectDefinition *hero = mapobject_definitions.FindByName("OUR_HERO");
    ASSERT_NE(hero, nullptr);
    uint32_t seed = 1;
    for (const MapLumps &map : ReadMaps(iwad))
    {
        SCOPED_TRACE(map.name);
        LoadRunnerLevel(map.name, 0);
        MapObject *body = SpawnMapObject(0, 0, kOnFloorZ, hero, 0);
        int accepted = 0;
        EXPECT_EQ(SoakRandomMoves(body, hero->step_size_, 100000, seed++, &accepted), "");
        EXPECT_GT(accepted, 100);
    }
    StopLevelRunner();
}

INSTANTIATE_TEST_SUITE_P(BothIwads, MovementSoakTest,
                         ::testing::Values("freedoom1.wad", "freedoom2.wad"));

namespace
{
std::vector<const line_t *> lines_shot;

void RecordLineShot(line_t *line, int, MapObject *)
{
    lines_shot.push_back(line);
}
}  // namespace

TEST_F(MovementFreedoomTest, ALevelShotFromTheStartPuffsBeforeTheFirstLineItsHeightCannotPass)
{
    const float range = 2048;
    const float shoot_z = body_->z + hero_->height_ * hero_->shot_height_;
    const double angle = body_->angle * kBAMToRadians;
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double sx = body_->x, sy = body_->y;

    // The cast: every linedef the shot's segment crosses, by distance, and the first whose
    // opening (or lack of one) does not hold the shot's height.
    struct Crossed
    {
        double distance;
        const line_t *line;
        bool at_vertex;  // a tie, left out of the comparison
    };
    std::vector<Crossed> crossed;
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        const double dx = line.dx, dy = line.dy;
        const double den = ux * dy - uy * dx;
        if (std::fabs(den) < 1e-9)
            continue;
        const double qx = line.vert1->x - sx, qy = line.vert1->y - sy;
        const double t = (qx * dy - qy * dx) / den;  // along the shot
        const double s = (qx * uy - qy * ux) / den;  // along the line
        if (t > 0 && t <= range && s >= 0 && s <= 1)
            crossed.push_back({t, &line, s < 1e-6 || s > 1 - 1e-6});
    }
    std::sort(crossed.begin(), crossed.end(),
              [](const Crossed &a, const Crossed &b) { return a.distance < b.distance; });
    // The lines passed on the way have no type: every other one gets the shootable door's
    // (46) for the shot, and gives it back afterwards.
    const LineType *shootable = line_types.FindByNumber(46);
    ASSERT_NE(shootable, nullptr);
    std::vector<std::pair<line_t *, const LineType *>> retyped;
    bool give_type = true;
    for (const Crossed &c : crossed)
    {
        if (c.at_vertex)
            continue;
        if (give_type)
        {
            line_t *line = const_cast<line_t *>(c.line);
            retyped.push_back({line, line->special});
            line->special = shootable;
        }
        give_type = !give_type;
    }
    const Crossed *wall = nullptr;
    std::vector<const line_t *> typed_lines;
    for (const Crossed &c : crossed)
    {
        const line_t &line = *c.line;
        if (line.special != nullptr && !c.at_vertex)
            typed_lines.push_back(&line);
        if (line.back_sector == nullptr || (line.flags & kLineFlagBlockEverything) ||
            shoot_z < std::max(line.front_sector->f_h, line.back_sector->f_h) ||
            shoot_z > std::min(line.front_sector->c_h, line.back_sector->c_h))
        {
            wall = &c;
            break;
        }
    }
    ASSERT_NE(wall, nullptr);
    ASSERT_FALSE(wall->at_vertex);
    EXPECT_GE(typed_lines.size(), 3u);
    ASSERT_EQ(total_level_extrafloors, 0);  // the openings are the sectors' own

    const GameRulesSeams saved_seams = game_rules_seams;
    game_rules_seams.activate_line_by_shooting = RecordLineShot;
    lines_shot.clear();
    const MapObjectDefinition *puff_type = mapobject_definitions.FindByName("PUFF");
    std::vector<MapObject *> before;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        before.push_back(mo);
    const uint64_t draws = GetGameRandomIndex();
    const float jitter = GameRandomDifference() / 80.0f;
    SetGameRandomIndex(draws);

    EXPECT_FALSE(FireHitscan(body_, body_->angle, range, 0, 0, nullptr, puff_type, nullptr));
    game_rules_seams = saved_seams;
    for (const auto &[line, type] : retyped)
        line->special = type;

    for (const Crossed &c : crossed)
    {
        if (c.at_vertex)
            lines_shot.erase(std::remove(lines_shot.begin(), lines_shot.end(), c.line),
                             lines_shot.end());
    }
    EXPECT_EQ(lines_shot, typed_lines);
    std::vector<MapObject *> puffs;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (mo->info_ == puff_type && std::find(before.begin(), before.end(), mo) == before.end())
            puffs.push_back(mo);
    }
    ASSERT_EQ(puffs.size(), 1u) << "the cast's wall is line " << (wall->line - level_lines);
    const double back = wall->distance - kShotWallPuffBack;
    EXPECT_NEAR(puffs[0]->x, sx + ux * back, 0.2);
    EXPECT_NEAR(puffs[0]->y, sy + uy * back, 0.2);
    EXPECT_NEAR(puffs[0]->z, shoot_z + jitter, 0.01);
}
