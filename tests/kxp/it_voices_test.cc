// The IT/S3M voices over fixture songs in instrument mode (and sample mode where the behaviour
// differs): new-note actions, the duplicate check, envelopes with loops and sustain loops,
// fade-out, the final pan, voice stealing and the lack of a voice.

#include "kxp/it_voices.h"

#include <gtest/gtest.h>

#include <vector>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_player.h"
#include "kxp/it_test_support.h"
#include "kxp/module_writer.h"

namespace
{
using namespace kxp_test;  // the commands, Player() and Start()
using kxp_test::ItCell;
using kxp_test::ItEnvelopeData;
using kxp_test::ItInstrumentData;
using kxp_test::ItSongData;

// Notes count semitones, so adding 2 to kC5 is two semitones up. 255 sits in the note field but
// starts nothing: it releases the channel's note.
constexpr int kC5 = 60;
constexpr int kNoteOff = 255;
// Separate bits, combined with | in the tests.
constexpr uint8_t kEnvelopeOn = 1, kEnvelopeLoop = 2, kEnvelopeSustain = 4;

// A reference to the live channel, so a test can alter the player's state through it.
kxp::ItChannel &Channel(int number = 0)
{
    return Player().channels_[number];
}

// An instrument-mode song of one pattern of `rows` rows, speed 1, one looped sample.
ItSongData InstrumentSong(const ItInstrumentData &instrument, int rows = 64)
{
    ItSongData song = kxp_test::PlayableItSong({rows}, {0, 255});
    song.flags = 1 | 4 | 8;
    song.initial_speed = 1;
    // The loop spans frames 0 to 64 and keeps the sample from running out, so a voice ends only
    // for the reason a test is about.
    song.samples[0].flags = 1 << 4;
    song.samples[0].loop_begin = 0;
    song.samples[0].loop_end = 64;
    song.instruments.push_back(instrument);
    // The first cell is blanked so that each test places its own notes.
    song.patterns[0].grid[0][0] = ItCell{};
    return song;
}

// At speed 1 a tick is a whole row, so after Ticks(n) from the start, rows 0 to n - 1 have been
// played.
void Ticks(int count)
{
    for (int i = 0; i < count; ++i)
    {
        kxp::RunItTick();
    }
}

// The list follows the order of the player's voice array, not the age of the notes. The pointers
// lead into that array, so they show later changes too.
std::vector<kxp::ItVoice *> ActiveVoices()
{
    std::vector<kxp::ItVoice *> voices;
    for (kxp::ItVoice &voice : Player().voices_)
    {
        if (voice.flags_ & kxp::kVoiceActive)
        {
            voices.push_back(&voice);
        }
    }
    return voices;
}

// The top bit of the channel number marks a voice that plays on after its channel has moved to a
// newer note.
bool IsBackground(const kxp::ItVoice &voice)
{
    return (voice.channel_number_ & 0x80) != 0;
}

// Each node is a value followed by its tick. The same begin and end nodes are given to the loop
// and the sustain loop; the flags decide which of them applies.
ItEnvelopeData Envelope(uint8_t flags, std::vector<std::pair<int, int>> nodes, int begin, int end)
{
    ItEnvelopeData envelope;
    envelope.flags = flags;
    envelope.nodes = std::move(nodes);
    envelope.loop_begin = envelope.sustain_begin = static_cast<uint8_t>(begin);
    envelope.loop_end = envelope.sustain_end = static_cast<uint8_t>(end);
    return envelope;
}

// With new-note action 1 the old note plays on in the background when the next one starts. At
// channel volume 0 it could not be heard, so it is cut instead and its voice is free for the new
// note, which leaves one active voice rather than two.
TEST(ItVoices, ContinueWithAZeroVolumeCutsTheOldVoice)
{
    for (const int channel_volume : {64, 0})
    {
        SCOPED_TRACE(channel_volume);
        ItInstrumentData instrument;
        instrument.new_note_action = 1;
        ItSongData song = InstrumentSong(instrument);
        song.channel_volume[0] = static_cast<uint8_t>(channel_volume);
        song.patterns[0].grid[0][0] = ItCell{kC5, 1, 64, 0, 0};
        song.patterns[0].grid[1][0] = ItCell{kC5 + 2, 1, 64, 0, 0};
        Start(song);
        Ticks(2);
        const std::vector<kxp::ItVoice *> voices = ActiveVoices();
        if (channel_volume == 0)
        {
            ASSERT_EQ(voices.size(), 1u);  // the old voice was cut and taken again
            EXPECT_EQ(voices[0]->note_, kC5 + 2);
            EXPECT_FALSE(IsBackground(*voices[0]));
        }
        else
        {
            // The older note holds the lower place in the voice array, so it comes first in the
            // list.
            ASSERT_EQ(voices.size(), 2u);
            EXPECT_TRUE(IsBackground(*voices[0]));
            EXPECT_EQ(voices[0]->note_, kC5);
        }
    }
}

// The same note is played on rows 0, 1 and 2 with a check on equal notes whose action is note off.
// Row 1 releases the first voice and sets its stored action to 0, so on row 2 the check passes
// over it and releases the second. The third has no later duplicate and stays held.
TEST(ItVoices, DuplicateCheckSendsEachEarlierNoteToNoteOffOnce)
{
    ItInstrumentData instrument;
    instrument.new_note_action = 1;
    instrument.duplicate_check_type = 1;
    instrument.duplicate_check_action = 1;
    instrument.fadeout = 0;  // the released voices stay
    ItSongData song = InstrumentSong(instrument);
    for (int row = 0; row < 3; ++row)
    {
        song.patterns[0].grid[row][0] = ItCell{kC5, 1, 64, 0, 0};
    }
    Start(song);
    Ticks(2);
    kxp::ItVoice &first = Player().voices_[0];
    kxp::ItVoice &second = Player().voices_[1];
    EXPECT_TRUE(first.flags_ & kxp::kVoiceNoteOff);
    EXPECT_EQ(first.duplicate_check_action_, 0);
    EXPECT_FALSE(second.flags_ & kxp::kVoiceNoteOff);
    Ticks(1);
    EXPECT_TRUE(second.flags_ & kxp::kVoiceNoteOff);
    EXPECT_EQ(second.duplicate_check_action_, 0);
    EXPECT_FALSE(Player().voices_[2].flags_ & kxp::kVoiceNoteOff);
    EXPECT_EQ(ActiveVoices().size(), 3u);
}

// StepEnvelope is driven directly here, without a song. It returns true at the end of the
// envelope, and its state carries the position from one call to the next.
TEST(ItVoices, EnvelopeSteps)
{
    kxp::ItEnvelope envelope;
    envelope.flags_ = kEnvelopeOn | kEnvelopeLoop;
    envelope.node_count_ = 3;
    envelope.nodes_[0] = {10, 0};
    envelope.nodes_[1] = {30, 4};
    envelope.nodes_[2] = {50, 8};
    // A loop that begins and ends on the same node has no length, so the envelope has to stand
    // still there and must not run on to node 2.
    envelope.loop_begin_ = envelope.loop_end_ = 1;
    kxp::EnvelopeState state;
    std::vector<int> values;
    for (int tick = 0; tick < 9; ++tick)
    {
        EXPECT_FALSE(kxp::StepEnvelope(envelope, &state, false));
        // The value is fixed point with 16 fraction bits. From 10 at tick 0 to 30 at tick 4 the
        // step is 20 / 4 = 5.
        values.push_back(state.value_ >> 16);
    }
    // Up by 5 a tick to node 1, then that node's value at every pass.
    EXPECT_EQ(values, (std::vector<int>{10, 15, 20, 25, 30, 30, 30, 30, 30}));

    // A sustain loop holds while the note is held and is left at note off.
    envelope.flags_ = kEnvelopeOn | kEnvelopeSustain;
    envelope.sustain_begin_ = 0;
    envelope.sustain_end_ = 1;
    // A fresh state restarts the envelope; the old one is still parked at node 1.
    state = kxp::EnvelopeState();
    int held_highest = 0;
    for (int tick = 0; tick < 20; ++tick)
    {
        ASSERT_FALSE(kxp::StepEnvelope(envelope, &state, false));
        held_highest = std::max(held_highest, state.value_ >> 16);
    }
    // Twenty ticks are several passes of the loop between nodes 0 and 1. A peak of 30 shows that
    // the way to node 2, which rises to 50, was never entered.
    EXPECT_EQ(held_highest, 30);
    int ticks_to_end = 0;
    // The count bounds the loop, so an envelope that never reported its end would fail the test
    // and not hang it.
    while (!kxp::StepEnvelope(envelope, &state, true) && ticks_to_end < 20)
    {
        ++ticks_to_end;
    }
    EXPECT_LT(ticks_to_end, 20);
    EXPECT_EQ(state.value_ >> 16, 50);
}

// The last node's value decides what the end of the envelope means. At 0 the voice stops and the
// channel lets go of it; at 32 there is still sound, so the voice starts to fade out, by 100 a
// tick from 1024.
TEST(ItVoices, VolumeEnvelopeEndEndsOrFades)
{
    for (const int last : {0, 32})
    {
        SCOPED_TRACE(last);
        ItInstrumentData instrument;
        instrument.fadeout = 100;
        instrument.volume = Envelope(kEnvelopeOn, {{64, 0}, {last, 2}}, 0, 0);
        ItSongData song = InstrumentSong(instrument);
        song.patterns[0].grid[0][0] = ItCell{kC5, 1, 64, 0, 0};
        Start(song);
        // The envelope ends at tick 2, so five ticks are enough to see what follows.
        Ticks(5);
        const kxp::ItVoice &voice = Player().voices_[0];
        if (last == 0)
        {
            EXPECT_TRUE(voice.flags_ & kxp::kVoiceStopped);
            EXPECT_FALSE(Channel().flags_ & kxp::kChannelHasVoice);
        }
        else
        {
            EXPECT_FALSE(voice.flags_ & kxp::kVoiceStopped);
            EXPECT_TRUE(voice.flags_ & kxp::kVoiceFading);
            EXPECT_LT(voice.fadeout_, 1024);
        }
    }
}

TEST(ItVoices, NoteOffWithoutVolumeEnvelope)
{
    // Instrument mode: the fade-out starts at once; a fade-out of 0 holds the level.
    for (const int fadeout : {200, 0})
    {
        SCOPED_TRACE(fadeout);
        ItInstrumentData instrument;
        instrument.fadeout = static_cast<uint16_t>(fadeout);
        ItSongData song = InstrumentSong(instrument);
        song.patterns[0].grid[0][0] = ItCell{kC5, 1, 64, 0, 0};
        song.patterns[0].grid[1][0] = ItCell{kNoteOff, 0, 255, 0, 0};
        Start(song);
        Ticks(1);
        // The level is copied before the release, since the voice itself changes with later ticks.
        const uint16_t level = Player().voices_[0].final_volume_;
        Ticks(3);
        const kxp::ItVoice &voice = Player().voices_[0];
        EXPECT_TRUE(voice.flags_ & kxp::kVoiceFading);
        // The note off falls on the second tick and fades on that tick already. Ticks 2 to 4 make
        // three steps: 1024 - 3 x 200 = 424.
        EXPECT_EQ(voice.fadeout_, 1024 - 3 * fadeout);
        if (fadeout == 0)
        {
            EXPECT_EQ(voice.final_volume_, level);
        }
    }
    // Sample mode: note off only leaves the sustain loop.
    ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
    song.initial_speed = 1;
    song.samples[0].flags = 1 << 4 | 1 << 5;
    song.samples[0].loop_begin = 0;
    song.samples[0].loop_end = 64;
    song.samples[0].sustain_loop_begin = 8;
    song.samples[0].sustain_loop_end = 16;
    song.patterns[0].grid[1][0] = ItCell{kNoteOff, 0, 255, 0, 0};
    Start(song);
    Ticks(1);
    const kxp::ItVoice &voice = Player().voices_[0];
    // While the note is held, the voice's loop bounds are those of the sustain loop.
    EXPECT_EQ(voice.loop_begin_, 8u);
    Ticks(3);
    // After the release the voice falls back to the ordinary loop, 0 to 64, at full fade-out
    // level.
    EXPECT_EQ(voice.loop_begin_, 0u);
    EXPECT_EQ(voice.loop_end_, 64u);
    EXPECT_FALSE(voice.flags_ & kxp::kVoiceFading);
    EXPECT_EQ(voice.fadeout_, 1024);
}

// A pan of 100 stands for surround and is not a place between left (0) and right (64). Everything
// that normally shifts the pan is switched on here: a note 17 semitones above kC5, the separation
// by pitch, the random pan and a looping envelope. Any of them added to 100 would turn it into
// some other number.
TEST(ItVoices, SurroundIsLeftAlone)
{
    ItInstrumentData instrument;
    instrument.default_pan = 100;
    instrument.pitch_pan_separation = 32;
    instrument.random_pan = 60;
    instrument.pan = Envelope(kEnvelopeOn | kEnvelopeLoop, {{-32, 0}, {32, 4}}, 0, 1);
    ItSongData song = InstrumentSong(instrument);
    song.patterns[0].grid[0][0] = ItCell{kC5 + 17, 1, 64, 0, 0};
    Start(song);
    for (int tick = 0; tick < 6; ++tick)
    {
        Ticks(1);
        EXPECT_EQ(Player().voices_[0].pan_, 100);
        EXPECT_EQ(Player().voices_[0].final_pan_, 100);
    }
}

// The separation scales the distance from the centre, 32, in parts of 128. With separation 64 and
// pan 0 that is 32 + (0 - 32) x 64 / 128 = 16; with separation 0 every pan ends at the centre.
TEST(ItVoices, PanSeparation)
{
    struct Case
    {
        int separation, pan, final_pan;
    };
    for (const Case &c :
         {Case{0, 0, 32}, Case{0, 64, 32}, Case{128, 0, 0}, Case{128, 64, 64}, Case{64, 0, 16}})
    {
        ItSongData song = kxp_test::PlayableItSong({64}, {0, 255});
        song.pan_separation = static_cast<uint8_t>(c.separation);
        // Values from 128 up in the volume column set the pan, so 128 + 64 is fully right.
        song.patterns[0].grid[0][0] = ItCell{kC5, 1, 128 + c.pan, 0, 0};
        Start(song);
        Ticks(1);
        EXPECT_EQ(Player().voices_[0].final_pan_, c.final_pan) << c.separation << " " << c.pan;
    }
}

// One channel plays a note on each row, and new-note action 1 with no fade-out leaves every
// earlier one sounding. After 64 rows all voices are taken, and the 65th note has to steal one.
// Row 10 has volume 2 against 40 to 59 elsewhere, so its voice must be the one chosen.
TEST(ItVoices, StealingTakesTheQuietestBackgroundVoiceOfTheBusiestSample)
{
    ItInstrumentData instrument;
    instrument.new_note_action = 1;
    instrument.fadeout = 0;
    ItSongData song = InstrumentSong(instrument, 80);
    for (int row = 0; row < 65; ++row)
    {
        // Row 10's note is the quietest; all play sample 1.
        song.patterns[0].grid[row][0] = ItCell{kC5, 1, row == 10 ? 2 : 40 + row % 20, 0, 0};
    }
    Start(song);
    Ticks(64);
    EXPECT_EQ(ActiveVoices().size(), 64u);
    // Voices were handed out in order, so the note of row 10 is in voice 10.
    const kxp::ItVoice *quietest = &Player().voices_[10];
    EXPECT_TRUE(IsBackground(*quietest));
    Ticks(1);
    EXPECT_EQ(Channel().voice_, quietest);
    EXPECT_FALSE(IsBackground(*quietest));
    // Still 64: the stolen voice was reused and no other was lost.
    EXPECT_EQ(ActiveVoices().size(), 64u);
}

// Only background voices may be stolen. Here 64 channels each hold one voice in the foreground, so
// a further request has to come back empty.
TEST(ItVoices, NoVoiceWhenAllAreBusyWithoutBackground)
{
    ItInstrumentData instrument;
    instrument.new_note_action = 0;
    ItSongData song = InstrumentSong(instrument);
    for (int channel = 0; channel < 64; ++channel)
    {
        song.patterns[0].grid[0][channel] = ItCell{kC5, 1, 64, 0, 0};
    }
    Start(song);
    Ticks(1);
    ASSERT_EQ(ActiveVoices().size(), 64u);
    // A channel that has lost its voice (as an Amiga slide out of range leaves it) while the
    // voice still runs: its next note finds no voice.
    Channel(5).flags_ &= ~kxp::kChannelHasVoice;
    // The allocator works on the caller's copy of the flags. The bit is set in that copy
    // beforehand, so finding it clear afterwards shows that the failed request removed it.
    uint8_t flags = static_cast<uint8_t>(Channel(5).flags_ | kxp::kChannelHasVoice);
    Channel(5).voice_ = nullptr;
    EXPECT_EQ(kxp::AllocateItVoice(&Channel(5), &flags), nullptr);
    EXPECT_FALSE(flags & kxp::kChannelHasVoice);
}
}  // namespace
