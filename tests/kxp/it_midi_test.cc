// The MIDI macros of the IT/S3M engine and the filter state their messages keep: the default
// Z and SF macros, the running status, macros without a closing NUL, the reset bytes, the
// instrument's filter bytes, and a render the macros leave unchanged.

#include "kxp/it_midi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_mixer.h"
#include "kxp/it_player.h"
#include "kxp/it_test_support.h"
#include "kxp/module_writer.h"

namespace
{
using namespace kxp_test;  // the commands, Player() and Start()
using kxp_test::ItCell;
using kxp_test::ItSongData;

// Builds small IT songs in memory, starts them on the one global player and checks the filter
// cutoff and resonance kept per channel. Bytes reach the message parser by three routes: pattern
// commands played by ticks, a macro run directly on a hand-filled voice, and single bytes sent
// without a voice. Start comes first in each case, since the expected values assume the initial
// cutoff of 127 and resonance of 0. Speed 1 makes a tick play a whole row, so the tick count in a
// test is also its row count.
ItSongData SpeedOneSong()
{
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    song.initial_speed = 1;
    return song;
}

// The parser keeps its place in a message between bytes, so a message may be spread over several
// calls.
void Send(const std::vector<uint8_t> &bytes, kxp::ItChannel *channel)
{
    for (const uint8_t byte : bytes)
    {
        kxp::SendMidiByte(channel, nullptr, byte);
    }
}

TEST(ItMidi, DefaultMacrosSetCutoffAndResonance)
{
    ItSongData song = SpeedOneSong();
    song.patterns[0].grid[0][3] = ItCell{253, 0, 255, kZ, 0x40};
    for (int k = 0; k < 16; ++k)
    {
        // Parameters from 0x80 up select fixed macros, whose resonance rises in steps of 8: 0x83
        // on row 4 gives 24.
        song.patterns[0].grid[1 + k][5] = ItCell{253, 0, 255, kZ, 0x80 + k};
    }
    Start(song);
    kxp::RunItTick();
    EXPECT_EQ(Player().channel_filter_cutoff_[3], 0x40);
    // Channel 4 has no command and keeps the initial value, so a message changes only the channel
    // that sent it.
    EXPECT_EQ(Player().channel_filter_cutoff_[4], 127);
    for (int k = 0; k < 16; ++k)
    {
        kxp::RunItTick();
        EXPECT_EQ(Player().channel_filter_resonance_[5], 8 * k) << k;
    }
}

TEST(ItMidi, SfSelectsTheFilterMacroOfZBelow80)
{
    ItSongData song = SpeedOneSong();
    song.patterns[0].grid[0][2] = ItCell{253, 0, 255, kS, 0xF1};
    song.patterns[0].grid[1][2] = ItCell{253, 0, 255, kZ, 0x22};
    Start(song);
    // F1 selects slot 1, which is rewritten after Start to send its parameter to the resonance
    // (01) instead of the cutoff (00).
    std::snprintf(kxp::TheItEngine().midi_macros_.filter_[1], 32, "F0F001z");
    kxp::RunItTick();
    kxp::RunItTick();
    EXPECT_EQ(Player().channel_filter_resonance_[2], 0x22);
    EXPECT_EQ(Player().channel_filter_cutoff_[2], 127);
}

TEST(ItMidi, MacroLettersAndRunningStatus)
{
    ItSongData song = SpeedOneSong();
    song.patterns[0].grid[0][0] = ItCell{};
    Start(song);
    kxp::ItChannel &channel = Player().channels_[7];
    kxp::ItVoice &voice = Player().voices_[0];
    // The letter c counts from zero: channel 3 gives the digit 2, so "9c" becomes the status 0x92.
    voice.midi_channel_ = 3;
    voice.note_ = 0x30;
    voice.sample_volume_ = 128;
    voice.volume_set_ = 64;
    voice.channel_volume_ = 64;
    char *macro = kxp::TheItEngine().midi_macros_.global_[2];
    std::snprintf(macro, 32, "9c n v");
    // The last argument is a byte offset into the macro block, at 32 bytes a macro, so 2 * 32 is
    // global_[2].
    kxp::RunMidiMacro(&channel, &voice, 2 * 32);
    EXPECT_EQ(Player().midi_running_status_, 0x92);
    // The same status again is dropped: between F0 F0 and the command it leaves the parser be.
    std::snprintf(macro, 32, "F0F0 92 00 n");
    kxp::RunMidiMacro(&channel, &voice, 2 * 32);
    EXPECT_EQ(Player().channel_filter_cutoff_[7], 0x30);
    // A new status is sent and breaks the message.
    std::snprintf(macro, 32, "F0F0 93 01 n");
    kxp::RunMidiMacro(&channel, &voice, 2 * 32);
    // Had the message survived the new status, the note 0x30 would stand here.
    EXPECT_EQ(Player().channel_filter_resonance_[7], 0);
    EXPECT_EQ(Player().midi_running_status_, 0x93);
    // The velocity: full volumes give 127.
    std::snprintf(macro, 32, "F0F001v");
    kxp::RunMidiMacro(&channel, &voice, 2 * 32);
    EXPECT_EQ(Player().channel_filter_resonance_[7], 127);
    // While muted the velocity is 0.
    voice.flags_ |= kxp::kVoiceMuted;
    // The 127 left by the run before shows that the 0 was really sent.
    kxp::RunMidiMacro(&channel, &voice, 2 * 32);
    EXPECT_EQ(Player().channel_filter_resonance_[7], 0);
}

TEST(ItMidi, MacroWithoutNulRunsOnAndStopsAtTheBlockEnd)
{
    ItSongData song = SpeedOneSong();
    kxp::MidiMacroConfig config;
    std::memset(&config, 0, sizeof(config));
    // All 32 bytes are used, so reading goes on into filter_[1]. The G's send nothing, and the
    // lone digit "5" completes F0 F0 00 as the value 0x05.
    std::memcpy(config.filter_[0], "F0F000GGGGGGGGGGGGGGGGGGGGGGGGGG", 32);  // no NUL
    std::snprintf(config.filter_[1], 32, "5");
    std::memset(config.fixed_[127], 'G', 32);
    // Parameter 0xFF selects fixed_[0xFF - 0x80], the last macro. 25 + 7 fills its 32 bytes
    // exactly, so the final "7" has to be sent when the block ends.
    std::memcpy(config.fixed_[127] + 25, "F0F0017", 7);  // no NUL, up to the block's end
    song.midi.assign(reinterpret_cast<const uint8_t *>(&config),
                     reinterpret_cast<const uint8_t *>(&config) + sizeof(config));
    song.patterns[0].grid[0][1] = ItCell{253, 0, 255, kZ, 0x00};
    song.patterns[0].grid[1][1] = ItCell{253, 0, 255, kZ, 0xFF};
    Start(song);
    kxp::RunItTick();
    EXPECT_EQ(Player().channel_filter_cutoff_[1], 0x05);  // the next macro's "5", sent at its end
    kxp::RunItTick();
    EXPECT_EQ(Player().channel_filter_resonance_[1], 0x07);
}

TEST(ItMidi, ResetBytesOpenEveryFilter)
{
    for (const uint8_t reset : {0xFA, 0xFC, 0xFF})
    {
        Start(SpeedOneSong());
        kxp::ItChannel *channel = &Player().channels_[9];
        Send({0xF0, 0xF0, 0x00, 0x11, 0xF0, 0xF0, 0x01, 0x22}, channel);
        // These checks make sure both values have left their defaults; otherwise the reset checks
        // below would pass without any reset.
        ASSERT_EQ(Player().channel_filter_cutoff_[9], 0x11);
        ASSERT_EQ(Player().channel_filter_resonance_[9], 0x22);
        Send({reset}, channel);
        EXPECT_EQ(Player().channel_filter_cutoff_[9], 127);
        EXPECT_EQ(Player().channel_filter_resonance_[9], 0);
    }
    // Without a channel the value is dropped.
    Start(SpeedOneSong());
    Send({0xF0, 0xF0, 0x00, 0x11}, nullptr);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(Player().channel_filter_cutoff_[i], 127);
    }
}

