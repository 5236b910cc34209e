// The sound cache: every definition's samples, decoded once on first use.

#include <memory>
#include <string>
#include <vector>

#include "ddf/sound.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/sound_data.h"
#include "morv/sound/sound_format.h"
#include "morv/sound/sound_loaders.h"

namespace
{
constexpr int kShortestSoundData = 4;

// In order of first use; entries never move once made.
std::vector<SoundData *> sound_cache;

// Where a definition's bytes were found and the format their name gives.
struct SoundSource
{
    std::unique_ptr<File> file;
    SoundFormat extension_format = kSoundFormatUnknown;
    std::string name;  // for the messages: the path, or the lump with its file
};

File *OpenGameFile(const std::string &name, std::string *joined)
{
    *joined = PathJoinUnlessRooted(game_directory, name);
    return OpenFileObject(*joined, kFileAccessRead | kFileAccessBinary);
}

File *OpenLumpByName(const std::string &name, SoundSource *source)
{
    const int lump = CheckLumpNumberForName(name);
    if (lump < 0)
        return nullptr;
    source->name = LumpSourceName(lump, data_files[GetDataFileIndexForLump(lump)]);
    return OpenLumpAsFile(lump);
}

// Step 4 of the cache: the bytes by order of preference; false (after the message) when
// the sound is missing. A missing sound goes to the debug file and is never fatal, even under
// strict checking: the shipped definitions name sounds that one game or another lacks (the
// MBF dog's in both Freedoom IWADs, Doom II's in the first), so a start must not stop there.
bool FindSoundSource(const SoundEffectDefinition &definition, SoundSource *source)
{
    std::string joined;
    if (pc_speaker_mode)
    {
        const std::string &name = definition.pc_speaker_sound_;
        if (!PathExtension(name).empty())
        {
            File *file = OpenPackedFile(name);
            if (file == nullptr)
                file = OpenGameFile(name, &joined);
            if (file == nullptr)
            {
                PrintDebug("SFX Loader: Missing sound: '%s'\n", name.c_str());
                return false;
            }
            source->file.reset(file);
            source->extension_format = SoundFormatFromExtension(name);
            source->name = joined.empty() ? name : joined;
            return true;
        }
        source->file.reset(OpenLumpByName(name, source));
        if (source->file == nullptr)
        {
            PrintDebug("SFX Loader: Missing sound lump: %s\n", name.c_str());
            return false;
        }
        return true;
    }
    if (!definition.pack_name_.empty())
    {
        source->file.reset(OpenPackedFile(definition.pack_name_));
        if (source->file == nullptr)
        {
            PrintDebug("SFX Loader: Missing sound in MPK: '%s'\n",
                             definition.pack_name_.c_str());
            return false;
        }
        source->extension_format = SoundFormatFromExtension(definition.pack_name_);
        source->name = definition.pack_name_;
        return true;
    }
    if (!definition.file_name_.empty())
    {
        source->file.reset(OpenGameFile(definition.file_name_, &joined));
        if (source->file == nullptr)
        {
            PrintDebug("SFX Loader: Can't Find File '%s'\n", joined.c_str());
            return false;
        }
        source->extension_format = SoundFormatFromExtension(definition.file_name_);
        source->name = joined;
        return true;
    }
    source->file.reset(OpenLumpByName(definition.lump_name_, source));
    if (source->file == nullptr)
    {
        PrintDebug("SFX Loader: Missing sound lump: %s\n", definition.lump_name_.c_str());
        return false;
    }
    return true;
}

// Step 6: whether the name's extension decides the format (else the bytes do).
bool FormatFromExtension(const SoundEffectDefinition &definition)
{
    const bool has_pack_or_file = !definition.pack_name_.empty() || !definition.file_name_.empty();
    if (pc_speaker_mode)
        return has_pack_or_file && !PathExtension(definition.pc_speaker_sound_).empty();
    return has_pack_or_file;
}

// The formats DecodeSound reads, whose failures its loaders report.
bool IsSoundEffectFormat(SoundFormat format)
{
    return format == kSoundFormatWav || format == kSoundFormatOgg || format == kSoundFormatMp3 ||
           format == kSoundFormatDoomLump || format == kSoundFormatDoomDigital;
}

bool DecodeSound(SoundData *sound, SoundFormat format, const uint8_t *data, int length)
{
    switch (format)
    {
    case kSoundFormatWav:
        return LoadWavSound(sound, data, length);
    case kSoundFormatOgg:
        return LoadOggSound(sound, data, length);
    case kSoundFormatMp3:
        return LoadMp3Sound(sound, data, length);
    case kSoundFormatDoomLump:
        return data[0] == 3 ? LoadDoomSound(sound, data, length)
                            : LoadPcSpeakerSound(sound, data, length);
    case kSoundFormatDoomDigital:
        return LoadDoomSound(sound, data, length);
    default:
        return false;  // FLAC and the music formats are no sound effects: silent, no message
    }
}

// Steps 3 to 9; false when the entry must become silence.
bool LoadSoundData(SoundData *sound)
{
    const SoundEffectDefinition &definition = *sound->definition_;
    if (pc_speaker_mode && definition.pc_speaker_sound_.empty())
        return false;
    SoundSource source;
    if (!FindSoundSource(definition, &source))
        return false;
    const int length = source.file->Size();
    std::unique_ptr<uint8_t[]> data(source.file->LoadIntoMemory());
    source.file.reset();
    if (data == nullptr)
    {
        PrintStrictWarning("SFX Loader: Error loading data.\n");
        return false;
    }
    if (length < kShortestSoundData)
    {
        PrintStrictWarning("SFX Loader: Ignored short data (%d bytes).\nSFX Loader: in %s\n", length,
                           source.name.c_str());
        return false;
    }
    const SoundFormat format = FormatFromExtension(definition)
                                   ? source.extension_format
                                   : SoundFormatFromData(data.get(), static_cast<size_t>(length));
    if (DecodeSound(sound, format, data.get(), length))
        return true;
    // The loaders' own messages say what was wrong; this line says where.
    if (IsSoundEffectFormat(format))
        PrintWarning("SFX Loader: in %s\n", source.name.c_str());
    return false;
}

void MakeSilent(SoundData *sound)
{
    sound->sample_rate_ = engine_sample_rate;
    float *samples = sound->Allocate(kSilentSoundFrames);
    for (int i = 0; i < kSilentSoundFrames * 2; i++)
        samples[i] = 0.0f;
}
}  // namespace

float *SoundData::Allocate(int frames)
{
    if (samples_ == nullptr || capacity_ < frames)
    {
        Free();
        samples_ = new float[static_cast<size_t>(frames) * 2];
        capacity_ = frames;
    }
    frame_count_ = frames;
    return samples_;
}

void SoundData::Free()
{
    delete[] samples_;
    samples_ = nullptr;
    capacity_ = 0;
    frame_count_ = 0;
}

SoundData *CacheSoundData(const SoundEffectDefinition *definition)
{
    for (SoundData *entry : sound_cache)
    {
        if (entry->definition_ == definition)
            return entry;
    }
    // Cached before loading, so a sound that fails is reported once and then plays silence.
    SoundData *sound = new SoundData(definition);
    sound_cache.push_back(sound);
    if (!LoadSoundData(sound))
        MakeSilent(sound);
    return sound;
}

void FlushSoundCache()
{
    for (SoundData *entry : sound_cache)
        delete entry;
    sound_cache.clear();
}

int SoundCacheSize() { return static_cast<int>(sound_cache.size()); }
