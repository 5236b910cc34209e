// Savegame globals: the "Glob" chunk of named text values.

#include "morv/flow/savegame_globals.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kri/message.h"
#include "morv/flow/savegame_chunk.h"
#include "morv/images/image_lookup.h"
#include "morv/images/sky_image.h"

namespace
{
// Stores a SaveGlobals as pairs of name and text inside a "Glob" chunk. One table, kGlobalRows,
// drives both directions: SV_SaveGLOB formats each row into a "Vari" chunk, and SV_LoadGLOB looks
// each name up in the same table and parses its text into the same member. A name the table lacks
// is logged and passed over, and a value the file lacks keeps what SV_NewGLOB gave it. The structs
// that SV_NewGLOB and SV_LoadGLOB return belong to the caller, who ends them with SV_FreeGLOB.
constexpr int kImageSaveNameSize = 64;  // an image name with its NUL

// How a global's text reads and writes.
enum GlobalKind
{
    kGlobalText,        // the string; empty for none
    kGlobalFlags,       // GameFlags as "%d" of their bit set
    kGlobalInteger,     // "%d", read as a decimal integer
    kGlobalPrefixed,    // "%d", read with 0x (hexadecimal) and 0 (octal) prefixes
    kGlobalUnsigned64,  // "%llu", read with the same prefixes
    kGlobalImage,       // the image's letter, ':' and name; empty for none
    kGlobalCheck,       // "%d %u": a count and a checksum
};

// The member comes back as an untyped address which FormatGlobal and ParseGlobal cast by kind.
// Kind and member type must therefore agree, such as int for kGlobalInteger and uint64_t for
// kGlobalUnsigned64; the compiler does not notice a wrong pair.
struct GlobalRow
{
    const char *name;
    GlobalKind kind;
    void *(*member)(SaveGlobals &globals);  // the value this row reads and writes
};

// A lambda without captures converts to the plain function pointer in GlobalRow. It can also reach
// a nested member such as flags.gravity_, which a pointer to member cannot.
#define GLOBAL_MEMBER(field) \
    [](SaveGlobals &globals) -> void * { return &globals.field; }

// In the order they are written. GRAVITY lies inside the flags, which FLAGS clears when
// read, so it must come after FLAGS.
const GlobalRow kGlobalRows[] = {
    {"GAME", kGlobalText, GLOBAL_MEMBER(game)},
    {"LEVEL", kGlobalText, GLOBAL_MEMBER(level)},
    {"FLAGS", kGlobalFlags, GLOBAL_MEMBER(flags)},
    {"HUB_TAG", kGlobalPrefixed, GLOBAL_MEMBER(hub_tag)},
    {"HUB_FIRST", kGlobalText, GLOBAL_MEMBER(hub_first)},
    {"GRAVITY", kGlobalInteger, GLOBAL_MEMBER(flags.gravity_)},
    {"LEVEL_TIME", kGlobalInteger, GLOBAL_MEMBER(level_time)},
    {"EXIT_TIME", kGlobalInteger, GLOBAL_MEMBER(exit_time)},
    {"P_RANDOM", kGlobalUnsigned64, GLOBAL_MEMBER(p_random)},
    {"TOTAL_KILLS", kGlobalInteger, GLOBAL_MEMBER(total_kills)},
    {"TOTAL_ITEMS", kGlobalInteger, GLOBAL_MEMBER(total_items)},
    {"TOTAL_SECRETS", kGlobalInteger, GLOBAL_MEMBER(total_secrets)},
    {"CONSOLE_PLAYER", kGlobalInteger, GLOBAL_MEMBER(console_player)},
    {"SKILL", kGlobalInteger, GLOBAL_MEMBER(skill)},
    {"NETGAME", kGlobalInteger, GLOBAL_MEMBER(netgame)},
    {"SKY_IMAGE", kGlobalImage, GLOBAL_MEMBER(sky_image)},
    {"SKY_TRANSFER", kGlobalInteger, GLOBAL_MEMBER(sky_transfer)},
    {"SKY_FLIPPED", kGlobalInteger, GLOBAL_MEMBER(sky_flipped)},
    {"DESCRIPTION", kGlobalText, GLOBAL_MEMBER(description)},
    {"DESC_DATE", kGlobalText, GLOBAL_MEMBER(desc_date)},
    {"MAPSECTOR", kGlobalCheck, GLOBAL_MEMBER(mapsector)},
    {"MAPLINE", kGlobalCheck, GLOBAL_MEMBER(mapline)},
    {"MAPTHING", kGlobalCheck, GLOBAL_MEMBER(mapthing)},
    {"RSCRIPT", kGlobalCheck, GLOBAL_MEMBER(rscript)},
    {"DDFATK", kGlobalCheck, GLOBAL_MEMBER(ddfatk)},
    {"DDFGAME", kGlobalCheck, GLOBAL_MEMBER(ddfgame)},
    {"DDFLEVL", kGlobalCheck, GLOBAL_MEMBER(ddflevl)},
    {"DDFLINE", kGlobalCheck, GLOBAL_MEMBER(ddfline)},
    {"DDFSECT", kGlobalCheck, GLOBAL_MEMBER(ddfsect)},
    {"DDFMOBJ", kGlobalCheck, GLOBAL_MEMBER(ddfmobj)},
    {"DDFWEAP", kGlobalCheck, GLOBAL_MEMBER(ddfweap)},
};

#undef GLOBAL_MEMBER

// The FLAGS bits of the on-off flags (the level SPECIAL bit values).
struct FlagBit
{
    int bit;
    bool GameFlags::*flag;
};

// The bits are part of the file format: changing one would make existing files set another flag.
// None may overlap the bits in kAutoaimBits, which share the same integer.
const FlagBit kFlagBits[] = {
    {0x1, &GameFlags::jumping_},
    {0x2, &GameFlags::mouselook_},
    {0x4, &GameFlags::cheats_},
    {0x8, &GameFlags::item_respawn_},
    {0x10, &GameFlags::fast_monsters_},
    {0x20, &GameFlags::resurrect_respawn_},  // resurrect (1) rather than teleport (0)
    {0x40, &GameFlags::true3d_},
    {0x100, &GameFlags::more_blood_},  // more blood
    {0x200, &GameFlags::respawn_},
    {0x8000, &GameFlags::extras_},
    {0x10000, &GameFlags::limit_zoom_},
    {0x20000, &GameFlags::crouching_},
    {0x40000, &GameFlags::weapon_kick_},
    {0x80000, &GameFlags::weapon_auto_switch_},  // weapon auto-switch
    {0x100000, &GameFlags::shoot_thru_scenery_},
    {0x200000, &GameFlags::team_damage_},
};

// The bit of each aim-assist value 1 to 4; when several are set, the last of these wins.
const int kAutoaimBits[] = {0x1000, 0x2000, 0x400, 0x800};

// The image's letter, ':' and name; the empty string for none.
std::string FormatImage(const Image *image)
{
    if (image == nullptr)
        return std::string();
    char letter = 0;
    char name[kImageSaveNameSize];
    // With the letter T and the name SKY1, the text becomes T:SKY1, which ParseSkyImage takes
    // apart again.
    ImageMakeSaveString(image, &letter, name, sizeof(name));
    return std::string(1, letter) + ":" + name;
}

std::string FormatGlobal(const GlobalRow &row, SaveGlobals &globals)
{
    void *value = row.member(globals);
    // Holds only the numeric kinds, of which the longest is a check at 22 characters, as in
    // "-2147483648 4294967295". Texts and images are returned as strings of their own.
    char text[64];
    switch (row.kind)
    {
        case kGlobalText:
            return *static_cast<std::string *>(value);
        case kGlobalFlags:
            std::snprintf(text, sizeof(text), "%d",
                          SV_GameFlagsToBits(*static_cast<GameFlags *>(value)));
            return text;
        case kGlobalInteger:
        case kGlobalPrefixed:
            // Written without a prefix or leading zero, so a kGlobalPrefixed value of 12 becomes
            // "12" and reads back as 12 even though its reader accepts octal.
            std::snprintf(text, sizeof(text), "%d", *static_cast<int *>(value));
            return text;
        case kGlobalUnsigned64:
            std::snprintf(text, sizeof(text), "%" PRIu64, *static_cast<uint64_t *>(value));
            return text;
        case kGlobalImage:
            return FormatImage(*static_cast<const Image **>(value));
        case kGlobalCheck:
        {
            const SaveGlobalsCheck &check = *static_cast<SaveGlobalsCheck *>(value);
            std::snprintf(text, sizeof(text), "%d %u", check.count, check.crc);
            return text;
        }
    }
    return std::string();
}

void ParseSkyImage(const char *text, const Image **image)
{
    *image = nullptr;
    // Empty text leaves the image null, which LoadSavedLevel takes as keeping the sky of the map
    // itself.
    if (text[0] == 0)
        return;
    // In T:SKY1 the name starts at the third character. For a lone T it starts at text + 1, the
    // closing NUL, because text + 2 would lie past the end of the string.
    if (text[1] != ':')
        PrintWarning("SaveGlobalGetImage: invalid image string `%s'\n", text);
    *image = ImageParseSaveString(text[0], text[1] == 0 ? text + 1 : text + 2);
}

void ParseGlobal(const GlobalRow &row, const char *text, SaveGlobals &globals)
{
    void *value = row.member(globals);
    switch (row.kind)
    {
        case kGlobalText:
            *static_cast<std::string *>(value) = text;
            break;
        case kGlobalFlags:
            // Rewrites the whole set of flags, gravity_ included, and not just the bits found in
            // the text.
            SV_GameFlagsFromBits(static_cast<int>(std::strtol(text, nullptr, 0)),
                                 *static_cast<GameFlags *>(value));
            break;
        case kGlobalInteger:
            *static_cast<int *>(value) = static_cast<int>(std::strtol(text, nullptr, 10));
            break;
        // Base 0 lets the prefix choose: "0x10" reads as 16 and "010" as 8, where kGlobalInteger
        // would give 0 and 10. Text without digits reads as 0.
        case kGlobalPrefixed:
            *static_cast<int *>(value) = static_cast<int>(std::strtol(text, nullptr, 0));
            break;
        case kGlobalUnsigned64:
            *static_cast<uint64_t *>(value) = std::strtoull(text, nullptr, 0);
            break;
        case kGlobalImage:
            ParseSkyImage(text, static_cast<const Image **>(value));
            break;
        case kGlobalCheck:
        {
            SaveGlobalsCheck &check = *static_cast<SaveGlobalsCheck *>(value);
            // A part that does not parse leaves its field as it was: "12" sets the count alone.
            std::sscanf(text, "%d %u", &check.count, &check.crc);
            break;
        }
    }
}

// Names are compared exactly, including case. If a file gives a name twice, the later value
// replaces the earlier one.
void GlobalReadVariable(const char *name, const char *value, SaveGlobals &globals)
{
    for (const GlobalRow &row : kGlobalRows)
    {
        if (std::strcmp(row.name, name) == 0)
        {
            ParseGlobal(row, value, globals);
            return;
        }
    }
    // Not an error, so a file holding globals this table lacks still loads.
    PrintDebug("GlobalReadVariable: unknown global: %s\n", name);
}

void ReadVariableChunk(SaveGlobals &globals)
{
    char *name = SV_GetString();
    char *value = SV_GetString();
    // Both strings are read before either is tested, so a null name does not leave its value
    // unread in the chunk.
    if (name != nullptr && value != nullptr)
        GlobalReadVariable(name, value, globals);
    SV_FreeString(name);
    SV_FreeString(value);
}

// ReadVariableChunk reads the name and the value in this same order.
void WriteVariable(const char *name, const std::string &value)
{
    SV_PushWriteChunk("Vari");
    SV_PutString(name);
    SV_PutString(value.c_str());
    SV_PopWriteChunk();
}
}  // namespace

