// The OPL MIDI synthesizer's rules over direct calls, with the register writes it sends to
// the chip recorded in order: instrument look-up, voices, levels, frequencies, controllers,
// system-exclusive modes, four-operator switching and voice stealing.

#include "opl/opl_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "third_octave_bands.h"

using opl::InstrumentKey;
using opl::OplInstrument;
using opl::OplRegisterWrite;
using opl::OplSynth;

namespace
{
// An instrument told apart by its modulator character byte; pair 0 has carrier level 20 and
// modulator level 30.
OplInstrument MakeInstrument(uint8_t id, bool four_op = false, uint8_t connection = 0)
{
    OplInstrument instrument;
    instrument.four_op_ = four_op;
    for (opl::OplOperatorPair &pair : instrument.pairs_)
    {
        pair.modulator_character_ = id;
        pair.carrier_character_ = 0x21;
        pair.modulator_level_ = 30;
        pair.carrier_level_ = 20;
        pair.modulator_ksl_ = 0x40;
        pair.carrier_attack_decay_ = 0xF0;
        pair.carrier_sustain_release_ = 0x0F;
        pair.feedback_connection_ = static_cast<uint8_t>(0x06 | connection);
    }
    return instrument;
}

struct SynthFixture
{
    OplSynth synth{48000};
    std::vector<OplRegisterWrite> log;

    SynthFixture() { synth.RecordRegisterWrites(&log); }
    void Add(InstrumentKey key, const OplInstrument &instrument) { synth.Instruments()[key] = instrument; }
    const OplInstrument *At(InstrumentKey key) const { return &synth.Instruments().at(key); }
    // The pitch-bend range in semitones through RPN 0 and data entry.
    void SetBendRange(int channel, int semitones)
    {
        synth.ControlChange(channel, 101, 0);
        synth.ControlChange(channel, 100, 0);
        synth.ControlChange(channel, 6, semitones);
    }
    void Frames(size_t count)
    {
        std::vector<int16_t> out(count * 2);
        synth.Render(out.data(), count);
    }
    // The voices keyed on, by index.
    std::vector<int> KeyedVoices() const
    {
        std::vector<int> keyed;
        for (int voice = 0; voice < opl::kOplVoiceCount; ++voice)
            if (synth.Voice(voice).key_on_)
                keyed.push_back(voice);
        return keyed;
    }
    // The last value written to a register, -1 when none.
    int Last(uint16_t chip_register) const
    {
        for (auto write = log.rbegin(); write != log.rend(); ++write)
            if (write->chip_register == chip_register)
                return write->value;
        return -1;
    }
};
}  // namespace

TEST(OplSynthInstruments, LookupFallsBackToBankZeroThenProgramZero)
{
    SynthFixture f;
    f.Add(0x0305, MakeInstrument(1));
    f.Add(0x0005, MakeInstrument(2));
    f.Add(0x0000, MakeInstrument(3));
    f.Add(0x08A8, MakeInstrument(4));  // kit 8 note 40
    f.Add(0x00A8, MakeInstrument(5));  // kit 0 note 40
    f.Add(0x0080, MakeInstrument(6));  // kit 0 note 0
    f.synth.SystemExclusive(std::vector<uint8_t>{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}.data(), 11);
    struct Case
    {
        int bank, program, note;
        bool drum;
        InstrumentKey expected;
    };
    const Case cases[] = {
        {3, 5, 60, false, 0x0305}, {4, 5, 60, false, 0x0005}, {4, 6, 60, false, 0x0000},
        {0, 5, 60, false, 0x0005}, {0, 8, 40, true, 0x08A8},  {7, 8, 40, true, 0x08A8},
        {0, 9, 40, true, 0x00A8},  {0, 9, 41, true, 0x0080},
    };
    for (const Case &c : cases)
    {
        const int channel = c.drum ? 9 : 2;
        f.synth.ControlChange(channel, 0, c.bank);
        f.synth.ProgramChange(channel, c.program);
        EXPECT_EQ(f.synth.LookupInstrument(channel, c.note), f.At(c.expected)) << c.bank << " " << c.program << " " << c.note;
    }
    f.synth.Instruments().erase(0x0000);
    f.synth.ProgramChange(2, 6);
    EXPECT_EQ(f.synth.LookupInstrument(2, 60), nullptr);
    f.synth.NoteOn(2, 60, 100);  // no instrument: silent
    EXPECT_TRUE(f.KeyedVoices().empty());
}

