// Savegame tables of the players.

#include "morv/flow/savegame_player_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ddf/states.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/flow/player_starts.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/flow/savegame_contents.h"
#include "morv/flow/savegame_references.h"
#include "morv/flow/savegame_structures.h"
#include "morv/rules/bot_think.h"
#include "morv/rules/player.h"
#include "morv/rules/player_think.h"

namespace
{
// Shared by the writer and the reader of weapon states, whose buffers are both sized from it.
constexpr size_t kLongestReference = 255;

// Value must match the declared element type of the member, because the untyped pointer gives the
// compiler nothing to check and the index moves by the size of Value.
template <typename Value>
Value &Element(void *storage, int index)
{
    return static_cast<Value *>(storage)[index];
}

// Element `index` of a member of records of the struct, as a nested element chunk.
template <typename Record, SaveStructDef *Struct>
void GetElement(void *storage, int index)
{
    // A counterpart describes the struct as the file holds it, and the element is loaded by that
    // description, so its fields may differ from the current table.
    if (Struct->counterpart != nullptr)
    {
        SV_LoadStruct(&Element<Record>(storage, index), Struct->counterpart);
        return;
    }
    // Room for the four letters of a chunk marker, such as "weap", and the closing zero.
    char marker[5];
    SV_GetMarker(marker);
    // The element was written as a chunk of its own, so it has to be read past even when it cannot
    // be stored. Otherwise the next element would start reading in the middle of this one.
    SV_SkipReadChunk(marker);
}

// The struct is a template argument, so each use is a separate function with the plain (storage,
// index) signature that a field entry needs. Record and Struct have to describe the same type.
template <typename Record, SaveStructDef *Struct>
void PutElement(void *storage, int index)
{
    SV_WriteStruct(&Element<Record>(storage, index), Struct);
}

void GetPlayerName(void *storage, int index)
{
    // The whole name counts as one element of the field, not one per character, so no index but 0
    // makes sense.
    KRI_ASSERT(index == 0);
    char *name = static_cast<char *>(storage);
    char *text = SV_GetString();
    // A name too long for the member is cut to kPlayerNameLength less one characters and still
    // ends in a zero; a null string becomes an empty name.
    std::snprintf(name, kPlayerNameLength, "%s", text != nullptr ? text : "");
    SV_FreeString(text);
}

void PutPlayerName(void *storage, int index)
{
    KRI_ASSERT(index == 0);
    // The member is itself a zero-terminated character array, so its address can be passed on
    // directly.
    SV_PutString(static_cast<const char *>(storage));
}

// Weapons are looked up by name, so a save does not depend on the order in which they are defined.
// A null text leaves the weapon slot without a definition.
void GetWeaponInfo(void *storage, int index)
{
    char *text = SV_GetString();
    Element<const WeaponDefinition *>(storage, index) =
        text != nullptr ? ddf_weapons.FindByName(text) : nullptr;
    SV_FreeString(text);
}

void PutWeaponInfo(void *storage, int index)
{
    const WeaponDefinition *weapon = Element<const WeaponDefinition *>(storage, index);
    // The name is held by the definition itself, so its characters stay valid for the call without
    // a temporary string.
    SV_PutString(weapon != nullptr ? weapon->name_.c_str() : nullptr);
}

// The weapon sprites use this for both state and next_state. A null text means no state;
// SV_FindWeaponState also gives null for a text it refuses.
void GetWeaponState(void *storage, int index)
{
    char *text = SV_GetString();
    Element<const State *>(storage, index) = text != nullptr ? SV_FindWeaponState(text) : nullptr;
    SV_FreeString(text);
}

void PutWeaponState(void *storage, int index)
{
    const State *state = Element<const State *>(storage, index);
    // The reference is a temporary string that lasts until this statement ends, so it must be
    // written within the same expression.
    SV_PutString(state != nullptr ? SV_WeaponStateReference(state).c_str() : nullptr);
}

// ---- Field tables --------------------------------------------------------------------------

constexpr SaveFieldType kWeaponType = {kSaveFieldStruct, 0, "playerweapon_t"};
// The name has to agree with the one in the matching struct definition at the end of the file,
// here sv_struct_playerammo. The weapon sprites are the exception.
constexpr SaveFieldType kAmmoType = {kSaveFieldStruct, 0, "playerammo_t"};
constexpr SaveFieldType kInventoryType = {kSaveFieldStruct, 0, "playerinv_t"};
constexpr SaveFieldType kCounterType = {kSaveFieldStruct, 0, "playercounter_t"};
// The sub-name the files carry for the weapon sprites.
constexpr SaveFieldType kSpriteType = {kSaveFieldStruct, 0, "psprite_t"};

// Serves to measure member offsets, like the dummies after it. It is not entered in the players
// array and so is not counted as a player.
Player player_dummy;
playerweapon_t weapon_dummy;
playerammo_t ammo_dummy;
playerinv_t inventory_dummy;
playercounter_t counter_dummy;
pspdef_t sprite_dummy;

#define SV_MEMBER(dummy, member) SaveMemberOffset(dummy, dummy.member)
// Covers single values only, as the count is fixed at 1. Array members spell out their entry to
// give the number of elements.
#define SV_FLOAT(dummy, member, name) \
    {SV_MEMBER(dummy, member), name, 1, kSaveTypeFloat, SR_GetFloat, SR_PutFloat}
#define SV_INT(dummy, member, name) \
    {SV_MEMBER(dummy, member), name, 1, kSaveTypeInteger, SR_GetInt, SR_PutInt}
// The file type is the same as for SV_INT, but the access functions differ. They must fit the C++
// type of the member, or a load would write the wrong number of bytes.
#define SV_BOOL(dummy, member, name) \
    {SV_MEMBER(dummy, member), name, 1, kSaveTypeInteger, SR_GetBoolean, SR_PutBoolean}

// Some members have no entry: build_command_ and build_data_ are set again by
// SaveGamePlayerFinish, while action_sprite_ and remember_attack_ keep the values given at
// creation. The empty entry ends the table, which is passed on without a count.
SaveField player_fields[] = {
    SV_INT(player_dummy, player_number_, "pnum"),
    SV_INT(player_dummy, player_state_, "playerstate"),
    SV_INT(player_dummy, player_flags_, "playerflags"),
    {SV_MEMBER(player_dummy, player_name_), "playername", 1, kSaveTypeString, GetPlayerName,
     PutPlayerName},
    {SV_MEMBER(player_dummy, map_object_), "mo", 1, kSaveIndexMobjs, SR_MobjGetIndex,
     SR_MobjPutIndex},
    SV_FLOAT(player_dummy, view_z_, "viewz"),
    SV_FLOAT(player_dummy, view_height_, "viewheight"),
    SV_FLOAT(player_dummy, delta_view_height_, "deltaviewheight"),
    SV_FLOAT(player_dummy, standard_view_height_, "std_viewheight"),
    SV_INT(player_dummy, zoom_fov_, "zoom_fov"),
    SV_FLOAT(player_dummy, actual_speed_, "actual_speed"),
    SV_FLOAT(player_dummy, health_, "health"),
    {SV_MEMBER(player_dummy, armours_), "armours", kTotalArmourTypes, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    {SV_MEMBER(player_dummy, armour_types_), "armour_types", kTotalArmourTypes, kSaveTypeString,
     SR_MobjGetType, SR_MobjPutType},
    {SV_MEMBER(player_dummy, powers_), "powers", kTotalPowerTypes, kSaveTypeFloat, SR_GetFloat,
     SR_PutFloat},
    SV_INT(player_dummy, keep_powers_, "keep_powers"),
    SV_INT(player_dummy, cards_, "cards_ke"),
    SV_INT(player_dummy, frags_, "frags"),
    SV_INT(player_dummy, total_frags_, "totalfrags"),
    SV_INT(player_dummy, ready_weapon_, "ready_wp"),
    SV_INT(player_dummy, pending_weapon_, "pending_wp"),
    {SV_MEMBER(player_dummy, weapons_), "weapons", kMaximumWeapons, kWeaponType,
     GetElement<playerweapon_t, &sv_struct_playerweapon>,
     PutElement<playerweapon_t, &sv_struct_playerweapon>},
    {SV_MEMBER(player_dummy, ammo_), "ammo", kTotalAmmunitionTypes, kAmmoType,
     GetElement<playerammo_t, &sv_struct_playerammo>,
     PutElement<playerammo_t, &sv_struct_playerammo>},
    {SV_MEMBER(player_dummy, inventory_), "inventory", kTotalInventoryTypes, kInventoryType,
     GetElement<playerinv_t, &sv_struct_playerinv>,
     PutElement<playerinv_t, &sv_struct_playerinv>},
    {SV_MEMBER(player_dummy, counters_), "counters", kTotalCounterTypes, kCounterType,
     GetElement<playercounter_t, &sv_struct_playercounter>,
     PutElement<playercounter_t, &sv_struct_playercounter>},
    SV_INT(player_dummy, cheats_, "cheats"),
    SV_INT(player_dummy, refire_, "refire"),
    SV_INT(player_dummy, kill_count_, "killcount"),
    SV_INT(player_dummy, item_count_, "itemcount"),
    SV_INT(player_dummy, secret_count_, "secretcount"),
    SV_INT(player_dummy, jump_wait_, "jumpwait"),
    SV_INT(player_dummy, idle_wait_, "idlewait"),
    SV_INT(player_dummy, air_in_lungs_, "air_in_lungs"),
    SV_BOOL(player_dummy, underwater_, "underwater"),
    SV_BOOL(player_dummy, airless_, "airless"),
    SV_BOOL(player_dummy, flash_, "flash_b"),
    // Held since the weapon last looked at its buttons: a weapon that does not fire
    // automatically waits for a fresh press, and use acts once a press.
    {SV_MEMBER(player_dummy, attack_down_), "attack_down", kTotalWeaponAttacks, kSaveTypeInteger,
     SR_GetBoolean, SR_PutBoolean},
    SV_BOOL(player_dummy, use_down_, "use_down"),
    // The weapon slot each weapon key chose last, which its next press cycles on from.
    {SV_MEMBER(player_dummy, key_choices_), "key_choices", kTotalWeaponBindKeys,
     kSaveTypeInteger, SR_GetInt, SR_PutInt},
    {SV_MEMBER(player_dummy, psprites_), "psprites", kTotalPlayerSprites, kSpriteType,
     GetElement<pspdef_t, &sv_struct_pspdef>, PutElement<pspdef_t, &sv_struct_pspdef>},
    {},
};

// The definition goes by name and the rest as numbers. When a file has no model_skin, the 1 set by
// SaveGamePlayerCreateElems stays in place.
SaveField weapon_fields[] = {
    {SV_MEMBER(weapon_dummy, info), "info", 1, kSaveTypeString, GetWeaponInfo, PutWeaponInfo},
    SV_BOOL(weapon_dummy, owned, "owned"),
    SV_INT(weapon_dummy, flags, "flags"),
    SV_INT(weapon_dummy, clip_size, "clip_size"),
    SV_INT(weapon_dummy, sa_clip_size, "sa_clip_size"),
    SV_INT(weapon_dummy, ta_clip_size, "ta_clip_size"),
    SV_INT(weapon_dummy, fa_clip_size, "fa_clip_size"),
    SV_INT(weapon_dummy, model_skin, "model_skin"),
    {},
};

// Nested in a player through PutElement, one chunk for each of the kTotalAmmunitionTypes elements.
SaveField ammo_fields[] = {
    SV_INT(ammo_dummy, num, "num"),
    SV_INT(ammo_dummy, max, "max"),
    {},
};

SaveField inventory_fields[] = {
    SV_INT(inventory_dummy, num, "num"),
    SV_INT(inventory_dummy, max, "max"),
    {},
};

SaveField counter_fields[] = {
    SV_INT(counter_dummy, num, "num"),
    SV_INT(counter_dummy, max, "max"),
    {},
};

// old_sx and old_sy are left out on purpose of the table; SaveGamePlayerFinish copies them from
// the loaded sx and sy.
SaveField sprite_fields[] = {
    {SV_MEMBER(sprite_dummy, state), "state", 1, kSaveTypeString, GetWeaponState, PutWeaponState},
    {SV_MEMBER(sprite_dummy, next_state), "next_state", 1, kSaveTypeString, GetWeaponState,
     PutWeaponState},
    SV_INT(sprite_dummy, tics, "tics"),
    SV_FLOAT(sprite_dummy, visibility, "visibility"),
    SV_FLOAT(sprite_dummy, vis_target, "vis_target"),
    // The offset: the bob, and how far a weapon going up or down has come.
    SV_FLOAT(sprite_dummy, sx, "sx"),
    SV_FLOAT(sprite_dummy, sy, "sy"),
    {},
};

#undef SV_BOOL
#undef SV_INT
#undef SV_FLOAT
#undef SV_MEMBER

// ---- The array -----------------------------------------------------------------------------

int CountPlayers()
{
    // A game being saved has at least one player, and CheckLoadedPlayers refuses a load without
    // any.
    KRI_ASSERT(total_players > 0);
    return total_players;
}

// The index counts players and is not a player number. Players sit in the slot of their number, so
// two players numbered 0 and 3 leave empty slots between them, and indexing the array directly
// would hit those.
void *FetchPlayer(int index)
{
    return SaveGamePlayerFindByIndex(index);
}

void SaveGamePlayerCreateElems(int count)
{
    PrintDebug("SaveGamePlayerCreateElems...\n");
    // The players of the running level are removed before the slots are filled below, which would
    // otherwise overwrite the pointers to them.
    DestroyAllPlayers();
    if (count > kMaximumPlayers)
    {
        SV_ReportCorrupt("LOADGAME: too many players (%d)\n", count);
        // Reporting does not end the function, so the count is set to 0 to keep the loop from
        // writing past the players array. The finish routine then finds no players and refuses the
        // load.
        count = 0;
    }
    total_players = count;
    // Counted up again in SaveGamePlayerFinish, once for each loaded player with the bot flag.
    total_bots = 0;
    for (int slot = 0; slot < count; slot++)
    {
        Player *player = new Player{};
        // Marks a player whose number has not been loaded. If the field is missing from the file,
        // CheckLoadedPlayers sees the negative number and reports it.
        player->player_number_ = -1;
        std::snprintf(player->player_name_, kPlayerNameLength, "Player%d", 0);
        // Stands until the key_choices field is loaded, and remains for a file without that field.
        for (int &choice : player->key_choices_)
            choice = -1;
        player->action_sprite_ = -1;
        for (int &attack : player->remember_attack_)
            attack = -1;
        // Set beforehand so that a weapon whose file entry lacks model_skin still has skin 1.
        for (playerweapon_t &weapon : player->weapons_)
            weapon.model_skin = 1;
        // The slot is provisional: elements are filled in file order, and the player moves to the
        // slot of its own number at the end of the load.
        players[slot] = player;
    }
}

// The loaded players can take their slots: each has a number of its own and an object.
bool CheckLoadedPlayers()
{
    bool taken[kMaximumPlayers] = {};
    bool any = false;
    // Walks every slot rather than the first total_players, skipping the empty ones.
    for (int old_slot = 0; old_slot < kMaximumPlayers; old_slot++)
    {
        const Player *player = players[old_slot];
        if (player == nullptr)
            continue;
        const int pnum = player->player_number_;
        // The order of the tests matters: both range checks come before taken is indexed with the
        // number. A bad player is reported and the walk goes on, so one load can report several.
        if (pnum < 0)
            SV_ReportCorrupt("LOADGAME: player did not load (index %d) !\n", old_slot);
        else if (pnum >= kMaximumPlayers)
            SV_ReportCorrupt("LOADGAME: player with bad index (%d) !\n", pnum);
        else if (player->map_object_ == nullptr)
            SV_ReportCorrupt("LOADGAME: Player %d has no mobj !\n", pnum);
        else if (taken[pnum])
            SV_ReportCorrupt("LOADGAME: Two players with same number !\n");
        else
            taken[pnum] = any = true;
    }
    if (!any)
        SV_ReportCorrupt("LOADGAME: No players !!\n");
    // Looks at the error state as a whole, so an error reported earlier in the load also keeps the
    // players from being moved.
    return !SV_HasError();
}

void SaveGamePlayerFinish()
{
    // Players that cannot take their slots stay where they were made, so that the refused
    // load frees them with the others.
    if (!CheckLoadedPlayers())
        return;
    // Neither number is valid while the slots are being rearranged; both are settled after the
    // loop.
    console_player = -1;
    display_player = -1;
    Player *records[kMaximumPlayers];
    // All pointers are set aside first, because a target slot may still hold a player not yet
    // moved. With numbers 1 and 0 in slots 0 and 1, moving in place would overwrite the second
    // player with the first.
    for (int slot = 0; slot < kMaximumPlayers; slot++)
    {
        records[slot] = players[slot];
        players[slot] = nullptr;
    }
    int first = -1;
    int console = -1;
    int display = -1;
    for (int old_slot = 0; old_slot < kMaximumPlayers; old_slot++)
    {
        Player *player = records[old_slot];
        if (player == nullptr)
            continue;
        const int pnum = player->player_number_;
        // Cannot hit an occupied slot or leave the array, since CheckLoadedPlayers has confirmed
        // that the numbers are in range and distinct.
        players[pnum] = player;
        // Remembers the first player in file order, which need not have the lowest number.
        if (first < 0)
            first = pnum;
        // If several players carry the flag, the last one in file order is taken; the display flag
        // below works the same way.
        if (player->player_flags_ & kPlayerFlagConsole)
            console = pnum;
        if (player->player_flags_ & kPlayerFlagDisplay)
            display = pnum;
        if (player->player_flags_ & kPlayerFlagBot)
        {
            total_bots++;
            // The bot's record is made anew; its plans are not saved.
            CreateBot(player, true);
        }
        else
        {
            // A function pointer cannot be stored in a file, so a human player gets the local
            // command builder again.
            player->build_command_ = LocalTicCommandBuilder;
            player->build_data_ = nullptr;
        }
        // Has to wait until the weapons and armours are loaded, since both calls refresh what is
        // derived from them.
        UpdateAvailableWeapons(player);
        UpdateTotalArmour(player);
        // Nothing is drawn between an offset the file does not hold and the loaded one.
        for (pspdef_t &sprite : player->psprites_)
        {
            sprite.old_sx = sprite.sx;
            sprite.old_sy = sprite.sy;
        }
    }
    console_player = console;
    display_player = display;
    // Without a console flag the first loaded player takes the role. The check above ensures that
    // there is one, so first is not -1 here.
    if (console_player < 0)
        SetConsolePlayer(first);
    // Comes after the console player is settled, because that player is the substitute when nobody
    // has the display flag.
    if (display_player < 0)
        SetDisplayPlayer(console_player);
}
}  // namespace

std::string SV_WeaponStateReference(const State *state)
{
    KRI_ASSERT(ddf_weapons.Count() > 0);
    // The index is the distance from the start of the state table, so the pointer must lead into
    // that table. Index 0 does not count as a real state.
    int number = static_cast<int>(state - ddf_states.data());
    if (number <= 0 || number >= ddf_state_count)
    {
        PrintWarning("SAVEGAME: weapon is in invalid state %d\n", number);
        const StateGroup &group = ddf_weapons.At(0)->state_grp_;
        // The first state of the first weapon is used instead, or 0 when that weapon has no
        // states, so that saving can go on.
        number = !group.empty() ? group[0].first : 0;
    }
    const WeaponDefinition *owner = ddf_weapons.At(0);
    // Searched from the end, so if several weapons contain the state, the one defined last is
    // named. If none does, the owner stays the weapon at place 0.
    for (int i = ddf_weapons.Count() - 1; i >= 0; i--)
    {
        if (StateGroupContains(ddf_weapons.At(i)->state_grp_, number))
        {
            owner = ddf_weapons.At(i);
            break;
        }
    }
    // These values are used if the search for a label changes nothing. Offsets count from 1, so 1
    // means the labelled state itself.
    std::string label = "*";
    int offset = 1;
    SV_NearestStateLabel(owner->state_grp_, number, &label, &offset);
    char text[kLongestReference + 64];
    std::snprintf(text, sizeof(text), "%s:%s:%d", owner->name_.c_str(), label.c_str(), offset);
    return text;
}

const State *SV_FindWeaponState(const char *text)
{
    // The text is copied because the separators are overwritten with zeros further down, which the
    // constant input does not allow.
    char buffer[kLongestReference + 1];
    std::strncpy(buffer, text, kLongestReference);
    // strncpy adds no closing zero when the text fills the whole length, so it is set by hand.
    buffer[kLongestReference] = 0;
    char *first = std::strchr(buffer, ':');
    if (first == nullptr)
    {
        SV_ReportCorrupt("Corrupt savegame: bad weapon state 1: `%s'\n", buffer);
        return nullptr;
    }
    char *second = std::strchr(first + 1, ':');
    if (second == nullptr)
    {
        SV_ReportCorrupt("Corrupt savegame: bad weapon state 2: `%s'\n", buffer);
        return nullptr;
    }
    *first = 0;
    *second = 0;
    // With both colons replaced by zeros, the buffer holds three strings in a row: weapon name,
    // label and offset. These pointers lead into it and are valid only within this function.
    const char *label = first + 1;
    const char *offset_text = second + 1;
    const WeaponDefinition *weapon = ddf_weapons.FindByName(buffer);
    if (weapon == nullptr)
    {
        SV_ReportCorrupt("LOADGAME: no such weapon %s for state %s:%s\n", buffer, label,
                         offset_text);
        return nullptr;
    }
    // Held in a wide type so that adding an offset from the file does not overflow before the
    // range check below.
    long long number = DDFStateIndexForLabel(weapon->state_grp_, label, true);
    if (number == 0)
    {
        PrintWarning("LOADGAME: no such label `%s' for weapon state.\n", label);
        // The offset is ignored here, since it counts from a label that this weapon does not have;
        // the ready state is taken as it is.
        number = weapon->ready_state_;
    }
    else
    {
        // The offset counts from 1: if the label stands for state 40, an offset of 1 gives 40 and
        // an offset of 3 gives 42.
        number += SV_ReadStateOffset(offset_text) - 1;
    }
    // Applies to both branches, so neither a large offset nor an unset ready state can lead
    // outside the table or to index 0.
    if (number <= 0 || number >= ddf_state_count)
    {
        SV_ReportCorrupt("Corrupt savegame: bad weapon state 2: `%s:%s:%s'\n", buffer, label,
                         offset_text);
        return nullptr;
    }
    return &ddf_states[number];
}

// The player struct contains the other five as element chunks. Its field table names them through
// the header's declarations, so they can be defined after it.
SaveStructDef sv_struct_player = {nullptr, "player_t", "play", player_fields};
SaveStructDef sv_struct_playerweapon = {nullptr, "playerweapon_t", "weap", weapon_fields};
SaveStructDef sv_struct_playerammo = {nullptr, "playerammo_t", "ammo", ammo_fields};
SaveStructDef sv_struct_playerinv = {nullptr, "playerinv_t", "invy", inventory_fields};
SaveStructDef sv_struct_playercounter = {nullptr, "playercounter_t", "cntr", counter_fields};
SaveStructDef sv_struct_pspdef = {nullptr, "pspdef_t", "pspr", sprite_fields};

// The finish routine is essential here: until it has run, the players sit in file order and not in
// the slots of their numbers.
SaveArrayDef sv_array_players = {nullptr,      "players",   &sv_struct_player,
                                 true,         false,       CountPlayers,
                                 FetchPlayer,  SaveGamePlayerCreateElems,
                                 SaveGamePlayerFinish};
