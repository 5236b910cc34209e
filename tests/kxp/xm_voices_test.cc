// The XM/MOD voices and the 16 mixers: the voice update's steps and targets, loops and
// ping-pong turns, and every mixer against the test's own frame-by-frame computation.

#include "kxp/xm_voices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kxp/xm_mixers.h"
#include "kxp/xm_render.h"
#include "kxp/xm_tables.h"

namespace
{
using kxp::XmVoice;

// Sample frames between zero pads, as the loaders store them.
template <typename Frame>
struct Frames
{
    // Sixteen zero frames lie on each side of the values. The mixing below fetches data[index + 1]
    // even at the last frame, so the padding must stay.
    std::vector<Frame> storage;
    const Frame *data() const { return storage.data() + 16; }
    explicit Frames(const std::vector<int> &values) : storage(values.size() + 32, 0)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            storage[16 + i] = static_cast<Frame>(values[i]);
        }
    }
};

// Upper half of the 64-bit product. The shift rounds toward minus infinity, so High(-1, 1) is -1
// and not 0; the bit-for-bit comparison depends on this.
int32_t High(int64_t a, int64_t b)
{
    return static_cast<int32_t>((a * b) >> 32);
}

// The mixing rules frame by frame, over frame indexes: chunks to the end and the ramp count,
// the sub-fraction from 0x8058 with 8 added a frame, mirrored ping-pong reading, the four
// fetches, one product for centred voices, loops after each chunk.
template <typename Frame>
void ReferenceMix(XmVoice *voice, const Frame *data, int frames, int offset, int mixer,
                  std::vector<int32_t> *out)
{
    // Bits of the mixer number: 1 interpolates, 2 ramps the volume, 4 means 16-bit frames (chosen
    // by the caller through Frame) and 8 is a centred voice.
    const bool interpolate = mixer & 1;
    const bool ramp = mixer & 2;
    const bool centred = mixer & 8;
    uint32_t sub = 0x8058;
    int o = offset;
    while (frames > 0)
    {
        uint32_t chunk = 0xFFFF;
        if (voice->step_ != 0)
        {
            // Counts the frames that can be read before the position reaches the end. With end 20,
            // position 18, fraction 0 and step 1.0, left is 1 and 0x1FFFF / 0x10000 + 1 gives 2
            // frames, 18 and 19. The clamp to 0xFFFF keeps the shifted value within 32 bits.
            int64_t left = static_cast<int64_t>(voice->end_) - voice->position_ - 1;
            left = std::min<int64_t>(std::max<int64_t>(left, 0), 0xFFFF);
            chunk = ((static_cast<uint32_t>(left) << 16) | (0xFFFF - (voice->fraction_ >> 16))) /
                        voice->step_ +
                    1;
        }
        chunk = std::min<uint32_t>(chunk, frames);
        int32_t ramp_left = 0;
        int32_t ramp_right = 0;
        if (ramp && voice->ramp_count_ != 0)
        {
            // Cutting the chunk at the ramp count keeps the slope constant within a chunk. Once
            // the count is 0, later chunks run with steps of 0 at the volume the ramp reached.
            chunk = std::min<uint32_t>(chunk, voice->ramp_count_);
            voice->ramp_count_ -= chunk;
            ramp_left = voice->ramp_step_left_;
            ramp_right = voice->ramp_step_right_;
        }
        int32_t left = ramp ? voice->start_volume_left_ : voice->volume_left_;
        int32_t right = ramp ? voice->start_volume_right_ : voice->volume_right_;
        // Backwards (4) counts only together with ping-pong (2).
        const bool mirrored = (voice->flags_ & 6) == 6;
        const int64_t mirror = static_cast<int64_t>(voice->loop_start_) + voice->end_;
        // The stored position runs upwards in both directions and is only mirrored for reading: in
        // a loop from 10 to 20, a backward position of 10 reads frame 19 and 19 reads frame 10.
        int64_t index = mirrored ? mirror - voice->position_ - 1 : voice->position_;
        const uint32_t step = mirrored ? 0u - voice->step_ : voice->step_;
        uint32_t fraction = voice->fraction_ & 0xFFFF0000u;
        if (mirrored)
        {
            // The fraction is mirrored by complementing its 16 bits, and is complemented again
            // when it is stored after the chunk.
            fraction ^= 0xFFFF0000u;
        }
        uint32_t acc = fraction | sub;
        for (uint32_t k = 0; k < chunk; ++k)
        {
            const int32_t s0 = data[index];
            const int32_t s1 = data[index + 1];
            int32_t value = 0;
            if (sizeof(Frame) == 1)
            {
                // Both branches scale an 8-bit frame by 2^20, here as 256 * 4096. Halving the
                // fraction and doubling the high product fixes which low bit is lost: a difference
                // of 100 at fraction one half gives 2 * 25 = 50.
                value = interpolate ? (s0 * 256 + 2 * High((s1 - s0) * 256, acc >> 1)) * 4096
                                    : s0 * 1048576;
            }
            else
            {
                value = interpolate ? (s0 + 2 * High(s1 - s0, acc >> 1)) * 4096 : s0 * 4096;
            }
            // The results are added to the buffer, so voices can be mixed on top of each other.
            const int32_t l = High(left, value);
            (*out)[2 * o] += l;
            (*out)[2 * o + 1] += centred ? l : High(right, value);
            ++o;
            left += ramp_left;
            right += ramp_right;
            // The step's fraction sits in the upper half of acc, and a carry out of 32 bits moves
            // the index on by one. The 8 added a frame needs 4085 frames to climb from 0x8058 into
            // the fraction, more than the 1024 a block has in these tests.
            const uint64_t sum = static_cast<uint64_t>(acc) + ((step & 0xFFFF) << 16) + 8;
            acc = static_cast<uint32_t>(sum);
            // The signed shift rounds a negative step down and the fraction makes up the
            // difference: -1.5 is 0xFFFE8000, which gives -2 here plus 0x8000 in acc.
            index += (static_cast<int32_t>(step) >> 16) + static_cast<int64_t>(sum >> 32);
        }
        if (ramp)
        {
            // The volumes reached are stored so that the next chunk or call goes on from them.
            voice->start_volume_left_ = left;
            voice->start_volume_right_ = right;
        }
        sub = acc & 0xFFFF;
        int64_t position = mirrored ? mirror - index - 1 : index;
        voice->fraction_ = mirrored ? (acc & 0xFFFF0000u) ^ 0xFFFF0000u : acc & 0xFFFF0000u;
        frames -= chunk;
        if (position >= voice->end_)
        {
            if ((voice->flags_ & 3) == 0)
            {
                // Ending replaces all flags, the 16-bit one included, and returns before position_
                // is written, so it keeps the value from the chunk's start. The mixers are
                // compared on both fields.
                voice->flags_ = 8;
                return;
            }
            // A step longer than the loop wraps several times, and each wrap turns the direction.
            // Forward loops flip bit 4 too, which has no effect without bit 2. The loop length
            // must be above 0 or this would not finish.
            while (position >= voice->end_)
            {
                position -= voice->loop_length_;
                voice->flags_ ^= 4;
            }
        }
        voice->position_ = static_cast<int32_t>(position);
    }
}