TEST(OplSynthInstruments, DrumChannelPlaysTheKitAtTheFixedNote)
{
    SynthFixture f;
    OplInstrument drum = MakeInstrument(7);
    drum.percussion_note_ = 48;  // 345 << 4 = 5520: F-number 690 at block 3
    f.Add(0x02A4, drum);         // kit 2 note 36
    EXPECT_EQ(f.synth.MidiChannel(9).drum_, 1);
    EXPECT_EQ(f.synth.MidiChannel(8).drum_, 0);
    f.synth.ProgramChange(9, 2);
    f.synth.NoteOn(9, 36, 127);
    ASSERT_EQ(f.KeyedVoices(), std::vector<int>{0});
    EXPECT_EQ(f.synth.Voice(0).instrument_, f.At(0x02A4));
    EXPECT_EQ(f.synth.Voice(0).frequency_, 3 << 10 | 690);
    EXPECT_EQ(f.Last(0xB0), 0x20 | 3 << 2 | 690 >> 8);
    EXPECT_EQ(f.Last(0x20), 7);
}

TEST(OplSynthModes, BankSelectBySystemExclusiveMode)
{
    const std::vector<uint8_t> gs_reset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    const std::vector<uint8_t> xg_on = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    const std::vector<uint8_t> gm2_on = {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
    const std::vector<uint8_t> gm_on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    struct Case
    {
        const char *what;
        std::vector<uint8_t> message;
        int32_t mode;
        int bank_after_0, bank_after_32;  // controller 0 with 3, then 32 with 5
        int drum_after_0_127;
    };
    const Case cases[] = {
        {"GM", {}, opl::kOplModeGm, 0, 0, 0},
        {"GS", gs_reset, opl::kOplModeGs, 3, 3, 0},
        {"XG", xg_on, opl::kOplModeXg, 0, 5, 1},
        {"GM2", gm2_on, opl::kOplModeGm2, 0, 5, 0},
    };
    for (const Case &c : cases)
    {
        OplSynth synth(48000);
        if (!c.message.empty())
            synth.SystemExclusive(c.message.data(), c.message.size());
        EXPECT_EQ(synth.MidiMode(), c.mode) << c.what;
        synth.ControlChange(1, 0, 3);
        EXPECT_EQ(synth.MidiChannel(1).bank_, c.bank_after_0) << c.what;
        synth.ControlChange(1, 32, 5);
        EXPECT_EQ(synth.MidiChannel(1).bank_, c.bank_after_32) << c.what;
        synth.ControlChange(2, 0, 127);
        EXPECT_EQ(synth.MidiChannel(2).drum_, c.drum_after_0_127) << c.what;
        synth.SystemExclusive(gm_on.data(), gm_on.size());  // back to GM: 0 is ignored again
        synth.ControlChange(1, 0, 9);
        EXPECT_EQ(synth.MidiChannel(1).bank_, c.bank_after_32) << c.what;
        synth.Reset();
        EXPECT_EQ(synth.MidiMode(), opl::kOplModeGm);
    }
    // The GS drum-part message: part 0 is channel 9, parts 1..9 channels 0..8, 10.. keep.
    OplSynth synth(48000);
    const auto drum_part = [&synth](int part, int value) {
        const std::vector<uint8_t> message = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, static_cast<uint8_t>(0x10 | part),
                                              0x15, static_cast<uint8_t>(value), 0x00, 0xF7};
        synth.SystemExclusive(message.data(), message.size());
    };
    drum_part(0, 0);
    drum_part(1, 1);
    drum_part(9, 2);
    drum_part(12, 1);
    EXPECT_EQ(synth.MidiChannel(9).drum_, 0);
    EXPECT_EQ(synth.MidiChannel(0).drum_, 1);
    EXPECT_EQ(synth.MidiChannel(8).drum_, 1);
    EXPECT_EQ(synth.MidiChannel(12).drum_, 1);
    EXPECT_EQ(synth.MidiMode(), opl::kOplModeGs);
    const uint8_t lone = 0xF0;
    synth.SystemExclusive(&lone, 1);
    const std::vector<uint8_t> short_gm = {0x7E, 0x7F, 0x09, 0x03};
    synth.SystemExclusive(short_gm.data(), short_gm.size());
    EXPECT_EQ(synth.MidiMode(), opl::kOplModeGs);
}

