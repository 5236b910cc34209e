/*
 * Plays one SID tune as a stream whose samples are rendered at the moment the voice asks for them.
 * PlaySidMusic hands the bytes to OpenTune, which opens the decoder, and that in turn has the
 * memory-open callback load the tune into the emulator; the voice is then built on the decoder.
 * From there each read goes from voice to decoder to ReadSidSource to the emulator. Decoder and
 * voice are file-level objects shared by all players, so one player must be closed before the next
 * opens.
 */
#include "morv/sound/sid_player.h"

#include <algorithm>

#include "kri/message.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/music_source.h"
#include "morv/sound/music_switch.h"
#include "sid/sid_emulator.h"

namespace
{
// RenderSid takes its byte count in 16 bits: at most this many frames a call.
constexpr uint64_t kLargestRenderFrames = 16383;
constexpr uint32_t kSidFrameBytes = 4;  // signed 16-bit stereo
constexpr int kLargestSidRate = 65535;

audio_kit::Decoder sid_decoder;
audio_kit::Sound sid_voice;
// True only while both the voice and the decoder are set up, so Close tears down the pair or
// neither.
bool sid_voice_made = false;

// ---- The SID source ---------------------------------------------------------------------

struct SidSource : MusicSource
{
    sid::SidEmulator *emulator;  // the program's one emulator, not owned
    const uint8_t *tune;         // the loaded tune, in the decoder's bytes
};

audio_kit::Result ReadSidSource(audio_kit::DataSource *base, void *frames_out,
                                uint64_t frame_count, uint64_t *frames_read)
{
    SidSource *const source = static_cast<SidSource *>(base);
    *frames_read = 0;
    // The renderer writes signed 16-bit samples only, so another format gets zero frames and the
    // end result.
    if (source->format != audio_kit::kSampleFormatSigned16)
        return audio_kit::kAtEnd;
    uint8_t *out = static_cast<uint8_t *>(frames_out);
    while (*frames_read < frame_count)
    {
        // Splitting keeps the byte count within 16 bits: 20000 frames become 16383 (65532 bytes)
        // and 3617 (14468 bytes). One frame more in the first piece would be 65536 bytes, which
        // the cast turns into 0.
        const uint64_t piece = std::min(frame_count - *frames_read, kLargestRenderFrames);
        source->emulator->RenderSid(out, uint16_t(piece * kSidFrameBytes));
        out += piece * kSidFrameBytes;
        *frames_read += piece;
    }
    // Counts frames since the last start of the subtune; opening and the seek to frame 0 reset it.
    source->cursor += *frames_read;
    return audio_kit::kSuccess;  // a tune never ends by itself
}

// Only the start: frame 0 starts subtune 0 again.
audio_kit::Result SeekSidSource(audio_kit::DataSource *base, uint64_t frame_index)
{
    if (frame_index != 0)
        return audio_kit::kInvalidArguments;
    SidSource *const source = static_cast<SidSource *>(base);
    source->emulator->InitSidTune(source->tune, 0);
    source->cursor = 0;
    return audio_kit::kSuccess;
}

const audio_kit::DataSourceOperations kSidSourceOperations = {
    ReadSidSource, SeekSidSource, MusicSourceFormat, MusicSourceCursor, MusicSourceLength,
};

audio_kit::Result OpenSidSourceFromMemory(void *, const void *data, size_t size,
                                          const audio_kit::DecoderConfig *,
                                          const audio_kit::AllocationCallbacks *allocation,
                                          audio_kit::DataSource **backend)
{
    SidSource *const source = audio_kit::NewBackendRecord<SidSource>(allocation);
    if (source == nullptr)
        return audio_kit::kOutOfMemory;
    source->format = audio_kit::kSampleFormatSigned16;
    source->InitDataSource(&kSidSourceOperations);
    source->emulator = sid::CreateSidEmulator(SidOutputRate(engine_sample_rate), false);
    source->tune = source->emulator->LoadSidTune(static_cast<const uint8_t *>(data), size);
    if (source->tune == nullptr)
    {
        PrintWarning("SID: failure to load song! (%s)\n", MusicSourceName());
        // Only the record goes: the emulator is not owned, and the bytes are still the caller's.
        audio_kit::DeleteBackendRecord(source, allocation);
        return audio_kit::kInvalidData;
    }
    source->channels = 2;
    // Taken from the emulator and not from the engine, because SidOutputRate may have lowered the
    // rate.
    source->sample_rate = source->emulator->output_rate_;  // rate 0 plays at 44100 Hz
    source->cursor = 0;
    source->emulator->InitSidTune(source->tune, 0);
    *backend = source;
    return audio_kit::kSuccess;
}

// The program loads every tune from memory; a tune read through callbacks is not offered.
audio_kit::Result OpenSidSourceFromCallbacks(void *, audio_kit::DecoderReadCallback read,
                                             audio_kit::DecoderSeekCallback seek,
                                             audio_kit::DecoderTellCallback, void *,
                                             const audio_kit::DecoderConfig *,
                                             const audio_kit::AllocationCallbacks *,
                                             audio_kit::DataSource **)
{
    // Fails either way; the test only picks which error the kit gets.
    return read == nullptr || seek == nullptr ? audio_kit::kInvalidArguments : audio_kit::kError;
}

void CloseSidSource(void *, audio_kit::DataSource *backend,
                    const audio_kit::AllocationCallbacks *allocation)
{
    audio_kit::DeleteBackendRecord(static_cast<SidSource *>(backend), allocation);
}
}  // namespace

