/*
 * Turns the song into stereo frames by walking from tick to tick. A request is cut into blocks
 * that fit the mix buffer, and each block is cut again wherever a tick falls, so the replayer runs
 * between two exact frames. At a tick the voices settle first, then the replayer steps, then the
 * voices are updated, and the mixers run up to the next tick. PrepareXmEngine has to come first,
 * since it sets the rate that StartXmModule derives tick and ramp lengths from. StartXmModule
 * allocates the mix buffer, and without that buffer a render writes zeros and the song stands
 * still.
 */
#include "kxp/xm_render.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kxp/module_kind.h"
#include "kxp/xm_mixers.h"
#include "kxp/xm_replayer.h"
#include "kxp/xm_song.h"
#include "kxp/xm_voices.h"

namespace kxp
{
namespace
{
constexpr int32_t kDefaultBlockFrames = 1024;
constexpr double kAmigaPitch = 8363.0 * 112197632.0;
constexpr double kLinearPitch = 8363.0 * 16777216.0;

// The tick start of every voice: fading voices stop, ramps end, start volumes take the
// targets.
void BeginXmVoiceTick(int voices)
{
    for (int i = 0; i < voices; ++i)
    {
        XmVoice &voice = xm_voices[i];
        if (voice.flags_ & kXmVoiceStopAtTick)
        {
            voice.flags_ = kXmVoiceInactive;
        }
        voice.ramp_count_ = 0;
        // Taken before TickXmReplayer and UpdateXmVoices run, while the volumes are still the last
        // tick's targets, so a new ramp begins where the old one was heading.
        voice.start_volume_left_ = voice.volume_left_;
        voice.start_volume_right_ = voice.volume_right_;
    }
}

void MixXmVoices(int voices, int frames, int frame_offset)
{
    const bool ramping = xm_render.volume_ramp_ != 0;
    for (int i = 0; i < voices; ++i)
    {
        XmVoice &voice = xm_voices[i];
        if (voice.flags_ & kXmVoiceInactive)
        {
            continue;
        }
        const bool targets_silent = voice.volume_left_ == 0 && voice.volume_right_ == 0;
        const bool starts_silent = voice.start_volume_left_ == 0 && voice.start_volume_right_ == 0;
        // With ramping on, a voice whose target is zero but whose start is not must still be
        // mixed, or its fade to silence would be cut off.
        if (targets_silent && (!ramping || starts_silent))
        {
            AdvanceSilentXmVoice(&voice, frames);
            continue;
        }
        // One product can serve both sides only if they stay equal for the whole ramp, so the
        // start volumes and the steps must both match.
        const bool centred = ramping ? voice.start_volume_left_ == voice.start_volume_right_ &&
                                           voice.ramp_step_left_ == voice.ramp_step_right_
                                     : voice.volume_left_ == voice.volume_right_;
        const int mixer = (voice.mixer_index_ & 7) + (centred ? 8 : 0);
        kXmMixers[mixer](&voice, xm_render.mix_buffer_.get(), frames, frame_offset);
    }
}

// Mixes one block of at most block_frames_ frames into the mix buffer; false when there is
// nothing to mix (silent, or no buffer).
bool MixXmBlock(int frames)
{
    if (xm_render.render_silent_ || !xm_render.mix_buffer_)
    {
        return false;
    }
    std::memset(xm_render.mix_buffer_.get(), 0, sizeof(int32_t) * 2 * static_cast<size_t>(frames));
    const int voices = 2 * xm_song.channel_count_;
    int done = 0;
    while (frames > 0)
    {
        if (xm_render.tick_samples_left_ <= 0)
        {
            BeginXmVoiceTick(voices);
            // Asked again at each tick because EndXmSong can set render_silent_ in the middle of a
            // block; the rest of that block is still mixed, but no more rows play.
            if (!xm_render.render_silent_)
            {
                TickXmReplayer();
            }
            UpdateXmVoices();
            xm_render.tick_samples_left_ = xm_render.samples_per_tick_;
        }
        // With 882 frames a tick and a block of 1024 starting on a tick, the passes are 882 and
        // 142 frames, and 740 stay in tick_samples_left_ for the next block.
        const int block =
            xm_render.tick_samples_left_ < frames ? xm_render.tick_samples_left_ : frames;
        MixXmVoices(voices, block, done);
        xm_render.tick_samples_left_ -= block;
        frames -= block;
        done += block;
    }
    return true;
}

template <typename Sample, typename Convert>
void RenderXmBlocks(Sample *out, int frames, Convert convert)
{
    if (frames <= 0)
    {
        return;
    }
    const int block_frames =
        xm_render.block_frames_ > 0 ? xm_render.block_frames_ : kDefaultBlockFrames;
    while (frames > 0)
    {
        const int block = frames < block_frames ? frames : block_frames;
        if (!MixXmBlock(block))
        {
            for (int i = 0; i < 2 * block; ++i)
            {
                out[i] = 0;
            }
        }
        else
        {
            const int32_t *mixed = xm_render.mix_buffer_.get();
            for (int i = 0; i < 2 * block; ++i)
            {
                out[i] = convert(mixed[i]);
            }
        }
        out += 2 * block;
        frames -= block;
    }
}
}  // namespace

int16_t XmMixToSample(int32_t mixed)
{
    // For example 8388608 shifts to 32768 and is held at 32767.
    const int32_t shifted = mixed >> 8;
    return static_cast<int16_t>(shifted > 32767 ? 32767 : (shifted < -32768 ? -32768 : shifted));
}

bool PrepareXmEngine(int32_t rate, int32_t block_frames)
{
    FreeXmSong();
    std::memset(static_cast<void *>(xm_channels), 0, sizeof(xm_channels));
    // The clamp comes before the divisions, so the rate cannot be zero and both constants fit 32
    // bits; at 44100 the linear one is 3181584.
    rate = rate < kXmLowestRate ? kXmLowestRate : (rate > kXmHighestRate ? kXmHighestRate : rate);
    xm_render.output_rate_ = rate;
    xm_render.amiga_constant_ = static_cast<uint32_t>(std::llround(kAmigaPitch / rate));
    xm_render.linear_constant_ = static_cast<uint32_t>(std::llround(kLinearPitch / rate));
    xm_render.interpolate_ = 1;
    xm_render.volume_ramp_ = 1;
    xm_render.block_frames_ = block_frames > 0 ? block_frames : kDefaultBlockFrames;
    // FreeXmSong has set speed 6, tempo 125, the linear table and tick counter 1; the channels
    // take their start state again after the clearing above.
    ResetXmPlayback();
    return true;
}

void StartXmModule(bool loop)
{
    ModuleFrontEnd &front_end = TheModuleFrontEnd();
    front_end.module_ended_ = false;
    front_end.module_loop_ = loop;
    xm_render.render_silent_ = 1;
    xm_render.mix_buffer_.reset();
    ResetXmSongPosition();
    xm_playback.global_volume_ = 64;
    xm_playback.pattern_delay_set_ = 0;
    xm_playback.pattern_delay_left_ = 0;
    xm_playback.last_order_reached_ = false;
    xm_playback.tick_counter_ = 1;
    // A song that F00 ended would end again at once: it starts at the file's speed and tempo.
    if (xm_song.song_loaded_ && xm_playback.speed_ == 0)
    {
        xm_playback.speed_ = xm_song.initial_speed_ ? xm_song.initial_speed_ : 1;
        xm_playback.tempo_ = xm_song.initial_tempo_;
    }
    // Without a song, or at tempo 0, no buffer is allocated and renders give zeros.
    if (xm_song.song_loaded_ && xm_playback.tempo_ != 0)
    {
        ResetXmVoices();
        for (XmChannel &channel : xm_channels)
        {
            ResetXmChannel(&channel);
        }
        // ResetXmReplayerDefaults writes tempo_ alone, so samples_per_tick_ has to be derived
        // here, after the output rate is known.
        SetXmTempo(xm_playback.tempo_);
        // A ramp lasts 5 ms, which is 220 frames at 44100.
        xm_render.ramp_samples_ = xm_render.output_rate_ / 200;
        xm_render.mix_buffer_.reset(new (std::nothrow)
                                        int32_t[2 * static_cast<size_t>(xm_render.block_frames_)]);
        // Zero makes the first frame rendered begin with a tick. A failed allocation leaves the
        // buffer null, which MixXmBlock treats as silence.
        xm_render.tick_samples_left_ = 0;
    }
    xm_render.render_silent_ = 0;
}

void RewindXmModule()
{
    // The order and row stay where they are; StartXmModule sets them back to the start.
    xm_render.render_silent_ = 1;
    xm_render.mix_buffer_.reset();
    xm_playback.last_order_reached_ = false;
    xm_playback.global_volume_ = 64;
    for (XmChannel &channel : xm_channels)
    {
        ResetXmChannel(&channel);
    }
}

void ReleaseXmModule()
{
    xm_render.render_silent_ = 1;
    xm_render.mix_buffer_.reset();
    xm_playback.last_order_reached_ = false;
    xm_playback.global_volume_ = 64;
}

void RenderXmModule(int16_t *out, int frames)
{
    RenderXmBlocks(out, frames, [](int32_t mixed) { return XmMixToSample(mixed); });
}

void RenderXmModuleFloat(float *out, int frames)
{
    // The float path goes through the 16-bit value, so it has the same steps and clipping and
    // stays within -1.0 to 32767/32768.
    RenderXmBlocks(out, frames,
                   [](int32_t mixed)
                   { return static_cast<float>(XmMixToSample(mixed)) / 32768.0f; });
}
}  // namespace kxp
