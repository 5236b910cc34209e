// Hitscan shots on a test level of three rooms in a row (x 0 to 768, y 0 to 256) with the
// shipped things and the game-rules services recorded: targets hit, passed over and under;
// floors, impact flats, sky, glass, shoot specials, gore and smoke; the faces and planes of
// vertex-sloped floors with the objects in front of them; the gore_level callback and the
// copy of a wall part into the middle.

#include "morv/world/hitscan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ddf/attack.h"
#include "ddf/flat.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/geometry.h"
#include "morv/core/random.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/world/aiming.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/position_check.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
constexpr float kRange = 2048;
constexpr float kFarWall = 768;  // the one-sided east wall of the third room
constexpr float kTinyPuffRadius = 1.5259e-05f;

struct BulletHit
{
    MapObject *thing;
    float x, y, z;
};

struct LineShotRecord
{
    line_t *line;
    int side;
    MapObject *shooter;
};

std::vector<BulletHit> bullet_hits;
std::vector<LineShotRecord> line_shots;
int bullet_hit_result = 1;

int RecordBulletHit(MapObject *, MapObject *thing, float, const DamageDefinition *, float x,
                    float y, float z)
{
    bullet_hits.push_back({thing, x, y, z});
    return bullet_hit_result;
}

void RecordLineShot(line_t *line, int side, MapObject *shooter)
{
    line_shots.push_back({line, side, shooter});
}

std::vector<MapObject *> ObjectsOf(const MapObjectDefinition *definition)
{
    std::vector<MapObject *> found;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
    {
        if (!mo->IsRemoved() && mo->info_ == definition)
            found.push_back(mo);
    }
    return found;
}

// The height jitter the next puff will draw, without moving the generator.
float NextPuffJitter()
{
    const uint64_t index = GetGameRandomIndex();
    const float jitter = GameRandomDifference() / 80.0f;
    SetGameRandomIndex(index);
    return jitter;
}

// Makes the sector's floor a vertex slope through three points, as the level set-up does.
void SlopeFloor(sector_t *sector, const Vector3 (&points)[3])
{
    sector->floor_vertex_slope = true;
    sector->floor_vs_hilo[0] = sector->floor_vs_hilo[1] = sector->f_h;
    for (int i = 0; i < 3; i++)
    {
        sector->floor_z_verts[i][0] = points[i].x;
        sector->floor_z_verts[i][1] = points[i].y;
        sector->floor_z_verts[i][2] = points[i].z;
        sector->floor_vs_hilo[0] = std::fmax(sector->floor_vs_hilo[0], points[i].z);
        sector->floor_vs_hilo[1] = std::fmin(sector->floor_vs_hilo[1], points[i].z);
    }
    const Vector3 normal = TriangleNormal(points[0], points[1], points[2]);
    sector->floor_vs_normal[0] = normal.x;
    sector->floor_vs_normal[1] = normal.y;
    sector->floor_vs_normal[2] = normal.z;
}

// What one shot of the table must leave behind.
struct ShotOutcome
{
    bool goes_on = false;  // FireHitscan's result
    int hits = 0;          // BulletHitThing calls
    int bloods = 0;
    int puffs = 0;
    int smokes = 0;      // the impact and effect objects of the cases
    int line_shots = 0;  // ActivateLineByShooting calls
    bool tiny = false;   // of the puff
    float puff_x = 0;    // checked when not 0
    float puff_z = 0;    // checked when not 0, less the puff's jitter
};

// The scene a case builds: the shot's slope and what it must do.
struct ShotScene
{
    float slope = 0;
    ShotOutcome outcome;
};