// Mixes one random voice twice, with ReferenceMix on a copy and with the mixer from the table,
// then compares the buffers and the voice fields that mixing changes. Both buffers start filled
// with 7, so overwriting instead of adding, or writing outside the requested frames, shows up as a
// difference.
template <typename Frame>
void CompareMixer(int mixer, std::mt19937 &random)
{
    std::vector<int> values(600);
    const int range = sizeof(Frame) == 1 ? 256 : 65536;
    for (int &value : values)
    {
        value = static_cast<int>(random() % range) - range / 2;
    }
    const Frames<Frame> frames(values);
    XmVoice voice = {};
    // 0 is no loop, 1 forward and 2 ping-pong; the value goes straight into the low flag bits
    // below.
    const int loop_kind = random() % 3;
    const int length = 600;
    voice.loop_start_ = loop_kind ? static_cast<int32_t>(random() % 300) : 0;
    // The length is at least 1, and the loop ends at frame 599 at the latest.
    voice.loop_length_ =
        loop_kind ? 1 + static_cast<int32_t>(random() % (length - voice.loop_start_ - 1)) : 0;
    voice.end_ = loop_kind ? voice.loop_start_ + voice.loop_length_ : length;
    voice.position_ = static_cast<int32_t>(random() % voice.end_);
    if (loop_kind && voice.position_ < voice.loop_start_ && (random() & 1))
    {
        voice.position_ = voice.loop_start_;
    }
    voice.fraction_ = static_cast<uint32_t>(random() & 0xFFFF) << 16;
    // Steps run from 0 to just below 5.0 in 16.16, so short loops can wrap more than once a frame.
    voice.step_ = static_cast<uint32_t>(random() % 0x50000);
    voice.flags_ = static_cast<uint8_t>(loop_kind | (sizeof(Frame) == 2 ? 16 : 0));
    // A voice may run backwards only from the loop start on. Before it the mirror would point past
    // the loop: position 5 in a loop from 10 to 20 would read frame 24.
    if (loop_kind == 2 && (random() & 1) && voice.position_ >= voice.loop_start_)
    {
        voice.flags_ |= 4;
    }
    voice.sample_data_ = frames.data();
    // The same sum as the mirror in ReferenceMix, as a pointer counted in frames.
    voice.reverse_base_ = frames.data() + voice.loop_start_ + voice.end_;
    voice.volume_left_ = static_cast<int32_t>(random() % 0x2000000);
    // Centred mixing writes the left product to both sides, so volumes, start volumes and ramp
    // steps must be equal left and right for these mixers.
    voice.volume_right_ =
        (mixer & 8) ? voice.volume_left_ : static_cast<int32_t>(random() % 0x2000000);
    voice.start_volume_left_ = static_cast<int32_t>(random() % 0x2000000);
    voice.start_volume_right_ =
        (mixer & 8) ? voice.start_volume_left_ : static_cast<int32_t>(random() % 0x2000000);
    voice.ramp_step_left_ = static_cast<int32_t>(random() % 20001) - 10000;
    voice.ramp_step_right_ =
        (mixer & 8) ? voice.ramp_step_left_ : static_cast<int32_t>(random() % 20001) - 10000;
    // Up to 399 frames of ramp against blocks of 1 to 1024, so ramps end inside a block as well as
    // outlast it.
    voice.ramp_count_ = static_cast<int32_t>(random() % 400);
    const int count = 1 + static_cast<int>(random() % 1024);
    const int offset = static_cast<int>(random() % 16);
    std::vector<int32_t> want(2 * (count + 16), 7);
    std::vector<int32_t> got = want;
    // Copied before either run, since mixing changes the voice.
    XmVoice reference = voice;
    ReferenceMix(&reference, frames.data(), count, offset, mixer, &want);
    kxp::kXmMixers[mixer](&voice, got.data(), count, offset);
    ASSERT_EQ(got, want);
    EXPECT_EQ(voice.position_, reference.position_);
    EXPECT_EQ(voice.fraction_, reference.fraction_);
    EXPECT_EQ(voice.flags_, reference.flags_);
    EXPECT_EQ(voice.start_volume_left_, reference.start_volume_left_);
    EXPECT_EQ(voice.start_volume_right_, reference.start_volume_right_);
    EXPECT_EQ(voice.ramp_count_, reference.ramp_count_);
}

