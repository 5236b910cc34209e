/*
 * Plays tracker modules by presenting the module replayer to the audio kit as a custom decoding
 * backend. Opening a player loads the module into the replayer and puts a voice on the decoder; as
 * the voice plays, the read operation renders fixed-size blocks and hands them out in whatever
 * portions are asked for. The replayer's calls name no module, so the source, decoder and voice
 * all serve one loaded module at a time. The loop choice travels from the player through the
 * backend's user data into the source, and must be set before opening.
 */
#include "morv/sound/tracker_player.h"

#include <algorithm>

#include "kri/message.h"
#include "kxp/module_front_end.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/sound.h"
#include "morv/sound/music_source.h"
#include "morv/sound/music_switch.h"

namespace
{
// Shared by all tracker players, so one must be closed before the next is opened.
audio_kit::Decoder tracker_decoder;
audio_kit::Sound tracker_voice;

struct TrackerSource : MusicSource
{
    bool loop = false;
    // The module renders whole blocks, so what a read gets never depends on how the kit
    // splits its reads: the mixers round at the edges of every render call.
    int16_t block[2 * kTrackerBlockFrames] = {};
    // Starting at a full block means "nothing left", which makes the first read render.
    int block_read = kTrackerBlockFrames;  // frames of the block already read
};

// Renders the next block when the last one is read and the song goes on; false at the end.
bool FillTrackerBlock(TrackerSource *source)
{
    if (source->block_read < kTrackerBlockFrames)
        return true;
    // Asked only when the block is used up, so frames rendered before the song ended are still
    // handed out.
    if (kxp::ModuleHasEnded())
        return false;
    kxp::RenderModule(source->block, kTrackerBlockFrames);
    source->block_read = 0;
    return true;
}

// A song that does not loop ends the read with end of data once its last block is read.
audio_kit::Result ReadTrackerSource(audio_kit::DataSource *base, void *frames_out,
                                    uint64_t frame_count, uint64_t *frames_read)
{
    TrackerSource *const source = static_cast<TrackerSource *>(base);
    *frames_read = 0;
    // The samples are copied without conversion, so any format but signed 16-bit is refused.
    if (source->format != audio_kit::kSampleFormatSigned16)
        return audio_kit::kInvalidArguments;
    int16_t *out = static_cast<int16_t *>(frames_out);
    // Were a block 512 frames, a first read of 700 would copy 512, render again and copy 188,
    // leaving block_read at 188 for the next read. The loop stops early only when the song has
    // ended and its last block is spent.
    while (*frames_read < frame_count && FillTrackerBlock(source))
    {
        const uint64_t frames = std::min<uint64_t>(frame_count - *frames_read,
                                                   kTrackerBlockFrames - source->block_read);
        // Stereo has two samples a frame, so positions and counts in frames are doubled.
        std::copy_n(source->block + 2 * source->block_read, 2 * frames, out + 2 * *frames_read);
        source->block_read += static_cast<int>(frames);
        *frames_read += frames;
    }
    source->cursor += *frames_read;
    // Both tests are needed: the replayer may have ended while its last block still holds unread
    // frames. End of data can come together with frames, so *frames_read counts in that case too.
    const bool ended = kxp::ModuleHasEnded() && source->block_read == kTrackerBlockFrames;
    return ended ? audio_kit::kAtEnd : audio_kit::kSuccess;
}

audio_kit::Result SeekTrackerSource(audio_kit::DataSource *base, uint64_t frame_index)
{
    // Only a return to the start is offered; that is what replaying the song needs.
    if (frame_index != 0)
        return audio_kit::kInvalidArguments;
    TrackerSource *const source = static_cast<TrackerSource *>(base);
    kxp::RewindModule();
    kxp::StartModule(source->loop);
    // Marks the block as spent, so that no frames from before the seek are heard after it.
    source->block_read = kTrackerBlockFrames;
    source->cursor = 0;
    return audio_kit::kSuccess;
}

const audio_kit::DataSourceOperations kTrackerSourceOperations = {
    ReadTrackerSource, SeekTrackerSource, MusicSourceFormat, MusicSourceCursor, MusicSourceLength,
};

audio_kit::Result OpenTrackerSourceFromMemory(void *user_data, const void *data, size_t size,
                                              const audio_kit::DecoderConfig *,
                                              const audio_kit::AllocationCallbacks *allocation,
                                              audio_kit::DataSource **backend)
{
    TrackerSource *const source = audio_kit::NewBackendRecord<TrackerSource>(allocation);
    if (source == nullptr)
        return audio_kit::kOutOfMemory;
    source->InitDataSource(&kTrackerSourceOperations);
    source->format = audio_kit::kSampleFormatSigned16;
    // An engine rate above the limit is lowered to it, and the source then reports the rate the
    // module really renders at.
    const int rate = std::min(engine_sample_rate, kTrackerHighestRate);
    if (!kxp::LoadModule(static_cast<const uint8_t *>(data), size, rate, kTrackerBlockFrames))
    {
        PrintWarning("KXP: failure to load song! (%s)\n", MusicSourceName());
        // The record must go back through the same allocation callbacks it came from; *backend is
        // left unset.
        audio_kit::DeleteBackendRecord(source, allocation);
        return audio_kit::kInvalidData;
    }
    source->channels = 2;
    source->sample_rate = static_cast<uint32_t>(rate);
    // The user data points at the player's looping_. It is copied before StartModule, which needs
    // it; without user data the song does not loop.
    if (user_data != nullptr)
        source->loop = *static_cast<const bool *>(user_data);
    kxp::StartModule(source->loop);
    *backend = source;
    return audio_kit::kSuccess;
}

// The program always opens modules from memory; the kit may still offer a stream.
audio_kit::Result OpenTrackerSourceFromCallbacks(void *, audio_kit::DecoderReadCallback read,
                                                 audio_kit::DecoderSeekCallback seek,
                                                 audio_kit::DecoderTellCallback, void *,
                                                 const audio_kit::DecoderConfig *,
                                                 const audio_kit::AllocationCallbacks *,
                                                 audio_kit::DataSource **)
{
    if (read == nullptr || seek == nullptr)
        return audio_kit::kInvalidArguments;
    // The replayer loads whole images only: a module read through callbacks is not offered.
    return audio_kit::kError;
}

void CloseTrackerSource(void *, audio_kit::DataSource *backend,
                        const audio_kit::AllocationCallbacks *allocation)
{
    kxp::ReleaseModule();
    kxp::FreeModule();
    audio_kit::DeleteBackendRecord(static_cast<TrackerSource *>(backend), allocation);
}

// A one-entry list for the decoder configuration; it can refer to the backend defined below
// because only its address is needed.
const audio_kit::DecodingBackendOperations *const kTrackerBackends[] = {&tracker_source_backend};
}  // namespace

