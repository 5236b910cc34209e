// The thinker, the use action, the blast and sector height changes on the real geometry of
// freedoom2.wad's MAP01, loaded through the headless level runner, with the game-rules
// services recorded: drops landing, a player's body coming to rest, a slider gliding along a
// wall, objects carried by a lowered floor, the use of the nearest line with a use special,
// no blast through a closed door, and sight through a vertex-sloped sector decided without
// any side effect.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ddf/line_type.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "morv/core/random.h"
#include "morv/rules/level_runner.h"
#include "morv/rules/player.h"
#include "morv/world/blast.h"
#include "morv/world/blockmap.h"
#include "morv/world/freedoom_map_geometry.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/map_object_states.h"
#include "morv/world/position_check.h"
#include "morv/world/sector_height_change.h"
#include "morv/world/use_action.h"
#include "morv/world/vertical_gaps.h"

namespace
{
// Plays single world actions on a loaded MAP01 and judges them by where objects end up and by what
// four recording callbacks noted. The fixture's set-up loads the level, empties the records, binds
// the callbacks and looks up the player start, in that order. Its helpers then search the level
// for a fitting line or a pair of points, so the tests hold no line or sector numbers. Each test
// spawns its bodies, runs tics or calls one action directly, and reads the result. Pointers to
// locals and links to players[0] that a test puts into the world have to be taken out again before
// it ends.
constexpr double kBAMToRadians = 2.0 * M_PI / 4294967296.0;

// The records are at file scope because the callbacks are plain functions and get no fixture
// pointer. SetUp empties them, so entries of one test do not reach the next.
std::vector<line_t *> used_lines;
std::vector<line_t *> shot_lines;
std::vector<MapObject *> hurt;
int bullet_hits = 0;

// Answers true for every line but activates nothing, so a door or switch that is used stays as it
// was loaded.
bool RecordUse(MapObject *, line_t *line, int, float, float)
{
    used_lines.push_back(line);
    return true;
}

void RecordShot(line_t *line, int, MapObject *)
{
    shot_lines.push_back(line);
}

// Notes only the target and takes no health away, so a hurt object stays as it was for the rest of
// the test.
void RecordDamage(MapObject *target, MapObject *, MapObject *, float, const DamageDefinition *,
                  bool)
{
    hurt.push_back(target);
}

// Only counts the call, since the sight test needs nothing more than to see that the count is
// still 0.
int RecordBulletHit(MapObject *, MapObject *, float, const DamageDefinition *, float, float,
                    float)
{
    bullet_hits++;
    return 1;
}

class WorldActionsFreedoomTest : public Freedoom2RunnerTest
{
protected:
    // The base set-up comes first because it decides started_. When that is false this returns
    // before anything is loaded or bound, and hero_ stays null.
    void SetUp() override
    {
        Freedoom2RunnerTest::SetUp();
        if (!started_)
            return;
        LoadRunnerLevel("MAP01", 1);
        used_lines.clear();
        shot_lines.clear();
        hurt.clear();
        bullet_hits = 0;
        // Unbinding has to come before the four assignments, as it would otherwise remove the
        // recorders too. Services that are not set again here stay unbound during the test.
        UnbindAllGameRulesSeams();
        game_rules_seams.activate_line_by_using = RecordUse;
        game_rules_seams.activate_line_by_shooting = RecordShot;
        game_rules_seams.damage_map_object = RecordDamage;
        game_rules_seams.bullet_hit_thing = RecordBulletHit;
        hero_ = mapobject_definitions.FindByName("OUR_HERO");
        // The thing list is read from the wad a second time just to learn where the player starts.
        // Without a thing of type 1 the start stays at (0, 0), and with several the last one read
        // counts.
        for (const MapLumps &map : ReadMaps(std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad"))
        {
            if (map.name != "MAP01")
                continue;
            for (const MapThing &thing : ReadMapThings(map))
            {
                if (thing.type == 1)
                {
                    start_x_ = static_cast<float>(thing.x);
                    start_y_ = static_cast<float>(thing.y);
                }
            }
        }
    }
    // Leaves no pointer to this file's recorders behind for tests of other suites in the same
    // program.
    void TearDown() override { UnbindAllGameRulesSeams(); }

    MapObject *Spawn(const MapObjectDefinition *definition, float x, float y,
                     float z = kOnFloorZ)
    {
        MapObject *mo = SpawnMapObject(x, y, z, definition, 0);
        RunStateCountdown(mo);
        return mo;
    }

    // A body of the player's thing at a point in front of the line's middle, on its front
    // side, facing it.
    MapObject *BodyFacing(const line_t &line, float distance)
    {
        // The middle is vert1 plus half the line's extent. A line from (0, 0) to (128, 0) has its
        // middle at (64, 0).
        const float mx = line.vert1->x + line.dx / 2, my = line.vert1->y + line.dy / 2;
        // The direction turned a quarter to the right and scaled to length 1. For dx = 128, dy = 0
        // this gives (0, -1), so a distance of 24 puts the body 24 units south of an eastward
        // line.
        const float nx = line.dy / line.length, ny = -line.dx / line.length;  // front normal
        MapObject *body = Spawn(hero_, mx + nx * distance, my + ny * distance);
        body->angle = AngleFromPoints(body->x, body->y, mx, my, true);
        return body;
    }

    // The line nearest the player 1 start that satisfies the test.
    template <typename Test>
    const line_t *NearestLine(Test test) const
    {
        // Stays null when no line passes, so callers assert on the result before they use it.
        const line_t *best = nullptr;
        float best_distance = 1e30f;
        for (int i = 0; i < total_level_lines; i++)
        {
            const line_t &line = level_lines[i];
            if (!test(line) || line.length < 64)
                continue;
            // Measured to the middle of the line, not to its closest point, so a long wall right
            // beside the start can lose to a shorter line whose middle is nearer.
            const float d = DistanceBetweenPoints(start_x_, start_y_, line.vert1->x + line.dx / 2,
                                                  line.vert1->y + line.dy / 2);
            // The strict comparison keeps the line with the lower index when two are equally near.
            if (d < best_distance)
                best_distance = d, best = &line;
        }
        return best;
    }

    // A point inside a random subsector (a weighting of its seg vertices), never in the void
    // outside the map, where FindSubsectorAtPoint still answers.
    static bool RandomPointInSubsector(std::mt19937 &random, float *x, float *y)
    {
        std::uniform_int_distribution<int> pick(0, total_level_subsectors - 1);
        std::uniform_real_distribution<double> weight(0.05, 1.0);
        const Subsector &subsector = level_subsectors[pick(random)];
        double sx = 0, sy = 0, total = 0;
        for (const Seg *seg = subsector.segs; seg != nullptr; seg = seg->sub_next)
        {
            // Each weight is at least 0.05, so every vertex pulls the point off the border.
            // Corners (0, 0), (64, 0) and (0, 64) with weights 0.5, 0.25 and 0.25 give (16, 16).
            const double w = weight(random);
            sx += w * seg->vert1->x, sy += w * seg->vert1->y, total += w;
        }
        *x = static_cast<float>(sx / total);
        *y = static_cast<float>(sy / total);
        // A subsector without segs leaves total at 0 and the outputs unusable, and the check of
        // total stops the lookup from being made with them. The lookup itself refuses a point that
        // rounding or a thin shape has put into a neighbour. Callers may read x and y only after
        // true.
        return total > 0 && FindSubsectorAtPoint(*x, *y) == &subsector;
    }

    // Two points of one roomy sector, in different subsectors, each in view of the other.
    bool FindOpenPair(MapObject *a, MapObject *b, float distance)
    {
        // The fixed seed repeats the same candidates on every run with the same standard library,
        // so a failure can be reproduced.
        std::mt19937 random(11);
        for (int tries = 0; tries < 200000; tries++)
        {
            float x, y, tx, ty;
            if (!RandomPointInSubsector(random, &x, &y) || !RandomPointInSubsector(random, &tx, &ty))
                continue;
            const float d = DistanceBetweenPoints(x, y, tx, ty);
            const sector_t *sector = FindSubsectorAtPoint(x, y)->sector;
            // The pair has to lie between one and two times the distance apart, for 200 thus 200
            // to 400 units, in one sector at least 64 units high.
            if (d < distance || d > 2 * distance || FindSubsectorAtPoint(tx, ty)->sector != sector ||
                sector->c_h - sector->f_h < 64)
                continue;
            // Both bodies are really moved for each candidate, because the sight check works on
            // objects and not on points. After a failed search they stay at the last pair tried.
            RepositionThing(a, x, y, sector->f_h);
            RepositionThing(b, tx, ty, sector->f_h);
            if (a->subsector_ != b->subsector_ && HasLineOfSight(a, b))
                return true;
        }
        return false;
    }

    const MapObjectDefinition *hero_ = nullptr;
    float start_x_ = 0, start_y_ = 0;
};

TEST_F(WorldActionsFreedoomTest, DropsLandOnTheirFloorsAtRest)
{
    std::vector<MapObject *> dropped;
    for (int i = 0; i < total_level_subsectors; i += 7)
    {
        // Seeding with the subsector's index makes each drop point independent of how many
        // subsectors were skipped before it.
        std::mt19937 random(i);
        float x, y;
        if (!RandomPointInSubsector(random, &x, &y))
            continue;
        const sector_t *sector = FindSubsectorAtPoint(x, y)->sector;
        // With 120 units of height or more, the drop below comes out at 60 or more.
        if (sector->c_h - sector->f_h < 120)
            continue;
        // 200 units up, or as high as the room allows.
        const float drop = std::fmin(200, sector->c_h - sector->f_h - 60);
        MapObject *mo = Spawn(mapobject_definitions.FindByName("IMP"), x, y, sector->f_h + drop);
        mo->flags &= ~kMapObjectFlagSolid;  // drops do not stack on each other
        dropped.push_back(mo);
    }
    // Without enough objects the loop at the end would pass while checking next to nothing.
    ASSERT_GT(dropped.size(), 3u);
    for (int tic = 0; tic < 200; tic++)
        TickMapObjects();
    for (const MapObject *mo : dropped)
    {
        // Compared with the floor height the object itself holds, not with the height of the
        // sector it was spawned over. The match must be exact, so hovering by a fraction fails.
        EXPECT_EQ(mo->z, mo->floorz) << mo->x << ", " << mo->y;
        EXPECT_EQ(mo->mom[2], 0);
    }
}

TEST_F(WorldActionsFreedoomTest, APlayersBodyWithoutInputComesToRest)
{
    MapObject *body = Spawn(hero_, start_x_, start_y_);
    // Body and player must point at each other, as they would in play. The empty command adds no
    // thrust, which leaves friction alone to act on the momentum set below.
    body->player_ = players[0];
    players[0]->map_object_ = body;
    players[0]->tic_command_ = TicCommand{};
    body->mom[0] = 6;
    body->mom[1] = 3;
    int tics = 0;
    // The limit of 200 tics ends the loop even if the momentum never reaches exactly zero, and the
    // check after it then fails.
    while ((body->mom[0] != 0 || body->mom[1] != 0) && tics < 200)
    {
        TickMapObjects();
        tics++;
        // Momentum has to be cut to zero once it is small, not fade through ever smaller values.
        // While the x part is not zero, both parts together must be at least 0.0625 * 0.9 =
        // 0.05625.
        if (body->mom[0] != 0)
            EXPECT_GE(std::fabs(body->mom[0]) + std::fabs(body->mom[1]), 0.0625 * 0.9);
    }
    EXPECT_LT(tics, 200);
    // players[0] outlives the test, so the link is removed on both sides.
    body->player_ = nullptr;
    players[0]->map_object_ = nullptr;
}

TEST_F(WorldActionsFreedoomTest, ASliderPushedIntoAWallGlidesAlongIt)
{
    const line_t *wall = NearestLine([](const line_t &line) {
        return line.back_sector == nullptr && line.length >= 256;
    });
    ASSERT_NE(wall, nullptr);
    MapObjectDefinition slider;
    // The slider flag goes on a local copy, because the hero's definition is shared by every body
    // spawned from it.
    slider.CopyDetail(*hero_);
    slider.state_grp_ = hero_->state_grp_;
    slider.flags_ |= kMapObjectFlagSlider;
    MapObject *mo = BodyFacing(*wall, 40);
    mo->info_ = &slider;
    // Into the wall at 45 degrees.
    const double along = std::atan2(wall->dy, wall->dx), into = along - M_PI / 2;
    mo->mom[0] = static_cast<float>(10 * (std::cos(into) + std::cos(along)));
    mo->mom[1] = static_cast<float>(10 * (std::sin(into) + std::sin(along)));
    const float x = mo->x, y = mo->y;
    for (int tic = 0; tic < 3; tic++)
        TickMapObjects();
    // The movement projected on the line's direction. For a wall running east this is simply the
    // change in x.
    const float moved_along = static_cast<float>((mo->x - x) * std::cos(along) +
                                                 (mo->y - y) * std::sin(along));
    EXPECT_GT(moved_along, 8);
    EXPECT_NE(SideOfLineForThing(*mo, *wall), -1);  // still in front, not through
    // The slider definition is a local that ends with this test, while the object stays in the
    // level, so it must get its lasting definition back.
    mo->info_ = hero_;
}

TEST_F(WorldActionsFreedoomTest, ALoweredFloorTakesItsObjectsDown)
{
    MapObject *mo = Spawn(mapobject_definitions.FindByName("IMP"), start_x_ + 64, start_y_);
    sector_t *sector = mo->subsector_->sector;
    const float floor = sector->f_h;
    // The object has to stand on this very floor, or the heights expected below would not follow
    // from it.
    ASSERT_EQ(mo->z, floor);
    // Eight steps of -2 make the -16 that the sector, the object and its stored floor height must
    // all show.
    for (int step = 0; step < 8; step++)
        ShiftSectorPlane(sector, false, -2, 0, false);
    EXPECT_EQ(sector->f_h, floor - 16);
    EXPECT_EQ(mo->z, floor - 16);
    EXPECT_EQ(mo->floorz, floor - 16);
    ShiftSectorPlane(sector, false, 16, 0, false);
}

TEST_F(WorldActionsFreedoomTest, UseReachesTheNearestUseSpecialButNotThroughAPlainWall)
{
    // Lines that react only to shots or to walking over them are left out, so the one found should
    // answer to use.
    const line_t *switch_line = NearestLine([](const line_t &line) {
        return line.special != nullptr && line.special->trigger_type_ != kLineTriggerShootable &&
               line.special->trigger_type_ != kLineTriggerWalkable;
    });
    ASSERT_NE(switch_line, nullptr);
    MapObject *body = BodyFacing(*switch_line, 24);
    body->player_ = players[0];
    players[0]->map_object_ = body;
    PerformUseAction(players[0]);
    ASSERT_EQ(used_lines.size(), 1u);
    EXPECT_EQ(used_lines[0], switch_line);

    const line_t *wall = NearestLine(
        [](const line_t &line) { return line.back_sector == nullptr && line.special == nullptr; });
    ASSERT_NE(wall, nullptr);
    // The first body leaves the switch before the second is spawned, and its player link is cut
    // below, so only one body belongs to players[0] in the second half.
    RepositionThing(body, 0, 0, 0);
    MapObject *facing = BodyFacing(*wall, 24);
    body->player_ = nullptr;
    facing->player_ = players[0];
    players[0]->map_object_ = facing;
    // Drops the switch recorded above, which would otherwise make the check for an empty list
    // fail.
    used_lines.clear();
    PerformUseAction(players[0]);
    EXPECT_TRUE(used_lines.empty());
    // The NOWAY_SOUND joins with the sound effects; the walk ended at the wall.
    EXPECT_GT(use_lower, -1e30f);
    facing->player_ = nullptr;
    players[0]->map_object_ = nullptr;
}

TEST_F(WorldActionsFreedoomTest, NoBlastDamageBehindAClosedDoor)
{
    const line_t *door = NearestLine([](const line_t &line) {
        return line.back_sector != nullptr && line.blocked && line.length >= 64;
    });
    ASSERT_NE(door, nullptr);
    const MapObjectDefinition *imp = mapobject_definitions.FindByName("IMP");
    const float mx = door->vert1->x + door->dx / 2, my = door->vert1->y + door->dy / 2;
    const float nx = door->dy / door->length, ny = -door->dx / door->length;
    // The barrel stands 24 units in front of the door's middle and the imp 24 units behind it.
    // They are 48 apart, less than both numbers given to the blast.
    MapObject *spot = Spawn(mapobject_definitions.FindByName("BARREL"), mx + nx * 24, my + ny * 24);
    MapObject *behind = Spawn(imp, mx - nx * 24, my - ny * 24);
    ApplyBlast(spot, nullptr, 128, 100, nullptr, false);
    // Other things of the map may be in reach and be recorded too, so the list is only searched
    // for the one behind the door.
    for (const MapObject *mo : hurt)
        EXPECT_NE(mo, behind);
}

TEST_F(WorldActionsFreedoomTest, SightThroughAVertexSlopedSectorHasNoSideEffect)
{
    MapObject *looker = Spawn(hero_, 0, 0);
    MapObject *target = Spawn(hero_, 0, 0);
    ASSERT_TRUE(FindOpenPair(looker, target, 200));
    // The looker's sector becomes vertex-sloped with a plane lying on its floor.
    sector_t *sector = looker->subsector_->sector;
    sector->floor_vertex_slope = true;
    for (int i = 0; i < 3; i++)
    {
        // Gives the corners (0, 0), (64, 0) and (0, 64), all at the height of the floor. The slope
        // thus matches the flat floor, and the view stays open while the sector counts as sloped.
        sector->floor_z_verts[i][0] = static_cast<float>(i == 1) * 64;
        sector->floor_z_verts[i][1] = static_cast<float>(i == 2) * 64;
        sector->floor_z_verts[i][2] = sector->f_h;
    }
    sector->floor_vs_normal[0] = sector->floor_vs_normal[1] = 0;
    sector->floor_vs_normal[2] = 1;
    // Every line around it answers shots, as a shot-triggered special would.
    LineType shot_type;
    shot_type.trigger_type_ = kLineTriggerShootable;
    std::vector<line_t *> marked;
    for (int i = 0; i < sector->line_count; i++)
    {
        // Lines with a special of their own keep it. Only the borrowed ones are remembered, so the
        // clean-up cannot erase a special that belongs to the map.
        if (sector->lines[i]->special == nullptr)
        {
            sector->lines[i]->special = &shot_type;
            marked.push_back(sector->lines[i]);
        }
    }

    // Read after all spawning is done, so that only the draws of the sight check itself can change
    // it.
    uint64_t draws = GetGameRandomIndex();
    // From here on the checks do not stop the test when they fail, so the clean-up at its end
    // still runs.
    EXPECT_TRUE(HasLineOfSight(looker, target));
    EXPECT_FALSE(target->sight_through_extrafloor);
    EXPECT_EQ(GetGameRandomIndex(), draws);
    // Another body in the way takes the shot: a stale flag must not answer for it.
    MapObject *blocker = Spawn(hero_, (looker->x + target->x) / 2, (looker->y + target->y) / 2);
    target->sight_through_extrafloor = true;
    // Read again because spawning the blocker may have drawn numbers in between.
    draws = GetGameRandomIndex();
    EXPECT_FALSE(HasLineOfSight(looker, target));
    EXPECT_EQ(GetGameRandomIndex(), draws);
    EXPECT_TRUE(shot_lines.empty());
    EXPECT_EQ(bullet_hits, 0);
    EXPECT_TRUE(hurt.empty());

    DespawnMapObject(blocker);
    // The specials point at shot_type, which is a local of this test, so they have to go before it
    // returns.
    for (line_t *line : marked)
        line->special = nullptr;
    sector->floor_vertex_slope = false;
}
}  // namespace
