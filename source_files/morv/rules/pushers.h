// Moving map objects by force: the knock-back of a hit, the shove a PUSHABLE object takes
// from whatever walks into it, and the level's pushers (sector winds and currents, point
// pushers and pullers) that the game ticker runs once a tic.
//
// The hits of damage, blasts and hitscans and the movement's shove reach the first two
// through the ThrustMapObject and PushMapObject seams (game_rules_seams.h), bound at
// start-up by BindPusherRoutines. Pushers are made by the level-start specials and live
// until the next level set-up or the level's release empties them (ReleaseAllPushers); they keep no state between
// tics, so a sector's pusher bit takes effect at the next tic. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

struct MapObject;
struct sector_t;

constexpr uint32_t kHyperFlagPointForce = 0x00000080;  // a point pusher's thing
constexpr uint32_t kHyperFlagImmovable = 0x00400000;   // no hit moves it
constexpr int kSectorTypePusherBit = 0x200;  // the pusher enable bit of a generalized type
constexpr float kMaximumThrust = 40.0f;      // momentum a hit adds at most
constexpr float kThrustPerMass = 12.0f;      // amount x 12 / MASS
constexpr float kSectorPushDivisor = 128.0f;
constexpr float kPusherFloorMargin = 2.0f;  // within this above the floor counts as on it
// Nearer than this to a point pusher the direction of its push is undefined: no push.
constexpr float kPointPushMinimumDistance = 1.0f / 1024.0f;

enum PusherKind : uint8_t
{
    kPusherSector = 0,  // a wind or current over a whole sector
    kPusherPoint = 1,   // a POINT_FORCE thing pushing or pulling around it
};

struct Pusher
{
    uint8_t kind_ = kPusherSector;  // PusherKind
    uint8_t wind_ = 0;              // sector pushers: 1 wind (air), 0 current (floor, liquid)
    float x_ = 0, y_ = 0, z_ = 0;   // point pushers: where the thing stood
    float radius_ = 0;              // point pushers: the reach
    float strength_ = 0;            // point pushers: the push at distance 0; negative pulls
    float push_x_ = 0, push_y_ = 0;  // sector pushers: momentum a tic at full force
    sector_t *sector_ = nullptr;
};

extern std::vector<Pusher *> pushers;

// The knock-back of a hit of amount on target by inflictor: nothing for an immovable,
// invulnerable or immune target, for offsets below 1 unit, or for a target of MASS 0.
void KnockBackMapObject(MapObject *target, MapObject *inflictor, float amount);
// The shove of a PUSHABLE object by the object walking into it; no immunity tests.
void ShoveMapObject(MapObject *target, MapObject *pusher, float amount);

void CreateSectorPusher(sector_t *sector, bool wind, float dx, float dy);
// One point pusher for every POINT_FORCE object in the sector's subsectors.
void CreatePointPushers(sector_t *sector, float magnitude);
// One tic of every pusher whose sector has the pusher bit set.
void RunPushers();
// Deletes every pusher record (level set-up and the level's release).
void ReleaseAllPushers();

// Binds ThrustMapObject and PushMapObject into their game-rules seams.
void BindPusherRoutines();