const audio_kit::DecodingBackendOperations kSidSourceBackend = {
    OpenSidSourceFromCallbacks, OpenSidSourceFromMemory, CloseSidSource};

audio_kit::DecoderConfig MakeSidDecoderConfig()
{
    // Static because the returned configuration keeps a pointer to this array.
    static const audio_kit::DecodingBackendOperations *const kBackends[] = {&kSidSourceBackend};
    audio_kit::DecoderConfig config =
        audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatSigned16, 0, 0);
    // Data the SID source refuses is no music: no built-in decoder gets to guess at it.
    config.encoding = audio_kit::kEncodingFormatCustom;
    config.custom_backends = kBackends;
    config.custom_backend_count = 1;
    return config;
}

uint16_t SidOutputRate(int engine_rate)
{
    // Clamping comes before the narrowing cast: 96000 gives 65535, where the bare cast would wrap
    // to 30464. A negative rate gives 0.
    return uint16_t(std::clamp(engine_rate, 0, kLargestSidRate));
}

// ---- The player -------------------------------------------------------------------------

bool SidPlayer::OpenTune(uint8_t *bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return false;
    const audio_kit::DecoderConfig config = MakeSidDecoderConfig();
    if (sid_decoder.InitFromMemory(bytes, length, &config) != audio_kit::kSuccess)
        return false;
    const uint32_t flags = audio_kit::kSoundFlagStream | audio_kit::kSoundFlagUnknownLength |
                           audio_kit::kSoundFlagNoPitch | audio_kit::kSoundFlagNoSpatialization;
    if (sid_voice.InitFromDataSource(&audio_engine, &sid_decoder, flags, nullptr) !=
        audio_kit::kSuccess)
    {
        // The decoder is already open here and sid_voice_made is still false, so Close would not
        // undo it.
        sid_decoder.Uninit();
        return false;
    }
    sid_voice.AttachOutputBus(0, &music_group, 0);
    sid_voice_made = true;
    // Ownership passes only now that nothing more can fail; after an earlier return the bytes
    // remain the caller's.
    tune_bytes_ = bytes;
    state_ = kMusicStateStopped;
    return true;
}

SidPlayer::~SidPlayer()
{
    // After an explicit Close the state is none, so neither this block nor the Close below does
    // anything a second time.
    if (state_ == kMusicStatePlaying || state_ == kMusicStatePaused)
    {
        sid_voice.Stop();
        state_ = kMusicStateStopped;
    }
    SidPlayer::Close();
}

void SidPlayer::Close()
{
    if (state_ == kMusicStateNone)
        return;
    Stop();
    // The voice first: once it is gone the device thread no longer renders the tune, and
    // the bytes the emulator reads the header from may go.
    if (sid_voice_made)
    {
        sid_voice.Uninit();
        sid_decoder.Uninit();
        sid_voice_made = false;
    }
    delete[] tune_bytes_;
    tune_bytes_ = nullptr;
    state_ = kMusicStateNone;
}

void SidPlayer::Play(bool loop) { PlayVoice(&sid_voice, loop); }
void SidPlayer::Stop() { StopVoice(&sid_voice); }
void SidPlayer::Pause() { PauseVoice(&sid_voice); }
void SidPlayer::Resume() { ResumeVoice(&sid_voice); }
void SidPlayer::Ticker() { TickVoice(&sid_voice); }

MusicPlayer *PlaySidMusic(uint8_t *bytes, int length, bool loop)
{
    SidPlayer *const player = new SidPlayer;
    // A negative length becomes 0, which OpenTune refuses, instead of turning into a huge size_t.
    if (!player->OpenTune(bytes, size_t(length > 0 ? length : 0)))
    {
        PrintWarning("Failed to load SID music\n");
        // The failed player never took the bytes, so its destructor will not free them and this
        // must.
        delete[] bytes;
        delete player;
        return nullptr;
    }
    player->Play(loop);
    return player;
}
