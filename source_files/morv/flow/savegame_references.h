// Savegame references shared by the field tables: how a pointer into the level, the map
// objects, the players or the definitions is written as a number or a text and found again.
//
// Level records (sectors, lines, sides, extrafloors) and map objects are written as an
// index: 0 for none, else 1 + the position in their array or list. Definitions are written
// by name or number, so a savegame survives a reordering of the definitions. Every routine
// here is a field routine of savegame_structures.h: it reads or writes element `index` of
// the member at `storage`. Main thread only.

#pragma once

#include <string>
#include <vector>

#include "morv/flow/savegame_structures.h"

class Image;
class LineType;
class MapObjectDefinition;
class SectorType;
struct MapObject;
struct Player;
struct StateRange;
struct extrafloor_t;
struct line_t;
struct region_properties_t;
struct sector_t;
struct side_t;
struct surface_t;

constexpr SaveFieldType kSaveTypeString = {kSaveFieldString, 0, nullptr};
constexpr SaveFieldType kSaveIndexSectors = {kSaveFieldIndex, 4, "sectors"};
constexpr SaveFieldType kSaveIndexLines = {kSaveFieldIndex, 4, "lines"};
constexpr SaveFieldType kSaveIndexSides = {kSaveFieldIndex, 4, "sides"};
constexpr SaveFieldType kSaveIndexExtrafloors = {kSaveFieldIndex, 4, "extrafloors"};
constexpr SaveFieldType kSaveIndexMobjs = {kSaveFieldIndex, 4, "mobjs"};
constexpr SaveFieldType kSaveIndexPlayers = {kSaveFieldIndex, 4, "players"};

// ---- Level record indexes (kind 2) -------------------------------------------------------

// Reading an index outside the array warns ("LOADGAME: Invalid Sector: %d" and the like)
// and gives element 0, or none when the array is empty.
void SR_SectorGetIndex(void *storage, int index);
void SR_SectorPutIndex(void *storage, int index);
void SR_LineGetIndex(void *storage, int index);
void SR_LinePutIndex(void *storage, int index);
void SR_SideGetIndex(void *storage, int index);
void SR_SidePutIndex(void *storage, int index);
void SR_ExtrafloorGetIndex(void *storage, int index);
void SR_ExtrafloorPutIndex(void *storage, int index);

// ---- Map objects and players (kind 2) ----------------------------------------------------

// 0 for none, else 1 + the position in the live list; fatal for a pointer not in the list
// ("LOADGAME: No such MobjPtr: %p"); a number beyond it reports the file corrupt
// ("LOADGAME: Invalid Mobj: %d") and reads as none.
void SR_MobjGetIndex(void *storage, int index);
void SR_MobjPutIndex(void *storage, int index);
// 0 for none, else 1 + the position among the existing players in slot order.
void SR_PlayerGetIndex(void *storage, int index);
void SR_PlayerPutIndex(void *storage, int index);
int SaveGamePlayerGetIndex(const Player *player);
Player *SaveGamePlayerFindByIndex(int index);
// The live object `index` steps from the head; beyond the end the file is reported corrupt
// and the result is null.
MapObject *SaveGameMapObjectFindByIndex(int index);
int SaveGameMapObjectGetIndex(const MapObject *mo);
// Numbers the live objects once, so that the two lookups above take constant time until
// SV_ForgetMapObjectNumbers; a save numbers them at its start and a load once it has made
// its objects. The list must not change while they are numbered.
void SV_NumberMapObjects();
void SV_ForgetMapObjectNumbers();

// ---- Images and definitions (kind 3) -----------------------------------------------------

// "letter:name" (the image's kind letter and name); null for none.
void SR_LevelGetImage(void *storage, int index);
void SR_LevelPutImage(void *storage, int index);
std::string SV_ImageReference(const Image *image);
const Image *SV_FindImageByReference(const char *text);

// ":%d", the line or sector type's number; reading makes generated Boom types again. A text
// without the ':' reports the file corrupt.
void SR_LineGetSpecial(void *storage, int index);
void SR_LinePutSpecial(void *storage, int index);
void SR_SectorGetSpecial(void *storage, int index);
void SR_SectorPutSpecial(void *storage, int index);
// The number a line or sector type is written with: its own number (generated Boom types
// carry theirs too, so numbers round-trip through P_LookupLineType and P_LookupSectorType).
std::string SV_LineTypeReference(const LineType *type);
const LineType *SV_FindLineTypeByReference(const char *text);
const SectorType *SV_FindSectorTypeByReference(const char *text);

// The definition's name; "atk:NAME" reads as the thing the attack NAME spawns. An unknown
// name warns "LOADGAME: no such thing type '%s'" and gives none.
void SR_MobjGetType(void *storage, int index);
void SR_MobjPutType(void *storage, int index);
const MapObjectDefinition *SV_FindThingTypeByName(const char *name);

// The level's index helpers for the table modules.
int SV_SectorIndex(const sector_t *sector);
int SV_LineIndex(const line_t *line);

// ---- State references --------------------------------------------------------------------

// The nearest label at or before state `number` within the range of `group` that holds it
// ("*" when the range has none before it) and 1 + the states from there to `number`; false
// when no range of the group holds it.
bool SV_NearestStateLabel(const std::vector<StateRange> &group, int number, std::string *label,
                          int *offset);
// The offset of a state reference, kept within +-1000000000 so no sum with it overflows.
long long SV_ReadStateOffset(const char *text);