TEST(XmMixers, EveryMixerFollowsTheRulesBitForBit)
{
    // The fixed seed repeats the same voices on every run. All mixers draw from one generator, so
    // changing the number of rounds or draws also changes the cases of later mixers.
    std::mt19937 random(119);
    for (int mixer = 0; mixer < kxp::kXmMixerCount; ++mixer)
    {
        SCOPED_TRACE(mixer);
        for (int round = 0; round < 60; ++round)
        {
            if (mixer & 4)
            {
                CompareMixer<int16_t>(mixer, random);
            }
            else
            {
                CompareMixer<int8_t>(mixer, random);
            }
            // A failed ASSERT in CompareMixer only leaves that function, so the loop has to stop
            // itself here.
            if (HasFatalFailure())
            {
                return;
            }
        }
    }
}

XmVoice VoiceOver(const Frames<int8_t> &frames, int end, uint8_t flags)
{
    XmVoice voice = {};
    voice.sample_data_ = frames.data();
    voice.end_ = end;
    voice.flags_ = flags;
    // At volume 2^12 an uninterpolated 8-bit frame comes out as its own value, since frame * 2^20
    // * 2^12 >> 32 is the frame. The tests can thus read frames directly from the output.
    voice.volume_left_ = 1 << 12;
    voice.volume_right_ = 1 << 12;
    return voice;
}

