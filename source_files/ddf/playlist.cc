// Playlists: the container and the playlist.ddf reader.

#include "ddf/playlist.h"

#include <cstdlib>
#include <cstring>

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "kri/string_utilities.h"

// Reads numbered music entries into one global container and finds them again by number or by info
// text. DDFReadPlaylists hands the reader a set of callbacks: the start callback picks or creates
// an entry and leaves it in current_entry, and the field callback fills that entry, so a start
// must come before any field. The container owns the entries; Clear deletes them and also resets
// current_entry, which would otherwise point at freed memory.
PlaylistContainer ddf_playlists;

namespace
{
// The words of MUSICINFO, in the order of their enumerations.
constexpr const char *kMusicTypeNames[kTotalMusicTypes] = {
    "UNKNOWN", "MIDI", "OGG", "MP3", "FLAC", "MUS", "TRACKER", "SID", "IMF280", "IMF560", "IMF700",
};
constexpr const char *kMusicInfoNames[kTotalMusicInfoTypes] = {"UNKNOWN", "LUMP", "FILE", "PACK"};

constexpr size_t kMaximumWordSize = 255;

PlaylistEntry *current_entry = nullptr;

// Index of the word in a list of words (whole, without regard to case); -1 when absent.
int FindWord(const char *const *words, int count, const std::string &word)
{
    for (int index = 0; index < count; index++)
    {
        // The index is stored as the enumeration value: "OGG" is found at 2, which is
        // kMusicTypeOgg.
        if (CompareTextNoCase(words[index], word) == 0)
            return index;
    }
    return -1;
}

// The word from `start` to the next ':'; `start` moves past the ':'.
std::string ReadInfoWord(const char *&start)
{
    const char *colon = std::strchr(start, ':');
    if (colon == nullptr)
        DDFError("DDFMusicParseInfo: Premature end of music info\n");
    // A word of 254 characters passes; one of 255 is fatal.
    if (static_cast<size_t>(colon - start) >= kMaximumWordSize)
        DDFError("DDFMusicParseInfo: Music info too big\n");
    std::string word(start, colon);
    start = colon + 1;
    return word;
}

void DDFPlaylistStartEntry(const char *name, bool extend)
{
    // Reading stops at the first non-digit, so "12ABC" is entry 12, while a name without a leading
    // number gives 0 and is refused below.
    const int32_t number = static_cast<int32_t>(std::strtol(name, nullptr, 10));
    if (number <= 0)
        DDFError("Bad music number in playlist.ddf: %s\n", name);

    current_entry = ddf_playlists.FindByNumber(number);
    if (current_entry != nullptr)
    {
        // A repeated number reuses the same object, so pointers to it stay valid and it keeps its
        // place in the list. A plain entry starts afresh; an extending one keeps its old values
        // until a field replaces them.
        if (!extend)
            current_entry->Default();
        return;
    }
    if (extend)
        DDFError("Unknown playlist to extend: %s\n", name);
    current_entry = new PlaylistEntry;
    current_entry->number_ = number;
    ddf_playlists.Add(current_entry);
}

void DDFMusicParseInfo(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (DDFLooseCompare(field, "MUSICINFO") != 0)
    {
        DDFReportProblem("Unknown playlist.ddf command: %s\n", field);
        return;
    }

    const char *rest = contents;
    // MUS:LUMP:D_E1M1 gives "MUS" here, then "LUMP" below, and leaves "D_E1M1" in rest. The last
    // part needs no ':' after it and may contain some.
    const std::string word = ReadInfoWord(rest);
    const int type = FindWord(kMusicTypeNames, kTotalMusicTypes, word);
    if (type >= 0)
        current_entry->type_ = type;
    else
    {
        // LUMP:D_E1M1 names no music type: the format is found from the data.
        const int info_type = FindWord(kMusicInfoNames, kTotalMusicInfoTypes, word);
        if (info_type >= 0)
        {
            // In the two-part form rest is already the name; reading another word from it would be
            // fatal for want of a ':'.
            current_entry->info_type_ = info_type;
            current_entry->info_ = rest;
            return;
        }
        // Just a warning: the remaining parts are still read and stored, and type_ stays as it
        // was.
        DDFReportWarning("DDFMusicParseInfo: Unknown music type: '%s'\n", word.c_str());
    }

    const std::string info_word = ReadInfoWord(rest);
    const int info_type = FindWord(kMusicInfoNames, kTotalMusicInfoTypes, info_word);
    if (info_type >= 0)
        current_entry->info_type_ = info_type;
    else
        DDFReportWarning("DDFMusicParseInfo: Unknown music info: '%s'\n", info_word.c_str());
    current_entry->info_ = rest;
}

// Fields are written straight into an entry the container already holds, so nothing is left to do,
// but the reader calls this pointer without a null check.
void DDFPlaylistFinishEntry() {}

// Runs for #CLEARALL, which the reader accepts only before the first entry of a text, so no entry
// being filled is deleted.
void DDFPlaylistClearAll()
{
    ddf_playlists.Clear();
}
}  // namespace

void PlaylistEntry::Default()
{
    type_ = kMusicTypeUnknown;
    info_type_ = kMusicInfoUnknown;
    info_.clear();
}

// number_ is left out, so the target keeps its own identity.
void PlaylistEntry::CopyDetail(const PlaylistEntry &source)
{
    type_ = source.type_;
    info_type_ = source.info_type_;
    info_ = source.info_;
}

PlaylistEntry *PlaylistContainer::FindByNumber(int32_t number) const
{
    for (PlaylistEntry *entry : entries_)
    {
        if (entry->number_ == number)
            return entry;
    }
    return nullptr;
}

int32_t PlaylistContainer::FindNumberByInfo(const char *info) const
{
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
    {
        if (DDFLooseCompare((*entry)->info_.c_str(), info) == 0)
            return (*entry)->number_;
    }
    return -1;
}

int32_t PlaylistContainer::NextFreeNumber() const
{
    // Gaps are not filled: numbers 1, 2 and 7 give 8.
    int32_t highest = 0;
    for (const PlaylistEntry *entry : entries_)
    {
        if (entry->number_ > highest)
            highest = entry->number_;
    }
    return highest + 1;
}

void PlaylistContainer::Clear()
{
    for (PlaylistEntry *entry : entries_)
        delete entry;
    entries_.clear();
    current_entry = nullptr;
}

void DDFReadPlaylists(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFPLAY",
        "PLAYLISTS",
        DDFPlaylistStartEntry,
        DDFMusicParseInfo,
        DDFPlaylistFinishEntry,
        DDFPlaylistClearAll,
    };
    // Entries from earlier texts stay, so a later text can redefine or extend them.
    DDFReadText(info, text);
}

void DDFPlaylistInit()
{
    ddf_playlists.Clear();
}

void DDFPlaylistCleanUp() {}
