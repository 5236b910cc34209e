/*
 * Turns the line and sector types of a level into working state, in two passes that
 * BindLevelSpecials puts into the game rules seams. The prepare pass clears what the previous
 * level left, sets the level timer and gives lines their portals, extrafloors, detail slopes and
 * glass flags. The start pass goes through the sectors and then the lines, adding lights, sounds,
 * movers, pushes and scrollers and running automatic specials. Prepare has to run first: it clears
 * the scrollers and door lights that the start pass adds, and removes line types that do not
 * appear in this game, so the start pass skips those lines.
 */
#include "morv/rules/level_start.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ddf/line_type.h"
#include "ddf/sector_type.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/game_settings.h"
#include "morv/level/type_lookups.h"
#include "morv/rules/ambient_sounds.h"
#include "morv/rules/level_exits.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/scrollers.h"
#include "morv/rules/sector_lights.h"
#include "morv/rules/specials_ticker.h"
#include "morv/rules/switches.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/intermission_stats.h"
#include "morv/world/level_records.h"
#include "morv/world/vertical_gaps.h"

namespace
{
constexpr int kLineFlagGlass = 0x0003;  // blocking, blocks monsters
constexpr int kLineFlagBlocksShots = 0x20000;
constexpr int kLineFlagBlocksSight = 0x40000;
constexpr float kMaximumTranslucency = 0.99f;
constexpr float kSameHeight = 0.5f;
constexpr float kMostDetailSlopeDrop = 24.0f;
constexpr float kPortalLowestRatio = 0.95f;
constexpr float kPortalHighestRatio = 1.05f;

double BAMToRadians(BAMAngle angle)
{
    // A full circle is 2 to the power 32 angle units, so 0x40000000, a quarter of it, comes out as
    // pi / 2.
    return angle * (2.0 * M_PI / 4294967296.0);
}

int LineNumber(const line_t *line)
{
    // Pointer subtraction gives the index, so the line must be an element of level_lines.
    // SectorNumber has the same need with level_sectors.
    return static_cast<int>(line - level_lines);
}

int SectorNumber(const sector_t *sector)
{
    return static_cast<int>(sector - level_sectors);
}

bool IsTwoSided(const line_t *line)
{
    return line->side[1] != nullptr;
}

float Opening(const sector_t *sector)
{
    return sector->c_h - sector->f_h;
}

bool RatioWithin(float a, float b)
{
    // Rejected before the division. Otherwise a may differ from b by about 5 percent: 128 against
    // 122 gives 1.049 and passes, 128 against 121 gives 1.058 and fails.
    if (b == 0)
        return false;
    const float ratio = a / b;
    return ratio >= kPortalLowestRatio && ratio <= kPortalHighestRatio;
}

// ---- The level timer ----------------------------------------------------------------

void SetLevelTimer()
{
    // Reset before the deathmatch test, so a timer from an earlier deathmatch level does not run
    // on in another game mode.
    level_timer = LevelTimer();
    if (deathmatch == 0)
        return;
    // The "timer" argument is read after this one and overwrites the countdown when both are
    // given. If its value is not a number, the average timer set here stays in force.
    if (FindArgument("avg") >= 0)
    {
        level_timer.running = true;
        level_timer.countdown = kAverageLevelTimerTics;
    }
    const std::string minutes = GetArgumentValue("timer");
    if (minutes.empty())
        return;
    char *end = nullptr;
    const long value = std::strtol(minutes.c_str(), &end, 10);
    // The first test catches text without digits, the second catches text left after the number,
    // as in "10x".
    if (end == minutes.c_str() || *end != '\0')
    {
        PrintWarning("Level timer: '%s' is not a number of minutes.\n", minutes.c_str());
        return;
    }
    level_timer.running = true;
    level_timer.countdown = static_cast<int32_t>(value) * kLevelTimerTicsPerMinute;
}

// ---- Portals --------------------------------------------------------------------------

line_t *FindPortalPartner(const line_t *line)
{
    for (int i = 0; i < total_level_lines; i++)
    {
        if (&level_lines[i] != line && level_lines[i].tag == line->tag)
            return &level_lines[i];
    }
    return nullptr;
}

void LinkStandardPortal(line_t *line, line_t *partner)
{
    const int number = LineNumber(line);
    if (partner->portal_pair != nullptr || (partner->flags & kLineFlagMirror))
    {
        PrintWarning("Portal on line #%d disabled: Partner already a portal.\n", number);
        return;
    }
    if (IsTwoSided(partner))
    {
        PrintWarning("Portal on line #%d disabled: Partner not one-sided.\n", number);
        return;
    }
    // MakePortal has already made sure that both front sectors exist and are at least 1 unit open,
    // so neither pointer is null and the divisor is not zero.
    if (!RatioWithin(Opening(line->front_sector), Opening(partner->front_sector)))
    {
        PrintWarning("Portal on line #%d disabled: Partner is different height.\n", number);
        return;
    }
    if (!RatioWithin(line->length, partner->length))
    {
        PrintWarning("Portal on line #%d disabled: Partner is different length.\n", number);
        return;
    }
    // The link goes both ways, and the partner takes this line's type in place of its own. When
    // PrepareLine reaches a partner later in the level, portal_pair is set and it does not try to
    // make the portal again.
    line->portal_pair = partner;
    partner->portal_pair = line;
    partner->special = line->special;
}

// A camera portal on a one-sided line, like every other kind, goes on with the extrafloor
// and the slopes; the floor slope step then names the line as not two-sided.
void MakePortal(line_t *line)
{
    const LineType *const type = line->special;
    const int number = LineNumber(line);
    if (IsTwoSided(line))
    {
        PrintWarning("Portal on line #%d disabled: Not one-sided!\n", number);
        return;
    }
    // A mirror needs no partner, so it is settled before the tag is looked at.
    if (type->portal_effect_ & kPortalEffectMirror)
    {
        line->flags |= kLineFlagMirror;
        return;
    }
    // Without this test, a line with tag 0 would be paired with the first other line that has tag
    // 0 too.
    if (line->tag <= 0)
    {
        PrintWarning("Portal on line #%d disabled: Missing tag.\n", number);
        return;
    }
    line_t *const partner = FindPortalPartner(line);
    if (partner == nullptr)
    {
        PrintWarning("Portal on line #%d disabled: Cannot find partner!\n", number);
        return;
    }
    if (line->front_sector == nullptr || partner->front_sector == nullptr ||
        Opening(line->front_sector) < 1 || Opening(partner->front_sector) < 1)
    {
        PrintWarning("Portal on line #%d disabled: sector is closed.\n", number);
        return;
    }
    // A camera portal links one way only. The partner is left as it was, so it may be two-sided,
    // differ in height or length, and serve several camera lines.
    if (type->portal_effect_ & kPortalEffectCamera)
    {
        line->portal_pair = partner;
        return;
    }
    if (type->portal_effect_ & kPortalEffectStandard)
        LinkStandardPortal(line, partner);
}

// ---- Extrafloors ----------------------------------------------------------------------

// The side of the line that faces away from the sector; null when it has none there.
side_t *SideAwayFrom(const line_t *line, const sector_t *sector)
{
    return line->front_sector == sector ? line->side[1] : line->side[0];
}

void SetThickSideTranslucency(line_t *line, sector_t *tagged, float translucency)
{
    const int type = line->special->ef_.type_;
    // With a side upper or lower type, the extrafloor's sides show the top or bottom parts of the
    // lines around the tagged sector, so the translucency goes to each side facing it from
    // outside; upper wins when both bits are set. Other types use the middle part of the control
    // line's first side.
    if (type & (kExtraFloorTypeSideUpper | kExtraFloorTypeSideLower))
    {
        for (int i = 0; i < tagged->line_count; i++)
        {
            side_t *const side = SideAwayFrom(tagged->lines[i], tagged);
            if (side == nullptr)
                continue;
            surface_t &part = (type & kExtraFloorTypeSideUpper) ? side->top : side->bottom;
            part.translucency = translucency;
        }
        return;
    }
    if (line->side[0] != nullptr)
        line->side[0]->middle.translucency = translucency;
}

void AttachTaggedExtrafloors(line_t *line)
{
    const LineType *const type = line->special;
    sector_t *const control = line->front_sector;
    // A type without THIN, THICK or LIQUID names no extrafloor to attach.
    if (!(type->ef_.type_ & kExtraFloorTypePresent) || line->tag < 1 || control == nullptr)
        return;
    for (sector_t *tagged = FindSectorByTag(line->tag); tagged != nullptr;
         tagged = tagged->tag_next)
    {
        // A BOOMTEX sector whose floor is level with the control floor or above it gets no
        // extrafloor, only the control sector's colourmap. With a control floor at 0, a tagged
        // floor at 0 or 16 takes this way and one at -32 gets the extrafloor.
        if ((type->ef_.type_ & kExtraFloorTypeBoomTex) && tagged->f_h >= control->f_h)
        {
            tagged->props.colourmap = control->props.colourmap;
            continue;
        }
        AttachExtrafloor(tagged, line);
        const float translucency = type->translucency_;
        if (translucency <= kMaximumTranslucency)
        {
            // All tagged sectors share one control sector, and several lines may face it, so the
            // lowest translucency asked for is kept whatever the order of the lines.
            control->floor.translucency = std::min(control->floor.translucency, translucency);
            control->ceil.translucency = std::min(control->ceil.translucency, translucency);
            if (type->ef_.type_ & kExtraFloorTypeThick)
                SetThickSideTranslucency(line, tagged, translucency);
        }
        RecalcSectorGaps(tagged);
        PropagateRegionProperties(tagged);
    }
}

// ---- Detail slopes --------------------------------------------------------------------

void SlopeFloor(line_t *line)
{
    const int number = LineNumber(line);
    // A line counts as two-sided by its second side alone, so both sector pointers are tested as
    // well before their heights are read.
    if (!IsTwoSided(line) || line->front_sector == nullptr || line->back_sector == nullptr)
    {
        PrintWarning("Detail slope on line #%d disabled: Not two-sided!\n", number);
        return;
    }
    sector_t *front = line->front_sector;
    sector_t *back = line->back_sector;
    if (std::fabs(front->f_h - back->f_h) < kSameHeight)
    {
        PrintWarning("Detail slope on line #%d disabled: floors are same height\n", number);
        return;
    }
    sector_t *const higher = front->f_h > back->f_h ? front : back;
    const float high = higher->f_h;
    const float low = std::min(front->f_h, back->f_h);
    // A sector holds one floor slope. The first line to claim it keeps it, and later lines only
    // get the warning.
    if (higher->floor_slope != nullptr)
    {
        PrintWarning("Detail slope in sector #%d disabled: floor already sloped!\n",
                     SectorNumber(higher));
        return;
    }
    line->blocked = false;
    // The higher floor dips toward the line by the step between the floors, at most 24 units, and
    // keeps its height at the far end. Floors at 64 and 56 give max(56, 40) - 64 = -8; floors at
    // 64 and 0 give max(0, 40) - 64 = -24.
    higher->floor_slope =
        CreateDetailSlope(line, higher, std::max(low, high - kMostDetailSlopeDrop) - high, 0);
}

void SlopeCeiling(line_t *line)
{
    if (!IsTwoSided(line) || line->front_sector == nullptr || line->back_sector == nullptr)
        return;
    sector_t *front = line->front_sector;
    sector_t *back = line->back_sector;
    if (std::fabs(front->c_h - back->c_h) < kSameHeight)
    {
        PrintWarning("Detail slope on line #%d disabled: ceilings are same height\n",
                     LineNumber(line));
        return;
    }
    sector_t *const lower = front->c_h < back->c_h ? front : back;
    const float low = lower->c_h;
    const float high = std::max(front->c_h, back->c_h);
    if (lower->ceil_slope != nullptr)
    {
        PrintWarning("Detail slope in sector #%d disabled: ceiling already sloped!\n",
                     SectorNumber(lower));
        return;
    }
    line->blocked = false;
    // The lower ceiling rises to meet the higher one at the line, with no limit such as the floor
    // has. Ceilings at 128 and 192 give a rise of 64 at the line and 0 at the far end.
    lower->ceil_slope = CreateDetailSlope(line, lower, high - low, 0);
}

void MakeGlass(line_t *line)
{
    if (!IsTwoSided(line))
        return;
    line->flags |= kLineFlagGlass;
    if (line->special->line_effect_ & kLineEffectBlockShots)
        line->flags |= kLineFlagBlocksShots;
    if (line->special->line_effect_ & kLineEffectBlockSight)
        line->flags |= kLineFlagBlocksSight;
}

void PrepareLine(line_t *line)
{
    if (line->special == nullptr)
    {
        line->count = 0;
        return;
    }
    // Removing the type here also keeps StartLevelSpecialsOfLevel from running it, since that pass
    // looks only at lines that still have one.
    if (!CheckWhenAppear(line->special->appear_))
    {
        line->special = nullptr;
        return;
    }
    const LineType *const type = line->special;
    line->count = type->count_;
    // A line that an earlier line has taken as its partner is already linked. Running MakePortal
    // on it would find that earlier line and warn that it is already a portal.
    if (type->portal_effect_ != 0 && line->portal_pair == nullptr &&
        !(line->flags & kLineFlagMirror))
        MakePortal(line);
    AttachTaggedExtrafloors(line);
    if (type->slope_type_ & kSlopeTypeFakeFloor)
        SlopeFloor(line);
    if (type->slope_type_ & kSlopeTypeFakeCeiling)
        SlopeCeiling(line);
    if (type->glass_)
        MakeGlass(line);
}

// ---- Level start: sectors -------------------------------------------------------------

void AddFlatScroller(sector_t *sector, const PlaneMoverDefinition &mover, bool is_floor)
{
    // Only a speed above zero scrolls; a negative speed is ignored, not taken as the reverse
    // direction.
    if (!(mover.scroll_speed_ > 0))
        return;
    const double angle = BAMToRadians(mover.scroll_angle_);
    // The offset runs against the scroll angle, at 1/32 of the speed. Speed 32 at angle 0 gives x
    // = -1 and y = 0; at a quarter circle it gives x = 0 and y = -1, apart from rounding.
    const float x = static_cast<float>(-mover.scroll_speed_ * std::cos(angle) / 32.0);
    const float y = static_cast<float>(-mover.scroll_speed_ * std::sin(angle) / 32.0);
    SectorScroller record;
    record.sector = sector;
    // A record carries either the floor or the ceiling offset, so a sector whose two flats both
    // scroll gets two records.
    if (is_floor)
    {
        record.floor_x = x;
        record.floor_y = y;
    }
    else
    {
        record.ceiling_x = x;
        record.ceiling_y = y;
    }
    record.last_height = sector->orig_height;
    sector_scrollers.push_back(record);
    AddScrollingSector(sector);
}

void StartSector(sector_t *sector)
{
    const SectorType *const type = sector->props.special;
    // A type that does not appear is replaced by type 0, and the return leaves out everything
    // below. Its secret is therefore not counted in secrets_total, so the total covers only
    // secrets of this game mode and skill.
    if (!CheckWhenAppear(type->appear_))
    {
        sector->props.type = 0;
        sector->props.special = P_LookupSectorType(0);
        return;
    }
    region_properties_t &props = sector->props;
    if (type->light_.type_ != kLightTypeNone)
        AddSectorLight(sector, &type->light_);
    if (type->secret_)
        intermission_stats.secrets_total++;
    if (type->use_colourmap_ != nullptr)
        props.colourmap = type->use_colourmap_;
    if (type->ambient_sfx_ != nullptr)
        AddAmbientSound(sector, type->ambient_sfx_);
    for (const PlaneMoverDefinition *mover : {&type->floor_, &type->ceiling_})
    {
        // An undefined mover type means that the sector type has no movement for this plane. Any
        // other mover is started at once, with no trigger.
        if (mover->type_ != kPlaneMoverUndefined)
            RunPlaneMover(sector, mover, sector);
    }
    props.gravity = type->gravity_;
    props.friction = type->friction_;
    props.viscosity = type->viscosity_;
    props.drag = type->drag_;
    if (type->push_speed_ > 0 || type->push_z_speed_ > 0)
    {
        const double angle = BAMToRadians(type->push_angle_);
        // The push is added to what the sector already has, while gravity, friction, viscosity and
        // drag above are replaced. A push speed of 50 at angle 0 adds 0.5 to push[0] and nothing
        // to push[1].
        props.push[0] += static_cast<float>(std::cos(angle) * type->push_speed_ / 100.0);
        props.push[1] += static_cast<float>(std::sin(angle) * type->push_speed_ / 100.0);
        props.push[2] += type->push_z_speed_ / 100.0f;
        if (type->special_flags_ & kSectorSpecialPushConstant)
            props.push_constant = true;
    }
    AddFlatScroller(sector, type->floor_, true);
    AddFlatScroller(sector, type->ceiling_, false);
}

// ---- Level start: lines ---------------------------------------------------------------

void StartLineScroll(line_t *line, const LineType *type)
{
    const float x = type->scroll_x_speed_;
    const float y = type->scroll_y_speed_;
    if (x == 0 && y == 0)
        return;
    const int parts = type->scroll_parts_;
    AddSideScroll(line->side[0], parts, x, y);
    if (parts & (kLinePartLeft | kLinePartLeftReverseX | kLinePartLeftReverseY))
    {
        // The reverse bits turn the speed for the second side only. With x = 2, y = 1 and only the
        // reverse X bit set, that side gets -2 and 1 while the first keeps 2 and 1.
        const float mx = (parts & kLinePartLeftReverseX) ? -1.0f : 1.0f;
        const float my = (parts & kLinePartLeftReverseY) ? -1.0f : 1.0f;
        // The bits for the left side lie four places above those for the first side, so the shift
        // turns them into the plain part bits that AddSideScroll gets for side 0.
        AddSideScroll(line->side[1], (parts & kLinePartLeft) >> 4, x * mx, y * my);
    }
    AddScrollingLine(line);
}

void StartLine(line_t *line, int automatic_tag)
{
    const LineType *const type = line->special;
    StartLineScroll(line, type);
    // A value above 0.99 counts as solid, and the middle parts then keep the translucency they
    // have.
    if (type->translucency_ <= kMaximumTranslucency)
    {
        for (side_t *side : line->side)
        {
            if (side != nullptr)
                side->middle.translucency = type->translucency_;
        }
    }
    if (type->auto_)
        RunLineSpecial(line, type, line->arg0, 0, nullptr, kTriggerAutomatic, true, true);
    // An automatic_tag of 0 asks for nothing, so untagged lines are not all run. Otherwise each
    // line with that tag acts as if used, even if it has just run as an automatic line above.
    if (automatic_tag != 0 && line->tag == automatic_tag)
        RunLineSpecial(line, type, automatic_tag, 0, nullptr, kTriggerUse, true, true);
    if (type->trigger_type_ == kLineTriggerManual && type->ceiling_.type_ != kPlaneMoverUndefined &&
        line->tag != 0)
        AddLightFollowsDoor(line);
}
}  // namespace