// Each value is its own index, so the mixed output names the frame that was read. Counts up to 128
// fit into int8_t.
std::vector<int> Counting(int count)
{
    std::vector<int> values(count);
    for (int i = 0; i < count; ++i)
    {
        values[i] = i;
    }
    return values;
}

TEST(XmMixers, StepsLoopsAndTurns)
{
    const Frames<int8_t> frames(Counting(120));
    // A step of 0 mixes the same frame for the whole block and never ends.
    {
        XmVoice voice = VoiceOver(frames, 100, 0);
        voice.position_ = 99;
        std::vector<int32_t> out(2 * 1024);
        kxp::kXmMixers[8](&voice, out.data(), 1024, 0);
        for (int i = 0; i < 1024; ++i)
        {
            ASSERT_EQ(out[2 * i], 99) << i;
        }
        EXPECT_EQ(voice.position_, 99);
        EXPECT_EQ(voice.flags_, 0);
    }
    // A forward loop from 50 to 150 at 149 with step 2.0 goes on at 51, mixed or silent.
    {
        const Frames<int8_t> long_frames(std::vector<int>(160, 1));
        XmVoice voice = VoiceOver(long_frames, 150, 1);
        voice.loop_start_ = 50;
        voice.loop_length_ = 100;
        voice.position_ = 149;
        voice.step_ = 2 << 16;
        XmVoice silent = voice;
        std::vector<int32_t> out(2);
        kxp::kXmMixers[0](&voice, out.data(), 1, 0);
        EXPECT_EQ(voice.position_, 51);
        kxp::AdvanceSilentXmVoice(&silent, 1);
        EXPECT_EQ(silent.position_, 51);
    }
    // A ping-pong voice turns at the loop end and reads the loop backwards, then turns again.
    {
        XmVoice voice = VoiceOver(frames, 20, 2);
        voice.loop_start_ = 10;
        voice.loop_length_ = 10;
        voice.position_ = 18;
        voice.step_ = 1 << 16;
        voice.reverse_base_ = frames.data() + 30;
        std::vector<int32_t> out(2 * 16);
        kxp::kXmMixers[0](&voice, out.data(), 16, 0);
        std::vector<int> read;
        for (int i = 0; i < 16; ++i)
        {
            read.push_back(out[2 * i]);
        }
        // Frames 18 and 19 bring the position to 20, which wraps to 10 and turns. Positions 10 to
        // 19 then read 19 down to 10, and the second wrap turns forward again for the last four
        // frames. Both end frames are read twice.
        EXPECT_EQ(read, (std::vector<int>{18, 19, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 10, 11,
                                          12, 13}));
        EXPECT_EQ(voice.flags_ & kxp::kXmVoiceBackwards, 0);
    }
    // Without a loop the voice ends at the sample's end.
    {
        XmVoice voice = VoiceOver(frames, 100, 0);
        voice.position_ = 98;
        voice.step_ = 1 << 16;
        std::vector<int32_t> out(2 * 8);
        kxp::kXmMixers[0](&voice, out.data(), 8, 0);
        EXPECT_EQ(voice.flags_, kxp::kXmVoiceInactive);
        // Only frames 98 and 99 are mixed, so the third output frame keeps its initial 0.
        EXPECT_EQ(out[4], 0);
    }
}