// Both variants play the same note and sample and differ only in the instrument's filter bytes and
// the Z commands, which lets their renders be compared.
ItSongData FilterInstrumentSong(bool with_macros)
{
    ItSongData song = kxp_test::PlayableItSong({16}, {0, 255});
    song.flags = 1 | 4 | 8;
    kxp_test::ItInstrumentData instrument;
    if (with_macros)
    {
        // The low seven bits carry the value and the top bit marks it as set: 0xB0 gives a cutoff
        // of 0x30.
        instrument.filter_cutoff = 0x80 | 0x30;
        instrument.filter_resonance = 0x80 | 0x10;
    }
    song.instruments.push_back(instrument);
    song.samples[0].flags = 1 << 4;
    song.samples[0].loop_begin = 0;
    song.samples[0].loop_end = 64;
    song.patterns[0].grid[0][0] = ItCell{60, 1, 64, with_macros ? kZ : 0, with_macros ? 0x20 : 0};
    song.patterns[0].grid[2][0] = ItCell{253, 0, 255, with_macros ? kZ : 0, with_macros ? 0x85 : 0};
    return song;
}

TEST(ItMidi, InstrumentFilterBytesGoOutWhenItsVoiceStarts)
{
    ItSongData song = FilterInstrumentSong(true);
    // Without the Z command on this row, the cutoff read below can only come from the instrument.
    // The one on row 2 is not reached in a single tick.
    song.patterns[0].grid[0][0].command = 0;
    Start(song);
    kxp::RunItTick();
    EXPECT_EQ(Player().channel_filter_cutoff_[0], 0x30);
    EXPECT_EQ(Player().channel_filter_resonance_[0], 0x10);
    EXPECT_EQ(Player().voices_[0].filter_resonance_, 0x10);
}

TEST(ItMidi, MacrosLeaveTheRenderUnchanged)
{
    std::vector<int16_t> renders[2];
    for (const bool with_macros : {false, true})
    {
        Start(FilterInstrumentSong(with_macros));
        // The buffer holds two samples per frame, while the render call takes the count in frames.
        renders[with_macros].resize(2 * 882 * 40);
        kxp::RenderItSigned16(renders[with_macros].data(), 882 * 40);
    }
    EXPECT_EQ(renders[0], renders[1]);
}
}  // namespace
