// The XM/MOD engine's set-up, start, rewind and render loop: rates, pitch constants, tick and
// ramp lengths, the 24.8 to 16-bit conversion, the end of a song, block splitting and the
// silence guard.

#include "kxp/xm_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kxp/module_front_end.h"
#include "kxp/xm_loader.h"
#include "kxp/xm_replayer.h"
#include "kxp/xm_voices.h"
#include "kxp/xm_writer.h"

namespace
{
using kxp::xm_render;

// Drives one small song through the engine and checks its output and its shared state, xm_render
// and xm_playback. RenderSong builds the song, LoadAndStart prepares the engine, loads and starts
// it, and Render collects frames in calls of a chosen size. The engine is global, so a Render call
// continues where the last one stopped, and a test that wants the song from its beginning must
// call LoadAndStart again or rewind. Most comparisons render the same stretch twice in different
// ways and expect the same samples.
xm_test::XmFile RenderSong(int rows = 16)
{
    xm_test::XmFile file;
    file.channels = 4;
    file.speed = 3;
    file.song_length = 1;
    file.orders = {0};
    xm_test::Pattern pattern = xm_test::EmptyPattern(rows, 4);
    xm_test::CellAt(&pattern, 4, 0, 0) = {49, 1, 0, 0, 0};
    // Volume column 0x30 sets volume 32 and effect 8 pans to 40 of 255, well to the left, so this
    // voice makes the two sides differ.
    xm_test::CellAt(&pattern, 4, 0, 1) = {56, 2, 0x30, 8, 40};
    xm_test::CellAt(&pattern, 4, 4, 2) = {61, 1, 0, 4, 0x48};
    xm_test::CellAt(&pattern, 4, 6, 3) = {37, 2, 0, 0x0A, 0x02};
    // The key-off releases the first instrument from its sustain point, so its fade-out is heard
    // as well.
    xm_test::CellAt(&pattern, 4, 9, 0) = {kxp::kXmNoteKeyOff, 0, 0, 0, 0};
    file.patterns.push_back(pattern);
    xm_test::Sample narrow;
    for (int i = 0; i < 400; ++i)
    {
        narrow.pcm.push_back(static_cast<int16_t>(100 * std::sin(i * 0.2)));
    }
    narrow.loop_type = 1;
    narrow.loop_start = 100;
    narrow.loop_length = 300;
    xm_test::Instrument first = xm_test::OneSampleInstrument(narrow);
    first.volume.points = {{0, 64}, {20, 20}, {40, 50}};
    first.volume.type = 1 | 2;
    first.volume.sustain = 2;
    first.fadeout = 2000;
    xm_test::Sample wide;
    for (int i = 0; i < 500; ++i)
    {
        wide.pcm.push_back(static_cast<int16_t>(20000 * std::sin(i * 0.05)));
    }
    wide.sixteen_bit = true;
    wide.loop_type = 2;
    wide.loop_start = 50;
    wide.loop_length = 400;
    xm_test::Instrument second = xm_test::OneSampleInstrument(wide);
    second.vibrato_depth = 4;
    second.vibrato_rate = 20;
    file.instruments = {first, second};
    return file;
}

// The order is fixed: prepare, load, start. The image is freed on return, before any rendering, so
// the loaded song must not depend on those bytes. A failed ASSERT leaves only this helper; the
// calling test carries on.
void LoadAndStart(const xm_test::XmFile &file, bool loop, int rate = 44100)
{
    kxp::PrepareXmEngine(rate, 1024);
    const std::vector<uint8_t> image = xm_test::WriteXm(file);
    ASSERT_TRUE(kxp::LoadXmModule(image.data(), image.size()));
    kxp::StartXmModule(loop);
}

std::vector<int16_t> Render(int frames, int call_frames)
{
    std::vector<int16_t> out(2 * frames);
    for (int done = 0; done < frames; done += call_frames)
    {
        // The last call takes what is left: 5000 frames in calls of 1024 make four full calls and
        // one of 904.
        kxp::RenderXmModule(out.data() + 2 * done, std::min(call_frames, frames - done));
    }
    return out;
}

bool AllZero(const std::vector<int16_t> &samples)
{
    for (int16_t sample : samples)
    {
        if (sample != 0)
        {
            return false;
        }
    }
    return true;
}

TEST(XmRender, SetUpClampsTheRateAndSetsThePitchConstants)
{
    struct Case
    {
        int rate;
        int want;
    };
    for (const Case &c : {Case{100000, 96000}, Case{4000, 8000}, Case{44100, 44100}})
    {
        SCOPED_TRACE(c.rate);
        EXPECT_TRUE(kxp::PrepareXmEngine(c.rate, 1024));
        EXPECT_EQ(xm_render.output_rate_, c.want);
        // Adding 0.5 before the floor rounds to the nearest integer. At 44100 the constants are
        // 21276843 here and 3181584 for linear pitch.
        EXPECT_EQ(xm_render.amiga_constant_,
                  static_cast<uint32_t>(std::floor(8363.0 * 112197632.0 / c.want + 0.5)));
        EXPECT_EQ(xm_render.linear_constant_,
                  static_cast<uint32_t>(std::floor(8363.0 * 16777216.0 / c.want + 0.5)));
        EXPECT_EQ(kxp::xm_playback.speed_, 6);
        EXPECT_EQ(kxp::xm_playback.tempo_, 125);
    }
    LoadAndStart(RenderSong(), false);
    // A tick lasts 44100 * 5 / 2 / 125 = 882 frames; the song's speed of 3 sets ticks per row and
    // does not enter. The ramp of 220 frames is about 5 ms.
    EXPECT_EQ(xm_render.samples_per_tick_, 882);
    EXPECT_EQ(xm_render.ramp_samples_, 220);
}

TEST(XmRender, MixedSamplesSaturate)
{
    EXPECT_EQ(kxp::XmMixToSample(0x7FFFFF), 32767);
    // 0x800000 over 256 is 32768, one more than a 16-bit sample holds, so it must clamp; 0x7FFFFF
    // is the last value that fits by itself.
    EXPECT_EQ(kxp::XmMixToSample(0x800000), 32767);
    EXPECT_EQ(kxp::XmMixToSample(-0x800001), -32768);
    EXPECT_EQ(kxp::XmMixToSample(-0x800000), -32768);
    EXPECT_EQ(kxp::XmMixToSample(256), 1);
    // The fraction is rounded down, not towards zero: -1/256 becomes -1, where a plain division
    // would give 0.
    EXPECT_EQ(kxp::XmMixToSample(-1), -1);
}

TEST(XmRender, RendersNothingSilentOrEnded)
{
    LoadAndStart(RenderSong(), false);
    // Filling with 99 shows up any write made by the call for zero frames.
    std::vector<int16_t> out(8, 99);
    kxp::RenderXmModule(out.data(), 0);
    EXPECT_EQ(out, std::vector<int16_t>(8, 99));

    const std::vector<int16_t> first = Render(4096, 1024);
    EXPECT_FALSE(AllZero(first));
    xm_render.render_silent_ = 1;
    EXPECT_TRUE(AllZero(Render(1024, 1024)));
    // The flag lives in the shared engine and would silence the renders that follow if left set.
    xm_render.render_silent_ = 0;

    // 16 rows at speed 3 and 882 frames a tick, played twice: the song ends.
    Render(2 * 16 * 3 * 882 + 1024, 1024);
    // One pass is 16 * 3 * 882 = 42336 frames and the request above is 85696, so the end is passed
    // whether or not the silent call moved the song on.
    EXPECT_TRUE(kxp::ModuleHasEnded());
    EXPECT_TRUE(AllZero(Render(2048, 1024)));
    kxp::RewindXmModule();
    kxp::StartXmModule(true);
    EXPECT_FALSE(kxp::ModuleHasEnded());
    EXPECT_EQ(kxp::xm_playback.order_index_, 0);
    EXPECT_EQ(kxp::xm_playback.row_, 0);
    // Equality needs the rewind to restore the voices and envelopes too, not just the position.
    // Looping makes no difference, as 4096 frames end long before the first pass does.
    EXPECT_EQ(Render(4096, 1024), first);
}

TEST(XmRender, LargeRequestsAreSplitIntoBlocks)
{
    LoadAndStart(RenderSong(), true);
    // 5000 frames is more than the 1024 the engine was prepared for, so a single call has to be
    // split inside it.
    const std::vector<int16_t> whole = Render(5000, 5000);
    LoadAndStart(RenderSong(), true);
    EXPECT_EQ(Render(5000, 1024), whole);

    // The float render is the 16-bit render over 32768.
    LoadAndStart(RenderSong(), true);
    std::vector<float> floats(2 * 3000);
    kxp::RenderXmModuleFloat(floats.data(), 3000);
    for (int i = 0; i < 6000; ++i)
    {
        // Exact comparison is right here: a 16-bit value divided by a power of two has an exact
        // float. The 6000 floats are compared with the first 3000 frames of the longer render.
        ASSERT_EQ(floats[i], whole[i] / 32768.0f) << i;
    }
}

TEST(XmRender, FrameByFrameEqualsWholeBlocks)
{
    for (int interpolate : {0, 1})
    {
        SCOPED_TRACE(interpolate);
        LoadAndStart(RenderSong(), true);
        // Set after LoadAndStart in both renders, so that each begins with the same setting
        // whatever the preparation does to it.
        xm_render.interpolate_ = static_cast<uint8_t>(interpolate);
        const std::vector<int16_t> whole = Render(6000, 1000);
        LoadAndStart(RenderSong(), true);
        xm_render.interpolate_ = static_cast<uint8_t>(interpolate);
        const std::vector<int16_t> single = Render(6000, 1);
        if (!interpolate)
        {
            EXPECT_EQ(single, whole);
            continue;
        }
        // Each call starts its hidden sub-fraction afresh, which interpolation can feel in the
        // last bit.
        for (size_t i = 0; i < whole.size(); ++i)
        {
            ASSERT_LE(std::abs(single[i] - whole[i]), 1) << i;
        }
    }
}

TEST(XmRender, CentredVoicePlaysEquallyOnBothSides)
{
    xm_test::XmFile file = RenderSong();
    file.patterns[0] = xm_test::EmptyPattern(16, 4);
    // The second instrument is used alone, without the pan effect of the full song, so nothing in
    // the pattern moves the voice from the centre.
    xm_test::CellAt(&file.patterns[0], 4, 0, 0) = {49, 2, 0, 0, 0};
    LoadAndStart(file, true);
    const std::vector<int16_t> out = Render(4000, 1024);
    // Silence would pass the comparison below without proving anything, so sound is required
    // first.
    EXPECT_FALSE(AllZero(out));
    for (int i = 0; i < 4000; ++i)
    {
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    }
}
}  // namespace
