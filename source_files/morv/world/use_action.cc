/*
 * Turns a player's use action into a trace along the body's facing and handles the things and
 * lines it meets until one ends the trace. PerformUseAction sets the user and an unlimited height
 * range; the callback narrows that range line by line and passes it to whatever is activated.
 */
#include "morv/world/use_action.h"

#include <algorithm>
#include <cmath>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/world/game_rules_seams.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/player_record.h"
#include "morv/world/sound_effects.h"

MapObject *use_user = nullptr;
float use_lower = 0, use_upper = 0;

namespace
{
// A full turn is 2^32 angle units, so 1073741824 comes out as pi / 2.
constexpr double kRadiansPerBAM = 2.0 * M_PI / 4294967296.0;
constexpr float kLargestFloat = 3.4028235e38f;
}  // namespace

bool CheckCrossingForUse(PathCrossing *crossing, void *)
{
    MapObject *thing = crossing->thing;
    if (thing != nullptr)
    {
        if ((thing->extendedflags & kExtendedFlagUsable) && thing->info_->touch_state_ != 0)
            return !ActivateUsableThing(use_user, thing, use_lower, use_upper);
        return true;
    }
    line_t *ld = crossing->line;
    KRI_ASSERT(ld);
    const int side = SideOfDirectedLine(use_user->x, use_user->y, LineAsDirectedLine(*ld)) == 1 ? 1 : 0;
    if (ld->side[side] != nullptr)
    {
        // Only the sector on the user's side counts, and it does so before the line is used:
        // floors at 0 and then 24 leave use_lower at 24.
        const sector_t *sector = ld->side[side]->sector;
        use_lower = std::max(use_lower, sector->f_h);
        use_upper = std::min(use_upper, sector->c_h);
    }
    const LineType *type = ld->special;
    if (type != nullptr && type->trigger_type_ != kLineTriggerShootable &&
        type->trigger_type_ != kLineTriggerWalkable)
    {
        ActivateLineByUsing(use_user, ld, side, use_lower, use_upper);
        // Whatever the activation did, only the pass-use flag lets the trace go on behind the
        // line.
        return (ld->flags & kLineFlagPassUse) != 0;
    }
    // A line not used lets the trace on only if it has a gap and the heights gathered so far leave
    // room.
    if (ld->gap_count > 0 && use_lower < use_upper)
        return true;
    StartSoundEffect(use_user->info_->noway_sound_, SoundCategoryForObject(use_user), use_user);
    return false;
}

void PerformUseAction(Player *player)
{
    MapObject *body = player->map_object_;
    use_user = body;
    use_lower = -kLargestFloat;
    use_upper = kLargestFloat;
    const double radians = body->angle * kRadiansPerBAM;
    TracePath(body->x, body->y, body->x + kUseRange * static_cast<float>(std::cos(radians)),
              body->y + kUseRange * static_cast<float>(std::sin(radians)),
              kPathAddLines | kPathAddThings, CheckCrossingForUse, nullptr);
}
