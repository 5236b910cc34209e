/*
 * Owns the one static song and carries it through its life. A load gets its storage from
 * EnsureXmInstrument and AllocateXmSampleData, leaves speed and tempo in xm_playback and ends in
 * FinishXmLoad, which bounds the song positions, resets the playback and prepares the sample
 * loops, or drops a failed load. FreeXmSong takes it all down with rendering held silent, because
 * voices and channels keep raw pointers into the data owned here.
 */
#include "kxp/xm_song.h"

#include <cstring>
#include <new>

#include "kxp/xm_replayer.h"
#include "kxp/xm_voices.h"

namespace kxp
{
XmSong xm_song;

// The caller keeps slot in 0..128. Null means the allocation failed; the slot then stays empty.
XmInstrument *EnsureXmInstrument(int slot)
{
    std::unique_ptr<XmInstrument> &held = xm_song.instruments_[slot];
    if (!held)
    {
        held.reset(new (std::nothrow) XmInstrument());
        if (!held)
        {
            return nullptr;
        }
        for (XmSample &sample : held->samples_)
        {
            sample.panning_ = 128;
            sample.volume_ = 64;
        }
    }
    return held.get();
}

bool AllocateXmSampleData(XmSample *sample, int32_t length)
{
    // Rounds length + 2 bytes up to whole words and adds four pad words on each side: 5 bytes need
    // 7, so 4 words, 12 with the pads.
    const size_t words = (static_cast<size_t>(length) + 3) / 2 + 2 * kXmSamplePadWords;
    sample->data_.reset(new (std::nothrow) int16_t[words]());
    return sample->data_ != nullptr;
}

void ClearXmSongData()
{
    for (std::unique_ptr<XmInstrument> &instrument : xm_song.instruments_)
    {
        instrument.reset();
    }
    for (int i = 0; i < kXmMaxPatterns; ++i)
    {
        xm_song.patterns_[i].reset();
        xm_song.pattern_rows_[i] = kXmEmptyPatternRows;
    }
}

void FreeXmSong()
{
    // Saved rather than cleared at the end, so a caller that already holds rendering silent finds
    // it still silent afterwards.
    const uint8_t was_silent = xm_render.render_silent_;
    xm_render.render_silent_ = 1;
    ClearXmSongData();
    std::memset(xm_song.name_, 0, sizeof(xm_song.name_));
    std::memset(xm_song.orders_, 0, sizeof(xm_song.orders_));
    xm_song.channel_count_ = 0;
    xm_song.song_length_ = 0;
    xm_song.restart_position_ = 0;
    xm_song.instrument_count_ = 0;
    xm_song.song_loaded_ = false;
    xm_song.pattern_loop_carries_ = true;
    // The voices still point into the sample data freed above, so they are cleared before the
    // silence is lifted.
    ResetXmVoices();
    ResetXmReplayerDefaults();
    FreeXmMixBuffer();
    xm_render.render_silent_ = was_silent;
}

void ClampXmSampleLoop(XmSample *sample)
{
    if (sample->loop_start_ < 0)
    {
        sample->loop_start_ = 0;
    }
    if (sample->loop_length_ < 0)
    {
        sample->loop_length_ = 0;
    }
    if (sample->loop_start_ > sample->length_)
    {
        sample->loop_start_ = sample->length_;
    }
    // The sum is 64-bit because two large int32 values could overflow. With length 100, start 80
    // and loop length 50, the loop length becomes 20.
    if (static_cast<int64_t>(sample->loop_start_) + sample->loop_length_ > sample->length_)
    {
        sample->loop_length_ = sample->length_ - sample->loop_start_;
    }
    // A loop of no whole frame would have the mixers subtract a length of 0 for ever.
    const int32_t loop_frames = sample->Is16Bit() ? sample->loop_length_ / 2 : sample->loop_length_;
    if (loop_frames < 1)
    {
        sample->type_ &= ~kXmLoopMask;
    }
}

namespace
{
// Writes the frame after the loop or the sample end, which interpolation reads.
void WriteXmSampleTap(XmSample *sample)
{
    const bool wide = sample->Is16Bit();
    const int32_t shift = wide ? 1 : 0;
    const int32_t length = sample->length_ >> shift;
    if (length < 1)
    {
        return;
    }
    const int32_t loop_start = sample->loop_start_ >> shift;
    const int32_t loop_end = loop_start + (sample->loop_length_ >> shift);
    int32_t target = length;
    int32_t source = -1;  // -1 writes a zero frame
    // A loop over frames 10..29 puts its tap in frame 30: a copy of frame 10 when forward, of
    // frame 29 when ping-pong. Forward is tested first, so type 3 counts as forward.
    if (sample->type_ & kXmLoopForward)
    {
        target = loop_end;
        source = loop_start;
    }
    else if (sample->type_ & kXmLoopPingPong)
    {
        target = loop_end;
        source = loop_end - 1;
    }
    if (wide)
    {
        int16_t value = 0;
        if (source >= 0)
        {
            std::memcpy(&value, sample->Bytes() + source * 2, 2);
        }
        std::memcpy(sample->MutableBytes() + target * 2, &value, 2);
    }
    else
    {
        sample->MutableBytes()[target] = source >= 0 ? sample->Bytes()[source] : 0;
    }
}
}  // namespace

void FixXmSampleLoops()
{
    for (std::unique_ptr<XmInstrument> &instrument : xm_song.instruments_)
    {
        if (!instrument)
        {
            continue;
        }
        for (XmSample &sample : instrument->samples_)
        {
            // Clamping comes first: the tap is written at the loop end, which must not pass the
            // sample length or the write would leave the two spare bytes.
            ClampXmSampleLoop(&sample);
            if (!sample.data_)
            {
                sample.length_ = 0;
                sample.loop_start_ = 0;
                sample.loop_length_ = 0;
                continue;
            }
            WriteXmSampleTap(&sample);
        }
    }
}

bool FinishXmLoad(bool loaded)
{
    if (!loaded)
    {
        ClearXmSongData();
        ResetXmPlayback();
        return false;
    }
    if (xm_song.song_length_ < 1)
    {
        xm_song.song_length_ = 1;
    }
    if (xm_song.song_length_ > kXmMaxOrders)
    {
        xm_song.song_length_ = kXmMaxOrders;
    }
    if (xm_song.restart_position_ > xm_song.song_length_)
    {
        xm_song.restart_position_ = 0;
    }
    // Read before ResetXmPlayback, while xm_playback still holds what the load left there.
    xm_song.initial_speed_ = xm_playback.speed_;
    xm_song.initial_tempo_ = xm_playback.tempo_;
    ResetXmPlayback();
    FixXmSampleLoops();
    xm_song.song_loaded_ = true;
    return true;
}
}  // namespace kxp
