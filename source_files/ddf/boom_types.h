// Generalized Boom line and sector types: the numbers whose bits spell out a behaviour
// (linedef specials 12160 to 32767, sector specials 32 to 65535) become ordinary line and
// sector types on first use.
//
// Level loading looks a number up in line_types / sector_types first (so a number that
// lines.ddf or sectors.ddf defines wins) and only then, for a number in range, asks
// DDFObtainBoomLineType / DDFObtainBoomSectorType. The types made live in
// generated_line_types and generated_sector_types until DDFDiscardBoomTypes, which must run
// when a level is freed and before a savegame's level is loaded; pointers to them are not
// valid after that.

#pragma once

#include <cstdint>

#include "ddf/line_type.h"
#include "ddf/sector_type.h"

extern LineTypeContainer generated_line_types;
extern SectorTypeContainer generated_sector_types;

bool DDFIsBoomLineType(int32_t number);    // 12160 to 32767
bool DDFIsBoomSectorType(int32_t number);  // 32 to 65535

// The generated type of a number, made on first use. The number must be in range.
LineType *DDFObtainBoomLineType(int32_t number);
SectorType *DDFObtainBoomSectorType(int32_t number);

// Deletes every generated type.
void DDFDiscardBoomTypes();

// Fill a type that has its defaults from the bits of a number (in range).
void DDFDecodeBoomLine(LineType *line, int32_t number);
void DDFDecodeBoomSector(SectorType *sector, int32_t number);
