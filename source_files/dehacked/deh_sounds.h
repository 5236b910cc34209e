// Sounds and music of the converter: the served game's sound and music tables, the working
// copies a patch changes ([Sound] sections, BEX [SOUNDS] and [MUSIC] lines, the name changes
// of "Text" replacements), the DDF names the other writers use for sounds, and the writers
// of the sounds lump (DDF kind 13) and the playlists lump (DDF kind 11).
//
// Sounds are numbered 1 to 116 and 500 to 699 (fre000 to fre199), music 1 to 67; any other
// number a patch names gets a working copy of its own. The tables are constant; the working
// copies live from DehackedInit to DehackedShutdown (ClearSoundsAndMusic) and start from the
// sounds and music as the earlier patches of the start-up left them
// (KeepSoundAndMusicChanges, ResetSoundAndMusicTables).

#pragma once

#include <cstdint>
#include <map>
#include <string>

struct SoundWorkingCopy
{
    std::string name;  // the lump name without "DS", at most 6 characters
    int32_t singular;  // 0 for none
    int32_t priority;
};

struct MusicWorkingCopy
{
    std::string name;  // the lump name without "D_"
    int32_t playlist;  // the playlist entry number
};

extern std::map<int32_t, SoundWorkingCopy> sound_working_copies;
extern std::map<int32_t, MusicWorkingCopy> music_working_copies;

// The table rows: "" for a number without a row (or row 0).
std::string SoundTableName(int32_t number);
std::string MusicTableName(int32_t number);
int32_t MusicTablePlaylist(int32_t number);  // -1 for row 0 and numbers without a row

void MarkSound(int32_t number);  // 0 is never marked
void MarkMusic(int32_t number);  // 0 is never marked

// The sound's DDF entry name: "" for 0 and for unnamed sounds.
std::string GetSoundDdfName(int32_t number);
// The name sound commands write: "NULL" for 0 and for unnamed sounds, the random groups
// (POSIT?, BGSIT?, PODTH?, BGDTH?) for their members; marks the sound otherwise.
std::string GetSoundReferenceName(int32_t number);

// A field of a [Sound] section whose object is the sound number.
void SetSoundField(int32_t number, const char *field_name, int value);
// A [SOUNDS] or [MUSIC] line: the old name or a number, and the new name.
void SetSoundName(const char *field_name, const char *new_name);
void SetMusicName(const char *field_name, const char *new_name);
// The first row whose table name is the old name (ASCII case ignored) gets the new name.
bool RenameSound(const std::string &old_name, const std::string &new_name);
bool RenameMusic(const std::string &old_name, const std::string &new_name);

void WriteSounds();
void WritePlaylists();
void ClearSoundsAndMusic();
void KeepSoundAndMusicChanges();  // the copies of a converted patch stay for the next one
void ResetSoundAndMusicTables();  // the next patch starts from the tables
