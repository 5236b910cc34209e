// The XM/MOD replayer and its effects, tick by tick: songs from the writer are loaded and the
// channel and playback fields are checked after each tick.

#include "kxp/xm_replayer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kxp/module_front_end.h"
#include "kxp/xm_effects.h"
#include "kxp/xm_loader.h"
#include "kxp/xm_render.h"
#include "kxp/xm_song.h"
#include "kxp/xm_voices.h"
#include "kxp/xm_writer.h"

namespace
{
using kxp::xm_channels;
using kxp::xm_playback;
using kxp::xm_render;
using kxp::xm_song;

constexpr int kChannels = 2;

xm_test::Sample PlainSample(int frames = 2000)
{
    xm_test::Sample sample;
    sample.pcm.assign(frames, 0);
    for (int i = 0; i < frames; ++i)
    {
        sample.pcm[i] = static_cast<int16_t>((i % 64) - 32);
    }
    sample.loop_type = 1;
    sample.loop_start = 0;
    sample.loop_length = frames;
    sample.volume = 48;
    sample.panning = 96;
    return sample;
}

// A song of `patterns` patterns of `rows` rows on two channels, one instrument.
class Song
{
public:
    Song(int patterns = 1, int rows = 16, int speed = 6)
    {
        file_.channels = kChannels;
        file_.speed = speed;
        file_.song_length = patterns;
        file_.orders.clear();
        for (int i = 0; i < patterns; ++i)
        {
            file_.orders.push_back(static_cast<uint8_t>(i));
            file_.patterns.push_back(xm_test::EmptyPattern(rows, kChannels));
            // A pattern of zeros only would be dropped and play 64 rows.
            At(i, rows - 1, 1).volume = 0x50;
        }
        file_.instruments.push_back(xm_test::OneSampleInstrument(PlainSample()));
    }

    xm_test::Cell &At(int pattern, int row, int channel = 0)
    {
        return xm_test::CellAt(&file_.patterns[pattern], kChannels, row, channel);
    }
    xm_test::XmFile &file() { return file_; }
    xm_test::Instrument &instrument(int i = 0) { return file_.instruments[i]; }

