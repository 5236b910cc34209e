// The player record: one participant of the game, with its body, view, tic command, health,
// armour, powers, keys, weapon slots, stores, scores and weapon sprites.
//
// Up to kMaximumPlayers records exist, one per slot of players (null for an empty slot).
// The game flow creates them with CreatePlayer when a game starts and deletes them all with
// DestroyAllPlayers; it sets console_player and display_player (-1 while there is none).
// The tic loop fills command_ring_ through build_command_ and copies the command of the tic
// being run into tic_command_; the game ticker, the player movement and the weapon code work
// on the rest. The savegame names of the members are those of the struct table "player_t"
// (and "playerweapon_t", "playerammo_t", "playerinv_t", "playercounter_t", "pspdef_t").
// Main thread only.

#pragma once

#include <cstdint>

#include "ddf/benefits_and_conditions.h"  // kTotalArmourTypes, kTotalPowerTypes
#include "kri/colour.h"
#include "morv/core/tic_command.h"

class Colourmap;
class MapObjectDefinition;
class WeaponDefinition;
struct MapObject;
struct SoundEffect;
struct State;

constexpr int kMaximumPlayers = 16;
constexpr int kTicCommandRingSize = 12;   // commands built ahead per player
constexpr int kPlayerNameLength = 32;     // with the terminating NUL: at most 31 characters
constexpr int kMaximumWeapons = 64;       // weapon slots of one player
constexpr int kTotalWeaponBindKeys = 10;  // weapon keys 0..9
constexpr int kTotalAmmunitionTypes = 99;
constexpr int kTotalInventoryTypes = 99;
constexpr int kTotalCounterTypes = 99;
constexpr int kTotalPlayerSprites = 4;
constexpr int kTotalWeaponAttacks = 4;  // attacks 1 to 4 of a weapon
constexpr float kMaximumTotalArmour = 999.0f;
constexpr PackedColour kDefaultDamageColour = 0xFF0000FF;

// Values of ready_weapon_ and pending_weapon_ besides a slot number.
constexpr int KWeaponSelectionNone = -1;      // hold nothing (pending: lower and hold nothing)
constexpr int KWeaponSelectionNoChange = -2;  // pending only: keep the ready weapon

enum PlayerState
{
    kPlayerStateAlive = 0,
    kPlayerStateDead = 1,    // also a new record, before the game flow spawns its body
    kPlayerStateReborn = 2,  // waiting to be respawned: the local builder sets no use button
};

// player_flags_ bits; the others belong to the game flow.
enum PlayerFlag
{
    kPlayerFlagConsole = 1,  // the console player
    kPlayerFlagBot = 4,      // driven by a bot
};

// cheats_ bits.
enum PlayerCheat
{
    kPlayerCheatNoClip = 1,
    kPlayerCheatGodMode = 2,
};

// Positions in psprites_.
enum PlayerSpritePosition
{
    kPlayerSpriteWeapon = 0,
    kPlayerSpriteFlash = 1,
    kPlayerSpriteCrosshair = 2,
    kPlayerSpriteSpare = 3,  // reset, never started
};

// playerweapon_t flags bits.
enum PlayerWeaponFlag
{
    kPlayerWeaponRemoving = 1,  // lowered, then emptied
};

// One weapon slot (savegame "playerweapon_t").
struct playerweapon_t
{
    const WeaponDefinition *info = nullptr;  // null for an empty slot
    bool owned = false;
    int flags = 0;                               // PlayerWeaponFlag bits
    int clip_size = 0;                           // rounds in the clip of attack 1
    int sa_clip_size = 0;                        // attack 2
    int ta_clip_size = 0;                        // attack 3
    int fa_clip_size = 0;                        // attack 4
    int reload_count[kTotalWeaponAttacks] = {};  // taken into the clip by this reload; not saved
    int model_skin = 0;
};