TEST(OplSynthNotes, StartsReleasesAndFramesOfNotes)
{
    SynthFixture f;
    f.Add(0, MakeInstrument(1));
    // Two note-ons within one frame start the note once; a note-off in that frame leaves it.
    f.synth.NoteOn(0, 60, 100);
    f.synth.NoteOn(0, 60, 100);
    EXPECT_EQ(f.KeyedVoices(), std::vector<int>{0});
    f.synth.NoteOff(0, 60);
    EXPECT_EQ(f.KeyedVoices(), std::vector<int>{0});
    f.Frames(1);
    EXPECT_EQ(f.synth.Voice(0).age_, 1u);
    // After a frame the note-off releases, and velocity 0 releases as well.
    f.synth.NoteOff(0, 60);
    EXPECT_TRUE(f.KeyedVoices().empty());
    EXPECT_EQ(f.Last(0xB0), f.synth.Voice(0).frequency_ >> 8);
    f.synth.NoteOn(0, 62, 90);
    f.Frames(1);
    f.synth.NoteOn(0, 62, 0);
    EXPECT_TRUE(f.KeyedVoices().empty());
    // A released voice of the same note on the same channel is cut, not reused.
    f.Frames(5);
    f.synth.NoteOn(0, 62, 90);
    EXPECT_EQ(f.KeyedVoices(), std::vector<int>{2});  // a free voice is taken at once
    EXPECT_EQ(f.synth.Voice(1).age_, opl::kOplVoiceUnused);
    EXPECT_EQ(f.synth.Voice(1).key_on_, 0);
}

