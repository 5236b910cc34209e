// Savegame slots: the sub-folders of the savegame folder and the files in them.
//
// A slot is "slot%03d" for slots 0 to 999, or "current", the working slot that mirrors the
// game being played. A slot holds "head.msv" (the game) and one file per hub map left
// through a hub exit, named after the map. Main thread only.

#pragma once

#include <string>

constexpr int kSaveSlotCount = 1000;                 // slots 0 to 999
constexpr const char *kCurrentSaveSlot = "current";  // the working slot
// The game in play while a load over it runs, in the savegame folder beside the slots.
constexpr const char *kKeptGameFileName = "kept_game.msv";

// "slot%03d"; an empty string, with a warning, for a slot outside 0..999.
std::string SV_SlotName(int slot);
// The savegame folder joined with "slot/name.msv".
std::string SV_FileName(const std::string &slot_name, const std::string &name);
// The file name (without extension) of a hub map: the map's name with A-Z lowered and
// every character outside [a-z0-9_] turned into '_', so no name leaves its slot folder;
// a map whose name would be "head" gets "_head", so it never replaces the game's own file.
std::string SV_HubMapName(const std::string &map_name);
// Makes the slot folder when missing and deletes every file in it (folders stay).
void SV_ClearSlot(const std::string &slot_name);
// Copies every file of one slot into another, replacing files of the same name; a failure
// is fatal. The destination folder must exist (SV_ClearSlot makes it).
void SV_CopySlot(const std::string &source_name, const std::string &destination_name);
// Makes the destination slot a copy of the source slot without ever leaving it half
// written: the files go into the folder "destination.tmp", which then takes the place of the
// destination folder in one step. False, with a warning, when a file cannot be copied or the
// folder cannot be replaced; the destination is then as it was.
bool SV_ReplaceSlotWithCopy(const std::string &source_name, const std::string &destination_name);