// {amount held, limit} stores (savegame "playerammo_t", "playerinv_t", "playercounter_t").
struct playerammo_t
{
    int num = 0;
    int max = 0;
};
struct playerinv_t
{
    int num = 0;
    int max = 0;
};
struct playercounter_t
{
    int num = 0;
    int max = 0;
};

// One weapon sprite (savegame "pspdef_t"); its runner belongs to the weapon state machine.
struct pspdef_t
{
    const State *state = nullptr;       // null: the sprite is off
    const State *next_state = nullptr;  // entered when tics runs out
    int tics = 0;                       // -1 for ever
    float sx = 0, sy = 0;               // offset; sy 0 fully raised to 96 fully lowered
    float old_sx = 0, old_sy = 0;       // at the start of the tic
    float visibility = 0;               // 0..1 translucency now
    float vis_target = 0;               // 0..1 translucency aimed at
};

struct Player;

// Fills one command for the player; data is the player's build_data_.
using TicCommandBuilder = void (*)(Player *player, void *data, TicCommand *command);

// Members in the order of the record; the savegame name follows in brackets where saved.
// A new record is all zeroes; CreatePlayer and GiveInitialBenefits give it its first values.
struct Player
{
    // A new life: every per-life member reset, the slot, name, flags, scores, tic commands
    // and builder kept.
    void Reborn();

    int player_number_ = 0;                     // [pnum] slot 0..15
    TicCommand tic_command_{};                  // the command of the tic being run
    int player_state_ = kPlayerStateAlive;      // [playerstate] PlayerState
    int player_flags_ = 0;                      // [playerflags] PlayerFlag bits
    MapObject *map_object_ = nullptr;           // [mo] the body; null between levels
    char player_name_[kPlayerNameLength] = {};  // [playername]
    float actual_speed_ = 0;                    // [actual_speed]
    float view_z_ = 0;                          // [viewz] eye height, bob included
    float previous_view_z_ = 0;
    float view_height_ = 0;           // [viewheight]
    float delta_view_height_ = 0;     // [deltaviewheight]
    float standard_view_height_ = 0;  // [std_viewheight]
    float bob_ = 0;                   // 0..16
    int weapon_bob_tics_ = 0;         // bob phase while erraticism holds level_time
    float kick_offset_ = 0;
    int zoom_fov_ = 0;                                                 // [zoom_fov] 0 not zoomed
    float health_ = 0;                                                 // [health]
    float armours_[kTotalArmourTypes] = {};                            // [armours]
    const MapObjectDefinition *armour_types_[kTotalArmourTypes] = {};  // [armour_types]
    float total_armour_ = 0;                                           // at most 999
    float powers_[kTotalPowerTypes] = {};  // [powers] tics left by DDF power number; <0 permanent
    int keep_powers_ = 0;                  // [keep_powers]
    int cards_ = 0;                        // [cards_ke]
    int ready_weapon_ = 0;                 // [ready_wp] a slot or KWeaponSelectionNone
    int pending_weapon_ = 0;               // [pending_wp] a slot or a selection value
    playerweapon_t weapons_[kMaximumWeapons];  // [weapons]
    int key_choices_[kTotalWeaponBindKeys] = {};
    int available_weapons_[kTotalWeaponBindKeys] = {};
    playerammo_t ammo_[kTotalAmmunitionTypes];      // [ammo]
    playerinv_t inventory_[kTotalInventoryTypes];   // [inventory]
    playercounter_t counters_[kTotalCounterTypes];  // [counters]
    bool attack_down_[kTotalWeaponAttacks] = {};
    bool use_down_ = false;
    bool action_down_[2] = {};
    int cheats_ = 0;        // [cheats] PlayerCheat bits
    int refire_ = 0;        // [refire]
    int frags_ = 0;         // [frags]
    int total_frags_ = 0;   // [totalfrags]
    int kill_count_ = 0;    // [killcount]
    int item_count_ = 0;    // [itemcount]
    int secret_count_ = 0;  // [secretcount]
    int level_tics_ = 0;
    int damage_count_ = 0;
    int bonus_count_ = 0;
    MapObject *attacker_ = nullptr;  // forgotten when that object is removed
    float damage_pain_ = 0;
    PackedColour damage_colour_ = 0;
    int extra_light_ = 0;
    bool flash_ = false;  // [flash_b]
    const Colourmap *effect_colourmap_ = nullptr;
    int effect_left_ = 0;
    pspdef_t psprites_[kTotalPlayerSprites];  // [psprites]
    int action_sprite_ = 0;
    int jump_wait_ = 0;  // [jumpwait]
    int idle_wait_ = 0;  // [idlewait]
    int splash_wait_ = 0;
    int air_in_lungs_ = 0;     // [air_in_lungs]
    bool underwater_ = false;  // [underwater]
    bool airless_ = false;     // [airless]
    bool swimming_ = false;
    bool wet_feet_ = false;
    int grin_count_ = 0;
    int rampage_tics_ = 0;
    int remember_attack_[kTotalWeaponAttacks] = {};
    int weapon_last_frame_ = 0;
    TicCommand command_ring_[kTicCommandRingSize]{};  // command of tic t in slot t mod 12
    TicCommandBuilder build_command_ = nullptr;       // null: the player builds no commands
    void *build_data_ = nullptr;                      // the bot record for bots
};