class HitscanTest : public ShippedThingsTest
{
public:
    void SetUp() override
    {
        saved_level_flags_ = level_game_flags;
        saved_user_flags_ = user_game_flags;
        saved_sky_ = sky_flat_image;
        sky_flat_image = &sky_image_;
        sky_image_.name_ = "F_SKY1";
        impact_image_.name_ = "TESTSLIM";
        UnbindAllGameRulesSeams();
        game_rules_seams.bullet_hit_thing = RecordBulletHit;
        game_rules_seams.activate_line_by_shooting = RecordLineShot;
        puff_ = ShippedThing("PUFF");
        smoke_ = ShippedThing("SMOKE");
        blood_ = ShippedThing("BLOOD");
        FlatDefinition *flat = new FlatDefinition();
        flat->name_ = "TESTSLIM";
        flat->impact_object_ = const_cast<MapObjectDefinition *>(smoke_);
        flat_definitions.Add(flat);
        BuildRooms();
    }
    void TearDown() override
    {
        FreeTestLevel();
        flat_definitions.Clear();
        gore_level.SetInt(0);
        level_game_flags = saved_level_flags_;
        user_game_flags = saved_user_flags_;
        sky_flat_image = saved_sky_;
        UnbindAllGameRulesSeams();
    }

    // Three rooms, the shooter in the first at (64, 128) facing east; nothing recorded.
    void BuildRooms()
    {
        GridLevelOptions options;
        options.columns = 3;
        options.extrafloor_slots = 1;
        options.control_sectors = 1;
        BuildGridLevel(options);
        shooter_ = SpawnMapObject(64, 128, kOnFloorZ, ShippedThing("OUR_HERO"), 0);
        bullet_hits.clear();
        line_shots.clear();
        bullet_hit_result = 1;
    }

    bool Fire(float slope)
    {
        return FireHitscan(shooter_, 0, kRange, slope, 10, nullptr, puff_, nullptr);
    }

    // An imp on the floor at x on the shot's line.
    MapObject *Imp(float x) { return SpawnMapObject(x, 128, kOnFloorZ, ShippedThing("IMP"), 0); }
    float ShootZ() const { return ShootHeight(shooter_); }
    // The slope that takes the shot from the shooter to height z at x.
    float SlopeTo(float x, float z) const { return (z - ShootZ()) / (x - shooter_->x); }
    // A line type triggered by shots.
    LineType *ShootType()
    {
        line_types_.emplace_back(new LineType());
        LineType *type = line_types_.back().get();
        type->trigger_type_ = kLineTriggerShootable;
        return type;
    }
    void GiveNoTriggerAttack()
    {
        no_trigger_attack_.attack_specials_ = kAttackFlagNoTriggerLines;
        shooter_->currentattack = &no_trigger_attack_;
    }
    void GiveImpactFloor(int column) { GridSector(column, 0)->floor.image = &impact_image_; }
    // A solid (thick) extrafloor from bottom to top in the room, its faces without images.
    void GiveSolidExtrafloor(int column, float bottom, float top)
    {
        line_types_.emplace_back(new LineType());
        line_types_.back()->ef_.type_ = kExtraFloorTypePresent | kExtraFloorTypeThick;
        SetSectorHeights(ControlSector(0), bottom, top);
        ControlLine(0)->special = line_types_.back().get();
        AttachExtrafloor(GridSector(column, 0), ControlLine(0));
        RecalcAllGaps();
    }

    Image sky_image_, impact_image_;
    Image *saved_sky_ = nullptr;
    GameFlags saved_level_flags_, saved_user_flags_;
    const MapObjectDefinition *puff_ = nullptr, *smoke_ = nullptr, *blood_ = nullptr;
    MapObject *shooter_ = nullptr;
    AttackDefinition no_trigger_attack_;
    std::vector<std::unique_ptr<LineType>> line_types_;
};

struct ShotCase
{
    const char *name;
    void (*arrange)(HitscanTest &test, ShotScene &scene);
};

line_t *JoiningLine(int column)
{
    return LineBetween(GridSector(column, 0), GridSector(column + 1, 0));
}

// The objects of the definition that are not among those listed before.
std::vector<MapObject *> NewObjectsOf(const MapObjectDefinition *definition,
                                      const std::vector<MapObject *> &before)
{
    std::vector<MapObject *> found;
    for (MapObject *mo : ObjectsOf(definition))
    {
        if (std::find(before.begin(), before.end(), mo) == before.end())
            found.push_back(mo);
    }
    return found;
}

