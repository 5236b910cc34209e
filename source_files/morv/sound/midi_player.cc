/*
 * Plays MIDI and IMF songs by having a sequencer drive one of two synthesizers and presenting the
 * result to the sound kit as a decoded data source. A factory picks the synthesizer, opens the
 * song through a shared decoder and voice, frees the file bytes and starts playback. From then on
 * each read of the source asks the sequencer for PCM, and the sequencer reaches the synthesizer
 * through the sink callbacks. The choice in use_opl_synth and the rate in imf_rate are shared
 * state that must be set before a song is opened. SetUpMidiDecoderConfig has to run before the
 * first song, since it registers the backend.
 */
#include "morv/sound/midi_player.h"

#include "ddf/playlist.h"
#include "kri/file.h"
#include "kri/message.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/midi_synth.h"
#include "morv/sound/music_source.h"

namespace
{
// One decoder and one voice serve every MidiPlayer, as do the sequencer and the synthesizers, so
// only one song can be open at a time. A player's opened_ tells whether it has them to release.
audio_kit::Decoder midi_decoder;
audio_kit::Sound midi_voice;

// ---- The sink callbacks ---------------------------------------------------------------
// Into the OPL synthesizer when use_opl_synth is set, else into FluidSynth. Key pressure,
// channel pressure and system exclusive are not passed to the OPL synthesizer.

void SinkNoteOn(void *, uint8_t channel, uint8_t note, uint8_t velocity)
{
    if (use_opl_synth)
        opl_synthesizer->NoteOn(channel, note, velocity);
    else
        fluid_synth_noteon(fluid_synthesizer, channel, note, velocity);
}

void SinkNoteOff(void *, uint8_t channel, uint8_t note)
{
    if (use_opl_synth)
        opl_synthesizer->NoteOff(channel, note);
    else
        fluid_synth_noteoff(fluid_synthesizer, channel, note);
}

void SinkKeyPressure(void *, uint8_t channel, uint8_t note, uint8_t value)
{
    if (!use_opl_synth)
        fluid_synth_key_pressure(fluid_synthesizer, channel, note, value);
}

void SinkChannelPressure(void *, uint8_t channel, uint8_t value)
{
    if (!use_opl_synth)
        fluid_synth_channel_pressure(fluid_synthesizer, channel, value);
}

void SinkController(void *, uint8_t channel, uint8_t controller, uint8_t value)
{
    if (use_opl_synth)
        opl_synthesizer->ControlChange(channel, controller, value);
    else
        fluid_synth_cc(fluid_synthesizer, channel, controller, value);
}

void SinkProgramChange(void *, uint8_t channel, uint8_t program)
{
    if (use_opl_synth)
        opl_synthesizer->ProgramChange(channel, program);
    else
        fluid_synth_program_change(fluid_synthesizer, channel, program);
}

// The OPL synthesizer takes the bend as (MSB - 64) / 127, the LSB unused.
void SinkPitchBend(void *, uint8_t channel, uint8_t msb, uint8_t lsb)
{
    // MSB 64 is the centre: it gives 0.0 here and, with LSB 0, 8192 in the 14-bit value for
    // FluidSynth. The ends are not quite symmetric: MSB 0 gives about -0.504 and 127 about 0.496.
    if (use_opl_synth)
        opl_synthesizer->PitchBend(channel, (int(msb) - 64) / 127.0);
    else
        fluid_synth_pitch_bend(fluid_synthesizer, channel, (msb << 7) | lsb);
}

// FluidSynth takes the message without its F0 and F7 framing and gives no response here.
void SinkSystemExclusive(void *, const uint8_t *data, size_t length)
{
    if (use_opl_synth)
        return;
    if (length > 0 && data[0] == 0xF0)
    {
        data++;
        length--;
    }
    // The length is tested again because a lone F0 leaves nothing, and data[length - 1] would then
    // read outside the message. F0 7E 7F 09 01 F7 goes out as the four middle bytes.
    if (length > 0 && data[length - 1] == 0xF7)
        length--;
    if (length > 0)
        fluid_synth_sysex(fluid_synthesizer, reinterpret_cast<const char *>(data), int(length),
                          nullptr, nullptr, nullptr, 0);
}

// IMF songs only, which always play through the OPL synthesizer.
void SinkOplRegister(void *, uint16_t opl_register, uint8_t value)
{
    opl_synthesizer->WriteRegister(opl_register, value);
}

// Fills the buffer with interleaved stereo in the format the source was opened with: 16-bit from
// the OPL synthesizer, float from FluidSynth. The divisors are the frame sizes BytesPerFrame
// gives, so 4096 bytes are 1024 OPL frames or 512 FluidSynth frames.
void SinkRender(void *, uint8_t *buffer, size_t bytes)
{
    if (use_opl_synth)
    {
        opl_synthesizer->Render(reinterpret_cast<int16_t *>(buffer), bytes / 4);
        return;
    }
    if (fluid_synthesizer == nullptr)
    {
        // The buffer must be filled even without a synthesizer; zero bytes are silence in float
        // samples.
        for (size_t i = 0; i < bytes; i++)
            buffer[i] = 0;
        return;
    }
    float *const samples = reinterpret_cast<float *>(buffer);
    // Both channels go into the same buffer, left from index 0 and right from index 1, each
    // stepping by 2, which interleaves them.
    fluid_synth_write_float(fluid_synthesizer, int(bytes / 8), samples, 0, 2, samples, 1, 2);
}

// ---- The MIDI source --------------------------------------------------------------------

using MidiSource = MusicSource;

// Bytes in a stereo frame, or 0 for a format the synthesizers do not produce. ReadMidiSource must
// check for that 0 before it divides.
uint32_t BytesPerFrame(audio_kit::SampleFormat format)
{
    if (format == audio_kit::kSampleFormatFloat32)
        return 8;
    return format == audio_kit::kSampleFormatSigned16 ? 4 : 0;
}

audio_kit::Result ReadMidiSource(audio_kit::DataSource *base, void *frames_out,
                                 uint64_t frame_count, uint64_t *frames_read)
{
    MidiSource *const source = static_cast<MidiSource *>(base);
    *frames_read = 0;
    const uint32_t frame_size = BytesPerFrame(source->format);
    if (frame_size == 0)
        return audio_kit::kInvalidArguments;
    // Rendering is what moves the song forward: the sequencer works in bytes, so frames are
    // converted on the way in and back on the way out.
    const size_t written =
        midi_sequencer->Render(static_cast<uint8_t *>(frames_out), size_t(frame_count * frame_size));
    *frames_read = written / frame_size;
    source->cursor += *frames_read;
    // The end can be reported together with the last frames, so a caller has to use frames_read
    // even when the result is kAtEnd.
    return midi_sequencer->IsSongFinished() ? audio_kit::kAtEnd : audio_kit::kSuccess;
}

// Only a return to the start is offered; any other frame is refused and leaves the song where it
// was.
audio_kit::Result SeekMidiSource(audio_kit::DataSource *base, uint64_t frame_index)
{
    if (frame_index != 0)
        return audio_kit::kInvalidArguments;
    midi_sequencer->Rewind();
    static_cast<MidiSource *>(base)->cursor = 0;
    return audio_kit::kSuccess;
}

const audio_kit::DataSourceOperations kMidiSourceOperations = {
    ReadMidiSource, SeekMidiSource, MusicSourceFormat, MusicSourceCursor, MusicSourceLength,
};

audio_kit::Result OpenMidiSourceFromMemory(void *, const void *data, size_t size,
                                           const audio_kit::DecoderConfig *,
                                           const audio_kit::AllocationCallbacks *allocation,
                                           audio_kit::DataSource **backend)
{
    MidiSource *const source = audio_kit::NewBackendRecord<MidiSource>(allocation);
    if (source == nullptr)
        return audio_kit::kOutOfMemory;
    // Follows the choice ChooseSynthesizer made just before, which also set the decoder's output
    // format to match.
    source->format = use_opl_synth ? audio_kit::kSampleFormatSigned16
                                   : audio_kit::kSampleFormatFloat32;
    source->InitDataSource(&kMidiSourceOperations);
    // The sink's frame size has to agree with the source's format, because SinkRender writes 4 or
    // 8 bytes a frame by the same choice. It is set before the song is loaded.
    midi_sink.frame_size = BytesPerFrame(source->format);
    midi_sequencer->SetSink(&midi_sink);
    MemFile file(static_cast<const uint8_t *>(data), int(size), true);
    // The size is tested first, so LoadSong never sees a file over the limit. A non-zero imf_rate
    // goes along with an IMF song.
    if (size > size_t(MidiSequencer::kMaximumSongBytes) || !midi_sequencer->LoadSong(&file, imf_rate))
    {
        PrintDebug("MIDI: %s\n", midi_sequencer->LoadError().c_str());
        // The record goes back through the same allocation callbacks that made it, as in
        // CloseMidiSource.
        audio_kit::DeleteBackendRecord(source, allocation);
        return audio_kit::kInvalidFile;
    }
    source->channels = 2;
    // The same rate FillMidiSink gives the sequencer as its output rate, so the song is rendered
    // at the engine's own rate.
    source->sample_rate = uint32_t(engine_sample_rate);
    source->cursor = 0;
    *backend = source;
    return audio_kit::kSuccess;
}

// The program never opens MIDI this way; it is refused unless MIDI could play.
audio_kit::Result OpenMidiSourceFromCallbacks(void *, audio_kit::DecoderReadCallback read,
                                              audio_kit::DecoderSeekCallback seek,
                                              audio_kit::DecoderTellCallback, void *,
                                              const audio_kit::DecoderConfig *,
                                              const audio_kit::AllocationCallbacks *,
                                              audio_kit::DataSource **)
{
    if (midi_disabled || fluid_synthesizer == nullptr || opl_synthesizer == nullptr || read == nullptr ||
        seek == nullptr)
        return audio_kit::kError;
    // Reading a song through callbacks is not offered by the sequencer: the program loads
    // every song from memory.
    return audio_kit::kError;
}

void CloseMidiSource(void *, audio_kit::DataSource *backend,
                     const audio_kit::AllocationCallbacks *allocation)
{
    audio_kit::DeleteBackendRecord(static_cast<MidiSource *>(backend), allocation);
}

// Has static lifetime because the decoder config keeps a pointer to it.
const audio_kit::DecodingBackendOperations *const kMidiBackends[] = {&midi_source_backend};

// Chooses the synthesizer for the next song (the OPL synthesizer starts it from a reset) and
// the decoder's output format.
void ChooseSynthesizer()
{
    // An IMF song forces the OPL synthesizer whatever soundfont is selected: with imf_rate at 560
    // the text is irrelevant.
    use_opl_synth = midi_soundfont.text_ == kOplEmulation || imf_rate != 0;
    if (use_opl_synth && opl_synthesizer != nullptr)
        opl_synthesizer->Reset();
    midi_decoder_config.format = use_opl_synth ? audio_kit::kSampleFormatSigned16
                                               : audio_kit::kSampleFormatFloat32;
}

// The factories' shared steps 2 to 5.
MusicPlayer *MakeMidiPlayer(uint8_t *bytes, int length, bool loop, const char *debug_line)
{
    // Without a MIDI start there is neither synthesizer nor sequencer, and OpenSong refuses.
    ChooseSynthesizer();
    MidiPlayer *const player = new MidiPlayer;
    // A negative length becomes 0, which OpenSong refuses, rather than a huge size_t.
    if (!player->OpenSong(bytes, size_t(length > 0 ? length : 0)))
    {
        PrintWarning("Failed to load MIDI music\n");
        PrintDebug("%s", debug_line);
        delete[] bytes;
        delete player;
        // Cleared so that the next MIDI song is not taken for an IMF one.
        imf_rate = 0;
        return nullptr;
    }
    // This function owns the bytes and frees them on both paths. They can go before playback
    // starts because the sequencer has loaded the song by now.
    delete[] bytes;
    player->Play(loop);
    return player;
}
}  // namespace