const audio_kit::DecodingBackendOperations tracker_source_backend = {
    OpenTrackerSourceFromCallbacks, OpenTrackerSourceFromMemory, CloseTrackerSource};

// Set in the constructor because the source copies it during OpenModule; a later change would not
// reach the source until the module is opened again.
TrackerPlayer::TrackerPlayer(bool loop) { looping_ = loop; }

TrackerPlayer::~TrackerPlayer() { Close(); }

// The caller may free the bytes as soon as this returns, so nothing opened here may go on reading
// them.
bool TrackerPlayer::OpenModule(const uint8_t *bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return false;
    // The format has to match the signed 16-bit one that ReadTrackerSource insists on.
    audio_kit::DecoderConfig config =
        audio_kit::MakeDecoderConfig(audio_kit::kSampleFormatSigned16, 0, 0);
    config.custom_backends = kTrackerBackends;
    config.custom_backend_count = 1;
    config.custom_backend_user_data = &looping_;
    if (!OpenSynthesizerVoice(&tracker_decoder, &tracker_voice, bytes, length, &config))
        return false;
    opened_ = true;
    state_ = kMusicStateStopped;
    return true;
}

void TrackerPlayer::Close()
{
    // Covers a player that never opened as well as a second Close, such as the destructor's.
    if (state_ == kMusicStateNone)
        return;
    Stop();
    if (opened_)
    {
        // The voice goes first, so the device thread no longer reads the source it frees.
        tracker_voice.Uninit();
        tracker_decoder.Uninit();
        opened_ = false;
    }
    state_ = kMusicStateNone;
}

// The argument is ignored: the loop choice was fixed at opening, and voice and source must agree
// on it.
void TrackerPlayer::Play(bool) { PlayVoice(&tracker_voice, looping_); }

void TrackerPlayer::Stop() { StopVoice(&tracker_voice); }

void TrackerPlayer::Pause() { PauseVoice(&tracker_voice); }

void TrackerPlayer::Resume() { ResumeVoice(&tracker_voice); }

void TrackerPlayer::Ticker() { TickVoice(&tracker_voice); }

MusicPlayer *PlayTrackerMusic(uint8_t *bytes, int length, bool loop)
{
    TrackerPlayer *const player = new TrackerPlayer(loop);
    // A negative length becomes 0, which OpenModule refuses, rather than a huge size.
    const bool opened = player->OpenModule(bytes, length > 0 ? static_cast<size_t>(length) : 0);
    // Freed on success and failure alike, unlike the stream players, which keep their bytes while
    // playing.
    delete[] bytes;
    if (!opened)
    {
        PrintWarning("Failed to load tracker music\n");
        delete player;
        return nullptr;
    }
    player->Play(loop);
    return player;
}
