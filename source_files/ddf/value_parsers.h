// The shared DDF value parsers: each reads one field's text into a member of a kind record.
//
// Command-table rows (ddf/command_table.h) name these as their parse_command; kinds also call
// them directly. The storage type of each parser is fixed (below) and must match the member
// the row locates. Bad input is reported through DDFReportProblem (a warning unless strict)
// or DDFError (fatal), in the words of each parser; after a problem the member is left as
// each parser says.
//
// The parsers of values that name other definitions (attacks, colourmaps, sounds) live with
// the kind they look up.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"
#include "kri/colour.h"

// Appearance bits of WHEN_APPEAR.
enum DDFAppearance : uint32_t
{
    kAppearSkill1 = 0x001,
    kAppearSkill2 = 0x002,
    kAppearSkill3 = 0x004,
    kAppearSkill4 = 0x008,
    kAppearSkill5 = 0x010,
    kAppearSkillBits = 0x01F,
    kAppearSingle = 0x100,  // single player
    kAppearCoop = 0x200,
    kAppearDeathmatch = 0x400,
    kAppearModeBits = 0x700,
    kAppearEverywhere = 0x71F,
};

void DDFMainGetInteger(const char *contents, void *storage);     // int32_t
void DDFMainGetBoolean(const char *contents, void *storage);     // bool
void DDFMainGetString(const char *contents, void *storage);      // std::string
void DDFMainGetLumpName(const char *contents, void *storage);    // std::string
void DDFMainGetAngle(const char *contents, void *storage);       // BAMAngle
void DDFMainGetSlope(const char *contents, void *storage);       // float
void DDFMainGetPercent(const char *contents, void *storage);     // float, 0 to 1
void DDFMainGetPercentAny(const char *contents, void *storage);  // float, unchecked
void DDFMainGetFloat(const char *contents, void *storage);       // float
void DDFMainGetTime(const char *contents, void *storage);        // int32_t tics
void DDFMainGetRGB(const char *contents, void *storage);         // PackedColour
void DDFReadWhenAppear(const char *contents, void *storage);     // uint32_t DDFAppearance bits
void DDFMainGetBitSet(const char *contents, void *storage);      // uint32_t

// Degrees to a BAMAngle as DDF reads angles: negative degrees turn once more.
BAMAngle DDFDegreesToAngle(float degrees);
// Degrees to the slope DDF stores (clamped near vertical).
float DDFDegreesToSlope(float degrees);