void PrepareLevelSpecialsOfLevel()
{
    // These lists are filled again by the start pass, so clearing them later than this would lose
    // the new level's entries.
    ClearScrollers();
    ClearLightFollowsDoor();
    ClearButtons();
    SetLevelTimer();
    for (int i = 0; i < total_level_lines; i++)
        PrepareLine(&level_lines[i]);
}

void StartLevelSpecialsOfLevel(int automatic_tag)
{
    // Sectors go first, so their own movers, gravity and pushes are set before an automatic line
    // special can act on them.
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (level_sectors[i].props.special != nullptr)
            StartSector(&level_sectors[i]);
    }
    for (int i = 0; i < total_level_lines; i++)
    {
        if (level_lines[i].special != nullptr)
            StartLine(&level_lines[i], automatic_tag);
    }
}

SlopePlane *CreateDetailSlope(const line_t *line, const sector_t *sector, float dz_near,
                              float dz_far)
{
    // The normal has length 1 and points to the front side. A line from (0, 0) to (64, 0) has dx =
    // 64 and dy = 0, which gives (0, -1); for the back sector the signs are turned, giving (0, 1),
    // so distances grow into the sloped sector.
    float nx = line->dy / line->length;
    float ny = -line->dx / line->length;
    if (sector == line->back_sector)
    {
        nx = -nx;
        ny = -ny;
    }
    const float origin_x = line->vert1->x;
    const float origin_y = line->vert1->y;
    // Both start at 0, the distance of the line itself, so the span includes the line. A square
    // sector 128 deep gives 0 and 128.
    float nearest = 0;
    float farthest = 0;
    for (int i = 0; i < sector->line_count; i++)
    {
        for (const Vertex *vertex : {sector->lines[i]->vert1, sector->lines[i]->vert2})
        {
            const float distance = (vertex->x - origin_x) * nx + (vertex->y - origin_y) * ny;
            nearest = std::min(nearest, distance);
            farthest = std::max(farthest, distance);
        }
    }
    // A line of no length has no normal: the spans come out as NaN and count as no area.
    if (!(farthest - nearest >= kSameHeight))
    {
        PrintWarning("Detail slope in sector #%d disabled: no area?!?\n", SectorNumber(sector));
        return nullptr;
    }
    // The two points lie on the normal through the line's first vertex, at the nearest and
    // farthest distances, each with its own height change. The plane is made with new and handed
    // to the caller, which keeps it as the sector's floor_slope or ceil_slope.
    SlopePlane *const slope = new SlopePlane;
    slope->x1 = origin_x + nearest * nx;
    slope->y1 = origin_y + nearest * ny;
    slope->delta_z1 = dz_near;
    slope->x2 = origin_x + farthest * nx;
    slope->y2 = origin_y + farthest * ny;
    slope->delta_z2 = dz_far;
    return slope;
}

void BindLevelSpecials()
{
    // Until this has run, the two seams do not lead to the passes above.
    game_rules_seams.prepare_level_specials = PrepareLevelSpecialsOfLevel;
    game_rules_seams.start_level_specials = StartLevelSpecialsOfLevel;
}
