#include "morv/world/hitscan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ddf/attack.h"
#include "ddf/flat.h"
#include "ddf/level.h"
#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/geometry.h"
#include "morv/core/random.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/world/aiming.h"
#include "morv/world/float_compare.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_effects.h"
#include "morv/world/position_check.h"

ShotCheck shot_check;
ConsoleVariable gore_level("gore_level", "0", kConsoleVariableFlagArchive, ApplyGoreLevel, 0, 2);

namespace
{
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr BAMAngle kTurnAround = 0x80000000u;

bool IsFinite(float value)
{
    return std::fabs(value) <= FLT_MAX;
}

float ShotHeightAt(float fraction)
{
    return shot_check.shoot_z + fraction * shot_check.slope * shot_check.range;
}

void PointOnTrace(float fraction, float *x, float *y)
{
    *x = path_trace.x + fraction * path_trace.dx;
    *y = path_trace.y + fraction * path_trace.dy;
}

// The fraction of the current trace at which a point lies, measured along the trace.
float FractionOfPoint(float x, float y)
{
    const DirectedLine &trace = path_trace;
    const float length_squared = trace.dx * trace.dx + trace.dy * trace.dy;
    if (IsNearlyZero(length_squared))
        return 0;
    return ((x - trace.x) * trace.dx + (y - trace.y) * trace.dy) / length_squared;
}

// The point `distance` units back from x, y along the shot.
void StepBackAlongShot(float x, float y, float distance, float *back_x, float *back_y)
{
    const double radians = shot_check.angle * kRadiansPerBAM;
    *back_x = x - distance * static_cast<float>(std::cos(radians));
    *back_y = y - distance * static_cast<float>(std::sin(radians));
}

// Set for the shot of TraceHarmlessShot: it triggers nothing and hits no object.
bool shot_is_harmless = false;

// A null current attack has no flag set, so it triggers lines.
bool ShotTriggersLines()
{
    if (shot_is_harmless)
        return false;
    const MapObject *source = shot_check.source;
    return source == nullptr || source->currentattack == nullptr ||
           !(source->currentattack->attack_specials_ & kAttackFlagNoTriggerLines);
}

bool HasVertexSlope(const sector_t *sector)
{
    return sector != nullptr && (sector->floor_vertex_slope || sector->ceil_vertex_slope);
}

// The floor and ceiling heights at x, y: on the slope when vertex-sloped (and measurable),
// else the flat heights.
float FloorHeightAt(const sector_t &sector, float x, float y)
{
    if (!sector.floor_vertex_slope)
        return sector.f_h;
    const float z = SlopedPlaneHeightAt(sector.floor_z_verts[2], sector.floor_vs_normal, x, y);
    return IsFinite(z) ? z : sector.f_h;
}

float CeilingHeightAt(const sector_t &sector, float x, float y)
{
    if (!sector.ceil_vertex_slope)
        return sector.c_h;
    const float z = SlopedPlaneHeightAt(sector.ceil_z_verts[2], sector.ceil_vs_normal, x, y);
    return IsFinite(z) ? z : sector.c_h;
}

// Object crossings: true when the shot goes on past the object.
bool CheckObjectForShot(MapObject *thing, float fraction)
{
    const ShotCheck &shot = shot_check;
    if (thing == shot.source)
        return true;
    const bool shootable = (thing->flags & kMapObjectFlagShootable) != 0;
    if (!shootable && !(thing->extendedflags & kExtendedFlagBlockShots))
        return true;
    const float distance = std::max(kShotNearestHitDistance, shot.range * fraction);
    if ((thing->z + thing->height - shot.shoot_z) / distance < shot.slope ||
        (thing->z - shot.shoot_z) / distance > shot.slope)
        return true;  // over or under it

    thing->sight_through_extrafloor = true;
    if (shot_is_harmless)
        return false;
    const float hit_fraction = fraction - kShotObjectHitBack / shot.range;
    float x = 0, y = 0;
    PointOnTrace(hit_fraction, &x, &y);
    const float z = shot.shoot_z + shot.slope * hit_fraction * shot.range;

    if (shootable && !(thing->flags & kMapObjectFlagDamageSmoke) && gore_level.value_ < 2)
    {
        const int result =
            BulletHitThing(shot.source, thing, shot.damage, shot.damage_info, x, y, z);
        if (result < 0)
            return true;
        if (result > 0)
        {
            const MapObjectDefinition *blood = shot.blood;
            if (blood == nullptr && thing->info_ != nullptr)
                blood = thing->info_->blood_;
            if (blood != nullptr)
                SpawnBlood(x, y, z, shot.damage, shot.angle, blood);
            return false;
        }
    }
    else if (shootable &&
             BulletHitThing(shot.source, thing, shot.damage, shot.damage_info, x, y, z) < 0)
    {
        return true;
    }
    if (shot.puff != nullptr)
        SpawnPuff(x, y, z, shot.puff, shot.angle + kTurnAround, true);
    return false;
}

// A line crossing as the steps see it: the crossing point, the shot's height there, the
// side the shot comes from and the sectors on either side (the far one may be null).
struct LineShot
{
    line_t *line;
    float fraction;
    float x, y, z;
    int near_side;
    sector_t *near_sector;
    sector_t *far_sector;
};

// What a step decides about the crossing.
enum class ShotStep
{
    kNextStep,  // not settled: the next step decides
    kPasses,    // the shot goes on past the line
    kStops,     // the shot ends here
};

// Whether one plane of the plane tests took the shot.
enum class PlaneTest
{
    kMissed,          // not crossed: the next plane is tried
    kOpenSlopeSpace,  // crossed where a vertex-sloped sector is open: no plane is hit
    kHit,             // the shot ends at the plane
};

// Wall puffs are tiny and stand 6 units back along the path.
void PuffOnWall(const LineShot &shot)
{
    if (shot_check.puff == nullptr)
        return;
    float x = 0, y = 0;
    StepBackAlongShot(shot.x, shot.y, kShotWallPuffBack, &x, &y);
    SpawnPuff(x, y, shot.z, shot_check.puff, shot_check.angle + kTurnAround, true);
}

// A flat plane at height h: a floor or top face (faces_up) is crossed going down, a ceiling
// or bottom face going up, between the last line passed and this one.
PlaneTest TryFlatPlane(float h, bool faces_up, const surface_t &surface, const LineShot &shot)
{
    const float last_z = shot_check.last_z;
    const bool crossed = faces_up ? (h < last_z && h > shot.z) : (h > last_z && h < shot.z);
    if (!crossed)
        return PlaneTest::kMissed;
    if (surface.image == sky_flat_image)
        return PlaneTest::kHit;  // into the sky: no puff

    const float fraction = (h - shot_check.shoot_z) / (shot_check.slope * shot_check.range);
    float x = 0, y = 0;
    PointOnTrace(fraction, &x, &y);
    const float z = faces_up ? h + kShotPlanePuffOffset : h - kShotPlanePuffOffset;
    const sector_t &there = *FindSubsectorAtPoint(x, y)->sector;
    if (HasVertexSlope(&there) && z > FloorHeightAt(there, x, y) &&
        z < CeilingHeightAt(there, x, y))
        return PlaneTest::kOpenSlopeSpace;

    if (ShotTriggersLines() && surface.image != nullptr)
    {
        const FlatDefinition *flat = flat_definitions.FindByName(surface.image->name_.c_str());
        if (flat != nullptr && flat->impact_object_ != nullptr)
        {
            const BAMAngle turn =
                static_cast<BAMAngle>(GameRandomDifference() * static_cast<int>(kImpactAngleStep));
            EmitEffectObject(x, y, z, shot_check.angle + kTurnAround + turn, flat->impact_object_);
            return PlaneTest::kHit;
        }
    }
    if (shot_check.puff != nullptr)
        SpawnPuff(x, y, z, shot_check.puff, shot_check.angle + kTurnAround, false);
    return PlaneTest::kHit;
}

// The near sector's planes from the bottom up: its floor, each solid extrafloor's bottom and
// top face, its ceiling.
PlaneTest TryNearSectorPlanes(const LineShot &shot)
{
    const sector_t &near = *shot.near_sector;
    PlaneTest test = TryFlatPlane(near.f_h, true, near.floor, shot);
    for (const extrafloor_t *ef = near.bottom_ef; ef != nullptr && test == PlaneTest::kMissed;
         ef = ef->higher)
    {
        test = TryFlatPlane(ef->bottom_h, false, *ef->bottom, shot);
        if (test == PlaneTest::kMissed)
            test = TryFlatPlane(ef->top_h, true, *ef->top, shot);
    }
    if (test == PlaneTest::kMissed)
        test = TryFlatPlane(near.c_h, false, near.ceil, shot);
    return test;
}

// The height of the vertex slope at a line's vertex: the slope point lying there, or the
// flat height when no point does.
float SlopeHeightAtVertex(const float (*points)[3], const Vertex &vertex, float flat_height)
{
    for (int i = 0; i < 3; i++)
    {
        if (AlmostEquals(points[i][0], vertex.x) && AlmostEquals(points[i][1], vertex.y))
            return points[i][2];
    }
    return flat_height;
}

// Whether the face between the flat height and the slope's heights at the line's two ends
// holds the crossing: a band when the ends are level, otherwise the quadrilateral in the
// vertical plane of the line (distance along its larger extent against height), taken as
// two triangles.
bool SlopeFaceHoldsShot(const LineShot &shot, float flat_height, float h1, float h2)
{
    if (AlmostEquals(h1, h2))
        return shot.z >= std::min(flat_height, h1) && shot.z <= std::max(flat_height, h1);
    const line_t &line = *shot.line;
    const bool along_x = std::fabs(line.dx) >= std::fabs(line.dy);
    const float u1 = along_x ? line.vert1->x : line.vert1->y;
    const float u2 = along_x ? line.vert2->x : line.vert2->y;
    const Vector2 point{along_x ? shot.x : shot.y, shot.z};
    const Vector2 base1{u1, flat_height}, base2{u2, flat_height};
    const Vector2 top1{u1, h1}, top2{u2, h2};
    return PointInTriangle(base1, base2, top2, point) || PointInTriangle(base1, top2, top1, point);
}

// The face that the far sector's vertex-sloped floor makes at the line where it rises above
// the sector's floor height, or its ceiling where it comes below the ceiling height. A hit
// stops the shot like a wall, without the line's special.
PlaneTest TrySlopeFace(const LineShot &shot, bool floor)
{
    const sector_t *far = shot.far_sector;
    if (far == nullptr)
        return PlaneTest::kMissed;
    const bool makes_face = floor ? far->floor_vertex_slope && far->floor_vs_hilo[0] > far->f_h
                                  : far->ceil_vertex_slope && far->ceil_vs_hilo[1] < far->c_h;
    if (!makes_face)
        return PlaneTest::kMissed;
    const float flat_height = floor ? far->f_h : far->c_h;
    const float(*points)[3] = floor ? far->floor_z_verts : far->ceil_z_verts;
    const float h1 = SlopeHeightAtVertex(points, *shot.line->vert1, flat_height);
    const float h2 = SlopeHeightAtVertex(points, *shot.line->vert2, flat_height);
    if (!SlopeFaceHoldsShot(shot, flat_height, h1, h2))
        return PlaneTest::kMissed;
    PuffOnWall(shot);
    return PlaneTest::kHit;
}

// The objects between the line and a slope point beyond it take the shot first, each tested
// at the shot's own height where it stands. The walk has its own crossings and trace: the
// shot's walk is still handing out its crossings. False when an object stopped the shot.
bool ShotPassesObjectsBefore(const LineShot &shot, float to_fraction, float to_x, float to_y)
{
    static PathWalk walk;  // its storage is kept between shots
    GatherPathCrossings(shot.x, shot.y, to_x, to_y, kPathAddThings, &walk);
    for (size_t i = 0; i < walk.crossings.size(); i++)
    {
        const PathCrossing crossing = walk.crossings[i];
        const DirectedLine &trace = walk.trace;
        const float fraction = FractionOfPoint(trace.x + crossing.fraction * trace.dx,
                                               trace.y + crossing.fraction * trace.dy);
        if (fraction < shot.fraction || fraction > to_fraction)
            continue;  // met by the shot's own walk, or beyond the slope point
        if (!CheckObjectForShot(crossing.thing, fraction))
            return false;
    }
    return true;
}

// A vertex-sloped plane of the far sector, hit where the line of the shot meets it when that
// point lies in the far sector, within the plane's heights and ahead on the shot between the
// line and the end of its range.
PlaneTest TrySlopedPlane(const LineShot &shot, bool floor)
{
    const sector_t *far = shot.far_sector;
    if (far == nullptr || !(floor ? far->floor_vertex_slope : far->ceil_vertex_slope))
        return PlaneTest::kMissed;
    const float *point = floor ? far->floor_z_verts[2] : far->ceil_z_verts[2];
    const float *normal = floor ? far->floor_vs_normal : far->ceil_vs_normal;
    const float *hilo = floor ? far->floor_vs_hilo : far->ceil_vs_hilo;
    const DirectedLine &trace = path_trace;
    const Vector3 hit = LinePlaneIntersection(
        Vector3{trace.x, trace.y, shot_check.shoot_z},
        Vector3{trace.x + trace.dx, trace.y + trace.dy, ShotHeightAt(1)},
        Vector3{point[0], point[1], point[2]}, Vector3{normal[0], normal[1], normal[2]});
    if (!IsFinite(hit.x) || !IsFinite(hit.y) || !IsFinite(hit.z) || hit.z > hilo[0] ||
        hit.z < hilo[1])
        return PlaneTest::kMissed;
    const float fraction = FractionOfPoint(hit.x, hit.y);
    if (fraction < shot.fraction || fraction > 1 ||
        FindSubsectorAtPoint(hit.x, hit.y)->sector != far)
        return PlaneTest::kMissed;
    if (!ShotPassesObjectsBefore(shot, fraction, hit.x, hit.y))
        return PlaneTest::kHit;
    if (shot_check.puff != nullptr)
        SpawnPuff(hit.x, hit.y, hit.z, shot_check.puff, shot_check.angle + kTurnAround, false);
    return PlaneTest::kHit;
}

// Step 1: the planes the shot meets before it passes the line, in the order it meets them:
// the near sector's flat planes (not for a level shot), then the faces the far sector's
// vertex slopes make at the line, then those slopes beyond it.
ShotStep HitPlanesBeforeLine(LineShot &shot)
{
    if (shot.near_sector == nullptr)
        return ShotStep::kNextStep;
    PlaneTest test = PlaneTest::kMissed;
    if (!IsNearlyZero(shot_check.slope))
        test = TryNearSectorPlanes(shot);
    for (const bool floor : {true, false})
        if (test == PlaneTest::kMissed)
            test = TrySlopeFace(shot, floor);
    for (const bool floor : {true, false})
        if (test == PlaneTest::kMissed)
            test = TrySlopedPlane(shot, floor);
    return test == PlaneTest::kHit ? ShotStep::kStops : ShotStep::kNextStep;
}

// Step 2.
ShotStep ActivateShootSpecial(LineShot &shot)
{
    if (shot.line->special != nullptr && ShotTriggersLines())
        ActivateLineByShooting(shot.line, shot.near_side, shot_check.source);
    return ShotStep::kNextStep;
}

bool BetweenInclusive(float z, float a, float b)
{
    return z >= std::min(a, b) && z <= std::max(a, b);
}

// Step 3: through a gap of the line; into the sky between two sky ceilings or floors; or
// through the open space of a vertex-sloped sector at the crossing.
ShotStep PassThroughLine(LineShot &shot)
{
    line_t *line = shot.line;
    if ((line->flags & kLineFlagTwoSided) && line->gap_count > 0 &&
        !(line->flags & kLineFlagBlockEverything))
    {
        if (line->back_sector == nullptr)
            ExitWithError("Assertion '%s' failed (%s:%d).\n", "ld->back_sector", __FILE__,
                          __LINE__);
        for (int i = 0; i < line->gap_count; i++)
        {
            if (line->gaps[i].floor <= shot.z && shot.z <= line->gaps[i].ceiling)
            {
                shot_check.last_z = shot.z;
                return ShotStep::kPasses;
            }
        }
    }
    const sector_t *front = line->front_sector, *back = line->back_sector;
    if (front != nullptr && back != nullptr)
    {
        if (front->ceil.image == sky_flat_image && back->ceil.image == sky_flat_image &&
            BetweenInclusive(shot.z, front->c_h, back->c_h))
            return ShotStep::kStops;
        if (front->floor.image == sky_flat_image && back->floor.image == sky_flat_image &&
            BetweenInclusive(shot.z, front->f_h, back->f_h))
            return ShotStep::kStops;
    }
    if (HasVertexSlope(front) || HasVertexSlope(back))
    {
        const sector_t &there = *FindSubsectorAtPoint(shot.x, shot.y)->sector;
        if (shot.z > FloorHeightAt(there, shot.x, shot.y) &&
            shot.z < CeilingHeightAt(there, shot.x, shot.y))
            return ShotStep::kPasses;
    }
    return ShotStep::kNextStep;
}

// Step 4.
ShotStep PuffAtWall(LineShot &shot)
{
    PuffOnWall(shot);
    return ShotStep::kNextStep;
}

// Step 5: the line type's shot effect object and its glass.
ShotStep ApplyWallEffects(LineShot &shot)
{
    const LineType *type = shot.line->special;
    if (type == nullptr || !ShotTriggersLines())
        return ShotStep::kStops;
    const MapObjectDefinition *effect = type->effect_object_;
    if (effect != nullptr && type->trigger_type_ == kLineTriggerShootable)
    {
        float x = 0, y = 0;
        StepBackAlongShot(shot.x, shot.y, effect->radius_ + 1, &x, &y);
        EmitEffectObject(x, y, shot.z, shot_check.angle + kTurnAround, effect);
    }
    if (type->glass_)
        BreakGlassLine(shot.line, type);
    return ShotStep::kStops;
}

struct LineShotStep
{
    const char *name;
    ShotStep (*run)(LineShot &shot);
};

// The steps of a line crossing in order; the first that settles it ends the check, and a
// crossing no step settles stops the shot.
constexpr LineShotStep kLineShotSteps[] = {
    {"planes before the line", HitPlanesBeforeLine},
    {"shoot special", ActivateShootSpecial},
    {"pass through", PassThroughLine},
    {"wall puff", PuffAtWall},
    {"wall effects", ApplyWallEffects},
};

bool CheckLineForShot(line_t *line, float fraction)
{
    LineShot shot{};
    shot.line = line;
    shot.fraction = fraction;
    PointOnTrace(fraction, &shot.x, &shot.y);
    shot.z = ShotHeightAt(fraction);
    shot.near_side = SideOfDirectedLine(path_trace.x, path_trace.y, LineAsDirectedLine(*line));
    const side_t *near = line->side[shot.near_side];
    const side_t *far = line->side[shot.near_side ^ 1];
    shot.near_sector = near != nullptr ? near->sector : nullptr;
    shot.far_sector = far != nullptr ? far->sector : nullptr;
    for (const LineShotStep &step : kLineShotSteps)
    {
        const ShotStep decided = step.run(shot);
        if (decided != ShotStep::kNextStep)
            return decided == ShotStep::kPasses;
    }
    return false;
}
}  // namespace

