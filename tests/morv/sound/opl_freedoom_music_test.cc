// Freedoom's music through the OPL route: every D_ lump of freedoom1.wad and freedoom2.wad,
// a test each, rendered to its end by the MIDI sequencer into the OPL synthesizer with the
// IWAD's own GENMIDI bank (found by the tests' own WAD reader): no silent second after the
// first note where the song starts a note (the songs have rests of their own), and D_RUNNIN's
// first note where the song's ticks put it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "kri/file.h"
#include "morv/sound/midi_sequencer/midi_sequencer.h"
#include "morv/sound/midi_sequencer/midi_test_support.h"
#include "opl/opl_synth.h"

namespace
{
constexpr uint32_t kRate = 48000;

struct FreedoomSong
{
    std::string wad;
    std::string lump;
};

void PrintTo(const FreedoomSong &song, std::ostream *out) { *out << song.wad << " " << song.lump; }

std::vector<FreedoomSong> FreedoomSongs()
{
    std::vector<FreedoomSong> songs;
    for (const char *wad : {"freedoom1.wad", "freedoom2.wad"})
    {
        // Names only: this list is made at every start of the test program.
        for (const std::string &name :
             ReadWadLumpNames("/usr/share/games/doom/" + std::string(wad)))
            if (name.rfind("D_", 0) == 0)
                songs.push_back({wad, name});
    }
    return songs;
}

Bytes LumpOf(const std::string &wad, const std::string &name)
{
    for (const WadLumpBytes &lump : ReadWadLumps(std::string(MORV_TEST_IWAD_DIR) + "/" + wad))
    {
        if (lump.name == name)
            return lump.bytes;
    }
    return Bytes();
}

opl::OplSynth *synth = nullptr;

MidiSink OplSink()
{
    MidiSink sink;
    sink.note_on = [](void *, uint8_t channel, uint8_t note, uint8_t velocity) { synth->NoteOn(channel, note, velocity); };
    sink.note_off = [](void *, uint8_t channel, uint8_t note) { synth->NoteOff(channel, note); };
    sink.controller = [](void *, uint8_t channel, uint8_t controller, uint8_t value) {
        synth->ControlChange(channel, controller, value);
    };
    sink.program_change = [](void *, uint8_t channel, uint8_t program) { synth->ProgramChange(channel, program); };
    sink.pitch_bend = [](void *, uint8_t channel, uint8_t msb, uint8_t) { synth->PitchBend(channel, (msb - 64) / 127.0); };
    sink.render_pcm = [](void *, uint8_t *buffer, size_t bytes) {
        synth->Render(reinterpret_cast<int16_t *>(buffer), bytes / 4);
    };
    sink.output_rate = kRate;
    sink.frame_size = 4;
    return sink;
}

class OplFreedoomMusicTest : public ::testing::TestWithParam<FreedoomSong>
{
};

TEST_P(OplFreedoomMusicTest, RendersToItsEndWithoutASilentSecond)
{
    const Bytes genmidi = LumpOf(GetParam().wad, "GENMIDI");
    const Bytes song = LumpOf(GetParam().wad, GetParam().lump);
    ASSERT_EQ(genmidi.size(), 11908u);
    opl::OplSynth opl_synth(kRate);
    ASSERT_TRUE(opl_synth.LoadBank(genmidi.data(), genmidi.size()));
    synth = &opl_synth;
    const MidiSink sink = OplSink();
    MidiSequencer sequencer;
    sequencer.SetSink(&sink);
    ASSERT_TRUE(sequencer.LoadSongFromMemory(song.data(), song.size(), 0));

    // Both sides as one level (a pan far to one side silences the other).
    std::vector<int16_t> block(2 * 4096);
    std::vector<double> level;
    while (!sequencer.IsSongFinished())
    {
        const size_t bytes = sequencer.Render(reinterpret_cast<uint8_t *>(block.data()), block.size() * 2);
        for (size_t frame = 0; frame < bytes / 4; ++frame)
            level.push_back(std::hypot(double(block[2 * frame]), double(block[2 * frame + 1])));
        if (bytes == 0)
            break;
    }
    ASSERT_FALSE(level.empty());
    size_t first = 0;
    while (first < level.size() && level[first] < 4)
        ++first;
    ASSERT_LT(first, level.size()) << "silent";
    if (GetParam().lump == "D_RUNNIN")
        EXPECT_NEAR(double(first) / kRate, FirstNoteOnsetSeconds(song), 0.005);
    ASSERT_GE(StandardMidiType(song), 0);
    const std::vector<double> note_ons = NoteOnSeconds(song);
    for (size_t start = first; start + kRate <= level.size(); start += kRate)
    {
        const double from = double(start) / kRate, to = from + 1.0;
        if (std::none_of(note_ons.begin(), note_ons.end(), [from, to](double at) { return at >= from && at < to; }))
            continue;
        double sum = 0;
        for (size_t i = start; i < start + kRate; ++i)
            sum += level[i] * level[i];
        EXPECT_GT(std::sqrt(sum / kRate), 8.0) << "the second from " << from << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Freedoom, OplFreedoomMusicTest, ::testing::ValuesIn(FreedoomSongs()),
                         [](const ::testing::TestParamInfo<FreedoomSong> &info) {
                             return info.param.wad.substr(0, info.param.wad.size() - 4) + "_" + info.param.lump;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OplFreedoomMusicTest);
}  // namespace