// The target stands at x 400: the shot meets its square's diagonal at its centre and marks
// the hit 10 units before it. The slope is 0 unless a case sets it.
const ShotCase kShotCases[] = {
    {"a target in line is hit and bleeds",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400);
         s.outcome.hits = 1;
         s.outcome.bloods = 1;
     }},
    {"a shot just over the target's head passes over it",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400);
         s.slope = t.SlopeTo(400, 57);
         s.outcome = {false, 0, 0, 1, 0, 0, true, kFarWall - kShotWallPuffBack, 0};
     }},
    {"a shot just under a raised target passes under it",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400)->z = 40;
         s.slope = t.SlopeTo(400, 39);
         s.outcome = {false, 0, 0, 1, 0, 0, true, kFarWall - kShotWallPuffBack, 0};
     }},
    {"a shot crossing the floor between two walls puffs 2 above it",
     [](HitscanTest &t, ShotScene &s)
     {
         s.slope = t.SlopeTo(414, 0);
         s.outcome = {false, 0, 0, 1, 0, 0, false, 414, 2};
     }},
    {"a floor with an impact object emits it instead of a puff",
     [](HitscanTest &t, ShotScene &s)
     {
         t.GiveImpactFloor(1);
         s.slope = t.SlopeTo(414, 0);
         s.outcome.smokes = 1;
     }},
    {"with TRIGGER_LINES inverted an impact floor only puffs",
     [](HitscanTest &t, ShotScene &s)
     {
         t.GiveImpactFloor(1);
         t.GiveNoTriggerAttack();
         s.slope = t.SlopeTo(414, 0);
         s.outcome = {false, 0, 0, 1, 0, 0, false, 414, 2};
     }},
    {"a shot rising into an extrafloor's bottom face puffs 2 below it",
     [](HitscanTest &t, ShotScene &s)
     {
         t.GiveSolidExtrafloor(0, 80, 96);
         s.slope = t.SlopeTo(256, 88);
         s.outcome = {false, 0, 0, 1, 0, 0, false, 64 + (80 - t.ShootZ()) / s.slope, 78};
     }},
    {"a shot falling onto an extrafloor's top face puffs 2 above it",
     [](HitscanTest &t, ShotScene &s)
     {
         t.GiveSolidExtrafloor(1, 8, 16);
         s.slope = t.SlopeTo(400, 16);
         s.outcome = {false, 0, 0, 1, 0, 0, false, 400, 18};
     }},
    {"a shot into a sky ceiling over a lower sky ceiling vanishes",
     [](HitscanTest &t, ShotScene &s)
     {
         SetSectorHeights(GridSector(0, 0), 0, 200);
         GridSector(0, 0)->ceil.image = &t.sky_image_;
         GridSector(1, 0)->ceil.image = &t.sky_image_;
         RecalcAllGaps();
         s.slope = t.SlopeTo(256, 160);
     }},
    {"a special line passed with no current attack is shot",
     [](HitscanTest &t, ShotScene &s)
     {
         JoiningLine(0)->special = t.ShootType();
         s.outcome = {false, 0, 0, 1, 0, 1, true, kFarWall - kShotWallPuffBack, 0};
     }},
    {"with TRIGGER_LINES inverted no line is shot nor glass broken, and the wall puffs",
     [](HitscanTest &t, ShotScene &s)
     {
         JoiningLine(0)->special = t.ShootType();
         LineType *glass = t.ShootType();
         glass->glass_ = true;
         glass->effect_object_ = t.smoke_;
         JoiningLine(1)->special = glass;
         JoiningLine(1)->flags |= kLineFlagBlockEverything;
         t.GiveNoTriggerAttack();
         s.outcome = {false, 0, 0, 1, 0, 0, true, 512 - kShotWallPuffBack, 0};
     }},
    {"with gore_level 2 a hit puffs instead of bleeding",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400);
         gore_level.SetInt(2);
         s.outcome = {false, 1, 0, 1, 0, 0, true, 400 - kShotObjectHitBack, 0};
     }},
    {"a DAMAGESMOKE target puffs",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400)->flags |= kMapObjectFlagDamageSmoke;
         s.outcome = {false, 1, 0, 1, 0, 0, true, 400 - kShotObjectHitBack, 0};
     }},
    {"a target that takes no hurt puffs",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400);
         bullet_hit_result = 0;
         s.outcome = {false, 1, 0, 1, 0, 0, true, 400 - kShotObjectHitBack, 0};
     }},
    {"an immune target lets the shot pass",
     [](HitscanTest &t, ShotScene &s)
     {
         t.Imp(400);
         bullet_hit_result = -1;
         s.outcome = {false, 1, 0, 1, 0, 0, true, kFarWall - kShotWallPuffBack, 0};
     }},
    {"a level face of a vertex-sloped floor at the line stops the shot, the line unshot",
     [](HitscanTest &t, ShotScene &s)
     {
         JoiningLine(0)->special = t.ShootType();
         SlopeFloor(GridSector(1, 0), {{256, 0, 48}, {256, 256, 48}, {512, 0, 0}});
         s.outcome = {false, 0, 0, 1, 0, 0, true, 256 - kShotWallPuffBack, t.ShootZ()};
     }},
    {"a leaning face of a vertex-sloped floor stops a shot below its edge",
     [](HitscanTest &, ShotScene &s)
     {
         // The face's top edge is at 40 where the shot crosses (y 128).
         SlopeFloor(GridSector(1, 0), {{256, 0, 80}, {256, 256, 0}, {512, 256, 0}});
         s.outcome = {false, 0, 0, 1, 0, 0, true, 256 - kShotWallPuffBack, 0};
     }},
    {"a leaning face of a vertex-sloped floor lets a shot above its edge pass",
     [](HitscanTest &t, ShotScene &s)
     {
         SlopeFloor(GridSector(1, 0), {{256, 0, 80}, {256, 256, 0}, {512, 256, 0}});
         s.slope = t.SlopeTo(256, 45);
         s.outcome = {false, 0, 0, 1, 0, 0, true, kFarWall - kShotWallPuffBack, 0};
     }},
};
}  // namespace

