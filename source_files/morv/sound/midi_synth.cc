#include "morv/sound/midi_synth.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/midi_player.h"
#include "morv/sound/music_switch.h"

ConsoleVariable midi_soundfont("midi_soundfont", kDefaultSoundFont, kConsoleVariableFlagArchive);
ConsoleVariable fluidlite_gain("fluidlite_gain", "0.6", kConsoleVariableFlagArchive);

std::set<std::string> soundfont_choices;
bool midi_disabled = false;
bool use_opl_synth = false;
uint16_t imf_rate = 0;

fluid_settings_t *fluid_settings = nullptr;
fluid_synth_t *fluid_synthesizer = nullptr;
int loaded_soundfont_id = -1;
MidiSequencer *midi_sequencer = nullptr;
MidiSink midi_sink;
opl::OplSynth *opl_synthesizer = nullptr;

namespace
{
fluid_sfloader_t *soundfont_loader = nullptr;
bool sink_made = false;

const std::vector<std::string> kSoundFontExtensions = {".sf2", ".sf3"};
const std::vector<std::string> kOplBankExtensions = {".wopl", ".op2", ".ad", ".opl", ".tmb"};

// The OPL synthesizer for the engine's rate with the GENMIDI bank of the data files (the one
// of the later data file wins), else the built-in bank.
void MakeOplSynth()
{
    if (opl_synthesizer != nullptr)
        return;
    opl_synthesizer = new opl::OplSynth(uint32_t(engine_sample_rate));
    int length = 0;
    std::string bank_source;
    uint8_t *const bank = LoadLumpOrPackMatch("GENMIDI", kOplBankExtensions, &length, &bank_source);
    if (bank == nullptr)
    {
        opl_synthesizer->LoadDefaultBank();
        return;
    }
    if (!opl_synthesizer->LoadBank(bank, size_t(length > 0 ? length : 0)))
    {
        PrintWarning(
            "MIDI: Error loading external OPL instruments! Falling back to default! "
            "(%s)\n",
            bank_source.c_str());
        opl_synthesizer->LoadDefaultBank();
    }
    delete[] bank;
}

// Adds the stems of the ".sf2" and ".sf3" files of a folder to the choices.
void ListSoundFonts(const std::string &folder)
{
    for (const char *mask : {"*.sf2", "*.sf3"})
    {
        std::vector<DirectoryItem> items;
        if (!ListDirectory(items, folder, mask))
        {
            PrintWarning("StartupMusic: Failed to read '%s' directory!\n", folder.c_str());
            continue;
        }
        for (const DirectoryItem &item : items)
        {
            if (!item.is_dir)
                soundfont_choices.insert(PathStem(item.name));
        }
    }
}

[[noreturn]] void StopOnPanic(int, const char *message, void *)
{
    ExitWithError("Fluidlite: %s\n", message);
}

// Step 5: the log handlers and the settings, once.
void MakeSynthSettings()
{
    fluid_set_log_function(FLUID_PANIC, StopOnPanic, nullptr);
    for (const int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings = new_fluid_settings();
    // These four are integer settings: a text or a number given to them is refused.
    fluid_settings_setint(fluid_settings, "synth.reverb.active", 0);
    fluid_settings_setint(fluid_settings, "synth.chorus.active", 0);
    fluid_settings_setnum(fluid_settings, "synth.gain", fluidlite_gain.float_value_);
    fluid_settings_setnum(fluid_settings, "synth.sample-rate", engine_sample_rate);
    fluid_settings_setint(fluid_settings, "synth.audio-channels", 2);
    fluid_settings_setint(fluid_settings, "synth.polyphony", 64);
    // Only the instruments a piece uses are read from the SoundFont, when first chosen: the
    // whole General MIDI font would hold up the start-up by a second or more.
    fluid_settings_setint(fluid_settings, "synth.dynamic-sample-loading", 1);
}

// Step 7: the SoundFont loader reading through our file operations.
void MakeSoundFontLoader()
{
    soundfont_loader = new_fluid_defsfloader(fluid_settings);
    fluid_sfloader_set_callbacks(soundfont_loader, OpenSoundFontFile, ReadSoundFontFile,
                                 SeekSoundFontFile, TellSoundFontFile, CloseSoundFontFile);
}

// Step 8's failure: the synthesizer owns the loader and deletes it with itself.
void ForgetSoundFontSynth()
{
    delete_fluid_synth(fluid_synthesizer);
    delete_fluid_settings(fluid_settings);
    fluid_synthesizer = nullptr;
    fluid_settings = nullptr;
    soundfont_loader = nullptr;
    loaded_soundfont_id = -1;
}

// A SoundFont file read through a window of its bytes. Reading the font's headers takes a
// field of a few bytes at a time with short skips between chunks, which on the file itself
// cost a seek and a refill of the stream each; within the window they cost neither. Reads of
// a window or more (the samples) go to the file directly.
class SoundFontReader
{
public:
    explicit SoundFontReader(File *file) : file_(file), position_(file->Tell()) {}
    ~SoundFontReader() { delete file_; }

    SoundFontReader(const SoundFontReader &) = delete;
    SoundFontReader &operator=(const SoundFontReader &) = delete;

    // The whole count or false, as File::ReadBytes gives it.
    bool Read(void *dest, unsigned int count)
    {
        if (position_ >= window_start_ && position_ + count <= WindowEnd())
        {
            std::memcpy(dest, window_.data() + (position_ - window_start_), count);
            position_ += count;
            return true;
        }
        if (!file_->Seek(static_cast<int>(position_), kSeekpointStart))
            return false;
        if (count >= kWindowBytes)
        {
            const unsigned int got = file_->ReadBytes(dest, count);
            position_ += got;
            return got == count;
        }
        window_.resize(kWindowBytes);
        const unsigned int got = file_->ReadBytes(window_.data(), kWindowBytes);
        window_.resize(got);
        window_start_ = position_;
        const unsigned int given = std::min(got, count);
        std::memcpy(dest, window_.data(), given);
        position_ += given;
        return given == count;
    }

    bool Seek(int64_t offset, int origin)
    {
        if (origin == kSeekpointEnd)
        {
            if (!file_->Seek(static_cast<int>(offset), kSeekpointEnd))
                return false;
            position_ = file_->Tell();
            return true;
        }
        const int64_t target = origin == kSeekpointCurrent ? position_ + offset : offset;
        if (target < 0 || target > std::numeric_limits<int>::max())
            return false;
        // Any place up to the window's end lies within the file.
        if (target > WindowEnd() && !file_->Seek(static_cast<int>(target), kSeekpointStart))
            return false;
        position_ = target;
        return true;
    }

    int64_t Tell() const { return position_; }

private:
    static constexpr unsigned int kWindowBytes = 64 * 1024;

    int64_t WindowEnd() const { return window_start_ + static_cast<int64_t>(window_.size()); }

    File *file_;
    int64_t position_;
    std::vector<uint8_t> window_;  // the file's bytes from window_start_
    int64_t window_start_ = 0;
};

File *OpenSoundFontIn(const std::string &folder, const char *name)
{
    for (const std::string &extension : kSoundFontExtensions)
    {
        const std::string path = PathJoin(folder, std::string(name) + extension);
        if (PathExists(path))
            return OpenFileObject(path, kFileAccessRead | kFileAccessBinary);
    }
    return nullptr;
}
}  // namespace

std::string HomeSoundFontFolder() { return PathJoin(home_directory, "soundfont"); }

std::string GameSoundFontFolder() { return PathJoin(game_directory, "soundfont"); }

void *OpenSoundFontFile(const char *name)
{
    if (name == nullptr)
        return nullptr;
    // The SoundFont is read where it lies rather than loaded into memory first: a General
    // MIDI SoundFont is over a hundred megabytes, and FluidSynth keeps its own copy.
    File *file = nullptr;
    if (std::string(name) == kDefaultSoundFont)
        file = OpenLumpOrPackMatch("SNDFONT", kSoundFontExtensions);
    else
    {
        file = OpenSoundFontIn(HomeSoundFontFolder(), name);
        if (file == nullptr && game_directory != home_directory)
            file = OpenSoundFontIn(GameSoundFontFolder(), name);
    }
    return file != nullptr ? new SoundFontReader(file) : nullptr;
}

int ReadSoundFontFile(void *buffer, fluid_long_long_t count, void *handle)
{
    if (count < 0 || count > 0x7FFFFFFF)
        return FLUID_FAILED;
    SoundFontReader *const reader = static_cast<SoundFontReader *>(handle);
    return reader->Read(buffer, static_cast<unsigned int>(count)) ? FLUID_OK : FLUID_FAILED;
}

int SeekSoundFontFile(void *handle, fluid_long_long_t offset, int origin)
{
    if (origin < 0 || origin > 2 || offset < -0x7FFFFFFFLL || offset > 0x7FFFFFFFLL)
        return FLUID_FAILED;
    // Our seek points are the stdio ones: 0 start, 1 current, 2 end.
    return static_cast<SoundFontReader *>(handle)->Seek(offset, origin) ? FLUID_OK
                                                                          : FLUID_FAILED;
}

fluid_long_long_t TellSoundFontFile(void *handle)
{
    return static_cast<SoundFontReader *>(handle)->Tell();
}

int CloseSoundFontFile(void *handle)
{
    delete static_cast<SoundFontReader *>(handle);
    return FLUID_OK;
}

void StartupMusic()
{
    if (no_music)
        return;
    soundfont_choices.insert(kDefaultSoundFont);
    soundfont_choices.insert(kOplEmulation);

    const std::string home_folder = HomeSoundFontFolder();
    if (!PathIsDirectory(home_folder))
        CreateDirectoryAt(home_folder);
    ListSoundFonts(home_folder);
    // The game folder's is not made, so most games have none: only one that is there but
    // cannot be read is worth a warning.
    if (game_directory != home_directory && PathExists(GameSoundFontFolder()))
        ListSoundFonts(GameSoundFontFolder());

    if (!StartupMIDI())
        midi_disabled = true;
}

bool StartupMIDI()
{
    PrintMessage("Initializing MIDI...\n");

    if (!sink_made)
    {
        FillMidiSink(&midi_sink);
        midi_sequencer = new MidiSequencer;
        sink_made = true;
    }
    SetUpMidiDecoderConfig();

    if (soundfont_choices.count(midi_soundfont.text_) == 0)
    {
        PrintWarning("MIDI: Cannot find previously used soundfont %s, falling back to default!\n",
                     midi_soundfont.text_.c_str());
        midi_soundfont.SetText(kDefaultSoundFont);
    }

    if (fluid_settings == nullptr)
        MakeSynthSettings();

    bool synth_made = false;
    if (fluid_synthesizer == nullptr)
    {
        fluid_synthesizer = new_fluid_synth(fluid_settings);
        synth_made = true;
        if (soundfont_loader != nullptr)
            fluid_synth_add_sfloader(fluid_synthesizer, soundfont_loader);
    }
    if (soundfont_loader == nullptr)
    {
        MakeSoundFontLoader();
        if (synth_made)
            fluid_synth_add_sfloader(fluid_synthesizer, soundfont_loader);
    }

    // Before the SoundFont: a failed SoundFont load disables MIDI, but IMF songs still play
    // through the OPL synthesizer.
    MakeOplSynth();

    if (midi_soundfont.text_ != kOplEmulation)
    {
        loaded_soundfont_id = fluid_synth_sfload(fluid_synthesizer, midi_soundfont.text_.c_str(), 1);
        if (loaded_soundfont_id == FLUID_FAILED)
        {
            PrintWarning("MIDI: Initialization failure.\n");
            ForgetSoundFontSynth();
            return false;
        }
        fluid_synth_program_reset(fluid_synthesizer);
    }
    return true;
}

void ReloadMidiSynth()
{
    if (midi_disabled)
        return;
    PrintMessage("Restarting MIDI...\n");
    const int entry = CurrentMusicEntry();
    StopCurrentMusic();

    if (opl_synthesizer != nullptr)
        opl_synthesizer->Reset();
    if (loaded_soundfont_id != -1)
    {
        fluid_synth_sfunload(fluid_synthesizer, loaded_soundfont_id, 1);
        loaded_soundfont_id = -1;
    }

    if (StartupMIDI())
        ChangeMusic(entry, true);
    else
        midi_disabled = true;
}