bool CheckCrossingForShot(PathCrossing *crossing, void *)
{
    if (crossing->thing != nullptr)
        return CheckObjectForShot(crossing->thing, crossing->fraction);
    if (crossing->line == nullptr)
        ExitWithError("Assertion '%s' failed (%s:%d).\n", "mo", __FILE__, __LINE__);
    return CheckLineForShot(crossing->line, crossing->fraction);
}

namespace
{
bool FireShot(MapObject *source, BAMAngle angle, float range, float slope, float damage,
              const DamageDefinition *damage_info, const MapObjectDefinition *puff,
              const MapObjectDefinition *blood, bool harmless)
{
    ShotCheck &shot = shot_check;
    shot = ShotCheck{};
    shot.source = source;
    shot.range = range;
    shot.shoot_z = ShootHeight(source);
    shot.angle = angle;
    shot.slope = slope;
    shot.damage = damage;
    shot.damage_info = damage_info;
    shot.puff = puff;
    shot.blood = blood;
    shot.last_z = shot.shoot_z;
    shot_is_harmless = harmless;
    const double radians = angle * kRadiansPerBAM;
    const bool went_on =
        TracePath(source->x, source->y, source->x + range * static_cast<float>(std::cos(radians)),
                  source->y + range * static_cast<float>(std::sin(radians)),
                  kPathAddLines | kPathAddThings, CheckCrossingForShot, nullptr);
    shot_is_harmless = false;
    return went_on;
}
}  // namespace