TEST_F(HitscanTest, ShotsMeetTargetsPlanesSkyLinesAndSlopesAsTheTableSays)
{
    for (const ShotCase &c : kShotCases)
    {
        SCOPED_TRACE(c.name);
        FreeTestLevel();
        BuildRooms();
        gore_level.SetInt(0);
        ShotScene scene;
        c.arrange(*this, scene);
        const std::vector<MapObject *> puffs = ObjectsOf(puff_), smokes = ObjectsOf(smoke_),
                                       bloods = ObjectsOf(blood_);
        const float jitter = NextPuffJitter();

        const ShotOutcome &want = scene.outcome;
        EXPECT_EQ(Fire(scene.slope), want.goes_on);
        EXPECT_EQ(bullet_hits.size(), static_cast<size_t>(want.hits));
        EXPECT_EQ(line_shots.size(), static_cast<size_t>(want.line_shots));
        EXPECT_EQ(NewObjectsOf(blood_, bloods).size(), static_cast<size_t>(want.bloods));
        EXPECT_EQ(NewObjectsOf(smoke_, smokes).size(), static_cast<size_t>(want.smokes));
        const std::vector<MapObject *> new_puffs = NewObjectsOf(puff_, puffs);
        ASSERT_EQ(new_puffs.size(), static_cast<size_t>(want.puffs));
        if (want.puffs == 0)
            continue;
        const MapObject *puff = new_puffs[0];
        EXPECT_EQ(puff->radius == kTinyPuffRadius, want.tiny);
        if (want.puff_x != 0)
        {
            EXPECT_NEAR(puff->x, want.puff_x, 0.2f);
            EXPECT_NEAR(puff->y, 128, 0.01f);
        }
        if (want.puff_z != 0)
        {
            EXPECT_NEAR(puff->z, want.puff_z + jitter, 0.01f);
        }
    }
}

