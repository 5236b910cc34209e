// WAD directories and lumps: reading a WAD into the lump list, the name index and lump access.

#include "morv/data/wad_directory.h"

#include <algorithm>
#include <cstring>

#include "ddf/animation.h"
#include "ddf/colourmap.h"
#include "ddf/sources.h"
#include "ddf/switches.h"
#include "kri/checksum.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/data/data_files.h"
#include "morv/data/script_sources.h"

// Turns WAD directories into records appended to lump_info, where a lump's number is its position,
// and keeps sorted_lump_index as the same numbers ordered by name. ProcessWad classifies the
// entries in directory order, rebuilds the index and only then converts or queues the DeHackEd,
// DDF and HUD lumps, because those steps read lumps back through the finished records. Lookups
// search the index; W_ReadLump and the loaders on top of it fetch bytes from the owning entry of
// data_files. The data file must therefore already stand in data_files at the index given to
// ProcessWad.
std::vector<LumpInfo> lump_info;
std::vector<int> sorted_lump_index;

namespace
{
constexpr int kPatchNameLength = 10;  // PNAMES entries may carry up to 10 characters

// The namespaces, in the order in which a lump inside several of them is added to their
// lists (so it keeps the kind of the last). Doubled-letter markers are stored single-letter.
struct NamespaceRule
{
    const char *start;
    const char *doubled_start;  // null when the namespace has no doubled form
    const char *end;
    const char *doubled_end;
    LumpKind kind;
    // A pointer to member, so the one constant table can fill the lists of whichever WadInfo is
    // being read.
    std::vector<int> WadInfo::*list;
};

const NamespaceRule kNamespaces[] = {
    {"S_START", "SS_START", "S_END", "SS_END", kLumpSprite, &WadInfo::sprite_lumps_},
    {"F_START", "FF_START", "F_END", "FF_END", kLumpFlat, &WadInfo::flat_lumps_},
    {"P_START", "PP_START", "P_END", "PP_END", kLumpPatch, &WadInfo::patch_lumps_},
    {"C_START", nullptr, "C_END", nullptr, kLumpColmap, &WadInfo::colormap_lumps_},
    {"TX_START", nullptr, "TX_END", nullptr, kLumpTx, &WadInfo::tx_lumps_},
    {"HI_START", nullptr, "HI_END", nullptr, kLumpHiRes, &WadInfo::hires_lumps_},
    {"XG_START", nullptr, "XG_END", nullptr, kLumpXGL, &WadInfo::xgl_lumps_},
};
constexpr int kTotalNamespaces = sizeof(kNamespaces) / sizeof(kNamespaces[0]);

// Sub-namespace markers of old editors: never put into a namespace list.
const char *const kSubNamespaceMarkers[] = {
    "S1_START", "S2_START", "S3_START", "F1_START", "F2_START",
    "F3_START", "P1_START", "P2_START", "P3_START",
};

// Single special lumps recorded in the WadInfo; the last of a name in a WAD is kept.
struct SpecialLump
{
    const char *name;
    LumpKind kind;
    int WadInfo::*member;
};

// The kind steers later lookups: kLumpWadTex and kLumpDDFRTS fail IsImageKind, so PNAMES or
// SWITCHES is never returned as a picture, while UMAPINFO stays an ordinary lump.
const SpecialLump kSpecialLumps[] = {
    {"PLAYPAL", kLumpWadTex, &WadInfo::palette_lump_},
    {"PNAMES", kLumpWadTex, &WadInfo::pnames_lump_},
    {"TEXTURE1", kLumpWadTex, &WadInfo::texture1_lump_},
    {"TEXTURE2", kLumpWadTex, &WadInfo::texture2_lump_},
    {"COALHUDS", kLumpDDFRTS, &WadInfo::coal_huds_lump_},
    {"LUAHUDS", kLumpDDFRTS, &WadInfo::lua_huds_lump_},
    {"ANIMATED", kLumpDDFRTS, &WadInfo::animated_lump_},
    {"SWITCHES", kLumpDDFRTS, &WadInfo::switches_lump_},
    {"UMAPINFO", kLumpNormal, &WadInfo::umapinfo_lump_},
};

// One directory entry as stored.
struct RawEntry
{
    int32_t position;
    int32_t size;
    char name[kLumpNameLength];  // NUL-padded, unterminated when all 8 are used
};

RawEntry ReadRawEntry(const uint8_t *directory, int index)
{
    // An entry holds the position at byte 0, the size at byte 4 and the name at byte 8, 16 bytes
    // in all, so entry 2 starts at byte 32 of the directory.
    const uint8_t *bytes = directory + index * kWadDirectoryEntrySize;
    RawEntry entry;
    entry.position = ReadLittleInt32(bytes);
    entry.size = ReadLittleInt32(bytes + 4);
    std::memcpy(entry.name, bytes + 8, kLumpNameLength);
    return entry;
}

bool RawNameIs(const RawEntry &entry, const char *name)
{
    // The bound keeps the comparison inside an unterminated 8-byte name. Raw names are compared as
    // stored, without folding their case.
    return std::strncmp(entry.name, name, kLumpNameLength) == 0;
}

bool StoredNameIs(const LumpInfo &lump, const char *name)
{
    return std::strncmp(lump.name, name, kLumpNameLength) == 0;
}

// Folds a-z to upper case into a NUL-terminated buffer of at least `limit` + 1 bytes.
void UpperCaseName(char *out, std::string_view name, size_t limit)
{
    // The limit clips a longer name, so the terminator lands at out[limit] at the latest. Only
    // ASCII a-z is changed, whatever the locale: "floor4_8" becomes "FLOOR4_8".
    const size_t length = std::min(name.size(), limit);
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[length] = 0;
}

// The upper-cased lookup name, or false (after the length message) for names over 8 bytes.
bool PrepareLookupName(std::string_view name, char *out, bool warn)
{
    // A long name is refused, not clipped, since its first 8 characters could match an unrelated
    // lump.
    if (name.size() > static_cast<size_t>(kLumpNameLength))
    {
        // A string_view need not end in NUL, so the message needs a copy.
        const std::string text(name);
        if (warn)
            PrintWarning("CheckLumpNumberForName: Name '%s' longer than 8 chars!\n", text.c_str());
        else
            PrintDebug("CheckLumpNumberForName: Name '%s' longer than 8 chars!\n", text.c_str());
        return false;
    }
    UpperCaseName(out, name, kLumpNameLength);
    return true;
}

bool IsImageKind(LumpKind kind)
{
    return kind == kLumpNormal || kind == kLumpSprite || kind == kLumpPatch;
}

// From the newest lump backwards: the first of that name whose kind passes the test.
template <typename KindTest>
int ScanBackwardsForName(std::string_view name, bool warn, KindTest accepts)
{
    char upper[kLumpNameLength + 1];
    if (!PrepareLookupName(name, upper, warn))
        return -1;
    // The index lags behind while ProcessWad is still appending lumps. Unequal sizes reveal that,
    // and the slower scan over lump_info then gives the right answer without it.
    if (sorted_lump_index.size() != lump_info.size())
    {
        for (int lump = static_cast<int>(lump_info.size()) - 1; lump >= 0; --lump)
        {
            if (accepts(lump_info[lump].kind) && StoredNameIs(lump_info[lump], upper))
                return lump;
        }
        return -1;
    }
    // The lumps of that name lie together in the sorted index: the newest one of them that
    // passes is the one the backward scan would meet first.
    int newest = -1;
    const int first = FindSortedLumpPosition(upper);
    // When the name is absent the loop starts at the end of the index, so it does not run and -1
    // is returned.
    for (size_t i = first < 0 ? sorted_lump_index.size() : static_cast<size_t>(first);
         i < sorted_lump_index.size(); ++i)
    {
        const int lump = sorted_lump_index[i];
        if (!StoredNameIs(lump_info[lump], upper))
            break;
        // Within one name the index runs by file, kind and position, not by lump number, so the
        // whole run is examined and the highest number kept: 12 and 40 both passing give 40 in
        // either order.
        if (lump > newest && accepts(lump_info[lump].kind))
            newest = lump;
    }
    return newest;
}

// The state of the namespaces while one WAD is read.
struct NamespaceState
{
    // One flag for each row of kNamespaces. ProcessWad makes a fresh state for each WAD, so a
    // namespace left open does not reach into the next file.
    bool open[kTotalNamespaces] = {};
};

bool IsSubNamespaceMarker(const char *name)
{
    for (const char *marker : kSubNamespaceMarkers)
    {
        if (std::strncmp(name, marker, kLumpNameLength) == 0)
            return true;
    }
    return false;
}

// Start and end markers: stored single-letter, kind 3, opening or closing their namespace.
bool ClassifyMarker(LumpInfo *lump, NamespaceState *state)
{
    for (int i = 0; i < kTotalNamespaces; ++i)
    {
        const NamespaceRule &rule = kNamespaces[i];
        const bool is_start = StoredNameIs(*lump, rule.start) ||
                              (rule.doubled_start && StoredNameIs(*lump, rule.doubled_start));
        const bool is_end = StoredNameIs(*lump, rule.end) ||
                            (rule.doubled_end && StoredNameIs(*lump, rule.doubled_end));
        if (!is_start && !is_end)
            continue;
        // The whole field is cleared first so that nothing of a longer name remains: "FF_START" is
        // stored as "F_START", and later code need know only the single-letter form.
        std::memset(lump->name, 0, sizeof(lump->name));
        std::strncpy(lump->name, is_start ? rule.start : rule.end, kLumpNameLength);
        lump->kind = kLumpMarker;
        if (is_start)
        {
            state->open[i] = true;
        }
        else
        {
            // An end marker without its start only earns a warning; the lump still becomes a
            // marker and the namespace stays closed.
            if (!state->open[i])
                PrintWarning("Unexpected %s marker in wad.\n", rule.end);
            state->open[i] = false;
        }
        return true;
    }
    return false;
}

bool ClassifySpecial(LumpInfo *lump, int number, WadInfo *wad)
{
    if (StoredNameIs(*lump, "DEHACKED"))
    {
        lump->kind = kLumpDDFRTS;
        // Every DEHACKED lump with content is kept, in directory order, unlike the specials below,
        // where a later lump replaces the earlier number. An empty one gets its kind but is not
        // converted.
        if (lump->size > 0)
            wad->dehacked_lumps_.push_back(number);
        return true;
    }
    for (const SpecialLump &special : kSpecialLumps)
    {
        if (StoredNameIs(*lump, special.name))
        {
            lump->kind = special.kind;
            wad->*special.member = number;
            return true;
        }
    }
    return false;
}

void AddToOpenNamespaces(LumpInfo *lump, int number, WadInfo *wad, const NamespaceState &state)
{
    // Such lumps keep the kind kLumpNormal that MakeLumpInfo gave them, even inside an open
    // namespace.
    if (lump->size == 0 || IsSubNamespaceMarker(lump->name))
        return;
    for (int i = 0; i < kTotalNamespaces; ++i)
    {
        if (!state.open[i])
            continue;
        (wad->*kNamespaces[i].list).push_back(number);
        // A lump with both the sprite and the patch namespace open enters both lists and ends as
        // kLumpPatch, the later row.
        lump->kind = kNamespaces[i].kind;
    }
}

void ClassifyLump(LumpInfo *lump, int number, WadInfo *wad, NamespaceState *state,
                  bool ddf_lumps_recognised)
{
    // The first test that matches settles the kind, so the order matters: a PLAYPAL between
    // F_START and F_END is recorded as the palette and never joins the flats.
    if (ClassifySpecial(lump, number, wad))
        return;
    if (ddf_lumps_recognised)
    {
        const DDFKind kind = DDFKindFromLumpName(lump->name);
        if (kind != kDDFKindNone)
        {
            lump->kind = kLumpDDFRTS;
            // One slot for each kind: a second lump of the same kind in this WAD replaces the
            // first.
            wad->ddf_lumps_[kind] = number;
            return;
        }
    }
    // Only the first 6 characters count, so S_SKIN and S_SKIN01 both match. Testing before the
    // namespaces keeps skin lumps out of the sprite list.
    if (std::strncmp(lump->name, "S_SKIN", 6) == 0)
    {
        lump->kind = kLumpMarker;
        wad->skin_lumps_.push_back(number);
        return;
    }
    if (ClassifyMarker(lump, state))
        return;
    AddToOpenNamespaces(lump, number, wad, *state);
}

// Entry j starts a level when the entries after it are the lumps of a Doom-format, GL-node or
// UDMF level. Only Doom-format markers are checked for length and duplicates.
void TestLevelMarker(const RawEntry *entries, int total, int j, int number, WadInfo *wad)
{
    // The entry was refused by AcceptEntry and has no lump number that a level could be recorded
    // under.
    if (number < 0)
        return;
    // TEXTMAP as the file's last lump (without ENDMAP) still makes a UDMF level.
    if (j + 1 < total && RawNameIs(entries[j + 1], "TEXTMAP"))
    {
        wad->level_markers_.push_back(number);
        return;
    }
    if (j + 2 >= total)
        return;
    // Four entries must follow: with 10 entries in total, entry 5 is the last that can qualify,
    // its fourth follower being entry 9.
    const bool has_four = j + 4 < total;
    // The pattern is matched on raw entries, so a follower that AcceptEntry left out of lump_info
    // still counts towards it.
    if (has_four && RawNameIs(entries[j + 1], "THINGS") && RawNameIs(entries[j + 2], "LINEDEFS") &&
        RawNameIs(entries[j + 3], "SIDEDEFS") && RawNameIs(entries[j + 4], "VERTEXES"))
    {
        const char *name = lump_info[number].name;
        // "MAP01" with 5 characters passes, while "MAP100" with 6 is refused.
        if (std::strlen(name) > 5)
        {
            PrintWarning("Level name '%s' is too long !!\n", name);
            return;
        }
        // The first marker of a name wins within this WAD. The same name in another WAD is no
        // duplicate, because only this WAD's own list is searched.
        if (WadHasLevelMarker(wad, name))
        {
            PrintWarning("Duplicate level '%s' ignored.\n", name);
            return;
        }
        wad->level_markers_.push_back(number);
        return;
    }
    const bool gl_level =
        has_four && RawNameIs(entries[j + 1], "GL_VERT") && RawNameIs(entries[j + 2], "GL_SEGS") &&
        RawNameIs(entries[j + 3], "GL_SSECT") && RawNameIs(entries[j + 4], "GL_NODES");
    if (gl_level)
        wad->level_markers_.push_back(number);
}

// Reads the header and the raw directory; a header that does not fit the file is fatal.
std::vector<uint8_t> ReadWadDirectory(DataFile *df, int *total)
{
    File *file = df->file_;
    const int64_t length = file->Size();
    uint8_t header[kWadHeaderSize];
    file->Seek(0, kSeekpointStart);
    if (file->ReadBytes(header, kWadHeaderSize) != kWadHeaderSize ||
        (std::memcmp(header, "IWAD", 4) != 0 && std::memcmp(header, "PWAD", 4) != 0))
        ExitWithError("Wad file %s doesn't have IWAD or PWAD id\n", df->name_.c_str());

    const int32_t count = ReadLittleInt32(header + 4);
    const int32_t offset = ReadLittleInt32(header + 8);
    // The product is taken in 64 bits: 200,000,000 entries of 16 bytes make 3.2 billion, which
    // would overflow 32 bits and could slip past the length test.
    if (count < 0 || offset < 0 ||
        offset + static_cast<int64_t>(count) * kWadDirectoryEntrySize > length)
        ExitWithError("Wad file %s has a broken directory (%d lumps at offset %d in %d bytes)\n",
                      df->name_.c_str(), count, offset, static_cast<int>(length));

    // The count has been checked against the file length by now, so a broken header cannot ask for
    // a huge buffer.
    std::vector<uint8_t> directory(static_cast<size_t>(count) * kWadDirectoryEntrySize);
    // A WAD with no lumps is valid and skips the read, leaving an empty directory.
    if (count > 0 && (!file->Seek(offset, kSeekpointStart) ||
                      file->ReadBytes(directory.data(), static_cast<unsigned int>(
                                                            directory.size())) != directory.size()))
        ExitWithError("Wad file %s: could not read its directory\n", df->name_.c_str());
    *total = count;
    return directory;
}

// A lump whose data lies outside the file is left out; an empty lump is kept whatever its
// position says, since nothing is ever read from it.
bool AcceptEntry(RawEntry *entry, int index, int64_t file_length, const DataFile *df)
{
    if (entry->size == 0)
    {
        // Position 0 keeps the range of an empty lump inside the file for OpenLumpAsFile, which
        // passes the position on.
        if (entry->position < 0 || entry->position > file_length)
            entry->position = 0;
        return true;
    }
    // The sum is taken in 64 bits and may reach the very end: in a file of 1000 bytes, 100 bytes
    // at 900 are accepted and 101 are not. A negative size fails here as well.
    if (entry->size > 0 && entry->position >= 0 &&
        static_cast<int64_t>(entry->position) + entry->size <= file_length)
        return true;
    char name[kLumpNameLength + 1];
    // strnlen is needed because a name that uses all 8 bytes has no terminator.
    UpperCaseName(name, std::string_view(entry->name, strnlen(entry->name, kLumpNameLength)),
                  kLumpNameLength);
    PrintWarning("Lump %d (%s) of %s lies outside the file (%d bytes at %d); skipped.\n", index,
                 name, df->name_.c_str(), entry->size, entry->position);
    return false;
}

LumpInfo MakeLumpInfo(const RawEntry &entry, int file_index)
{
    LumpInfo lump;
    UpperCaseName(lump.name, std::string_view(entry.name, strnlen(entry.name, kLumpNameLength)),
                  kLumpNameLength);
    lump.position = entry.position;
    lump.size = entry.size;
    lump.file = file_index;
    lump.kind = kLumpNormal;
    return lump;
}

void RebuildSortedLumpIndex()
{
    // The index is built anew over the lumps of all files so far, starting from the numbers in
    // order. Names and kinds must be final by now, since LumpNameLess sorts by both; changing them
    // afterwards would break the binary search.
    sorted_lump_index.resize(lump_info.size());
    for (size_t i = 0; i < sorted_lump_index.size(); ++i)
        sorted_lump_index[i] = static_cast<int>(i);
    std::sort(sorted_lump_index.begin(), sorted_lump_index.end(), LumpNameLess);
}

// The DDF and RTS lumps of the WAD, by kind number.
// ANIMATED, SWITCHES and the raw colourmap lumps become DDF text, queued like DDF lumps.
void TranslateBoomLumps(DataFile *df)
{
    const WadInfo *wad = df->wad_;
    if (wad->animated_lump_ >= 0)
    {
        PrintMessage("Loading ANIMATED from: %s\n", df->name_.c_str());
        int length = 0;
        // W_ReadLump hands over a new[] buffer, so it is released here once the translation has
        // returned.
        const uint8_t *data = W_ReadLump(wad->animated_lump_, &length);
        DDFTranslateAnimatedLump(data, static_cast<size_t>(length));
        delete[] data;
    }
    if (wad->switches_lump_ >= 0)
    {
        PrintMessage("Loading SWITCHES from: %s\n", df->name_.c_str());
        int length = 0;
        const uint8_t *data = W_ReadLump(wad->switches_lump_, &length);
        DDFTranslateSwitchesLump(data, static_cast<size_t>(length));
        delete[] data;
    }
    // Unlike the two lumps above, no bytes are read here: the call gets the name, the length and
    // the lump number.
    for (const int lump : wad->colormap_lumps_)
        DDFTranslateColourmapLump(lump_info[lump].name, GetLumpLength(lump), nullptr, lump);
}

void QueueDDFLumps(DataFile *df)
{
    const std::string file_name = PathFileName(df->name_);
    // The queue is filled in the order of the kind numbers, not in directory order.
    for (int kind = 0; kind < kTotalDDFKinds; ++kind)
    {
        const int lump = df->wad_->ddf_lumps_[kind];
        if (lump < 0)
            continue;
        PrintMessage("Loading %s lump in %s\n", lump_info[lump].name, file_name.c_str());
        std::string text = LoadLumpAsString(lump);
        DDFQueueSource(static_cast<DDFKind>(kind), text, LumpSourceName(lump, df));
    }
}

void QueueHudScripts(DataFile *df)
{
    WadInfo *wad = df->wad_;
    if (wad->coal_huds_lump_ >= 0)
    {
        // The flags are set as a pair so that the latest find decides. A WAD with both lumps
        // queues both texts, but the Lua step comes second and leaves Lua as the language
        // detected.
        SetCOALHudDetected(true);
        SetLuaHudDetected(false);
        std::string text = LoadLumpAsString(wad->coal_huds_lump_);
        QueueCOALScript(0, text, LumpSourceName(wad->coal_huds_lump_, df));
    }
    if (wad->lua_huds_lump_ >= 0)
    {
        SetLuaHudDetected(true);
        SetCOALHudDetected(false);
        QueueLuaScript(LoadLumpAsString(wad->lua_huds_lump_),
                       LumpSourceName(wad->lua_huds_lump_, df));
    }
}

const DataFile *DataFileOfLump(int lump)
{
    // Nothing is checked here: the caller must have a valid lump number, as W_ReadLump ensures by
    // calling GetLumpLength first.
    return data_files[lump_info[lump].file];
}
}  // namespace