bool FireHitscan(MapObject *source, BAMAngle angle, float range, float slope, float damage,
                 const DamageDefinition *damage_info, const MapObjectDefinition *puff,
                 const MapObjectDefinition *blood)
{
    return FireShot(source, angle, range, slope, damage, damage_info, puff, blood, false);
}

bool TraceHarmlessShot(MapObject *source, BAMAngle angle, float range, float slope)
{
    return FireShot(source, angle, range, slope, 0, nullptr, nullptr, nullptr, true);
}

void BreakGlassLine(line_t *line, const LineType *type)
{
    if (line == nullptr || type == nullptr || !type->glass_)
        return;
    const bool two_sided = line->side[0] != nullptr && line->side[1] != nullptr;
    if (!type->broken_texture_.empty())
    {
        Image *broken = ImageLookup(type->broken_texture_.c_str(), kImageKindTexture, 0);
        if (line->side[0] != nullptr)
            line->side[0]->middle.image = broken;
        if (two_sided)
            line->side[1]->middle.image = broken;
    }
    else
    {
        CopyLinePartToMiddle(line, type->line_parts_);
    }
    if (!two_sided)
        return;
    line->flags &= ~kGlassBlockingLineFlags;
}

bool CopyLinePartToMiddle(line_t *line, int parts)
{
    const side_t *source = parts <= kLinePartRightLower ? line->side[1] : line->side[0];
    if (source == nullptr)
        return false;
    // Lowest precedence first: a later part present wins.
    Image *image = nullptr;
    if (parts & (kLinePartLeftUpper | kLinePartRightUpper))
        image = source->top.image;
    if (parts & (kLinePartLeftLower | kLinePartRightLower))
        image = source->bottom.image;
    if (parts & (kLinePartLeftMiddle | kLinePartRightMiddle))
        image = source->middle.image;
    if (image == nullptr)
    {
        if (line->side[1] == nullptr)
            return false;
        image = ImageLookup("-", kImageKindTexture, 0);
    }
    if (line->side[0] != nullptr)
        line->side[0]->middle.image = image;
    if (line->side[1] != nullptr)
        line->side[1]->middle.image = image;
    return true;
}

void ApplyGoreLevel(ConsoleVariable *variable)
{
    if (variable->value_ == 2)
        return;
    if (current_map != nullptr &&
        ((current_map->force_on_ | current_map->force_off_) & kLevelFeatureMoreBlood))
        return;
    const bool more_blood = variable->value_ != 0;
    user_game_flags.more_blood_ = more_blood;
    level_game_flags.more_blood_ = more_blood;
}