const audio_kit::DecodingBackendOperations midi_source_backend = {
    OpenMidiSourceFromCallbacks, OpenMidiSourceFromMemory, CloseMidiSource};
audio_kit::DecoderConfig midi_decoder_config;

void FillMidiSink(MidiSink *sink)
{
    *sink = MidiSink();
    sink->note_on = SinkNoteOn;
    sink->note_off = SinkNoteOff;
    sink->key_pressure = SinkKeyPressure;
    sink->channel_pressure = SinkChannelPressure;
    sink->controller = SinkController;
    sink->program_change = SinkProgramChange;
    sink->pitch_bend = SinkPitchBend;
    sink->system_exclusive = SinkSystemExclusive;
    sink->opl_register = SinkOplRegister;
    sink->render_pcm = SinkRender;
    // Reads the engine's rate once, so the sink must be filled after that rate is known.
    sink->output_rate = uint32_t(engine_sample_rate);
    // The size of a float stereo frame, replaced for each song in OpenMidiSourceFromMemory.
    sink->frame_size = 8;
}

void SetUpMidiDecoderConfig()
{
    // The format stays unknown here because ChooseSynthesizer sets it for each song.
    midi_decoder_config = audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatUnknown, 0, 0);
    midi_decoder_config.custom_backends = kMidiBackends;
    midi_decoder_config.custom_backend_count = 1;
    midi_decoder_config.custom_backend_user_data = nullptr;
}