TEST(OplSynthNotes, FrequenciesOfNotesOffsetsAndBends)
{
    struct Case
    {
        int note, offset;
        uint16_t fnum, block;
    };
    const Case cases[] = {
        {60, -12, 690, 3},  // n 48: 345 << 4 = 5520
        {0, -13, 162, 0},   // n -13: 651 >> 2
        {69, 0, 580, 5},    // n 69: 580 << 5 = 18560
        {127, 127, 774, 7},  // 387 << 21: block 20 limited to 7, the F-number keeps every halving
    };
    for (const Case &c : cases)
    {
        SynthFixture f;
        OplInstrument instrument = MakeInstrument(1);
        instrument.pairs_[0].note_offset_ = static_cast<int8_t>(c.offset);
        f.Add(0, instrument);
        f.synth.NoteOn(3, c.note, 100);
        EXPECT_EQ(f.synth.Voice(0).frequency_ & 1023, c.fnum) << c.note;
        EXPECT_EQ(f.synth.Voice(0).frequency_ >> 10, c.block) << c.note;
        EXPECT_EQ(f.Last(0xA0), c.fnum & 0xFF) << c.note;
        EXPECT_EQ(f.Last(0xB0), 0x20 | c.block << 2 | c.fnum >> 8) << c.note;
    }
    // The pitch-bend range through RPN 0 and data entry, then a bend.
    SynthFixture f;
    OplInstrument instrument = MakeInstrument(1);
    instrument.pairs_[0].note_offset_ = -12;
    instrument.pairs_[0].fine_tune_ = 1.01;
    f.Add(0, instrument);
    f.synth.NoteOn(4, 60, 100);
    f.SetBendRange(4, 12);
    EXPECT_EQ(f.synth.MidiChannel(4).bend_range_, 12);
    for (double bend : {0.5, -0.25, 63 / 127.0})
    {
        f.synth.PitchBend(4, bend);
        uint32_t expected = static_cast<uint32_t>(std::pow(2.0, bend * 12 / 12) * 1.01 * 5520);
        uint16_t block = 0;
        while (expected > 1023)
        {
            expected >>= 1;
            ++block;
        }
        EXPECT_EQ(f.synth.Voice(0).frequency_, block << 10 | expected) << bend;
    }
    // A non-registered parameter deselects it: data entry changes nothing then.
    f.synth.ControlChange(4, 99, 1);
    f.synth.ControlChange(4, 6, 48);
    EXPECT_EQ(f.synth.MidiChannel(4).bend_range_, 12);
    // A bend range wide enough that a high note passes 32 bits saturates at the top of
    // block 7.
    SynthFixture wide;
    OplInstrument high = MakeInstrument(1);
    high.pairs_[0].note_offset_ = 127;
    wide.Add(0, high);
    wide.synth.NoteOn(4, 127, 100);
    wide.SetBendRange(4, 127);
    wide.synth.PitchBend(4, 63 / 127.0);
    EXPECT_EQ(wide.synth.Voice(0).frequency_, 7 << 10 | 1023);
    // A drum's fixed note of 255 with offset 127: n 382, 31 octaves up, saturated as well.
    SynthFixture drum;
    OplInstrument fixed = MakeInstrument(1);
    fixed.percussion_note_ = 255;
    fixed.pairs_[0].note_offset_ = 127;
    drum.Add(0x80 | 35, fixed);
    drum.synth.NoteOn(9, 35, 100);
    EXPECT_EQ(drum.synth.Voice(0).frequency_, 7 << 10 | 1023);
}

TEST(OplSynthLevels, VolumeVelocityAndScaledOperators)
{
    struct Case
    {
        int velocity, volume;
        int8_t velocity_offset;
        uint8_t connection;
        int modulator_level, carrier_level;
    };
    const Case cases[] = {
        {127, 127, 0, 0, 30, 30},   // attenuation 10 on the carrier only
        {127, 127, 0, 1, 40, 30},   // additive: the modulator too
        {100, 0, 0, 1, 63, 63},     // volume 0: attenuation 80
        {64, 64, 0, 0, 30, 20 + 32},  // (64 x 64) >> 10 = 4: attenuation 32
        {100, 127, 40, 0, 30, 30},  // 100 + 40 clamps to 127, not 12
        {10, 127, -40, 0, 30, 63},  // 10 - 40 clamps to 0
    };
    for (const Case &c : cases)
    {
        SynthFixture f;
        OplInstrument instrument = MakeInstrument(1, false, c.connection);
        instrument.velocity_offset_ = c.velocity_offset;
        f.Add(0, instrument);
        f.synth.ControlChange(0, 7, c.volume);
        f.synth.NoteOn(0, 60, c.velocity);
        EXPECT_EQ(f.Last(0x40), 0x40 | c.modulator_level) << c.velocity << " " << c.volume;
        EXPECT_EQ(f.Last(0x43), c.carrier_level) << c.velocity << " " << c.volume;
        EXPECT_EQ(f.synth.Voice(0).velocity_, std::clamp(c.velocity + c.velocity_offset, 0, 127));
    }
    // Volume changes rewrite the levels of the channel's voices.
    SynthFixture f;
    f.Add(0, MakeInstrument(1));
    f.synth.NoteOn(0, 60, 127);
    f.synth.ControlChange(0, 7, 0);
    EXPECT_EQ(f.Last(0x43), 63);
}