WadInfo::WadInfo()
    : palette_lump_(-1),
      pnames_lump_(-1),
      texture1_lump_(-1),
      texture2_lump_(-1),
      coal_huds_lump_(-1),
      lua_huds_lump_(-1),
      umapinfo_lump_(-1),
      animated_lump_(-1),
      switches_lump_(-1)
{
    // 0 is a valid lump number, so -1 has to stand for a lump that is absent.
    std::fill(ddf_lumps_, ddf_lumps_ + kTotalDDFKinds, -1);
}

int32_t ReadLittleInt32(const uint8_t *bytes)
{
    // Each byte is widened to unsigned before its shift, so a high top byte does not shift into
    // the sign of an int. The bytes 10 01 00 00 (hex) give 0x110, or 272, on a machine of either
    // byte order.
    const uint32_t value =
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

bool LumpNameLess(int a, int b)
{
    const LumpInfo &lump_a = lump_info[a];
    const LumpInfo &lump_b = lump_info[b];
    const int names = std::strcmp(lump_a.name, lump_b.name);
    if (names != 0)
        return names < 0;
    // For equal names the higher file index sorts first, so the first entry of a run belongs to
    // the newest file: with STBAR in files 0 and 3, the one of file 3 leads. Within a file the
    // higher kind and then the higher position go first.
    if (lump_a.file != lump_b.file)
        return lump_a.file > lump_b.file;
    if (lump_a.kind != lump_b.kind)
        return lump_a.kind > lump_b.kind;
    return lump_a.position > lump_b.position;
}

void ProcessWad(DataFile *df, int file_index)
{
    WadInfo *wad = new WadInfo;
    // The record is attached before it is filled because the later steps reach it through df. It
    // lives until FreeWadInfo deletes it.
    df->wad_ = wad;
    NamespaceState namespaces;

    int total = 0;
    const std::vector<uint8_t> directory = ReadWadDirectory(df, &total);
    const int64_t file_length = df->file_->Size();
    // For other kinds of data file, such as a main game WAD, DDF lumps are passed over and treated
    // like any other lump unless the game is "custom".
    const bool ddf_lumps_recognised =
        game_base == "custom" || df->kind_ == kDataFilePWad || df->kind_ == kDataFilePackWad;

    // All entries are decoded before the main loop because TestLevelMarker looks up to four
    // entries ahead.
    std::vector<RawEntry> entries(total);
    for (int j = 0; j < total; ++j)
        entries[j] = ReadRawEntry(directory.data(), j);

    for (int j = 0; j < total; ++j)
    {
        int number = -1;
        if (AcceptEntry(&entries[j], j, file_length, df))
        {
            number = static_cast<int>(lump_info.size());
            lump_info.push_back(MakeLumpInfo(entries[j], file_index));
            // The pointer to the new record holds only until the next push_back, so ClassifyLump
            // must not append to lump_info.
            ClassifyLump(&lump_info.back(), number, wad, &namespaces, ddf_lumps_recognised);
        }
        TestLevelMarker(entries.data(), total, j, number, wad);
    }

    for (int i = 0; i < kTotalNamespaces; ++i)
    {
        if (namespaces.open[i])
            PrintWarning("Missing %s marker in %s.\n", kNamespaces[i].end, df->name_.c_str());
    }

    // This has to precede the steps below, which may look lumps up by name.
    RebuildSortedLumpIndex();
    if (wad->sprite_lumps_.size() > 1)
        std::sort(wad->sprite_lumps_.begin(), wad->sprite_lumps_.end(), LumpNameLess);

    Md5Digest digest;
    // The digest covers the directory bytes as read from the file, not the lump contents, and is
    // unaffected by the entries AcceptEntry altered or left out.
    digest.Calculate(directory.data(), static_cast<unsigned int>(directory.size()));
    wad->md5_string_ = digest.ToHexString();
    PrintDebug("   md5hash = %s\n", wad->md5_string_.c_str());

    ProcessDehackedLumps(df);
    TranslateBoomLumps(df);
    QueueDDFLumps(df);
    QueueHudScripts(df);
}

void ProcessDehackedLumps(DataFile *df)
{
    for (const int lump : df->wad_->dehacked_lumps_)
    {
        PrintMessage("Converting [%s] lump in: %s\n", GetLumpNameForNumber(lump),
                     df->name_.c_str());
        int length = 0;
        uint8_t *data = W_ReadLump(lump, &length);
        ConvertDehackedPatch(data, length, LumpSourceName(lump, df));
        delete[] data;
    }
}

void FreeWadInfo(DataFile *df)
{
    KRI_ASSERT(df->wad_);
    delete df->wad_;
    // The file's lumps stay in lump_info. With the pointer null, GetSpriteLumpsOfFile and
    // AnyWadHasLevelMarker treat it as a file without a WAD.
    df->wad_ = nullptr;
}

int FindSortedLumpPosition(const char *name)
{
    // The name must already be upper-cased, as the stored names are. The result is the first of
    // the lumps with that name, which LumpNameLess makes one of the newest file.
    const auto position = std::lower_bound(
        sorted_lump_index.begin(), sorted_lump_index.end(), name,
        [](int lump, const char *wanted)
        { return std::strncmp(lump_info[lump].name, wanted, kLumpNameLength) < 0; });
    // lower_bound yields the first name not below the wanted one, which may be a different name,
    // so equality is tested separately.
    if (position == sorted_lump_index.end() ||
        std::strncmp(lump_info[*position].name, name, kLumpNameLength) != 0)
        return -1;
    return static_cast<int>(position - sorted_lump_index.begin());
}

int CheckLumpNumberForName(std::string_view name)
{
    char upper[kLumpNameLength + 1];
    if (!PrepareLookupName(name, upper, false))
        return -1;
    const int position = FindSortedLumpPosition(upper);
    return position < 0 ? -1 : sorted_lump_index[position];
}

int CheckFileIndexForLumpName(std::string_view name)
{
    const int lump = CheckLumpNumberForName(name);
    return lump < 0 ? -1 : lump_info[lump].file;
}

int GetLumpNumberForName(std::string_view name)
{
    const int lump = CheckLumpNumberForName(name);
    if (lump < 0)
    {
        const std::string text(name);
        ExitWithError("GetLumpNumberForName: '%.8s' not found!", text.c_str());
    }
    return lump;
}

int CheckImageLumpNumberForName(std::string_view name)
{
    // A name that is too long gives only a debug message here, while the node and level lookups
    // print a warning.
    return ScanBackwardsForName(name, false, IsImageKind);
}

int CheckNodeLumpNumberForName(std::string_view name)
{
    // A level and its nodes can share a name: a MAP01 between XG_START and XG_END has the kind
    // kLumpXGL, which tells it from the MAP01 level marker.
    return ScanBackwardsForName(name, true, [](LumpKind kind) { return kind == kLumpXGL; });
}

int CheckLevelLumpNumberForName(std::string_view name)
{
    return ScanBackwardsForName(name, true, [](LumpKind kind) { return kind != kLumpXGL; });
}

int CheckPatchLumpNumberForName(std::string_view name)
{
    char upper[kPatchNameLength + 1];
    // Up to 10 characters are copied but only 8 are compared, so the entry "WALL00_3XY" finds the
    // lump WALL00_3 where the other lookups would refuse it.
    UpperCaseName(upper, name, kPatchNameLength);
    const int first = FindSortedLumpPosition(upper);
    if (first < 0)
        return -1;
    for (size_t i = first; i < sorted_lump_index.size(); ++i)
    {
        const LumpInfo &lump = lump_info[sorted_lump_index[i]];
        if (std::strncmp(lump.name, upper, kLumpNameLength) != 0)
            break;
        // The first image in index order is returned, so a lump of the same name but another kind,
        // such as a flat, is stepped over.
        if (IsImageKind(lump.kind))
            return sorted_lump_index[i];
    }
    return -1;
}

bool IsLumpIndexValid(int lump)
{
    return lump >= 0 && lump < static_cast<int>(lump_info.size());
}

int FindPaletteLumpForLump(int lump)
{
    KRI_ASSERT(IsLumpIndexValid(lump));
    return CheckLumpNumberForName("PLAYPAL");  // the newest palette, whatever the lump
}

bool IsLumpNamed(int lump, const char *name)
{
    return IsLumpIndexValid(lump) && std::strncmp(lump_info[lump].name, name, kLumpNameLength) == 0;
}

int GetLumpLength(int lump)
{
    if (!IsLumpIndexValid(lump))
        ExitWithError("GetLumpLength: %i >= numlumps", lump);
    return lump_info[lump].size;
}

LumpKind GetLumpKind(int lump)
{
    KRI_ASSERT(IsLumpIndexValid(lump));
    return lump_info[lump].kind;
}

int GetDataFileIndexForLump(int lump)
{
    KRI_ASSERT(IsLumpIndexValid(lump));
    return lump_info[lump].file;
}

const char *GetLumpNameForNumber(int lump)
{
    // The number is not checked, and the pointer leads into lump_info, so it must not be kept
    // while further WADs are added: growth can move the records.
    return lump_info[lump].name;
}

namespace
{
const WadInfo *WadOfFile(int file)
{
    KRI_ASSERT(0 <= file && file < (int)data_files.size());
    // Null for a data file that has no WAD record, which the list getters below pass on as a null
    // list.
    return data_files[file]->wad_;
}
}  // namespace

const std::vector<int> *GetSpriteLumpsOfFile(int file)
{
    const WadInfo *wad = WadOfFile(file);
    return wad == nullptr ? nullptr : &wad->sprite_lumps_;
}

const std::vector<int> *GetFlatLumpsOfFile(int file)
{
    const WadInfo *wad = WadOfFile(file);
    return wad == nullptr ? nullptr : &wad->flat_lumps_;
}

const std::vector<int> *GetPatchLumpsOfFile(int file)
{
    const WadInfo *wad = WadOfFile(file);
    return wad == nullptr ? nullptr : &wad->patch_lumps_;
}

bool WadHasLevelMarker(const WadInfo *wad, const char *name)
{
    for (const int marker : wad->level_markers_)
    {
        // The comparison is exact and stored names are upper case, so the name must be given in
        // upper case.
        if (std::strcmp(lump_info[marker].name, name) == 0)
            return true;
    }
    return false;
}

bool AnyWadHasLevelMarker(const char *name)
{
    for (const DataFile *df : data_files)
    {
        if (df->wad_ != nullptr && WadHasLevelMarker(df->wad_, name))
            return true;
    }
    return false;
}

uint8_t *W_ReadLump(int lump, int *length)
{
    const int size = GetLumpLength(lump);
    const LumpInfo &info = lump_info[lump];
    File *file = DataFileOfLump(lump)->file_;
    // One byte more than the lump is allocated and set to 0, so text can be parsed as a C string;
    // the reported length leaves it out. The caller owns the buffer and frees it with delete[].
    uint8_t *buffer = new uint8_t[size + 1];
    buffer[size] = 0;
    unsigned int got = 0;
    if (size > 0 && file->Seek(info.position, kSeekpointStart))
        got = file->ReadBytes(buffer, static_cast<unsigned int>(size));
    // A failed seek leaves got at 0 and so ends here too. An empty lump passes, since 0 is not
    // below 0, and yields a buffer with just the zero byte.
    if (static_cast<int>(got) < size)
    {
        delete[] buffer;
        ExitWithError("W_ReadLump: only read %i of %i on lump %i", static_cast<int>(got), size,
                      lump);
    }
    if (length != nullptr)
        *length = size;
    return buffer;
}

uint8_t *W_ReadLumpByName(std::string_view name, int *length)
{
    return W_ReadLump(GetLumpNumberForName(name), length);
}

std::string LoadLumpAsString(int lump)
{
    int length = 0;
    uint8_t *buffer = W_ReadLump(lump, &length);
    // The explicit length keeps NUL bytes inside the lump from cutting the text short.
    std::string text(reinterpret_cast<const char *>(buffer), length);
    delete[] buffer;
    return text;
}

std::string LoadLumpAsStringByName(std::string_view name)
{
    return LoadLumpAsString(GetLumpNumberForName(name));
}

File *OpenLumpAsFile(int lump)
{
    KRI_ASSERT(IsLumpIndexValid(lump));
    const DataFile *df = DataFileOfLump(lump);
    KRI_ASSERT(df->file_);
    // No bytes are copied here: the new object is built on the WAD's own File, which must stay
    // open while it is in use. The caller owns the result.
    return new SubFile(df->file_, lump_info[lump].position, lump_info[lump].size);
}

File *OpenLumpAsFileByName(std::string_view name)
{
    return OpenLumpAsFile(GetLumpNumberForName(name));
}

std::string LumpSourceName(int lump, const DataFile *df)
{
    // Gives names such as "DEHACKED in mod.wad", used to label queued scripts and converted
    // patches.
    return std::string(lump_info[lump].name) + " in " + PathFileName(df->name_);
}
