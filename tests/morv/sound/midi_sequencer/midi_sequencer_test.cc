// The sequencer against songs written here from the format descriptions: each song's sink
// calls and the frames they land on, computed in the test from the song's own timing.

#include "morv/sound/midi_sequencer/midi_sequencer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kri/file.h"
#include "morv/sound/midi_sequencer/midi_test_support.h"

namespace
{
constexpr uint32_t kRate = 44100;

uint64_t FrameAt(double seconds) { return uint64_t(std::llround(seconds * kRate)); }

// Loads and renders the whole song in chunks of `chunk_frames`, answering the sink's calls.
std::vector<SinkCall> PlaySong(const Bytes &song, uint16_t imf_rate = 0,
                               size_t chunk_frames = 37, RecordingSink *sink_out = nullptr)
{
    RecordingSink local(kRate, 8);
    RecordingSink &sink = sink_out ? *sink_out : local;
    MidiSequencer sequencer;
    sequencer.SetSink(&sink.Sink());
    MemFile file(song.data(), int(song.size()));
    EXPECT_TRUE(sequencer.LoadSong(&file, imf_rate)) << sequencer.LoadError();
    std::vector<uint8_t> buffer(chunk_frames * 8);
    for (int guard = 0; guard < 1000000 && !sequencer.IsSongFinished(); guard++)
        sequencer.Render(buffer.data(), buffer.size());
    EXPECT_TRUE(sequencer.IsSongFinished());
    EXPECT_EQ(sink.FramesRendered(), sequencer.SongFrames());
    return sink.Calls();
}

#define EXPECT_CALLS(expected, actual) \
    EXPECT_EQ(FormatSinkCalls(expected), FormatSinkCalls(actual))

TEST(MidiSequencerTest, StandardMidiType0FollowsTempoRunningStatusAndSystemExclusive)
{
    EXPECT_CALLS(TempoSongCalls(), PlaySong(MakeTempoSong()));
}

TEST(MidiSequencerTest, EventsLandOnTheirFramesWhateverTheRenderChunks)
{
    for (size_t chunk : {1, 2, 37, 4096, 1 << 20})
        EXPECT_CALLS(TempoSongCalls(), PlaySong(MakeTempoSong(), 0, chunk)) << chunk;
}

// Type 1: track 0 holds the tempo map, track 1 the notes; events at one tick play in
// track order.
Bytes MakeTwoTrackSong()
{
    const Bytes tempo_track = {
        0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,        // 600000 us a quarter
        0x81, 0x70, 0xFF, 0x51, 0x03, 0x04, 0x93, 0xE0,  // tick 240: 300000
        0x00, 0xB0, 10, 64,                              // tick 240, before track 1's
        0x00, 0xFF, 0x2F, 0x00,
    };
    const Bytes note_track = {
        0x00, 0x91, 48, 80,  0x78, 0x81, 48, 0,  // ticks 0 and 120
        0x78, 0x91, 50, 80,  0x78, 50, 0,        // 240, then running status at 360
        0x78, 0xFF, 0x2F, 0x00,                  // ends at 480
    };
    return MakeStandardMidi(1, 120, {tempo_track, note_track});
}

std::vector<SinkCall> TwoTrackSongCalls()
{
    auto frame = [](int tick) {
        return FrameAt(tick <= 240 ? tick * 0.6 / 120 : 1.2 + (tick - 240) * 0.3 / 120);
    };
    return {
        {frame(0), "on 1 48 80"}, {frame(120), "off 1 48"}, {frame(240), "cc 0 10 64"},
        {frame(240), "on 1 50 80"}, {frame(360), "off 1 50"},
    };
}

TEST(MidiSequencerTest, StandardMidiType1MergesTracksByTimeUnderOneTempoMap)
{
    EXPECT_CALLS(TwoTrackSongCalls(), PlaySong(MakeTwoTrackSong()));
}

TEST(MidiSequencerTest, StandardMidiType2PlaysPatternsOneAfterAnother)
{
    // Each pattern starts at 120 beats a minute; the second after the first one's end.
    const Bytes first = {0x00, 0x90, 60, 90, 0x60, 0x80, 60, 0, 0x60, 0xFF, 0x2F, 0x00};
    const Bytes second = {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1 s a quarter
                          0x30, 0x90, 62, 90, 0x30, 0x80, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<SinkCall> expected = {
        {FrameAt(0.0), "on 0 60 90"},
        {FrameAt(0.5), "off 0 60"},
        {FrameAt(1.0 + 0.5), "on 0 62 90"},
        {FrameAt(1.0 + 1.0), "off 0 62"},
    };
    EXPECT_CALLS(expected, PlaySong(MakeStandardMidi(2, 96, {first, second})));
}

TEST(MidiSequencerTest, StandardMidiInSmpteTimeCountsFramesOfSeconds)
{
    // 25 frames a second of 40 ticks: a millisecond a tick; tempo events change nothing.
    const Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x01, 0x00, 0x00, 0x87, 0x68, 0x90, 60, 1,
                         0x00, 0xFF, 0x2F, 0x00};
    const uint16_t division = uint16_t((uint8_t(-25) << 8) | 40);
    EXPECT_CALLS((std::vector<SinkCall>{{FrameAt(1.0), "on 0 60 1"}}),
                 PlaySong(MakeStandardMidi(0, division, {track})));
}

TEST(MidiSequencerTest, RmiPlaysTheStandardMidiFileItWraps)
{
    EXPECT_CALLS(TwoTrackSongCalls(), PlaySong(WrapInRmi(MakeTwoTrackSong())));
    EXPECT_CALLS(TempoSongCalls(), PlaySong(WrapInRmi(MakeTempoSong())));
}

TEST(MidiSequencerTest, MusBecomesMidiAt140TicksASecond)
{
    const Bytes score = {
        0x10, 0x80 | 60, 100,  // play note 60 at volume 100 on channel 0
        0x80 | 0x10, 62, 70,   // play note 62 at the remembered volume, then a delay of 70
        0x00, 60,              // release note 60
        0x1F, 0x80 | 35, 127,  // channel 15 plays on MIDI channel 9
        0x2F, 128,             // pitch bend centred
        0x21, 255,             // pitch bend full up on channel 1
        0x41, 0, 30,           // program change
        0x41, 1, 2, 0x41, 2, 3, 0x41, 3, 200, 0x41, 4, 5, 0x41, 5, 6,
        0x41, 6, 7, 0x41, 7, 8, 0x41, 8, 9, 0x41, 9, 10,
        0x31, 10, 0x31, 11, 0x31, 12, 0x31, 13, 0x31, 14,
        0x19, 0x80 | 40, 50,   // MUS channel 9 moves to MIDI channel 10
        0xD0,                  // measure end, then a two-byte delay of 200 ticks
        0x81, 0x48,
        0x12, 41,              // channel 2 remembers its own volume: 127
        0x60,                  // score end
    };
    const Bytes song = MakeMus(score);

    const uint64_t start = 0, later = FrameAt(70 / 140.0), last = FrameAt(270 / 140.0);
    const std::vector<SinkCall> expected = {
        {start, "on 0 60 100"},   {start, "on 0 62 100"},  {later, "off 0 60"},
        {later, "on 9 35 127"},   {later, "bend 9 64 0"},  {later, "bend 1 127 64"},
        {later, "program 1 30"},  {later, "cc 1 0 2"},     {later, "cc 1 1 3"},
        {later, "cc 1 7 127"},    {later, "cc 1 10 5"},    {later, "cc 1 11 6"},
        {later, "cc 1 91 7"},     {later, "cc 1 93 8"},    {later, "cc 1 64 9"},
        {later, "cc 1 67 10"},    {later, "cc 1 120 0"},   {later, "cc 1 123 0"},
        {later, "cc 1 126 0"},    {later, "cc 1 127 0"},   {later, "cc 1 121 0"},
        {later, "on 10 40 50"},   {last, "on 2 41 127"},
    };
    EXPECT_CALLS(expected, PlaySong(song));
}

TEST(MidiSequencerTest, XmiNoteDurationsBecomeNoteOffsAt120TicksASecond)
{
    const Bytes events = {
        0xC0, 19,                    // program at 0
        0x90, 60, 100, 0x81, 0x00,   // note 60 lasting 128 ticks
        0x3C,                        // delay 60
        0x91, 64, 90, 0x3C,          // note 64 lasting 60 ticks: ends at 120
        0x7F, 0x7F, 0x0A,            // delay of 127 + 127 + 10 = 264: tick 324
        0xFF, 0x51, 0x03, 0x01, 0x00, 0x00,  // tempo: ignored at a fixed rate
        0xB0, 7, 80,
        0xFF, 0x2F, 0x00,
    };
    const std::vector<SinkCall> expected = {
        {FrameAt(0.0), "program 0 19"},
        {FrameAt(0.0), "on 0 60 100"},
        {FrameAt(60 / 120.0), "on 1 64 90"},
        {FrameAt(120 / 120.0), "off 1 64"},
        {FrameAt(128 / 120.0), "off 0 60"},
        {FrameAt(324 / 120.0), "cc 0 7 80"},
    };
    EXPECT_CALLS(expected, PlaySong(MakeXmi(events)));
}

TEST(MidiSequencerTest, ImfRegisterWritesLandAtTheirTicksForBothTypes)
{
    const std::vector<SinkCall> expected = {
        {0, "opl 0 0"},
        {0, "opl 32 1"},
        {0, "opl 160 68"},
        {FrameAt(56 / 560.0), "opl 176 50"},
        {FrameAt(336 / 560.0), "opl 176 18"},
        {FrameAt(337 / 560.0), "opl 189 0"},
    };
    const Bytes type0 = MakeImfRecords();
    Bytes type1;
    AppendLittle16(&type1, uint32_t(type0.size()));
    type1.insert(type1.end(), type0.begin(), type0.end());
    type1.insert(type1.end(), {'t', 'a', 'g', 0});  // trailing title text is no record
    EXPECT_CALLS(expected, PlaySong(type0, 560));
    EXPECT_CALLS(expected, PlaySong(type1, 560));

    // The same records at 280 a second take twice as long.
    RecordingSink sink(kRate, 4);
    PlaySong(type0, 280, 100, &sink);
    EXPECT_EQ(sink.FramesRendered(), FrameAt(337 / 280.0));
}

TEST(MidiSequencerTest, GmfAndRsxxPlayTheirOneTrack)
{
    const Bytes track = {0x00, 0x90, 60, 64, 0x3C, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<SinkCall> expected = {{0, "on 0 60 64"}, {FrameAt(0.5), "off 0 60"}};

    Bytes gmf = {'G', 'M', 'F', 1, 0, 0, 0};
    gmf.insert(gmf.end(), track.begin(), track.end());
    EXPECT_CALLS(expected, PlaySong(gmf));

    Bytes rsxx(100, 0);
    rsxx[0] = 100;
    const char *mark = "rsxx}u";
    std::copy(mark, mark + 6, rsxx.begin() + 100 - 16);
    rsxx.insert(rsxx.end(), track.begin(), track.end());
    EXPECT_EQ(IdentifyMidiSong(rsxx.data(), rsxx.size()), kMidiSongRsxx);
    EXPECT_CALLS(expected, PlaySong(rsxx));
}

TEST(MidiSequencerTest, RewindPlaysTheSongAgainFromItsStart)
{
    RecordingSink sink(kRate, 8);
    MidiSequencer sequencer;
    sequencer.SetSink(&sink.Sink());
    const Bytes song = MakeTempoSong();
    ASSERT_TRUE(sequencer.LoadSongFromMemory(song.data(), song.size(), 0));
    std::vector<uint8_t> buffer(8 * 1000);
    while (sequencer.Render(buffer.data(), buffer.size()) == buffer.size())
    {
    }
    EXPECT_TRUE(sequencer.IsSongFinished());
    EXPECT_EQ(sequencer.Render(buffer.data(), buffer.size()), 0u);
    const std::vector<SinkCall> first_pass = sink.Calls();

    sequencer.Rewind();
    sink.Clear();
    EXPECT_FALSE(sequencer.IsSongFinished());
    while (sequencer.Render(buffer.data(), buffer.size()) == buffer.size())
    {
    }
    EXPECT_CALLS(first_pass, sink.Calls());
}

TEST(MidiSequencerTest, UnreadableSongsAreRefusedWithAReason)
{
    struct Case
    {
        const char *what;
        Bytes data;
        uint16_t imf_rate;
    };
    Bytes no_tracks = MakeStandardMidi(1, 96, {});
    Bytes bad_type = MakeStandardMidi(3, 96, {{0x00, 0xFF, 0x2F, 0x00}});
    Bytes zero_division = MakeStandardMidi(0, 0, {{0x00, 0xFF, 0x2F, 0x00}});
    const Case cases[] = {
        {"unknown bytes", {'O', 'g', 'g', 'S', 0, 0}, 0},
        {"WAV in RIFF", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0},
        {"header only", {'M', 'T', 'h', 'd'}, 0},
        {"no tracks", no_tracks, 0},
        {"type 3", bad_type, 0},
        {"division 0", zero_division, 0},
        {"XMI without a sequence", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'X', 'D', 'I', 'R'}, 0},
        {"IMF shorter than a record", {1, 2, 3}, 560},
    };
    RecordingSink sink(kRate, 8);
    MidiSequencer sequencer;
    sequencer.SetSink(&sink.Sink());
    for (const Case &test : cases)
    {
        EXPECT_FALSE(sequencer.LoadSongFromMemory(test.data.data(), test.data.size(),
                                                  test.imf_rate))
            << test.what;
        EXPECT_FALSE(sequencer.LoadError().empty()) << test.what;
        EXPECT_FALSE(sequencer.HasSong());
        uint8_t buffer[64];
        EXPECT_EQ(sequencer.Render(buffer, sizeof(buffer)), 0u);
    }
}

// Every cut and every flipped byte of each fixture loads or is refused, never reads out
// of bounds (the sanitizer build), never holds more events than bytes and always ends.
TEST(MidiSequencerTest, TruncatedAndFlippedSongsNeverBreakTheSequencer)
{
    const std::pair<Bytes, uint16_t> songs[] = {
        {MakeTempoSong(), 0},  {MakeTwoTrackSong(), 0}, {WrapInRmi(MakeTwoTrackSong()), 0},
        {MakeXmi({0x90, 60, 100, 0x81, 0x00, 0x3C, 0xB0, 7, 80, 0xFF, 0x2F, 0x00}), 0},
        {MakeMus({0x10, 0x80 | 60, 100, 0x80 | 0x41, 3, 90, 0x81, 0x10, 0x00, 60, 0x60}), 0},
        {MakeImfRecords(), 560},
    };
    RecordingSink sink(8000, 4);
    MidiSequencer sequencer;
    sequencer.SetSink(&sink.Sink());
    uint8_t buffer[4 * 4096];
    auto exercise = [&](const Bytes &data, uint16_t rate) {
        if (!sequencer.LoadSongFromMemory(data.data(), data.size(), rate))
            return;
        EXPECT_LE(sequencer.Song().events.size(), data.size());
        // A flipped delay can make a song of hours: a few renders must simply work.
        for (int i = 0; i < 8 && !sequencer.IsSongFinished(); i++)
            sequencer.Render(buffer, sizeof(buffer));
    };
    for (const auto &[song, rate] : songs)
    {
        for (size_t length = 0; length < song.size(); length++)
            exercise(Bytes(song.begin(), song.begin() + length), rate);
        for (size_t at = 0; at < song.size(); at++)
        {
            for (uint8_t flip : {0x01, 0x80, 0xFF})
            {
                Bytes bad = song;
                bad[at] ^= flip;
                exercise(bad, rate);
            }
        }
    }
}
}  // namespace