TEST(OplSynthOutput, PanGivesTheOutputBits)
{
    const std::pair<int, int> pans[] = {{0, 0x10}, {31, 0x10}, {32, 0x30}, {95, 0x30}, {96, 0x20}, {127, 0x20}};
    for (const auto &[pan, bits] : pans)
    {
        SynthFixture f;
        f.Add(0, MakeInstrument(1, false, 1));
        f.synth.ControlChange(0, 10, pan);
        f.synth.NoteOn(0, 60, 100);
        EXPECT_EQ(f.Last(0xC0), bits | 0x07) << pan;
        f.synth.ControlChange(0, 10, 64);  // rewritten for the voice at once
        EXPECT_EQ(f.Last(0xC0), 0x37) << pan;
    }
}

TEST(OplSynthVoices, FourOperatorSwitchRewritesTheMaskAndQueuesFrames)
{
    SynthFixture f;
    f.Add(0, MakeInstrument(1));
    f.Add(1, MakeInstrument(2, true));
    f.synth.NoteOn(0, 60, 100);  // voice 0, two-operator
    EXPECT_EQ(f.synth.QueuedFrameCount(), 48u);
    f.Frames(48);
    f.synth.NoteOff(0, 60);
    f.Frames(1);
    f.log.clear();
    f.synth.ProgramChange(0, 1);
    f.synth.NoteOn(0, 64, 100);  // a four-operator note: a primary voice and its partner
    const std::vector<int> keyed = f.KeyedVoices();
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(keyed[1], keyed[0] + 3);
    EXPECT_EQ(f.synth.Voice(keyed[0]).operator_pair_, &f.At(1)->pairs_[0]);
    EXPECT_EQ(f.synth.Voice(keyed[1]).operator_pair_, &f.At(1)->pairs_[1]);
    EXPECT_EQ(f.Last(0x104), 1 << keyed[0]);
    EXPECT_EQ(f.synth.QueuedFrameCount(), 96u);  // both halves changed instrument
    // Only the primary writes the frequency, keying the pair on.
    EXPECT_EQ(f.Last(0xB0 + keyed[0]) & 0x20, 0x20);
    EXPECT_EQ(f.Last(0xB0 + keyed[1]) & 0x20, 0);
    // Back to a two-operator instrument on the primary: the partner is cut and the mask
    // cleared.
    f.Frames(96);
    f.synth.NoteOff(0, 64);
    f.Frames(1);
    f.synth.ProgramChange(0, 0);
    for (int note = 0; note < 18; ++note)
        f.synth.NoteOn(1, 30 + note, 100);
    EXPECT_EQ(f.Last(0x104), 0);
}