extern Player *players[kMaximumPlayers];
extern int total_players;   // created players, bots included
extern int total_bots;      // how many of them are bots
extern int console_player;  // the local player's slot; -1 when none
extern int display_player;  // the slot whose view is shown; -1 when none

// The jetpack sound groups, looked up by the first CreatePlayer; null for a sound the
// definitions do not have.
enum JetpackSound
{
    kJetpackSoundIdle = 0,  // "JPIDLE"
    kJetpackSoundMove,      // "JPMOVE"
    kJetpackSoundRise,      // "JPRISE"
    kJetpackSoundDown,      // "JPDOWN"
    kJetpackSoundFlow,      // "JPFLOW"
    kTotalJetpackSounds
};
extern const SoundEffect *jetpack_sounds[kTotalJetpackSounds];

// Creates the record of slot pnum, named from the language entry "Player<n>Name" or
// "Player<n>" (n = pnum + 1); a bot slot also gets its bot record (CreateBot), which names it
// "Bot<n>". A slot outside 0..15 or an occupied one is fatal.
void CreatePlayer(int pnum, bool is_bot);
// Deletes every record, a bot's record with its player; both counts 0, console_player and
// display_player -1.
void DestroyAllPlayers();

// available_weapons_ from the owned slots' BINDKEY (an owned slot without a weapon is
// fatal).
void UpdateAvailableWeapons(Player *player);
// Clears the armour type of every class at 0 points or below; total_armour_ = the sum of
// the points (negative ones included), at most 999.
void UpdateTotalArmour(Player *player);

// Starting equipment from the player's thing: health, air, stores, armour and keys reset,
// the weapon selection cleared and every FREE weapon given. Weapon slots and powers are
// left as they are.
void GiveInitialBenefits(Player *player, const MapObjectDefinition *thing);

// ---- The players of the HUD scripts ---------------------------------------------------
//
// The players the HUD scripts ask about and draw. The script hooks set them, the script
// functions hud.set_render_who and player.set_who choose them, and DestroyAllPlayers clears
// them.

extern Player *hud_query_player;   // every player-module answer is about this player
extern Player *hud_render_player;  // hud.render_world and hud.render_automap draw its view

// Both to the player at display_player (the load_game, begin_level and draw_all hooks).
void SetHudPlayersToDisplayPlayer();
// Both to the player at console_player (the new_game hook, which runs before any level).
void SetHudPlayersToConsolePlayer();
// Both to none: the players they point at are being freed (DestroyAllPlayers).
void ForgetHudPlayers();
