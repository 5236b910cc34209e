// Damage, death and obituaries: the one place where map objects are hurt and killed.
//
// Every hit of the game (attacks, missiles, blasts, crushers, damaging floors, telefrags,
// scripts) reaches DamageMapObject or InstantKillMapObject through the game-rules seams;
// BindDamageSeams points those seams at this module's routines. A hit passes immunity,
// resistance, protection, skill, armour and the deathmatch handicap of bots, pushes the
// target, heals vampires, rolls for pain and makes the target retaliate; a dead target
// becomes a corpse in its death state with its drop, kills, frags and obituary counted.
//
// Game random draws happen in a fixed order (thrust, pain, death-state skip), part of the
// saved simulation. Main thread only.

#pragma once

#include <cstdint>
#include <string>

class ConsoleVariable;
class DamageDefinition;
struct MapObject;
struct Player;

// flags, extendedflags and hyperflags bits that damage and death test beside those named in
// map_object.h, thing_definition.h and the thing actions.
enum DamageFlag : uint32_t
{
    kExtendedFlagKeepNoGravityOnKill = 0x00000008,  // GRAV_KILL given negated
    kExtendedFlagNeverTargeted = 0x00000200,
    kExtendedFlagNoGrudge = 0x00000400,  // GRUDGE given negated
    kHyperFlagVampire = 0x00000400,
};

// The handicap of a bot's hits on a human in deathmatch: 9 none, below 9 harder hits, above
// 9 softer ones.
extern ConsoleVariable player_deathmatch_damage_resistance;

// God mode or a running invulnerability power.
bool PlayerIsProtected(const Player *player);

// Points the seams DamageMapObject and InstantKillMapObject at this module.
void BindDamageSeams();

// Turns the target into a corpse: flags, height, kills, frags, obituary, death state, drop.
void KillMapObject(MapObject *source, MapObject *target, const DamageDefinition *damage,
                   bool weak_spot);

// The obituary line of a dead player (nothing while obituaries are off).
void ShowObituary(const MapObject *victim, const MapObject *source,
                  const DamageDefinition *damage);
// The template with its %-codes replaced: %o "the player", %k "a foe", %% one "%", any other
// letter nothing, any other character kept after its "%", a trailing "%" dropped.
std::string SubstituteObituary(const char *template_text);
// Shows the substituted template as a console and HUD message when the victim is the
// display player's.
void FormatObituary(const char *template_text, const MapObject *victim);