TEST(OplSynthVoices, StealingWithEveryVoiceKeyedOn)
{
    // 18 two-operator notes: instrument A on the even voices, B on the odd, ages by order.
    SynthFixture f;
    f.Add(0, MakeInstrument(1));
    f.Add(1, MakeInstrument(2));
    f.Add(2, MakeInstrument(3, true));
    for (int note = 0; note < 18; ++note)
    {
        f.synth.ProgramChange(0, note % 2);
        f.synth.NoteOn(0, 40 + note, 100);
        f.Frames(10);
    }
    ASSERT_EQ(f.KeyedVoices().size(), 18u);
    // A new note of instrument B steals the oldest B voice: voice 1.
    f.synth.ProgramChange(0, 1);
    f.synth.NoteOn(0, 80, 100);
    EXPECT_EQ(f.synth.Voice(1).note_, 80);
    EXPECT_EQ(f.synth.Voice(1).age_, 0u);

    // With an instrument no voice holds: the oldest voice not keyed on with a four-operator
    // instrument.
    SynthFixture g;
    g.Add(0, MakeInstrument(1));
    g.Add(1, MakeInstrument(2));
    g.Add(2, MakeInstrument(3, true));
    g.synth.ProgramChange(0, 2);
    g.synth.NoteOn(0, 30, 100);  // four-operator on voices 0 and 3: the oldest
    g.Frames(50);
    g.synth.ProgramChange(0, 0);
    for (int note = 0; note < 16; ++note)
    {
        g.synth.NoteOn(0, 40 + note, 100);
        g.Frames(10);
    }
    ASSERT_EQ(g.KeyedVoices().size(), 18u);
    g.synth.ProgramChange(0, 1);
    g.synth.NoteOn(0, 90, 100);
    const int stolen = static_cast<int>(std::find_if(&g.synth.Voice(0), &g.synth.Voice(0) + 18,
                                                     [](const opl::OplVoice &voice) { return voice.note_ == 90; }) -
                                        &g.synth.Voice(0));
    EXPECT_NE(stolen, 0);
    EXPECT_NE(stolen, 3);
    EXPECT_EQ(g.synth.Voice(stolen).instrument_, g.At(1));
    EXPECT_EQ(g.synth.Voice(0).note_, 30);  // the four-operator note keeps sounding
    EXPECT_EQ(g.synth.Voice(0).key_on_, 1);
}

TEST(OplSynthOutput, ImfRegistersQueueFramesAndTurnOutputsOn)
{
    SynthFixture f;
    f.synth.WriteRegister(0xC2, 0x01);
    EXPECT_EQ(f.Last(0xC2), 0x31);
    EXPECT_EQ(f.synth.QueuedFrameCount(), 1u);
    f.synth.WriteRegister(0x20, 0x01);
    EXPECT_EQ(f.Last(0x20), 0x01);
    EXPECT_EQ(f.synth.QueuedFrameCount(), 2u);
    f.synth.PassRegister(0xC3, 0x01);
    EXPECT_EQ(f.Last(0xC3), 0x01);
    f.synth.QueueFrames(3);
    EXPECT_EQ(f.synth.QueuedFrameCount(), 5u);
    f.Frames(5);
    EXPECT_EQ(f.synth.QueuedFrameCount(), 0u);
    // Reset keeps the queue and the instruments.
    f.Add(0, MakeInstrument(1));
    f.synth.QueueFrames(2);
    f.synth.Reset();
    EXPECT_EQ(f.synth.QueuedFrameCount(), 2u);
    EXPECT_EQ(f.synth.Instruments().size(), 1u);
    EXPECT_EQ(f.Last(0x105), 1);
}

// A half-sine carrier keyed on and off: the chip's sum carries an offset that follows the
// note's level. The synthesizer's frames are AC-coupled: over ten seconds their mean stays
// near 0, and from 20 Hz up their spectrum is the chip's own.
TEST(OplSynthOutput, FramesLoseTheChipOffsetAndKeepItsSpectrum)
{
    constexpr uint32_t kRate = 48000;
    constexpr size_t kStretch = kRate / 4;
    constexpr double kFullScale = 32768.0;
    OplSynth synth(kRate);
    opl::Opl3Chip chip(kRate);
    auto write = [&](uint16_t chip_register, uint8_t value)
    {
        synth.PassRegister(chip_register, value);
        chip.WriteChipRegister(chip_register, value);
    };
    const std::pair<uint16_t, uint8_t> voice[] = {
        {0x20, 0x21}, {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x0F}, {0xE0, 0x00},  // silent modulator
        {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF4}, {0x83, 0x16}, {0xE3, 0x01},  // half sine
        {0xC0, 0x30}, {0xA0, 0x58},
    };
    for (const auto &[chip_register, value] : voice)
        write(chip_register, value);
    std::vector<float> ours, chips;
    std::vector<int16_t> block(2 * kStretch);
    for (int stretch = 0; stretch < 40; ++stretch)
    {
        write(0xB0, stretch % 2 == 0 ? 0x31 : 0x11);  // key on, off (block 4)
        synth.Render(block.data(), kStretch);
        for (size_t frame = 0; frame < kStretch; ++frame)
            ours.push_back(block[2 * frame]);
        chip.GenerateFrames(block.data(), kStretch);
        for (size_t frame = 0; frame < kStretch; ++frame)
            chips.push_back(block[2 * frame]);
    }
    EXPECT_GT(std::fabs(spectrum_test::Mean(chips)), 0.02 * kFullScale);  // the fixture's offset
    EXPECT_LT(std::fabs(spectrum_test::Mean(ours)), 0.005 * kFullScale);
    spectrum_test::ExpectSameBands(chips, ours, kRate, 0.1);
}