// On failure opened_ stays false, so destroying the player leaves the shared voice and decoder
// alone.
bool MidiPlayer::OpenSong(const uint8_t *bytes, size_t length)
{
    if (bytes == nullptr || length == 0 || midi_sequencer == nullptr)
        return false;
    if (!OpenSynthesizerVoice(&midi_decoder, &midi_voice, bytes, length, &midi_decoder_config))
        return false;
    opened_ = true;
    state_ = kMusicStateStopped;
    return true;
}

MidiPlayer::~MidiPlayer() { Close(); }

void MidiPlayer::ReleaseVoice()
{
    // Makes a second call harmless, as when Close is followed by the destructor.
    if (!opened_)
        return;
    // The voice goes first: its Uninit returns only once the device thread has stopped reading,
    // and only then can the decoder it reads from be taken down.
    midi_voice.Uninit();
    midi_decoder.Uninit();
    opened_ = false;
    // The synthesizer in use goes quiet: the OPL chip's channels are keyed off and cut, since
    // its reset alone leaves them sounding into the next song.
    if (use_opl_synth)
    {
        if (opl_synthesizer != nullptr)
        {
            opl_synthesizer->SilenceChip();
            opl_synthesizer->Reset();
        }
    }
    else if (fluid_synthesizer != nullptr)
        fluid_synth_system_reset(fluid_synthesizer);
}