int SV_GameFlagsToBits(const GameFlags &flags)
{
    int bits = 0;
    for (const FlagBit &row : kFlagBits)
    {
        // With only jumping_ set and autoaim_ at 3, the result is 0x1 | 0x400, written to the file
        // as 1025.
        if (flags.*row.flag)
            bits |= row.bit;
    }
    // A value outside 1 to 4 sets no bit and so reads back as 0.
    if (flags.autoaim_ >= 1 && flags.autoaim_ <= 4)
        bits |= kAutoaimBits[flags.autoaim_ - 1];
    return bits;
}

void SV_GameFlagsFromBits(int bits, GameFlags &flags)
{
    // These three have no row in kFlagBits, so they are reset here. Of them only autoaim_ can be
    // set again from the bits, in the last loop.
    flags.no_monsters_ = false;
    flags.gravity_ = 0;
    flags.autoaim_ = 0;
    for (const FlagBit &row : kFlagBits)
        flags.*row.flag = (bits & row.bit) != 0;
    // For 0x1400 the loop first sets 1 from 0x1000 and then 3 from 0x400, so 3 remains.
    for (int value = 1; value <= 4; value++)
    {
        if ((bits & kAutoaimBits[value - 1]) != 0)
            flags.autoaim_ = value;
    }
}