    void Start(bool loop = false)
    {
        kxp::PrepareXmEngine(44100, 1024);
        const std::vector<uint8_t> image = xm_test::WriteXm(file_);
        ASSERT_TRUE(kxp::LoadXmModule(image.data(), image.size()));
        kxp::StartXmModule(loop);
    }

private:
    xm_test::XmFile file_;
};

void Tick(int count = 1)
{
    for (int i = 0; i < count; ++i)
    {
        kxp::TickXmReplayer();
        kxp::UpdateXmVoices();
    }
}

// The rows read by `ticks` ticks, one entry a tick.
std::vector<int> RowsPlayed(int ticks)
{
    std::vector<int> rows;
    for (int i = 0; i < ticks; ++i)
    {
        rows.push_back(xm_playback.row_);
        Tick();
    }
    return rows;
}

uint16_t LinearPeriod(int note, int finetune = 0)
{
    return static_cast<uint16_t>(7744 - 4 * ((note - 1) * 16 + (finetune >> 3) + 16));
}

TEST(XmReplayer, RowsComeEverySpeedTicksFromRowZero)
{
    Song song(1, 8, 6);
    for (int row = 0; row < 8; ++row)
    {
        song.At(0, row) = {static_cast<uint8_t>(10 + row), 1, 0, 0, 0};
    }
    song.Start();
    for (int tick = 0; tick < 24; ++tick)
    {
        Tick();
        EXPECT_EQ(xm_channels[0].last_note_, 10 + tick / 6) << tick;
        EXPECT_EQ(xm_channels[0].real_period_, LinearPeriod(10 + tick / 6)) << tick;
    }
}

TEST(XmReplayer, SongEndsAndRestarts)
{
    struct Case
    {
        const char *what;
        bool loop;
        int rows;
        int speed_row;  // row of F00, -1 for none
        int want_end_tick;
    };
    const Case cases[] = {
        {"F00 ends at the end of its tick", false, 8, 2, 3},
        {"a one-order song plays its pattern twice", false, 4, -1, 8},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Song song(1, c.rows, 1);
        song.At(0, 0) = {49, 1, 0, kxp::kXmEffectGlobalVolume, 0x20};
        if (c.speed_row >= 0)
        {
            song.At(0, c.speed_row, 1) = {0, 0, 0, kxp::kXmEffectSpeedTempo, 0};
        }
        song.Start(c.loop);
        int ticks = 0;
        while (!kxp::ModuleHasEnded() && ticks < 100)
        {
            Tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.want_end_tick);
        EXPECT_TRUE(xm_render.render_silent_);
    }

    // Looping: F00 restarts at order 0 with global volume 64 and the file's speed.
    Song song(2, 4, 3);
    song.At(0, 0) = {49, 1, 0, kxp::kXmEffectGlobalVolume, 0x20};
    song.At(1, 2) = {0, 0, 0, kxp::kXmEffectSpeedTempo, 0};
    song.Start(true);
    Tick(3 * 4 + 3 * 2);
    EXPECT_EQ(xm_playback.global_volume_, 0x20);
    Tick(1);  // the F00 row's tick ends the song
    EXPECT_FALSE(kxp::ModuleHasEnded());
    EXPECT_EQ(xm_playback.order_index_, 0);
    EXPECT_EQ(xm_playback.row_, 0);
    EXPECT_EQ(xm_playback.global_volume_, 64);
    EXPECT_EQ(xm_playback.speed_, 3);
    Tick(1);
    EXPECT_EQ(xm_playback.global_volume_, 0x20);  // row 0 read again
}

TEST(XmReplayer, NoteStartsAndTheirExceptions)
{
    // A note whose relative note takes it past B-9 keeps the previous period and voice.
    {
        Song song(1, 4, 1);
        xm_test::Sample high = PlainSample();
        high.relative_note = 30;
        song.instrument().samples.push_back(high);
        song.instrument().key_map[95] = 1;  // B-7 plays the second sample
        song.At(0, 0) = {49, 1, 0, 0, 0};
        song.At(0, 1) = {96, 1, 0, 0, 0};
        song.Start();
        Tick();
        const uint16_t voice = xm_playback.channel_voice_[0];
        Tick();
        EXPECT_EQ(xm_channels[0].real_period_, LinearPeriod(49));
        EXPECT_EQ(xm_playback.channel_voice_[0], voice);
        EXPECT_FALSE(kxp::xm_voices[voice].flags_ & kxp::kXmVoiceInactive);
    }
    // 9xx past the sample's end leaves that note silent.
    {
        Song song(1, 4, 1);
        song.At(0, 0) = {49, 1, 0, kxp::kXmEffectSampleOffset, 0x10};  // 4096 frames
        song.Start();
        Tick();
        EXPECT_TRUE(kxp::xm_voices[xm_playback.channel_voice_[0]].flags_ & kxp::kXmVoiceInactive);
        EXPECT_EQ(xm_channels[0].sample_offset_, 4096);
    }
    // K00 with a note keys off on tick 0 and starts nothing.
    {
        Song song(1, 4, 1);
        song.instrument().volume.points = {{0, 64}, {100, 64}};
        song.instrument().volume.type = 1;
        song.At(0, 0) = {49, 1, 0, 0, 0};
        song.At(0, 1) = {61, 0, 0, kxp::kXmEffectKeyOff, 0};
        song.Start();
        Tick();
        const uint16_t voice = xm_playback.channel_voice_[0];
        EXPECT_EQ(xm_channels[0].key_on_, 1);
        Tick();
        EXPECT_EQ(xm_channels[0].key_on_, 0);
        EXPECT_EQ(xm_channels[0].last_note_, 49);
        EXPECT_EQ(xm_channels[0].real_period_, LinearPeriod(49));
        EXPECT_EQ(xm_playback.channel_voice_[0], voice);
    }
}

TEST(XmReplayer, TonePortamentoKeepsTheSample)
{
    Song song(1, 4, 2);
    song.instrument().volume.points = {{0, 64}, {50, 0}};
    song.instrument().volume.type = 1;
    song.At(0, 0) = {49, 1, 0, 0, 0};
    song.At(0, 1) = {61, 0, 0x20, kxp::kXmEffectTonePorta, 0x10};
    song.At(0, 2) = {61, 1, 0, kxp::kXmEffectTonePorta, 0};
    song.Start();
    Tick(2);
    const uint16_t voice = xm_playback.channel_voice_[0];
    const uint16_t envelope_tick = xm_channels[0].volume_envelope_tick_;
    Tick();
    EXPECT_EQ(xm_playback.channel_voice_[0], voice);
    EXPECT_EQ(xm_channels[0].porta_target_, LinearPeriod(61));
    EXPECT_EQ(xm_channels[0].porta_direction_, 2);
    EXPECT_EQ(xm_channels[0].porta_speed_, 64);
    EXPECT_EQ(xm_channels[0].volume_, 0x10);
    Tick();  // portamento moves the period down by 64
    EXPECT_EQ(xm_channels[0].real_period_, LinearPeriod(49) - 64);
    EXPECT_GT(xm_channels[0].volume_envelope_tick_, envelope_tick);
    Tick();  // with an instrument: sample volume and the envelope from its start
    EXPECT_EQ(xm_playback.channel_voice_[0], voice);
    EXPECT_EQ(xm_channels[0].volume_, 48);
    EXPECT_EQ(xm_channels[0].volume_envelope_tick_, 0);
}

TEST(XmReplayer, EnvelopesAndAutomaticVibrato)
{
    // An envelope growing past 64.0 plays that tick at volume 0.
    {
        Song song(1, 4, 6);
        song.instrument().volume.points = {{0, 60}, {2, 80}};
        song.instrument().volume.type = 1;
        song.At(0, 0) = {49, 1, 0, 0, 0};
        song.Start();
        Tick();
        EXPECT_GT(xm_channels[0].final_volume_, 0);
        Tick();
        EXPECT_EQ(xm_channels[0].final_volume_, 0);
    }
    // Keyed off during the sweep, the automatic vibrato's depth is the sweep step.
    {
        Song song(1, 4, 1);
        song.instrument().vibrato_type = 1;  // square
        song.instrument().vibrato_depth = 15;
        song.instrument().vibrato_sweep = 2;
        song.instrument().vibrato_rate = 0;
        song.At(0, 0) = {49, 1, 0, 0, 0};
        song.At(0, 1) = {kxp::kXmNoteKeyOff, 0, 0, 0, 0};
        song.At(0, 2) = {49, 1, 0, 0, 0};
        song.Start();
        Tick();
        const int sweep = 15 * 256 / 2;
        EXPECT_EQ(xm_channels[0].auto_vibrato_sweep_, sweep);
        EXPECT_EQ(xm_channels[0].final_period_ - xm_channels[0].output_period_,
                  (sweep * -256) >> 16);
        Tick();  // key off: the amplitude is the sweep step, not twice it
        EXPECT_EQ(xm_channels[0].final_period_ - xm_channels[0].output_period_,
                  (sweep * -256) >> 16);
        Tick();
        Tick();  // held: the amplitude grows to the depth
        EXPECT_EQ(xm_channels[0].final_period_ - xm_channels[0].output_period_,
                  (15 * 256 * -256) >> 16);
    }
}

TEST(XmReplayer, PositionEffectsAndLoops)
{
    struct Case
    {
        const char *what;
        int rows;
        std::vector<std::vector<int>> effects;  // pattern, row, effect, parameter
        int ticks;
        std::vector<int> want_orders_rows;  // order x 100 + row after each tick
    };
    const Case cases[] = {
        {"B00 goes to order 0",
         4,
         {{1, 1, kxp::kXmEffectPositionJump, 0}},
         8,
         {1, 2, 3, 100, 101, 0, 1, 2}},
        {"D63 breaks to row 63", 64, {{0, 1, kxp::kXmEffectPatternBreak, 0x63}}, 3, {1, 163, 0}},
        {"D64 breaks to row 0", 64, {{0, 1, kxp::kXmEffectPatternBreak, 0x64}}, 3, {1, 100, 101}},
        {"E60 on row 1, E62 on row 3: rows 1 to 3 three times",
         5,
         {{0, 1, kxp::kXmEffectExtended, 0x60}, {0, 3, kxp::kXmEffectExtended, 0x62}},
         12,
         {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 101, 102}},
        {"after a loop jump the next pattern starts at the loop's row",
         4,
         {{0, 2, kxp::kXmEffectExtended, 0x60}, {0, 3, kxp::kXmEffectExtended, 0x61}},
         6,
         {1, 2, 3, 2, 3, 102}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Song song(2, c.rows, 1);
        for (const std::vector<int> &e : c.effects)
        {
            song.At(e[0], e[1]) = {0, 0, 0, static_cast<uint8_t>(e[2]), static_cast<uint8_t>(e[3])};
        }
        song.Start(true);
        std::vector<int> got;
        for (int i = 0; i < c.ticks; ++i)
        {
            Tick();
            got.push_back(xm_playback.order_index_ * 100 + xm_playback.row_);
        }
        EXPECT_EQ(got, c.want_orders_rows);
    }
}

// E60 on row 32 and E61 on row 63 of the first of two 64-row patterns: the loop plays rows
// 32..63 twice, and the next pattern starts at the loop's row in an XM song but at row 0 in
// the same song loaded from a MOD file.
TEST(XmReplayer, PatternLoopCarriesIntoTheNextPatternOnlyInXm)
{
    constexpr int kLoopStart = 32;
    constexpr int kLastRow = 63;
    // The order and row (order x 100 + row) of the first tick in the second order, and the
    // ticks before it.
    auto first_in_second_order = []()
    {
        for (int tick = 1; tick <= 400; ++tick)
        {
            Tick();
            if (xm_playback.order_index_ == 1)
                return std::make_pair(tick, xm_playback.order_index_ * 100 + xm_playback.row_);
        }
        return std::make_pair(-1, -1);
    };
    const int ticks_before = 64 + (kLastRow - kLoopStart + 1);

    Song xm(2, 64, 1);
    xm.At(0, kLoopStart) = {0, 0, 0, kxp::kXmEffectExtended, 0x60};
    xm.At(0, kLastRow) = {0, 0, 0, kxp::kXmEffectExtended, 0x61};
    xm.Start();
    EXPECT_EQ(first_in_second_order(), std::make_pair(ticks_before, 100 + kLoopStart));

    xm_test::ModFile mod;
    mod.song_length = 2;
    mod.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
    {
        std::vector<xm_test::ModCell> cells(64 * mod.channels);
        cells[0] = {0, 0, 0x0F, 1};  // speed 1
        if (p == 0)
        {
            cells[kLoopStart * mod.channels] = {0, 0, 0x0E, 0x60};
            cells[kLastRow * mod.channels] = {0, 0, 0x0E, 0x61};
        }
        mod.patterns.push_back(cells);
    }
    xm_test::ModSample sample;
    sample.pcm.assign(64, 10);
    mod.samples.push_back(sample);
    kxp::PrepareXmEngine(44100, 1024);
    const std::vector<uint8_t> image = xm_test::WriteMod(mod);
    ASSERT_TRUE(kxp::LoadXmModule(image.data(), image.size()));
    kxp::StartXmModule(false);
    EXPECT_EQ(first_in_second_order(), std::make_pair(ticks_before, 100));
    // Loading an XM again brings the carry back.
    xm.Start();
    EXPECT_EQ(first_in_second_order(), std::make_pair(ticks_before, 100 + kLoopStart));
}

TEST(XmReplayer, PatternDelayRepeatsWithoutReadingAgain)
{
    Song song(1, 4, 2);
    song.At(0, 0) = {49, 1, 0, kxp::kXmEffectExtended, 0xE2};
    song.At(0, 1) = {61, 1, 0, 0, 0};
    song.Start();
    Tick();
    const uint16_t voice = xm_playback.channel_voice_[0];
    EXPECT_EQ(RowsPlayed(5), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(xm_playback.channel_voice_[0], voice);  // no note read again
    Tick();
    EXPECT_EQ(xm_channels[0].last_note_, 61);

    // EE3 while a delay runs is ignored.
    xm_playback.pattern_delay_left_ = 2;
    xm_playback.pattern_delay_set_ = 0;
    xm_channels[1].effect_ = kxp::kXmEffectExtended;
    xm_channels[1].parameter_ = 0xE3;
    xm_channels[1].volume_column_ = 0;
    kxp::DoXmTickZeroEffects(&xm_channels[1]);
    EXPECT_EQ(xm_playback.pattern_delay_set_, 0);
}

TEST(XmEffects, ArpeggioOffsetsFollowTheTickCounter)
{
    Song song(1, 4, 6);
    song.At(0, 0) = {49, 1, 0, kxp::kXmEffectArpeggio, 0x37};
    song.Start();
    Tick();
    const uint16_t base = LinearPeriod(49);
    std::vector<int> offsets;
    for (int i = 0; i < 5; ++i)
    {
        Tick();
        offsets.push_back((base - xm_channels[0].output_period_) / 64);
    }
    EXPECT_EQ(offsets, (std::vector<int>{7, 3, 0, 7, 3}));

    Song slow(1, 4, 18);
    slow.At(0, 0) = {49, 1, 0, kxp::kXmEffectArpeggio, 0x37};
    slow.Start();
    Tick();
    Tick();  // counter 17: the second offset
    EXPECT_EQ(xm_playback.tick_counter_, 17);
    EXPECT_EQ(xm_channels[0].output_period_, base - 7 * 64);
    Tick();  // counter 16: the base note
    EXPECT_EQ(xm_channels[0].output_period_, base);
}

TEST(XmEffects, VolumeColumnAndSimpleEffects)
{
    struct Case
    {
        const char *what;
        xm_test::Cell cell;
        int ticks;
        int want_pan;     // -1: not checked
        int want_volume;  // -1: not checked
    };
    const Case cases[] = {
        {"D0 moves the pan to 0", {49, 1, 0xD0, kxp::kXmEffectSetPan, 200}, 2, 0, -1},
        {"D3 at pan 2 gives 0", {49, 1, 0xD3, kxp::kXmEffectSetPan, 2}, 2, 0, -1},
        {"D3 at pan 10 gives 7", {49, 1, 0xD3, kxp::kXmEffectSetPan, 10}, 2, 7, -1},
        {"E2 slides the pan right", {49, 1, 0xE2, kxp::kXmEffectSetPan, 250}, 3, 254, -1},
        {"0x5F sets volume 64", {49, 1, 0x5F, 0, 0}, 1, -1, 64},
        {"0x30 sets volume 32", {49, 1, 0x30, 0, 0}, 1, -1, 32},
        {"C above 64 is 64", {49, 1, 0, kxp::kXmEffectSetVolume, 99}, 1, -1, 64},
        {"a volume slide", {49, 1, 0x20, kxp::kXmEffectVolumeSlide, 0x02}, 3, -1, 12},
        {"volume-column slide up", {49, 1, 0x7A, 0, 0}, 3, -1, 64},
        {"C0x sets the pan", {49, 1, 0xC3, 0, 0}, 1, 48, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Song song(1, 4, 6);
        song.At(0, 0) = c.cell;
        song.Start();
        Tick(c.ticks);
        if (c.want_pan >= 0)
        {
            EXPECT_EQ(xm_channels[0].pan_, c.want_pan);
        }
        if (c.want_volume >= 0)
        {
            EXPECT_EQ(xm_channels[0].volume_, c.want_volume);
        }
    }
    // F20 sets tempo 32 and the tick's frames.
    Song song(1, 4, 6);
    song.At(0, 0) = {0, 0, 0, kxp::kXmEffectSpeedTempo, 0x20};
    song.Start();
    Tick();
    EXPECT_EQ(xm_playback.tempo_, 32);
    EXPECT_EQ(xm_render.samples_per_tick_, (44100 / 2 + 44100 * 2) / 32);
}

TEST(XmEffects, RetrigWithSetVolumeWaitsForLaterTicks)
{
    Song song(1, 4, 6);
    song.At(0, 0) = {49, 1, 0x30, kxp::kXmEffectMultiRetrig, 0x01};
    song.Start();
    Tick();
    const uint16_t voice = xm_playback.channel_voice_[0];
    EXPECT_EQ(xm_channels[0].retrig_interval_, 1);
    Tick();
    EXPECT_NE(xm_playback.channel_voice_[0], voice);  // retriggered on tick 1
    EXPECT_EQ(xm_channels[0].volume_, 32);

    // Without a set volume the retrigger comes on tick 0 already.
    Song now(1, 4, 6);
    now.At(0, 0) = {49, 1, 0, kxp::kXmEffectMultiRetrig, 0x01};
    now.Start();
    const uint16_t first = xm_playback.channel_voice_[0];
    Tick();
    EXPECT_EQ(xm_playback.channel_voice_[0], first);  // started, then retriggered
}

TEST(XmEffects, StepsAtTheirLimits)
{
    Song song(1, 4, 6);
    song.Start();
    kxp::XmChannel &channel = xm_channels[0];

    // 1xx at period 3 with parameter 2 stops at 1.
    channel.real_period_ = 3;
    channel.effect_ = kxp::kXmEffectPortaUp;
    channel.parameter_ = 2;
    channel.volume_column_ = 0;
    kxp::DoXmTickEffects(&channel);
    EXPECT_EQ(channel.real_period_, 1);
    EXPECT_EQ(channel.output_period_, 1);

    // Tremolo with the ramp waveform follows the sign of the vibrato position.
    channel.wave_control_ = 1 << kxp::kXmTremoloWaveShift;
    channel.tremolo_depth_ = 8;
    channel.tremolo_speed_ = 0;
    channel.tremolo_position_ = 40;  // t = 10, ramp 80
    channel.volume_ = 32;
    channel.vibrato_position_ = 0;
    kxp::StepXmTremolo(&channel);
    EXPECT_EQ(channel.output_volume_, 32 + (80 * 8 >> 6));
    channel.vibrato_position_ = 200;
    kxp::StepXmTremolo(&channel);
    EXPECT_EQ(channel.output_volume_, 32 + ((255 - 80) * 8 >> 6));

    // The tone portamento arrives and stays at its target.
    channel.real_period_ = 1000;
    channel.porta_target_ = 1100;
    channel.porta_speed_ = 64;
    channel.porta_direction_ = 1;
    channel.glissando_ = 0;
    kxp::StepXmTonePorta(&channel);
    EXPECT_EQ(channel.real_period_, 1064);
    kxp::StepXmTonePorta(&channel);
    EXPECT_EQ(channel.real_period_, 1100);
    EXPECT_EQ(channel.porta_direction_, 1);
}
}  // namespace
