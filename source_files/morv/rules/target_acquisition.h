// How monsters find something to fight or follow: the player search of idle monsters, the
// fights that force_infighting starts between monsters, the searches of things with a SIDE
// for foes and allies around them (rings of blocks outward from their own), and the noise
// of weapon fire flooding through the sectors to mark which player each monster heard.
//
// The side searches walk the blockmap's object chains: the searcher's own block, then rings
// of blocks at distance 1, 2, ... around it, each clamped to the blockmap and walked along
// its bottom row, right column, top row and left column (corners twice); the first object
// that qualifies wins. The noise flood marks each sector with the pass that reached it and
// the number of sound-blocking lines crossed on the way. Main thread only.

#pragma once

#include "kri/bam_angle.h"

struct MapObject;
struct sector_t;
struct Player;

constexpr int kLineFlagSoundBlock = 0x40;
constexpr float kLookAroundReach = 64.0f;  // seen outside the view angle when this close

// Sets the target (friendly: the support object) to a seen player; at most two players are
// examined per call, the search resuming where it stopped.
bool SearchForPlayers(MapObject *actor, BAMAngle view_angle, bool friendly);
// Picks a fight with another monster of a block near the actor (force_infighting).
bool TryCreateAggression(MapObject *actor);
// A foe to chase or an ally to follow within 512 units, for a thing with a side.
bool LookForSideTargets(MapObject *actor);
// The first visible enemy within rings of blocks around the actor; a field of view of 0
// looks all around. Null when none.
MapObject *FindVisibleEnemyNearby(MapObject *actor, int rings, BAMAngle field_of_view);

// The flood of a player's noise from a sector; blocked is 1 once a sound-blocking line was
// crossed.
void PropagateNoise(sector_t *sector, int blocked, int player_number);
// A new flood from the sector of the player's object.
void NoiseAlertForPlayer(Player *player);

// The actions.
void DoLookout(MapObject *actor);
void DoFriendLookout(MapObject *actor);
void DoSupportLookout(MapObject *actor);
void DoNoiseAlert(MapObject *actor);
