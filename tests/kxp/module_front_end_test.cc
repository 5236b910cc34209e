// The module replayer's front end over both engines: the kind detected and loaded, each
// engine's rate range, tick and ramp lengths, the silence guard, the end of a song and its
// restart, requests larger than the block frames, the float render, files against memory
// images, release and free.

#include "kxp/module_front_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/module_writer.h"
#include "kxp/xm_song.h"
#include "kxp/xm_voices.h"
#include "kxp/xm_writer.h"

namespace
{
using kxp::TheModuleFrontEnd;
using kxp::xm_render;

// `count` frames of amplitude x sin(i x step).
std::vector<int16_t> Sine(int count, double amplitude, double step)
{
    std::vector<int16_t> pcm;
    for (int i = 0; i < count; ++i)
    {
        // The cast drops the fraction and does no clamping, so the amplitude must fit the sample
        // type.
        pcm.push_back(static_cast<int16_t>(amplitude * std::sin(i * step)));
    }
    return pcm;
}

// Eight rows at speed 3 on two channels: a looped 8-bit and a ping-pong 16-bit sample, so
// the mix is loud, varied and ends after 24 ticks when it does not loop.
std::vector<uint8_t> ShortXm()
{
    xm_test::XmFile file;
    file.channels = 2;
    file.speed = 3;
    xm_test::Pattern pattern = xm_test::EmptyPattern(8, 2);
    // CellAt takes the channel count, the row and the channel; the cell holds note, instrument,
    // volume, effect and parameter.
    xm_test::CellAt(&pattern, 2, 0, 0) = {49, 1, 0, 0, 0};
    xm_test::CellAt(&pattern, 2, 2, 1) = {61, 2, 0x30, 0, 0};
    // Effect 0x0A with parameter 0x04 slides the volume down, so the level changes within the song
    // as well.
    xm_test::CellAt(&pattern, 2, 5, 0) = {56, 1, 0, 0x0A, 0x04};
    file.patterns.push_back(pattern);
    xm_test::Sample narrow;
    // An amplitude of 110 stays inside the signed 8-bit range. Start and length of the loop add up
    // to the 300 frames of the sample, so it runs to the very end.
    narrow.pcm = Sine(300, 110, 0.3);
    narrow.loop_type = 1;
    narrow.loop_start = 20;
    narrow.loop_length = 280;
    xm_test::Sample wide;
    wide.pcm = Sine(400, 25000, 0.07);
    wide.sixteen_bit = true;
    wide.loop_type = 2;
    wide.loop_start = 10;
    wide.loop_length = 390;
    file.instruments = {xm_test::OneSampleInstrument(narrow), xm_test::OneSampleInstrument(wide)};
    return xm_test::WriteXm(file);
}

std::vector<uint8_t> ShortMod()
{
    xm_test::ModFile file;
    // Cells lie row by row, four to a row, so index 4 * 8 + 1 below is row 8, channel 1. That
    // note's period, 214, is half of 428 and sounds an octave higher.
    std::vector<xm_test::ModCell> pattern(64 * 4);
    pattern[0] = {428, 1, 0, 0};
    pattern[4 * 8 + 1] = {214, 1, 0xC, 40};
    file.patterns.push_back(pattern);
    xm_test::ModSample sample;
    for (int16_t value : Sine(200, 100, 0.25))
    {
        sample.pcm.push_back(static_cast<int8_t>(value));
    }
    // MOD loops are counted in words of two bytes: 10 words start at byte 20, and 90 words are 180
    // bytes, which ends the loop at 200, the length of the sample.
    sample.loop_start_words = 10;
    sample.loop_length_words = 90;
    file.samples.push_back(sample);
    return xm_test::WriteMod(file);
}

std::vector<uint8_t> ShortIt()
{
    return kxp_test::WriteIt(kxp_test::PlayableItSong({16, 8}, {0, 1}));
}

struct Fixture
{
    const char *name;
    std::vector<uint8_t> bytes;
    kxp::ModuleKind kind;
};

// The kind names the engine that plays the module, not the file format: a MOD counts as XM and an
// S3M as IT. Data packed with MMCMP reports the kind of what is inside.
std::vector<Fixture> EveryKind()
{
    return {
        {"xm", ShortXm(), kxp::kModuleKindXm},
        {"mod", ShortMod(), kxp::kModuleKindXm},
        {"it", ShortIt(), kxp::kModuleKindIt},
        {"s3m", kxp_test::WriteS3m(kxp_test::PlayableS3mSong(2, {0, 1})), kxp::kModuleKindIt},
        {"mmcmp it", kxp_test::PackWithMmcmp(ShortIt()), kxp::kModuleKindIt},
        {"mmcmp xm", kxp_test::PackWithMmcmp(ShortXm()), kxp::kModuleKindXm},
    };
}

// Renders in calls of at most `call_frames`, which must be above 0 or the loop would not advance.
// A frame is a left and a right sample, hence the factor 2 in the size and the offset; the last
// call takes just the remainder.
std::vector<int16_t> Render(int frames, int call_frames)
{
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    for (int done = 0; done < frames; done += call_frames)
    {
        kxp::RenderModule(out.data() + 2 * done, std::min(call_frames, frames - done));
    }
    return out;
}

// An empty list counts as zero too, so callers pass one that holds samples.
bool AllZero(const std::vector<int16_t> &samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

// A file in /tmp holding the bytes, removed with the object.
class TemporaryFile
{
public:
    explicit TemporaryFile(const std::vector<uint8_t> &bytes)
    {
        // mkstemp writes the final name over the X's, so the name has to be a writable array and
        // can be copied to `path_` only after the call.
        char name[] = "/tmp/kxp_front_end_XXXXXX";
        const int descriptor = mkstemp(name);
        path_ = name;
        if (descriptor >= 0)
        {
            // EXPECT and not ASSERT: a fatal assertion returns from the function, which a
            // constructor does not allow.
            EXPECT_EQ(write(descriptor, bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
            close(descriptor);
        }
    }
    ~TemporaryFile() { std::remove(path_.c_str()); }
    const char *Path() const { return path_.c_str(); }

private:
    std::string path_;
};

TEST(ModuleFrontEnd, LoadsEveryKindAndRefusesOtherData)
{
    for (const Fixture &fixture : EveryKind())
    {
        EXPECT_TRUE(kxp::LoadModule(fixture.bytes.data(), fixture.bytes.size(), 44100, 1024))
            << fixture.name;
        EXPECT_EQ(TheModuleFrontEnd().module_kind_, fixture.kind) << fixture.name;
        const bool it_loaded = kxp::TheItEngine().song_.song_loaded_;
        // Each engine keeps its own loaded flag, so the one to look at depends on the kind.
        EXPECT_EQ(fixture.kind == kxp::kModuleKindIt ? it_loaded : kxp::xm_song.song_loaded_, true)
            << fixture.name;
    }
    // A four-channel tag the detection does not take, and bytes of no module.
    xm_test::ModFile tagged;
    tagged.tag = "4CHN";
    tagged.patterns.push_back(std::vector<xm_test::ModCell>(64 * 4));
    // Besides the odd tag there are 2000 equal bytes and an input of three bytes, which ends
    // before a four-byte signature would.
    const std::vector<uint8_t> refused[] = {xm_test::WriteMod(tagged),
                                            std::vector<uint8_t>(2000, 0x41),
                                            {'I', 'M', 'P'}};
    for (const std::vector<uint8_t> &bytes : refused)
    {
        EXPECT_FALSE(kxp::LoadModule(bytes.data(), bytes.size(), 44100, 1024));
        // The loads before this left a kind behind, so None shows that a refusal clears it.
        EXPECT_EQ(TheModuleFrontEnd().module_kind_, kxp::kModuleKindNone);
    }
    // A damaged module of a known kind keeps its kind and fails in its loader.
    std::vector<uint8_t> cut = ShortXm();
    // Forty bytes keep the signature at the start, which is enough for the detection, but not the
    // whole header the loader needs.
    cut.resize(40);
    EXPECT_FALSE(kxp::LoadModule(cut.data(), cut.size(), 44100, 1024));
    EXPECT_EQ(TheModuleFrontEnd().module_kind_, kxp::kModuleKindXm);
    EXPECT_FALSE(kxp::xm_song.song_loaded_);
}

// A rate out of range is moved to the nearest limit and the load still succeeds. The lower limit
// is 8000 for both engines; the upper is 96000 for XM and 64000 for IT, so asking for 100000 gives
// two different results.
TEST(ModuleFrontEnd, EachEngineHoldsTheRateToItsOwnRange)
{
    const std::vector<uint8_t> xm = ShortXm();
    const std::vector<uint8_t> it = ShortIt();
    struct Case
    {
        int32_t asked;
        int32_t xm_rate;
        uint32_t it_rate;
    };
    const Case cases[] = {{100000, 96000, 64000}, {4000, 8000, 8000}, {44100, 44100, 44100}};
    for (const Case &c : cases)
    {
        ASSERT_TRUE(kxp::LoadModule(xm.data(), xm.size(), c.asked, 1024));
        EXPECT_EQ(xm_render.output_rate_, c.xm_rate) << c.asked;
        // Both pitch constants are inversely proportional to the rate and must use the limited
        // rate, not the one asked for. The products are formed as doubles because they pass 32
        // bits: 8363 x 16777216 is about 1.4e11.
        EXPECT_EQ(xm_render.amiga_constant_,
                  static_cast<uint32_t>(std::llround(8363.0 * 112197632.0 / c.xm_rate)));
        EXPECT_EQ(xm_render.linear_constant_,
                  static_cast<uint32_t>(std::llround(8363.0 * 16777216.0 / c.xm_rate)));
        ASSERT_TRUE(kxp::LoadModule(it.data(), it.size(), c.asked, 1024));
        EXPECT_EQ(kxp::TheItEngine().player_.output_rate_, c.it_rate) << c.asked;
    }
}

// At 44100 Hz a tick of 882 frames is 1/50 s. The volume ramp is 5 ms, which is 220.5 frames and
// is cut to 220.
TEST(ModuleFrontEnd, StartSetsTheTickAndRampLengths)
{
    const std::vector<uint8_t> xm = ShortXm();
    ASSERT_TRUE(kxp::LoadModule(xm.data(), xm.size(), 44100, 1024));
    kxp::StartModule(false);
    EXPECT_EQ(xm_render.samples_per_tick_, 882);
    EXPECT_EQ(xm_render.ramp_samples_, 220);
    EXPECT_FALSE(kxp::ModuleHasEnded());
    EXPECT_FALSE(TheModuleFrontEnd().module_loop_);
    kxp::StartModule(true);
    EXPECT_TRUE(TheModuleFrontEnd().module_loop_);
}

// A count of zero or less must leave the buffer untouched, while the silence guard must overwrite
// it with zeros.
TEST(ModuleFrontEnd, NothingForNoFramesAndZerosWhileSilent)
{
    const std::vector<uint8_t> xm = ShortXm();
    ASSERT_TRUE(kxp::LoadModule(xm.data(), xm.size(), 44100, 1024));
    kxp::StartModule(true);
    // 64 samples are 32 stereo frames, all preset to a value that would show any write.
    std::vector<int16_t> out(64, 0x5A5A);
    kxp::RenderModule(out.data(), 0);
    kxp::RenderModule(out.data(), -4);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0x5A5A; }));
    xm_render.render_silent_ = 1;
    kxp::RenderModule(out.data(), 32);
    // The guard is lowered at once, because this state is global and would silence the renders
    // that follow.
    xm_render.render_silent_ = 0;
    EXPECT_TRUE(AllZero(out));
    // The same song is audible with the guard down, so the zeros above came from the guard.
    EXPECT_FALSE(AllZero(Render(4096, 4096)));
}

// The frames of the whole song at 44100 Hz: a song of one order that does not loop plays its
// 8 rows twice, at 3 ticks of 882 frames.
constexpr int kSongFrames = 2 * 8 * 3 * 882;

TEST(ModuleFrontEnd, AnEndedSongIsSilentUntilRewoundAndStarted)
{
    const std::vector<uint8_t> xm = ShortXm();
    ASSERT_TRUE(kxp::LoadModule(xm.data(), xm.size(), 44100, 1024));
    kxp::StartModule(false);
    // One tick more than the song's 42336 frames, so the render crosses the end. Calls of 1000
    // frames do not line up with ticks of 882, so ticks are also split between calls.
    const std::vector<int16_t> first = Render(kSongFrames + 882, 1000);
    EXPECT_TRUE(kxp::ModuleHasEnded());
    EXPECT_FALSE(AllZero(first));
    EXPECT_TRUE(AllZero(Render(3000, 1024)));
    // The rewind comes first and the start second, so that playing begins at order 0 with the
    // ended state cleared.
    kxp::RewindModule();
    kxp::StartModule(true);
    EXPECT_FALSE(kxp::ModuleHasEnded());
    // From order 0 again: the first pass sounds as it did (looping, the second pass is a
    // restart, not the repeat of a song of one order).
    const std::vector<int16_t> again = Render(kSongFrames / 2, 1000);
    // `again` is half as long as the song, so the comparison stays inside `first`.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), first.begin()));
    // Looping, the song goes on past its end.
    EXPECT_FALSE(AllZero(Render(kSongFrames, 1000)));
    EXPECT_FALSE(kxp::ModuleHasEnded());
}

// How a caller divides its requests must not change the sound. The module is loaded anew before
// the second render so that both begin from the same state; otherwise the second would carry on
// where the first stopped.
TEST(ModuleFrontEnd, LargeRequestsEqualCallsOfTheBlockFrames)
{
    const std::vector<uint8_t> mod = ShortMod();
    const std::vector<uint8_t> xm = ShortXm();
    struct Case
    {
        const std::vector<uint8_t> *bytes;
        int block_frames;
        int request;
    };
    // No request is a multiple of its block size except the last, where a block of one frame makes
    // 700 calls.
    const Case cases[] = {{&xm, 1024, 5000}, {&xm, 1024, 40000}, {&mod, 256, 3001}, {&xm, 1, 700}};
    for (const Case &c : cases)
    {
        ASSERT_TRUE(kxp::LoadModule(c.bytes->data(), c.bytes->size(), 48000, c.block_frames));
        kxp::StartModule(true);
        const std::vector<int16_t> whole = Render(c.request, c.request);
        ASSERT_TRUE(kxp::LoadModule(c.bytes->data(), c.bytes->size(), 48000, c.block_frames));
        kxp::StartModule(true);
        EXPECT_EQ(Render(c.request, c.block_frames), whole) << c.block_frames << " " << c.request;
    }
}

TEST(ModuleFrontEnd, TheFloatRenderIsTheSixteenBitRenderOver32768)
{
    const std::vector<uint8_t> xm = ShortXm();
    ASSERT_TRUE(kxp::LoadModule(xm.data(), xm.size(), 44100, 1024));
    kxp::StartModule(true);
    const std::vector<int16_t> fixed = Render(6000, 1024);
    ASSERT_TRUE(kxp::LoadModule(xm.data(), xm.size(), 44100, 1024));
    kxp::StartModule(true);
    std::vector<float> floats(2 * 6000);
    kxp::RenderModuleFloat(floats.data(), 6000);
    size_t differing = 0;
    for (size_t i = 0; i < fixed.size(); ++i)
    {
        // The exact comparison is sound: a float holds each 16-bit value without rounding, and
        // dividing by 32768, a power of two, loses nothing. Differences are counted so that a
        // fault gives one message and not thousands.
        differing += floats[i] != static_cast<float>(fixed[i]) / 32768.0f;
    }
    EXPECT_EQ(differing, 0u);
}

// Each fixture is loaded from memory and then from a file with the same bytes; the kind, the sound
// and some of the song's data have to match.
TEST(ModuleFrontEnd, AFileLoadsAsItsBytesDo)
{
    for (const Fixture &fixture : EveryKind())
    {
        const TemporaryFile file(fixture.bytes);
        EXPECT_EQ(kxp::DetectModuleFileKind(file.Path()),
                  kxp::DetectModuleKind(fixture.bytes.data(), fixture.bytes.size()))
            << fixture.name;
        ASSERT_TRUE(kxp::LoadModule(fixture.bytes.data(), fixture.bytes.size(), 48000, 1024));
        kxp::StartModule(false);
        const std::vector<int16_t> from_memory = Render(5000, 1024);
        const kxp::ItSong &it = kxp::TheItEngine().song_;
        // `it` refers to the engine's only song, which the next load overwrites, so the values to
        // compare are copied out first.
        const std::vector<uint8_t> it_orders(it.orders_, it.orders_ + kxp::kMaxItOrders);
        const uint16_t it_samples = it.sample_count_;
        const uint16_t xm_channels = kxp::xm_song.channel_count_;
        ASSERT_TRUE(kxp::LoadModuleFile(file.Path(), 48000, 1024)) << fixture.name;
        EXPECT_EQ(TheModuleFrontEnd().module_kind_, fixture.kind);
        kxp::StartModule(false);
        EXPECT_EQ(Render(5000, 1024), from_memory) << fixture.name;
        if (fixture.kind == kxp::kModuleKindIt)
        {
            EXPECT_EQ(std::vector<uint8_t>(it.orders_, it.orders_ + kxp::kMaxItOrders), it_orders);
            EXPECT_EQ(it.sample_count_, it_samples);
        }
        else
        {
            EXPECT_EQ(kxp::xm_song.channel_count_, xm_channels);
        }
    }
    // A file that cannot be opened fails like unknown data, and the kind left by the last good
    // load is cleared.
    EXPECT_FALSE(kxp::LoadModuleFile("/nonexistent/song.xm", 48000, 1024));
    EXPECT_EQ(TheModuleFrontEnd().module_kind_, kxp::kModuleKindNone);
    EXPECT_EQ(kxp::DetectModuleFileKind("/nonexistent/song.xm"), kxp::kModuleKindNone);
    // A file too short for a signature must be refused by the detection and by the load alike.
    const TemporaryFile short_file({'I', 'M', 'P'});
    EXPECT_EQ(kxp::DetectModuleFileKind(short_file.Path()), kxp::kModuleKindNone);
    EXPECT_FALSE(kxp::LoadModuleFile(short_file.Path(), 48000, 1024));
}

// Release gives up what playing needs but keeps the song loaded; free drops the song and resets
// the kind. Free is called after release here, so it has to cope with the playing side being gone
// already.
TEST(ModuleFrontEnd, ReleaseKeepsTheSongAndFreeDropsIt)
{
    for (const Fixture &fixture : EveryKind())
    {
        ASSERT_TRUE(kxp::LoadModule(fixture.bytes.data(), fixture.bytes.size(), 48000, 1024));
        kxp::StartModule(true);
        Render(2000, 1024);
        const bool it_kind = fixture.kind == kxp::kModuleKindIt;
        kxp::ReleaseModule();
        EXPECT_TRUE(it_kind ? kxp::TheItEngine().song_.song_loaded_ : kxp::xm_song.song_loaded_)
            << fixture.name;
        if (!it_kind)
        {
            // With the mix buffer gone, rendering is still allowed and yields zeros.
            EXPECT_EQ(xm_render.mix_buffer_, nullptr);
            EXPECT_TRUE(AllZero(Render(500, 500)));
        }
        kxp::FreeModule();
        EXPECT_EQ(TheModuleFrontEnd().module_kind_, kxp::kModuleKindNone) << fixture.name;
        EXPECT_FALSE(it_kind ? kxp::TheItEngine().song_.song_loaded_ : kxp::xm_song.song_loaded_)
            << fixture.name;
    }
}
}  // namespace