TEST_F(HitscanTest, AShotGlassLineBreaksLosesItsBlockingFlagsAndEmitsItsEffect)
{
    line_t *glass = JoiningLine(0);
    Image pane;
    pane.name_ = "PANE";
    glass->side[1]->middle.image = &pane;  // copied from the left middle
    LineType *type = ShootType();
    type->glass_ = true;
    type->line_parts_ = kLinePartRightMiddle;
    type->effect_object_ = smoke_;
    glass->special = type;
    glass->flags |= kLineFlagBlockEverything | kLineFlagBlocking | 0x40;
    const std::vector<MapObject *> puffs = ObjectsOf(puff_);

    EXPECT_FALSE(Fire(0));
    ASSERT_EQ(line_shots.size(), 1u);
    EXPECT_EQ(line_shots[0].line, glass);
    EXPECT_EQ(line_shots[0].side,
              SideOfDirectedLine(shooter_->x, shooter_->y, LineAsDirectedLine(*glass)));
    EXPECT_EQ(line_shots[0].shooter, shooter_);
    EXPECT_EQ(glass->flags & kGlassBlockingLineFlags, 0);
    EXPECT_TRUE(glass->flags & kLineFlagTwoSided);
    EXPECT_EQ(glass->side[0]->middle.image, &pane);
    EXPECT_EQ(glass->side[1]->middle.image, &pane);
    const std::vector<MapObject *> effects = ObjectsOf(smoke_);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_NEAR(effects[0]->x, 256 - (smoke_->radius_ + 1), 0.2f);
    const std::vector<MapObject *> wall_puffs = NewObjectsOf(puff_, puffs);
    ASSERT_EQ(wall_puffs.size(), 1u);
    EXPECT_NEAR(wall_puffs[0]->x, 256 - kShotWallPuffBack, 0.2f);

    // Broken, it lets the next shot through to the far wall (and is shot again).
    line_shots.clear();
    EXPECT_FALSE(Fire(0));
    EXPECT_EQ(line_shots.size(), 1u);
    EXPECT_EQ(ObjectsOf(smoke_).size(), 1u);
}

TEST_F(HitscanTest, BreakingGlassNeedsAGlassTypeAndKeepsAOneSidedLineBlocking)
{
    LineType *glass = ShootType();
    glass->glass_ = true;
    glass->line_parts_ = kLinePartLeftMiddle;  // from the right side
    line_t *outer = &level_lines[0];
    ASSERT_EQ(outer->side[1], nullptr);
    Image pane;
    outer->side[0]->middle.image = &pane;
    outer->flags |= kLineFlagBlocking;

    BreakGlassLine(nullptr, glass);
    BreakGlassLine(outer, ShootType());  // no GLASS: nothing
    EXPECT_TRUE(outer->flags & kLineFlagBlocking);
    BreakGlassLine(outer, glass);
    EXPECT_EQ(outer->side[0]->middle.image, &pane);
    EXPECT_TRUE(outer->flags & kLineFlagBlocking);  // one-sided: stops after the image

    // A broken texture goes to the middle of both sides, whatever the parts say.
    glass->broken_texture_ = "TESTBRKN";
    line_t *pane_line = JoiningLine(1);
    pane_line->flags |= kLineFlagBlockEverything | kLineFlagBlockPlayers;
    BreakGlassLine(pane_line, glass);
    Image *broken = ImageLookup("TESTBRKN", kImageKindTexture, 0);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(pane_line->side[0]->middle.image, broken);
    EXPECT_EQ(pane_line->side[1]->middle.image, broken);
    EXPECT_EQ(pane_line->flags & kGlassBlockingLineFlags, 0);
    // The lookup made a placeholder for the missing name, the one texture of the container.
    image_textures.Clear();
    delete broken;
}

