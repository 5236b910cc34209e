// Playlists: music referred to by number.
//
// playlist.ddf texts (kind Playlists, lump DDFPLAY) give each number a MUSICINFO of the form
// TYPE:INFOTYPE:INFO, saying what kind of music it is and where it lies (a lump, a file or a
// package file). Levels, intermissions and scripts name a playlist number; UMAPINFO and the
// level loader add entries after start-up (NextFreeNumber, FindNumberByInfo).
//
// Entries live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The music type words of MUSICINFO, in this order.
enum PlaylistMusicType : int32_t
{
    kMusicTypeUnknown = 0,  // found from the data
    kMusicTypeMidi = 1,
    kMusicTypeOgg = 2,
    kMusicTypeMp3 = 3,
    kMusicTypeFlac = 4,
    kMusicTypeMus = 5,
    kMusicTypeTracker = 6,
    kMusicTypeSid = 7,
    kMusicTypeImf280 = 8,
    kMusicTypeImf560 = 9,
    kMusicTypeImf700 = 10,
    kTotalMusicTypes = 11,
};

// Where the music lies.
enum PlaylistInfoType : int32_t
{
    kMusicInfoUnknown = 0,
    kMusicInfoLump = 1,
    kMusicInfoFile = 2,
    kMusicInfoPack = 3,  // a package file
    kTotalMusicInfoTypes = 4,
};

class PlaylistEntry
{
public:
    PlaylistEntry() = default;
    void Default();  // type, info type and info; the number stays
    void CopyDetail(const PlaylistEntry &source);

    int32_t number_ = 0;
    int32_t type_ = kMusicTypeUnknown;
    int32_t info_type_ = kMusicInfoUnknown;
    std::string info_;
};

class PlaylistContainer
{
public:
    ~PlaylistContainer() { Clear(); }

    PlaylistEntry *FindByNumber(int32_t number) const;  // the first; null when none
    int32_t FindNumberByInfo(const char *info) const;   // the newest match; -1 when none
    int32_t NextFreeNumber() const;                     // highest number + 1; 1 when empty

    void Add(PlaylistEntry *entry) { entries_.push_back(entry); }  // takes ownership
    void Clear();
    int Count() const { return static_cast<int>(entries_.size()); }
    PlaylistEntry *At(int index) const { return entries_[index]; }

private:
    std::vector<PlaylistEntry *> entries_;
};

extern PlaylistContainer ddf_playlists;

void DDFReadPlaylists(const std::string &text);
void DDFPlaylistInit();     // deletes every entry
void DDFPlaylistCleanUp();  // nothing to finish