// A song that stops must not go on sounding in the next: SilenceChip keys off every channel,
// MIDI voices and raw IMF channels alike, at its own pitch, cuts both operators to the fastest
// release and drops the queued frames, so that the output falls silent within milliseconds.
// Reset alone (the chip's reset semantics, kept) leaves them sounding.
TEST(OplSynthOutput, SilenceChipEndsEveryChannelWithinMilliseconds)
{
    constexpr uint32_t kRate = 48000;
    auto rms = [](SynthFixture *f, size_t frames)
    {
        std::vector<int16_t> out(2 * frames);
        f->synth.Render(out.data(), frames);
        double energy = 0;
        for (const int16_t sample : out)
            energy += double(sample) * sample;
        return std::sqrt(energy / double(out.size()));
    };
    for (const bool silence : {false, true})
    {
        SynthFixture f;
        OplInstrument organ = MakeInstrument(1);
        organ.pairs_[0].carrier_sustain_release_ = 0x03;  // held, slow release
        organ.pairs_[0].carrier_character_ = 0x21;
        f.Add(0, organ);
        for (const int note : {60, 64, 67})
            f.synth.NoteOn(0, note, 127);
        // An IMF channel the voices know nothing of: channel 8, keyed on directly.
        f.synth.PassRegister(0x32, 0x21);
        f.synth.PassRegister(0x52, 0x00);
        f.synth.PassRegister(0x72, 0xF0);
        f.synth.PassRegister(0x92, 0x03);
        f.synth.PassRegister(0xC8, 0x30);
        f.synth.PassRegister(0xA8, 0x44);
        f.synth.PassRegister(0xB8, 0x32);
        const double before = rms(&f, kRate / 2);
        ASSERT_GT(before, 300);
        f.synth.QueueFrames(10);
        f.log.clear();
        if (silence)
            f.synth.SilenceChip();
        f.synth.Reset();
        if (!silence)
        {
            EXPECT_GT(rms(&f, kRate / 2), 0.5 * before) << "a reset alone keeps the chip sounding";
            continue;
        }
        EXPECT_EQ(f.synth.QueuedFrameCount(), 0u);
        for (int voice = 0; voice < opl::kOplVoiceCount; ++voice)
        {
            EXPECT_EQ(f.synth.Voice(voice).key_on_, 0) << voice;
            EXPECT_EQ(f.synth.Voice(voice).age_, 0xFFFFFFFFu) << voice;
        }
        EXPECT_EQ(f.Last(0xB8), 0x12);  // key off at the channel's block and F-number
        EXPECT_EQ(f.Last(0x92), 0xFF);
        EXPECT_EQ(f.Last(0x95), 0xFF);
        rms(&f, kRate / 200);  // 5 ms
        EXPECT_LT(rms(&f, kRate / 2), 0.001 * before);
        for (int op = 0; op < 36; ++op)
            EXPECT_EQ(f.synth.Chip()->Operator(op).envelope_stage_, opl::kEnvelopeOff) << op;
    }
}