SaveGlobals *SV_NewGLOB()
{
    SaveGlobals *globals = new SaveGlobals;
    // Gives the flags the state of an empty bit set, which is what a file without a FLAGS value
    // leaves in place.
    SV_GameFlagsFromBits(0, globals->flags);
    return globals;
}

void SV_FreeGLOB(SaveGlobals *globals)
{
    delete globals;
}

void SV_SaveGLOB(const SaveGlobals *globals)
{
    // The table's accessors take a reference that is not const, so a copy is used and the caller's
    // struct stays untouched.
    SaveGlobals values = *globals;
    SV_PushWriteChunk("Glob");
    for (const GlobalRow &row : kGlobalRows)
        WriteVariable(row.name, FormatGlobal(row, values));
    // The chunk is left out when there are no names. SV_LoadGLOB skips it, so wad_names is not
    // filled by a load.
    if (!values.wad_names.empty())
    {
        SV_PushWriteChunk("Wads");
        SV_PutInt(static_cast<uint32_t>(values.wad_names.size()));
        for (const std::string &name : values.wad_names)
            SV_PutString(name.c_str());
        SV_PopWriteChunk();
    }
    SV_PopWriteChunk();
}

SaveGlobals *SV_LoadGLOB()
{
    char id[5];
    SV_GetMarker(id);
    // Null tells the caller that the file has no globals here. The marker is already consumed by
    // then.
    if (std::strcmp(id, "Glob") != 0)
        return nullptr;
    SV_PushReadChunk(id);
    SaveGlobals *globals = SV_NewGLOB();
    // An error ends the loop even with bytes left, and the partly filled struct is still returned.
    // The caller must check SV_HasError as well as null, as LoadSavedLevel does.
    while (!SV_HasError() && SV_RemainingChunkSize() > 0)
    {
        SV_GetMarker(id);
        if (std::strcmp(id, "Vari") == 0)
        {
            SV_PushReadChunk(id);
            ReadVariableChunk(*globals);
            SV_PopReadChunk();
        }
        else if (std::strcmp(id, "Wads") == 0)
        {
            SV_SkipReadChunk(id);
        }
        else
        {
            PrintWarning("LOADGAME: Unknown GLOB chunk [%s]\n", id);
            SV_SkipReadChunk(id);
        }
    }
    SV_PopReadChunk();
    return globals;
}
