// What the sector a player stands in does to the player each tic: air and drowning in
// airless regions, swimming and the submerged and vacuum sound flags, floor damage with its
// protections, secrets, and exit sectors; then the gasp and the splash on leaving and
// entering such regions.
//
// The player think calls ApplySectorSpecialsToPlayer once a tic with the body's sector; the
// regions are the spans under the sector's extrafloors and liquids, then the span up to the
// ceiling, each with its own sector type. Main thread only.

#pragma once

struct Player;
struct sector_t;

constexpr int kSplashWaitTics = 35;
constexpr float kExitHealthShare = 0.11f;  // an exit sector ends the level below this share
constexpr float kDamageFloorReach = 2.0f;  // a plain damage floor hurts up to this height

// may_choke false keeps the player's air from running out this tic.
void ApplySectorSpecialsToPlayer(Player *player, sector_t *sector, bool may_choke);