void MidiPlayer::Close()
{
    ReleaseVoice();
    state_ = kMusicStateNone;
}

void MidiPlayer::Play(bool loop) { PlayVoice(&midi_voice, loop, true); }

// Does nothing unless playing or paused. The song stays open until Close, but imf_rate is cleared
// so that the next song's synthesizer is chosen by the soundfont setting.
void MidiPlayer::Stop()
{
    if (state_ != kMusicStatePlaying && state_ != kMusicStatePaused)
        return;
    StopVoice(&midi_voice);
    imf_rate = 0;
}

void MidiPlayer::Pause() { PauseVoice(&midi_voice); }

void MidiPlayer::Resume() { ResumeVoice(&midi_voice); }

void MidiPlayer::Ticker() { TickVoice(&midi_voice); }

// Takes ownership of the bytes, even when MIDI is disabled. It does not set imf_rate and relies on
// it being 0, as Stop and a failed load leave it.
MusicPlayer *PlayMidiMusic(uint8_t *bytes, int length, bool loop)
{
    if (midi_disabled)
    {
        delete[] bytes;
        return nullptr;
    }
    return MakeMidiPlayer(bytes, length, loop, "MIDI player: failed to load MIDI file!\n");
}

// Sets imf_rate before MakeMidiPlayer runs, since both the choice of synthesizer and the loading
// of the song read it. A type without a known rate is refused, and the bytes are freed here as
// well.
MusicPlayer *PlayImfMusic(uint8_t *bytes, int length, bool loop, int music_type)
{
    switch (music_type)
    {
        case kMusicTypeImf280:
            imf_rate = 280;
            break;
        case kMusicTypeImf560:
            imf_rate = 560;
            break;
        case kMusicTypeImf700:
            imf_rate = 700;
            break;
        default:
            imf_rate = 0;
            PrintDebug("IMF player: no IMF sample rate provided!\n");
            delete[] bytes;
            return nullptr;
    }
    return MakeMidiPlayer(bytes, length, loop, "IMF player: failed to load IMF file!\n");
}
