// The services that the world, the level loading and the image code call in the game rules.
//
// Those callers sit below the game rules, so they reach them only through these seams: each
// is a routine slot in game_rules_seams, bound once at start-up by the game-rules code that
// builds it (tests bind recording versions), and a call function of the same name that the
// callers use. A call through an unbound seam does nothing and gives the result that means
// nothing happened (named at each seam). ListUnboundGameRulesSeams names the seams no code
// has bound yet. Main thread only.

#pragma once

#include <string>
#include <vector>

class DamageDefinition;
struct MapObject;
struct Player;
struct line_t;
struct sector_t;

// A routine slot for each seam; null while unbound.
struct GameRulesSeams
{
    void (*damage_map_object)(MapObject *target, MapObject *inflictor, MapObject *source,
                              float amount, const DamageDefinition *damage, bool weak_spot);
    void (*instant_kill_map_object)(MapObject *target, MapObject *source,
                                    const DamageDefinition *damage);
    void (*thrust_map_object)(MapObject *target, MapObject *inflictor, float amount);
    void (*push_map_object)(MapObject *target, MapObject *pusher, float amount);
    int (*missile_hit_thing)(MapObject *missile, MapObject *thing);
    int (*bullet_hit_thing)(MapObject *shooter, MapObject *thing, float damage,
                            const DamageDefinition *damage_record, float x, float y, float z);
    void (*charge_hit_thing)(MapObject *charger, MapObject *thing);
    void (*pick_up_item)(MapObject *item, MapObject *toucher);
    void (*trigger_touchy_thing)(MapObject *touchy, MapObject *toucher);
    bool (*activate_usable_thing)(MapObject *user, MapObject *thing, float opening_bottom,
                                  float opening_top);
    bool (*activate_line_by_using)(MapObject *user, line_t *line, int side, float opening_bottom,
                                   float opening_top);
    void (*activate_line_by_walking)(line_t *line, int side, MapObject *thing);
    void (*activate_line_by_shooting)(line_t *line, int side, MapObject *shooter);
    bool (*sector_floor_is_lowering)(const sector_t *sector);
    void (*player_jump)(Player *player, float dz, int wait);
    void (*prepare_level_specials)();
    void (*start_level_specials)(int automatic_tag);
};

extern GameRulesSeams game_rules_seams;

// Every seam back to unbound.
void UnbindAllGameRulesSeams();
// The names of the seams still unbound, in the order of the record.
std::vector<std::string> ListUnboundGameRulesSeams();

// Hits and damage. Unbound: nothing happens; the hit tests give -1 (passed without effect).
void DamageMapObject(MapObject *target, MapObject *inflictor, MapObject *source, float amount,
                     const DamageDefinition *damage, bool weak_spot);
void InstantKillMapObject(MapObject *target, MapObject *source, const DamageDefinition *damage);
void ThrustMapObject(MapObject *target, MapObject *inflictor, float amount);
void PushMapObject(MapObject *target, MapObject *pusher, float amount);
// -1 the missile passes the thing, 0 it stops without damage, 1 it dealt damage.
int MissileHitThing(MapObject *missile, MapObject *thing);
// -1 the shot passes, 0 no hurt, 1 damage dealt.
int BulletHitThing(MapObject *shooter, MapObject *thing, float damage,
                   const DamageDefinition *damage_record, float x, float y, float z);
void ChargeHitThing(MapObject *charger, MapObject *thing);

// Touching and using. Unbound: nothing happens; ActivateUsableThing gives false.
void PickUpItem(MapObject *item, MapObject *toucher);
void TriggerTouchyThing(MapObject *touchy, MapObject *toucher);
bool ActivateUsableThing(MapObject *user, MapObject *thing, float opening_bottom,
                         float opening_top);

// Line specials; side 0 is the right (front) side, 1 the left (back). Unbound: nothing, and
// ActivateLineByUsing gives false (refused); true when the use was processed.
bool ActivateLineByUsing(MapObject *user, line_t *line, int side, float opening_bottom,
                         float opening_top);
void ActivateLineByWalking(line_t *line, int side, MapObject *thing);
void ActivateLineByShooting(line_t *line, int side, MapObject *shooter);

// Unbound: false.
bool SectorFloorIsLowering(const sector_t *sector);
// Unbound: nothing.
void PlayerJump(Player *player, float dz, int wait);

// Level set-up. Unbound: nothing. (The release of the level's thinkers has slots of its own,
// which the owners bind as they take a thinker: morv/level/level_thinker_releases.h.)
void PrepareLevelSpecials();
void StartLevelSpecials(int automatic_tag);