TEST(XmVoices, PeriodsBecomeSteps)
{
    for (int rate : {44100, 48000, 22050})
    {
        SCOPED_TRACE(rate);
        kxp::PrepareXmEngine(rate, 1024);
        // The expected 16.16 step for C-4, at 8363 sample frames a second: about 12428 at 44100
        // Hz. The comparisons allow 1 for rounding.
        const uint32_t base = static_cast<uint32_t>(8363.0 * 65536.0 / rate);
        kxp::xm_song.linear_frequencies_ = true;
        const uint32_t c4 = kxp::XmPeriodStep(4608);
        EXPECT_NEAR(c4, base, 1);
        // Linear periods fall by 768 an octave, so 4608 - 768 = 3840 doubles the step. Amiga
        // periods halve instead, from 1712 to 856.
        EXPECT_NEAR(kxp::XmPeriodStep(3840), 2 * c4, 1);
        EXPECT_EQ(kxp::XmPeriodStep(0), 0u);
        kxp::xm_song.linear_frequencies_ = false;
        EXPECT_EQ(kxp::XmPeriodStep(1712), c4);
        EXPECT_EQ(kxp::XmPeriodStep(856), kxp::xm_render.amiga_constant_ / 856);
    }
}

TEST(XmVoices, VolumeAndPanBecomeTargets)
{
    kxp::PrepareXmEngine(44100, 1024);
    kxp::xm_song.channel_count_ = 2;
    kxp::StartXmModule(false);
    // The ramp settings are written by hand after the start, so the expected ramp lengths are the
    // known 882 and 220.
    kxp::xm_render.volume_ramp_ = 1;
    kxp::xm_render.samples_per_tick_ = 882;
    kxp::xm_render.ramp_samples_ = 220;
    struct Case
    {
        uint16_t final_volume;
        uint8_t pan;
        uint8_t status;
        uint8_t want_byte;
        int want_ramp;
    };
    // In the first three cases the voice's byte is one below the final volume, 256 giving 255 and
    // 1 giving 0. The last has no volume bit, and the byte stays at the 63 set before the update.
    // The short-ramp bit selects 220 frames in place of 882.
    const Case cases[] = {
        {256, 128, kxp::kXmStatusVolume | kxp::kXmStatusPan, 255, 882},
        {1, 128, kxp::kXmStatusVolume | kxp::kXmStatusShortRamp, 0, 220},
        {129, 0, kxp::kXmStatusVolume | kxp::kXmStatusPan, 128, 882},
        {64, 255, kxp::kXmStatusPan, 63, 882},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.final_volume);
        kxp::XmChannel &channel = kxp::xm_channels[0];
        XmVoice &voice = kxp::xm_voices[kxp::xm_playback.channel_voice_[0]];
        voice.volume_ = 63;
        // A known start volume makes the ramp step computable, and it is set again for each case.
        voice.start_volume_left_ = 1000;
        channel.final_volume_ = c.final_volume;
        channel.final_pan_ = c.pan;
        channel.status_ = c.status;
        kxp::UpdateXmVoices();
        // The update clears the status bits once it has acted on them.
        EXPECT_EQ(channel.status_, 0);
        EXPECT_EQ(voice.volume_, c.want_byte);
        const uint32_t weight = c.want_byte * 32u;
        // Left takes the law at 256 - pan and right at pan. For byte 128 and pan 0 the weight is
        // 4096, so left is 65536 * 4096 >> 4 = 16777216 and right is 0.
        EXPECT_EQ(voice.volume_left_,
                  static_cast<int32_t>((kxp::kXmPanLaw[256 - voice.pan_] * weight) >> 4));
        EXPECT_EQ(voice.volume_right_,
                  static_cast<int32_t>((kxp::kXmPanLaw[voice.pan_] * weight) >> 4));
        EXPECT_EQ(voice.ramp_count_, c.want_ramp);
        // Integer division drops the remainder: (16777216 - 1000) / 882 is 19020, and 882 such
        // steps end 576 short of the target.
        EXPECT_EQ(voice.ramp_step_left_, (voice.volume_left_ - 1000) / c.want_ramp);
    }
    // Pan 128: both targets are 46341 times the weight, so the voice is centred.
    XmVoice &voice = kxp::xm_voices[kxp::xm_playback.channel_voice_[0]];
    kxp::xm_channels[0].final_pan_ = 128;
    kxp::xm_channels[0].final_volume_ = 256;
    kxp::xm_channels[0].status_ = kxp::kXmStatusVolume | kxp::kXmStatusPan;
    kxp::UpdateXmVoices();
    EXPECT_EQ(voice.volume_left_, static_cast<int32_t>((46341u * 255 * 32) >> 4));
    EXPECT_EQ(voice.volume_left_, voice.volume_right_);
}
}  // namespace
