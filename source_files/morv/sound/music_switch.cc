// Music switching: the one current player and the playlist entry it was asked for.

#include "morv/sound/music_switch.h"

#include <string>

#include "ddf/playlist.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/midi_player.h"
#include "morv/sound/music_player.h"
#include "morv/sound/sid_player.h"
#include "morv/sound/sound_format.h"
#include "morv/sound/stream_music_players.h"
#include "morv/sound/tracker_player.h"

namespace
{
constexpr int kShortestMusicData = 4;

MusicPlayer *music_player = nullptr;
int entry_playing = -1;
bool entry_looped = false;
std::string music_source;  // what the entry being opened is read from, for the messages

// The lump (with its data file), file or package entry that an entry's data come from.
std::string DescribeMusicSource(const PlaylistEntry &entry)
{
    switch (entry.info_type_)
    {
        case kMusicInfoFile:
            return PathJoinUnlessRooted(game_directory, entry.info_);
        case kMusicInfoLump:
        {
            const int lump = CheckLumpNumberForName(entry.info_);
            if (lump >= 0)
                return LumpSourceName(lump, data_files[GetDataFileIndexForLump(lump)]);
            return entry.info_;
        }
        default:
            return entry.info_;
    }
}

// Step 7: the entry's data by its info type; null after the message when it is missing.
File *OpenMusicEntry(const PlaylistEntry &entry)
{
    switch (entry.info_type_)
    {
    case kMusicInfoFile:
    {
        const std::string path = PathJoinUnlessRooted(game_directory, entry.info_);
        File *file = OpenFileObject(path, kFileAccessRead | kFileAccessBinary);
        if (file == nullptr)
            PrintWarning("ChangeMusic: Can't Find File '%s'\n", path.c_str());
        return file;
    }
    case kMusicInfoPack:
    {
        File *file = OpenPackedFile(entry.info_);
        if (file == nullptr)
            PrintWarning("ChangeMusic: PK3 entry '%s' not found.\n", entry.info_.c_str());
        return file;
    }
    case kMusicInfoLump:
    {
        const int lump = CheckLumpNumberForName(entry.info_);
        if (lump < 0)
        {
            PrintWarning("ChangeMusic: LUMP '%s' not found.\n", entry.info_.c_str());
            return nullptr;
        }
        return OpenLumpAsFile(lump);
    }
    default:
        PrintMessage("ChangeMusic: invalid method %d for MUS/MIDI\n", entry.info_type_);
        return nullptr;
    }
}

bool IsImfType(int type)
{
    return type == kMusicTypeImf280 || type == kMusicTypeImf560 || type == kMusicTypeImf700;
}

// Steps 10 to 12: the player for the bytes, which it owns from here on (null when none).
// The format of a music entry's bytes: from the bytes of a lump, else from the name.
SoundFormat MusicFormatOf(const PlaylistEntry &entry, const uint8_t *data, int length)
{
    return entry.info_type_ == kMusicInfoLump ? SoundFormatFromData(data, static_cast<size_t>(length))
                                              : SoundFormatFromExtension(entry.info_);
}

MusicPlayer *MakePlayer(const PlaylistEntry &entry, uint8_t *data, int length, bool loop)
{
    if (IsImfType(entry.type_))
    {
        return PlayImfMusic(data, length, loop, entry.type_);
    }
    const SoundFormat format = MusicFormatOf(entry, data, length);
    switch (format)
    {
    case kSoundFormatFlac:
        return PlayFlacMusic(data, length, loop);
    case kSoundFormatOgg:
        return PlayOggMusic(data, length, loop);
    case kSoundFormatMp3:
        return PlayMp3Music(data, length, loop);
    case kSoundFormatMidi:
    case kSoundFormatMus:
        return PlayMidiMusic(data, length, loop);
    case kSoundFormatTracker:
        return PlayTrackerMusic(data, length, loop);
    case kSoundFormatSid:
        return PlaySidMusic(data, length, loop);
    case kSoundFormatImf:
        return PlayImfMusic(data, length, loop, entry.type_);
    default:
        delete[] data;
        PrintMessage("ChangeMusic: unknown format\n");
        return nullptr;
    }
}

void DeleteCurrentPlayer()
{
    if (music_player == nullptr)
        return;
    music_player->Stop();
    delete music_player;
    music_player = nullptr;
}
}  // namespace

void ChangeMusic(int entry_number, bool loop)
{
    // Music needs the engine too: without it there is no group to attach a voice to.
    if (no_music || no_sound)
        return;
    if (entry_number < 1)
    {
        StopCurrentMusic();
        return;
    }
    if (entry_number == entry_playing && entry_looped)
        return;
    DeleteCurrentPlayer();
    entry_playing = entry_number;
    entry_looped = loop;

    const PlaylistEntry *entry = ddf_playlists.FindByNumber(entry_number);
    if (entry == nullptr)
    {
        PrintWarning("Could not find music entry [%d]\n", entry_number);
        return;
    }
    File *file = OpenMusicEntry(*entry);
    if (file == nullptr)
        return;
    const int length = file->Size();
    uint8_t *data = file->LoadIntoMemory();
    if (data == nullptr)
    {
        delete file;
        PrintWarning("ChangeMusic: Error loading data.\n");
        return;
    }
    if (length < kShortestMusicData)
    {
        delete file;
        delete[] data;
        PrintMessage("ChangeMusic: ignored short data (%d bytes)\n", length);
        return;
    }
    delete file;
    music_source = DescribeMusicSource(*entry);
    music_player = MakePlayer(*entry, data, length, loop);
    music_source.clear();
    // The players' own messages say what was wrong; this line says which music it was.
    if (music_player == nullptr)
        PrintWarning("ChangeMusic: music entry [%d] is %s\n", entry_number,
                     entry->info_.c_str());
}

const char *MusicSourceName()
{
    return music_source.empty() ? "music data" : music_source.c_str();
}

void StopCurrentMusic()
{
    if (no_music)
        return;
    DeleteCurrentPlayer();
    entry_playing = -1;
    entry_looped = false;
}

void PauseCurrentMusic()
{
    if (!no_music && music_player != nullptr)
        music_player->Pause();
}

void ResumeCurrentMusic()
{
    if (!no_music && music_player != nullptr)
        music_player->Resume();
}

void UpdateMusicPlayback()
{
    if (no_music || no_sound)
        return;
    music_group.SetVolume(music_volume.float_value_);
    if (music_player != nullptr)
        music_player->Ticker();
}

MusicPlayer *CurrentMusicPlayer() { return music_player; }

int CurrentMusicEntry() { return entry_playing; }
