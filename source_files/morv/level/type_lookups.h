// The line and sector types of map special numbers: what the map readers, the thing loaders,
// the specials and the savegame code turn a linedef or sector special into.
//
// A number defined in lines.ddf or sectors.ddf wins; a Boom generalized number without an
// entry gets the type made for it on demand (valid until the level is freed, see
// ddf/boom_types.h); any other number warns and gets the default type. Main thread only.

#pragma once

class LineType;
class SectorType;

// Null for a number below 1 (no special).
const LineType *P_LookupLineType(int number);
// Null for a number below 1 (no special).
const SectorType *P_LookupSectorType(int number);