TEST_F(HitscanTest, CopyingAWallPartTakesTheSideAndPartThePartsName)
{
    Image top, middle, bottom;
    struct Case
    {
        int parts;
        bool two_sided;
        bool copied;
        const Image *image;  // the middle of both sides afterwards
    };
    // At most 4 copies from the left side, more from the right; of several parts the middle
    // wins over the bottom, the bottom over the top. Nothing to copy on a one-sided line
    // fails; an empty part of a two-sided line clears the middles.
    const Case cases[] = {
        {kLinePartRightUpper, true, true, &top},
        {kLinePartRightLower, true, true, &bottom},
        {kLinePartRightMiddle, true, true, &middle},
        {kLinePartLeftUpper, true, true, &top},
        {kLinePartLeftUpper | kLinePartLeftLower, true, true, &bottom},
        {kLinePartLeftUpper | kLinePartLeftMiddle | kLinePartLeftLower, true, true, &middle},
        {kLinePartRightMiddle, false, false, nullptr},
        {kLinePartLeftMiddle, false, true, &middle},
        {kLinePartLeftReverseX, false, false, nullptr},
        {kLinePartLeftReverseX, true, true, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.parts);
        side_t right{}, left{};
        for (side_t *side : {&right, &left})
        {
            side->top.image = &top;
            side->middle.image = &middle;
            side->bottom.image = &bottom;
        }
        line_t line{};
        line.side[0] = &right;
        line.side[1] = c.two_sided ? &left : nullptr;
        if (!c.two_sided)
            right.middle.image = c.copied ? &middle : nullptr;
        EXPECT_EQ(CopyLinePartToMiddle(&line, c.parts), c.copied);
        if (!c.copied)
            continue;
        EXPECT_EQ(right.middle.image, c.image);
        if (c.two_sided)
        {
            EXPECT_EQ(left.middle.image, c.image);
        }
    }
}

TEST_F(HitscanTest, ObjectsBeforeASlopePointTakeTheShotAtItsOwnHeightThere)
{
    // The second room's floor rises from 0 at x 256 to 64 at x 512; a shot falling 0.05 a
    // unit meets it at x 343.47, 21.87 high.
    SlopeFloor(GridSector(1, 0), {{256, 0, 0}, {256, 256, 0}, {512, 0, 64}});
    const float slope = -0.05f;
    const float meet_x = (ShootZ() - slope * shooter_->x + 64) / (0.25f - slope);
    struct Case
    {
        const char *name;
        float imp_x, imp_z;  // no imp when x is 0
        bool hit;
    };
    // At x 330 the shot is 22.5 high (the walk up to the slope point measured along its
    // own short path would put it near -50).
    const Case cases[] = {
        {"no object: a puff at the slope point", 0, 0, false},
        {"an object the shot meets there is hit", 330, 10, true},
        {"an object above the shot there is passed", 330, 25, false},
        {"an object beyond the slope point is never reached", 420, 0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FreeTestLevel();
        BuildRooms();
        SlopeFloor(GridSector(1, 0), {{256, 0, 0}, {256, 256, 0}, {512, 0, 64}});
        MapObject *imp = nullptr;
        if (c.imp_x != 0)
        {
            imp = Imp(c.imp_x);
            imp->z = c.imp_z;
        }
        const std::vector<MapObject *> puffs = ObjectsOf(puff_);
        EXPECT_FALSE(Fire(slope));
        const std::vector<MapObject *> new_puffs = NewObjectsOf(puff_, puffs);
        if (c.hit)
        {
            ASSERT_EQ(bullet_hits.size(), 1u);
            EXPECT_EQ(bullet_hits[0].thing, imp);
            const float distance = c.imp_x - shooter_->x - kShotObjectHitBack;
            EXPECT_NEAR(bullet_hits[0].z, ShootZ() + slope * distance, 0.05f);
            EXPECT_TRUE(new_puffs.empty());  // the shot ended at the object
            EXPECT_EQ(ObjectsOf(blood_).size(), 1u);
            continue;
        }
        EXPECT_TRUE(bullet_hits.empty());
        ASSERT_EQ(new_puffs.size(), 1u);
        EXPECT_NEAR(new_puffs[0]->x, meet_x, 0.05f);
        EXPECT_NEAR(new_puffs[0]->y, 128, 0.01f);
        EXPECT_NE(new_puffs[0]->radius, kTinyPuffRadius);
    }
}

TEST_F(HitscanTest, GoreLevelWritesMoreBloodUnlessTheLevelForcesIt)
{
    ASSERT_EQ(FindConsoleVariable("gore_level"), &gore_level);
    EXPECT_TRUE(gore_level.flags_ & kConsoleVariableFlagArchive);
    struct Case
    {
        int value;
        bool forced;
        bool before, after;
    };
    const Case cases[] = {
        {1, false, false, true},  {0, false, true, false}, {2, false, true, true},
        {2, false, false, false}, {1, true, false, false}, {0, true, true, true},
    };
    const LevelDefinition *saved_map = current_map;
    LevelDefinition forcing;
    forcing.force_off_ = kLevelFeatureMoreBlood;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.value);
        current_map = c.forced ? &forcing : nullptr;
        user_game_flags.more_blood_ = level_game_flags.more_blood_ = c.before;
        gore_level.SetInt(c.value);
        EXPECT_EQ(user_game_flags.more_blood_, c.after);
        EXPECT_EQ(level_game_flags.more_blood_, c.after);
    }
    current_map = saved_map;
}