namespace
{
// Every music lump of both Freedoom IWADs is a standard MIDI file of type 1 by the test's
// own reading, loads, plays to its end, and starts its first note when the tempo map says.
TEST(MidiSequencerTest, EveryFreedoomMusicLumpPlaysToItsEnd)
{
    for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
    {
        const std::vector<WadLumpBytes> music = FreedoomMusicLumps(iwad);
        if (music.empty())
            GTEST_SKIP() << iwad << " is not installed";
        for (const WadLumpBytes &lump : music)
        {
            SCOPED_TRACE(std::string(iwad) + " " + lump.name);
            EXPECT_EQ(StandardMidiType(lump.bytes), 1);
            RecordingSink sink(kRate, 8);
            MidiSequencer sequencer;
            sequencer.SetSink(&sink.Sink());
            ASSERT_TRUE(sequencer.LoadSongFromMemory(lump.bytes.data(), lump.bytes.size(), 0))
                << sequencer.LoadError();
            EXPECT_EQ(IdentifyMidiSong(lump.bytes.data(), lump.bytes.size()), kMidiSongStandard);
            std::vector<uint8_t> buffer(8 * 65536);
            while (!sequencer.IsSongFinished())
                sequencer.Render(buffer.data(), buffer.size());
            EXPECT_EQ(sink.FramesRendered(), sequencer.SongFrames());
            EXPECT_GT(sequencer.Song().length, 5.0);
            uint64_t first_note = UINT64_MAX;
            for (const SinkCall &call : sink.Calls())
            {
                if (call.text.rfind("on ", 0) == 0)
                {
                    first_note = call.frame;
                    break;
                }
            }
            EXPECT_EQ(first_note, FrameAt(FirstNoteOnsetSeconds(lump.bytes)));
        }
    }
}
}  // namespace
