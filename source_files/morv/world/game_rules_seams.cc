// The game-rules seams: their routine slots and the calls through them.

#include "morv/world/game_rules_seams.h"

#include "morv/core/seam_names.h"

// Holds one record of function pointers and forwards each gameplay call through its slot. Every
// call function tests its own slot at the moment of the call, so binding or unbinding takes effect
// from the next call. Arguments go on unchanged and unchecked, and the bound routine's result
// comes straight back. The name table pairs each slot with a printable name, which lets the
// unbound ones be reported.
GameRulesSeams game_rules_seams = {};

namespace
{
#define SEAM_ROW(name, member) MORV_SEAM_ROW(game_rules_seams, name, member)
// Rows stand in the member order of GameRulesSeams, because the unbound list is promised in that
// order. A new slot needs its row at the matching place.
const SeamName kSeamNames[] = {
    SEAM_ROW("DamageMapObject", damage_map_object),
    SEAM_ROW("InstantKillMapObject", instant_kill_map_object),
    SEAM_ROW("ThrustMapObject", thrust_map_object),
    SEAM_ROW("PushMapObject", push_map_object),
    SEAM_ROW("MissileHitThing", missile_hit_thing),
    SEAM_ROW("BulletHitThing", bullet_hit_thing),
    SEAM_ROW("ChargeHitThing", charge_hit_thing),
    SEAM_ROW("PickUpItem", pick_up_item),
    SEAM_ROW("TriggerTouchyThing", trigger_touchy_thing),
    SEAM_ROW("ActivateUsableThing", activate_usable_thing),
    SEAM_ROW("ActivateLineByUsing", activate_line_by_using),
    SEAM_ROW("ActivateLineByWalking", activate_line_by_walking),
    SEAM_ROW("ActivateLineByShooting", activate_line_by_shooting),
    SEAM_ROW("SectorFloorIsLowering", sector_floor_is_lowering),
    SEAM_ROW("PlayerJump", player_jump),
    SEAM_ROW("PrepareLevelSpecials", prepare_level_specials),
    SEAM_ROW("StartLevelSpecials", start_level_specials),
};
#undef SEAM_ROW
// Dividing the record's size by that of one function pointer counts its slots: 17 slots against 17
// rows now. This holds only while every member is a plain function pointer. Only the count is
// compared, so the pairing of name and member rests on the rows themselves.
static_assert(sizeof(kSeamNames) / sizeof(kSeamNames[0]) ==
                  sizeof(GameRulesSeams) / sizeof(void (*)()),
              "every seam has its name");
}  // namespace

void UnbindAllGameRulesSeams()
{
    // Assigning a value-initialised record nulls every slot, so a newly added one is cleared
    // without a change here.
    game_rules_seams = GameRulesSeams{};
}

std::vector<std::string> ListUnboundGameRulesSeams()
{
    return ListUnboundSeamNames(kSeamNames);
}

void DamageMapObject(MapObject *target, MapObject *inflictor, MapObject *source, float amount,
                     const DamageDefinition *damage, bool weak_spot)
{
    if (game_rules_seams.damage_map_object != nullptr)
        game_rules_seams.damage_map_object(target, inflictor, source, amount, damage, weak_spot);
}

void InstantKillMapObject(MapObject *target, MapObject *source, const DamageDefinition *damage)
{
    if (game_rules_seams.instant_kill_map_object != nullptr)
        game_rules_seams.instant_kill_map_object(target, source, damage);
}

void ThrustMapObject(MapObject *target, MapObject *inflictor, float amount)
{
    if (game_rules_seams.thrust_map_object != nullptr)
        game_rules_seams.thrust_map_object(target, inflictor, amount);
}

void PushMapObject(MapObject *target, MapObject *pusher, float amount)
{
    if (game_rules_seams.push_map_object != nullptr)
        game_rules_seams.push_map_object(target, pusher, amount);
}

int MissileHitThing(MapObject *missile, MapObject *thing)
{
    // Zero would not do as the neutral result, since it means that the missile stops at the thing.
    if (game_rules_seams.missile_hit_thing == nullptr)
        return -1;
    return game_rules_seams.missile_hit_thing(missile, thing);
}

int BulletHitThing(MapObject *shooter, MapObject *thing, float damage,
                   const DamageDefinition *damage_record, float x, float y, float z)
{
    // The hitscan code lets a shot go on past the thing for any negative result. With 0 it would
    // end the shot there and spawn the puff, if one is set.
    if (game_rules_seams.bullet_hit_thing == nullptr)
        return -1;
    return game_rules_seams.bullet_hit_thing(shooter, thing, damage, damage_record, x, y, z);
}

void ChargeHitThing(MapObject *charger, MapObject *thing)
{
    if (game_rules_seams.charge_hit_thing != nullptr)
        game_rules_seams.charge_hit_thing(charger, thing);
}

void PickUpItem(MapObject *item, MapObject *toucher)
{
    if (game_rules_seams.pick_up_item != nullptr)
        game_rules_seams.pick_up_item(item, toucher);
}

void TriggerTouchyThing(MapObject *touchy, MapObject *toucher)
{
    if (game_rules_seams.trigger_touchy_thing != nullptr)
        game_rules_seams.trigger_touchy_thing(touchy, toucher);
}

bool ActivateUsableThing(MapObject *user, MapObject *thing, float opening_bottom, float opening_top)
{
    if (game_rules_seams.activate_usable_thing == nullptr)
        return false;
    return game_rules_seams.activate_usable_thing(user, thing, opening_bottom, opening_top);
}

bool ActivateLineByUsing(MapObject *user, line_t *line, int side, float opening_bottom,
                         float opening_top)
{
    if (game_rules_seams.activate_line_by_using == nullptr)
        return false;
    return game_rules_seams.activate_line_by_using(user, line, side, opening_bottom, opening_top);
}

void ActivateLineByWalking(line_t *line, int side, MapObject *thing)
{
    if (game_rules_seams.activate_line_by_walking != nullptr)
        game_rules_seams.activate_line_by_walking(line, side, thing);
}

// The hitscan code calls this before it tests the line's gaps, so a shot that then passes through
// has still activated the line. Changes the bound routine makes to the line's gaps or flags count
// for that same shot.
void ActivateLineByShooting(line_t *line, int side, MapObject *shooter)
{
    if (game_rules_seams.activate_line_by_shooting != nullptr)
        game_rules_seams.activate_line_by_shooting(line, side, shooter);
}

bool SectorFloorIsLowering(const sector_t *sector)
{
    // An unbound slot reads the same as a floor that is not lowering, so callers cannot tell the
    // two apart.
    if (game_rules_seams.sector_floor_is_lowering == nullptr)
        return false;
    return game_rules_seams.sector_floor_is_lowering(sector);
}

void PlayerJump(Player *player, float dz, int wait)
{
    if (game_rules_seams.player_jump != nullptr)
        game_rules_seams.player_jump(player, dz, wait);
}

void PrepareLevelSpecials()
{
    if (game_rules_seams.prepare_level_specials != nullptr)
        game_rules_seams.prepare_level_specials();
}

void StartLevelSpecials(int automatic_tag)
{
    if (game_rules_seams.start_level_specials != nullptr)
        game_rules_seams.start_level_specials(automatic_tag);
}