TEST_F(HitscanTest, AHarmlessTraceMarksTheObjectItReachesAndChangesNothingElse)
{
    JoiningLine(0)->special = ShootType();
    GiveImpactFloor(1);
    MapObject *imp = Imp(600);
    size_t objects = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        objects++;
    struct Case
    {
        const char *name;
        float slope;
        bool marked;
    };
    const Case cases[] = {
        {"level, to the imp", 0, true},
        {"down into the impact floor", SlopeTo(414, 0), false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        imp->sight_through_extrafloor = false;
        const uint64_t draws = GetGameRandomIndex();
        EXPECT_FALSE(TraceHarmlessShot(shooter_, 0, kRange, c.slope));
        EXPECT_EQ(imp->sight_through_extrafloor, c.marked);
        EXPECT_EQ(GetGameRandomIndex(), draws);
        EXPECT_TRUE(bullet_hits.empty());
        EXPECT_TRUE(line_shots.empty());
        size_t now = 0;
        for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
            now++;
        EXPECT_EQ(now, objects);
    }
    // The same shot fired for real shoots the line and hits the imp.
    EXPECT_FALSE(Fire(0));
    EXPECT_EQ(line_shots.size(), 1u);
    EXPECT_EQ(bullet_hits.size(), 1u);
}

TEST_F(HitscanTest, ACrossingWithoutLineOrObjectAndAGapWithoutBackSectorAreInternalErrors)
{
    PathCrossing empty{0.5f, nullptr, nullptr};
    EXPECT_EXIT(CheckCrossingForShot(&empty, nullptr), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("Assertion 'mo' failed"));

    line_t *broken = JoiningLine(0);
    broken->back_sector = nullptr;  // still flagged two-sided, with its gaps
    EXPECT_EXIT(Fire(0), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("Assertion 'ld->back_sector' failed"));
}

TEST_F(HitscanTest, ASlopePointBeyondTheShotsRangeIsNotHit)
{
    // The shot of the slope test meets the rising floor at x 343.47; with a range that ends
    // at x 314 it passes the line into the second room and ends there unstopped.
    SlopeFloor(GridSector(1, 0), {{256, 0, 0}, {256, 256, 0}, {512, 0, 64}});
    const std::vector<MapObject *> puffs = ObjectsOf(puff_);
    EXPECT_TRUE(FireHitscan(shooter_, 0, 250, -0.05f, 10, nullptr, puff_, nullptr));
    EXPECT_TRUE(NewObjectsOf(puff_, puffs).empty());
    EXPECT_FALSE(FireHitscan(shooter_, 0, 300, -0.05f, 10, nullptr, puff_, nullptr));
    EXPECT_EQ(NewObjectsOf(puff_, puffs).size(), 1u);
}
