// The OPL instrument banks: Freedoom's GENMIDI lumps and the built-in bank against the
// tests' own OP2 reading, and the four readers over fixtures written here byte by byte.

#include "opl/opl_banks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "opl/opl_test_support.h"

using opl::InstrumentKey;
using opl::OplInstrument;
using opl::OplInstrumentMap;
using opl::OplOperatorPair;
using opl::OplSynth;
using Bytes = std::vector<uint8_t>;

namespace
{
// The tests' own reading of OP2 record `r` compared with what the synthesizer holds.
void ExpectOp2Record(const Bytes &lump, int r, const OplInstrument &instrument)
{
    // An OP2 lump is 8 bytes of magic, 175 records of 36 bytes, then 175 names of 32 bytes. The
    // name table therefore starts at 8 + 6300 = 6308 and the lump ends at 11908. `lump` must hold
    // all of it, since nothing here checks bounds.
    const uint8_t *record = lump.data() + 8 + 36 * r;
    const uint8_t *name = lump.data() + 8 + 36 * 175 + 32 * r;
    // An empty name falls back to the General MIDI table, where the percussion records are
    // shifted: r = 128 reads entry 163. Otherwise all 31 bytes count, so zeros after the text are
    // part of the expected string.
    const std::string expected_name =
        name[0] == 0 ? std::string(opl::kGmInstrumentNames[(r < 128 ? r : r + 35) & 0xFF])
                     : std::string(reinterpret_cast<const char *>(name), 31);
    EXPECT_EQ(instrument.name_, expected_name) << r;
    // The flag bit alone is not enough. Bytes 21 and 28 are the second voice's two attack/decay
    // bytes (20 + 1 and 20 + 8), and with both zero the record is expected to play as a single
    // voice.
    const bool double_voice = (record[0] & 4) && (record[21] != 0 || record[28] != 0);
    EXPECT_EQ(instrument.double_voice_, double_voice) << r;
    EXPECT_EQ(instrument.four_op_, 0) << r;
    EXPECT_EQ(instrument.velocity_offset_, 0) << r;
    EXPECT_EQ(instrument.percussion_note_, record[3]) << r;
    EXPECT_DOUBLE_EQ(instrument.pairs_[0].fine_tune_, 1.0) << r;
    // Byte 2 is centred on 128, with 64 steps to the semitone: 128 gives a factor of 1.0 and 192
    // gives 2^(1/12). The detune goes to the second pair alone, so the first is expected at
    // exactly 1.0.
    EXPECT_DOUBLE_EQ(instrument.pairs_[1].fine_tune_, std::pow(2.0, ((record[2] - 128) / 64.0) / 12.0)) << r;
    for (int voice = 0; voice < 2; ++voice)
    {
        // The two voices lie 16 bytes apart, at record bytes 4 and 20.
        const uint8_t *v = record + 4 + 16 * voice;
        const OplOperatorPair &pair = instrument.pairs_[voice];
        // Both arrays are int so that bytes and the signed note offset compare and print as
        // numbers. Their order must stay in step, because a failure names a field by its index
        // alone.
        const int got[] = {pair.modulator_character_,  pair.modulator_attack_decay_, pair.modulator_sustain_release_,
                           pair.modulator_waveform_,   pair.modulator_ksl_,          pair.modulator_level_,
                           pair.feedback_connection_,  pair.carrier_character_,      pair.carrier_attack_decay_,
                           pair.carrier_sustain_release_, pair.carrier_waveform_,    pair.carrier_ksl_,
                           pair.carrier_level_,        pair.note_offset_};
        // The masks split KSL (top two bits) from level (low six) and drop the high nibble of the
        // feedback byte. The note offset is read from its low byte as signed, so 0xF4 means -12.
        const int expected[] = {
            v[0], v[1], v[2], v[3],  v[4] & 0xC0,  v[5] & 0x3F,  v[6] & 0x0F,
            v[7], v[8], v[9], v[10], v[11] & 0xC0, v[12] & 0x3F, static_cast<int8_t>(v[14])};
        for (size_t field = 0; field < std::size(got); ++field)
            EXPECT_EQ(got[field], expected[field]) << r << " voice " << voice << " field " << field;
    }
}

void ExpectOp2Bank(const Bytes &lump, const OplInstrumentMap &map)
{
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on
    // after it.
    ASSERT_EQ(map.size(), 175u);
    for (int r = 0; r < 175; ++r)
    {
        // Records 0 to 127 are the melodic programs of bank 0. Record 128 becomes key 163, which
        // is 0x80 | note 35, and the last record, 174, becomes key 209.
        const InstrumentKey key = static_cast<InstrumentKey>(r < 128 ? r : r + 35);
        const auto found = map.find(key);
        // Fatal, because the next statement dereferences the iterator.
        ASSERT_NE(found, map.end()) << key;
        ExpectOp2Record(lump, r, found->second);
    }
    // Keys 162 and 210 sit just outside the percussion range 163 to 209, so a shift wrong by one
    // shows up here.
    EXPECT_EQ(map.count(162), 0u);
    EXPECT_EQ(map.count(210), 0u);
}

// WOPL writing.
struct WoplBank
{
    uint8_t lsb, msb;
};
void AppendBig16(Bytes *bytes, int value)
{
    // WOPL counts are stored high byte first, unlike the AIL offsets further down.
    bytes->push_back(static_cast<uint8_t>(value >> 8));
    bytes->push_back(static_cast<uint8_t>(value));
}
// An instrument record whose bytes tell its bank and program apart: its name is "I<bank>
// <program>" and its first operator's character byte the program.
Bytes WoplInstrument(int version, int bank, int program, uint8_t flags)
{
    // The four operators end at 42 + 4 * 5 = 62. Version 3 adds four bytes after them, left zero
    // here.
    Bytes record(version >= 3 ? 66 : 62, 0);
    const std::string name = "I" + std::to_string(bank) + " " + std::to_string(program);
    // Copied without a terminator; the zeroed record supplies the padding that the name check
    // later expects.
    std::memcpy(record.data(), name.data(), name.size());
    record[33] = 12 + 2;  // note offset 1: low byte 14, so +2
    record[35] = 0xF4;    // note offset 2: -12 - 12
    record[36] = 0xFB;    // velocity offset -5
    record[37] = 32;      // detune: half a semitone
    record[38] = 40;
    record[39] = flags;
    record[40] = 0x0B;
    record[41] = 0x01;
    // Each operator takes five bytes: character, KSL and level, attack/decay, sustain/release,
    // waveform. The levels 0, 10, 20 and 30 differ so that a test can see which operator landed in
    // which half of which pair.
    for (int op = 0; op < 4; ++op)
    {
        record[42 + 5 * op] = static_cast<uint8_t>(program);
        record[43 + 5 * op] = static_cast<uint8_t>(0x80 | (op * 10));
        record[44 + 5 * op] = static_cast<uint8_t>(0xF0 + op);
        record[45 + 5 * op] = static_cast<uint8_t>(0x40 + op);
        record[46 + 5 * op] = static_cast<uint8_t>(op);
    }
    return record;
}
Bytes MakeWopl(int version, const std::vector<WoplBank> &melodic, const std::vector<WoplBank> &percussion,
               const std::function<uint8_t(int, int)> &flags = nullptr)
{
    // The header is 19 bytes: 11 of magic, the version in byte 11 and a zero after it, then three
    // 16-bit values. Tests that patch an image rely on these positions.
    Bytes bytes = {'W', 'O', 'P', 'L', '3', '-', 'B', 'A', 'N', 'K', 0};
    bytes.push_back(static_cast<uint8_t>(version));
    bytes.push_back(0);
    AppendBig16(&bytes, static_cast<int>(melodic.size()));
    AppendBig16(&bytes, static_cast<int>(percussion.size()));
    AppendBig16(&bytes, 0);
    // Melodic banks come first, and the index in the instrument names runs on through the
    // percussion banks: with one melodic bank, the first percussion bank's names begin "I1".
    std::vector<WoplBank> banks = melodic;
    banks.insert(banks.end(), percussion.begin(), percussion.end());
    // Before version 2 there are no bank records, so the numbers in `melodic` and `percussion` are
    // dropped and just the counts reach the image.
    if (version >= 2)
    {
        for (const WoplBank &bank : banks)
        {
            // A bank record is 34 bytes, with the LSB in byte 32 and the MSB in byte 33.
            Bytes record(34, 0);
            record[32] = bank.lsb;
            record[33] = bank.msb;
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
    }
    for (size_t bank = 0; bank < banks.size(); ++bank)
        for (int program = 0; program < 128; ++program)
        {
            // An empty `flags` function may not be called, so its absence is tested first and
            // stands for flag byte 0.
            const Bytes record =
                WoplInstrument(version, static_cast<int>(bank), program, flags ? flags(static_cast<int>(bank), program) : 0);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
    return bytes;
}

// An OP2 image with every record's first byte its index and every name empty.
Bytes MakeOp2(size_t size = opl::kOp2BankSize)
{
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), "#OPL_II#", 8);
    // The marked byte is the first voice's modulator character, at record offset 4. The bound
    // keeps the write inside an image made shorter than a whole bank.
    for (int r = 0; r < 175 && 8 + 36 * r + 4 < static_cast<int>(size); ++r)
        bytes[8 + 36 * r + 4] = static_cast<uint8_t>(r);
    return bytes;
}

// AIL directory entries and timbres.
void AppendAilEntry(Bytes *bytes, uint8_t program, uint8_t bank, uint32_t offset)
{
    bytes->push_back(program);
    bytes->push_back(bank);
    // Least significant byte first: an offset of 14 is written as 0E 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes->push_back(static_cast<uint8_t>(offset >> shift));
}
Bytes AilTimbre(uint8_t length)
{
    // `length` is both the size of the timbre and its own first byte. It must be at least 10,
    // because byte 9 is written below whatever the length.
    Bytes timbre(length, 0);
    timbre[0] = length;
    timbre[2] = 7;                                        // transpose: -5
    timbre[3] = 0x21;                                     // modulator character
    timbre[4] = 0x8A;                                     // KSL 2, level 10
    // The low nibble is pair 0's feedback and connection, here 3; bit 7 is pair 1's connection
    // bit.
    timbre[8] = 0x83;                                     // pair 0 feedback 1 additive, pair 1 additive
    timbre[9] = 0x31;                                     // carrier character
    // Bytes 14 and 20 hold the second pair's modulator and carrier characters, which exist in the
    // 25-byte form. A 14-byte timbre ends before them.
    if (length >= 25)
    {
        timbre[14] = 0x42;
        timbre[20] = 0x43;
    }
    return timbre;
}
// A directory of `entries` (program, bank) followed by the terminator and one timbre each.
Bytes MakeAil(const std::vector<std::pair<uint8_t, uint8_t>> &entries, uint8_t length)
{
    Bytes bytes;
    // Six bytes per entry plus the two-byte terminator. With two entries of length 25 the timbres
    // start at 14 and 39.
    const uint32_t first = static_cast<uint32_t>(6 * entries.size() + 2);
    for (size_t index = 0; index < entries.size(); ++index)
        AppendAilEntry(&bytes, entries[index].first, entries[index].second, first + static_cast<uint32_t>(index) * length);
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    for (size_t index = 0; index < entries.size(); ++index)
    {
        const Bytes timbre = AilTimbre(length);
        bytes.insert(bytes.end(), timbre.begin(), timbre.end());
    }
    return bytes;
}

Bytes MakeTmb(size_t size = opl::kTmbBankSize)
{
    Bytes bytes(size, 0);
    // A record is written only if all 13 of its bytes fit, so a shortened image ends in zeros
    // instead of overrunning.
    for (size_t record = 0; record < 256 && record * 13 + 13 <= size; ++record)
    {
        bytes[record * 13] = static_cast<uint8_t>(record);
        // Byte 11 is a transpose centred on 12, so 12 means no offset; byte 12 is the velocity
        // offset.
        bytes[record * 13 + 11] = 12;
        bytes[record * 13 + 12] = 3;
    }
    return bytes;
}
}  // namespace

TEST(OplBanks, FreedoomGenmidiLumpsLoadAsOp2)
{
    for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
    {
        const Bytes lump = ReadWadLump(FreedoomWadPath(wad), "GENMIDI");
        // Checked before anything is read, since both the memcmp and the record comparison index
        // into the lump.
        ASSERT_EQ(lump.size(), 11908u) << wad;
        ASSERT_EQ(std::memcmp(lump.data(), "#OPL_II#", 8), 0) << wad;
        OplSynth synth(48000);
        ASSERT_TRUE(synth.LoadBank(lump.data(), lump.size())) << wad;
        ExpectOp2Bank(lump, synth.Instruments());
    }
}

TEST(OplBanks, BuiltInBankIsFreedoomsGenmidi)
{
    const Bytes lump = ReadWadLump(FreedoomWadPath("freedoom2.wad"), "GENMIDI");
    ASSERT_EQ(lump.size(), 11908u);
    OplSynth synth(48000);
    synth.LoadDefaultBank();
    ExpectOp2Bank(lump, synth.Instruments());
    // The helper accepts a General MIDI name where the lump's is empty. Comparing with the raw
    // bytes at 6308, the start of the name table, shows that this name really comes from the lump.
    EXPECT_EQ(synth.Instruments().at(0).name_.substr(0, 5), std::string(reinterpret_cast<const char *>(lump.data() + 6308), 5));
}

TEST(OplBanks, GeneralMidiNames)
{
    EXPECT_STREQ(opl::kGmInstrumentNames[0], "Acoustic Grand Piano");
    EXPECT_STREQ(opl::kGmInstrumentNames[40], "Violin");
    EXPECT_STREQ(opl::kGmInstrumentNames[127], "Gunshot");
    EXPECT_STREQ(opl::kGmInstrumentNames[128], "");
    EXPECT_STREQ(opl::kGmInstrumentNames[162], "");
    EXPECT_STREQ(opl::kGmInstrumentNames[163], "Acoustic Bass Drum");
    // The table is indexed like the low byte of an instrument key: 0x80 | 38 is 166, three entries
    // after note 35 at 163.
    EXPECT_STREQ(opl::kGmInstrumentNames[0x80 | 38], "Acoustic Snare");
    EXPECT_STREQ(opl::kGmInstrumentNames[209], "Open Triangle");
    EXPECT_STREQ(opl::kGmInstrumentNames[210], "");
    for (int index = 0; index < 128; ++index)
        EXPECT_STRNE(opl::kGmInstrumentNames[index], "") << index;
}

TEST(OplBanks, WoplVersionsKeysAndRecords)
{
    struct Case
    {
        const char *what;
        Bytes bytes;
        bool loads;
        std::vector<InstrumentKey> keys;  // present afterwards
        std::vector<InstrumentKey> absent;
    };
    Bytes short_v3 = MakeWopl(3, {{0, 0}}, {});
    // The byte removed is one of version 3's four trailing bytes, not operator data, so the load
    // fails on the length and not on a field it cannot read.
    short_v3.pop_back();
    Bytes version4 = MakeWopl(3, {{0, 0}}, {});
    version4[11] = 4;
    // From version 2 a bank's number forms the high byte of the key, with bit 7 set for
    // percussion: LSB 2 in a percussion bank gives 0x0280 to 0x02FF. The flag case sets bits 2 and
    // 5, the two ends of the skipped range.
    const Case cases[] = {
        {"version 0, melodic and percussion", MakeWopl(0, {{9, 9}}, {{9, 9}}), true, {0x00, 0x7F, 0x80, 0xFF}, {0x900}},
        {"version 1", MakeWopl(1, {{0, 0}}, {}), true, {0x00, 0x7F}, {0x80}},
        {"version 2, LSB 0 takes the MSB", MakeWopl(2, {{0, 5}}, {{2, 0}}), true, {0x0500, 0x057F, 0x0280, 0x02FF},
         {0x00, 0x80}},
        {"version 3, LSB", MakeWopl(3, {{3, 7}}, {}), true, {0x0300, 0x037F}, {0x0700}},
        {"no banks", MakeWopl(2, {}, {}), true, {}, {0x00}},
        {"one byte short", short_v3, false, {}, {0x00}},
        {"version 4", version4, false, {}, {0x00}},
        {"flag bits 2-5 skip the record",
         MakeWopl(1, {{0, 0}}, {}, [](int, int program) { return static_cast<uint8_t>(program == 5 ? 0x04 : program == 6 ? 0x20 : 0); }),
         true, {0x04, 0x07}, {0x05, 0x06}},
    };
    for (const Case &c : cases)
    {
        OplInstrumentMap map;
        // Called directly, because LoadBank would pass a refused image on to the AIL and TMB
        // readers, which could leave entries of their own in the map.
        EXPECT_EQ(opl::LoadCheckedWoplBank(&map, c.bytes.data(), c.bytes.size()), c.loads) << c.what;
        for (InstrumentKey key : c.keys)
            EXPECT_EQ(map.count(key), 1u) << c.what << " " << key;
        for (InstrumentKey key : c.absent)
            EXPECT_EQ(map.count(key), 0u) << c.what << " " << key;
    }

    // One record's fields.
    const Bytes bank = MakeWopl(3, {{0, 0}}, {}, [](int, int program) { return static_cast<uint8_t>(program == 9 ? 1 : 3); });
    OplSynth synth(48000);
    // Flag value 1 on program 9 means four-operator; value 3 on the rest adds the bit that makes
    // it a double voice.
    ASSERT_TRUE(synth.LoadBank(bank.data(), bank.size()));
    const OplInstrument &four = synth.Instruments().at(9);
    // Four characters and 27 zeros: the reader keeps 31 bytes of the 32-byte field, padding
    // included.
    EXPECT_EQ(four.name_, std::string("I0 9") + std::string(27, '\0'));
    EXPECT_EQ(four.four_op_, 1);
    EXPECT_EQ(four.double_voice_, 0);
    EXPECT_EQ(synth.Instruments().at(10).double_voice_, 1);
    EXPECT_EQ(four.pairs_[0].note_offset_, 2);
    EXPECT_EQ(four.pairs_[1].note_offset_, -24);
    EXPECT_EQ(four.velocity_offset_, -5);
    // The detune byte 32 is 32/64 of a semitone.
    EXPECT_DOUBLE_EQ(four.pairs_[1].fine_tune_, std::pow(2.0, 0.5 / 12));
    EXPECT_EQ(four.percussion_note_, 40);
    EXPECT_EQ(four.pairs_[0].feedback_connection_, 0x0B);
    EXPECT_EQ(four.pairs_[1].feedback_connection_, 0x01);
    // Operators 1 to 4: pair 0 carrier, pair 0 modulator, pair 1 carrier, pair 1 modulator.
    EXPECT_EQ(four.pairs_[0].carrier_level_, 0);
    EXPECT_EQ(four.pairs_[0].modulator_level_, 10);
    EXPECT_EQ(four.pairs_[1].carrier_level_, 20);
    EXPECT_EQ(four.pairs_[1].modulator_level_, 30);
    EXPECT_EQ(four.pairs_[1].modulator_ksl_, 0x80);
    EXPECT_EQ(four.pairs_[0].carrier_attack_decay_, 0xF0);
    EXPECT_EQ(four.pairs_[0].modulator_sustain_release_, 0x41);
    EXPECT_EQ(four.pairs_[1].modulator_waveform_, 3);
    EXPECT_EQ(four.pairs_[1].carrier_character_, 9);
}

TEST(OplBanks, Op2DetectionAndNames)
{
    // One byte short of an OP2 bank: not OP2. The AIL reader makes the entry of "#O" and
    // fails on its timbre offset ("PL_I"); the TMB reader then reads the bytes as its
    // records until one has a waveform byte above 15.
    {
        const Bytes op2 = MakeOp2(opl::kOp2BankSize - 1);
        OplSynth synth(48000);
        EXPECT_FALSE(synth.LoadBank(op2.data(), op2.size()));
        // The bank is 'O' (0x4F) and the program '#' (0x23). The entry stays in the map although
        // the load as a whole fails.
        EXPECT_EQ(synth.Instruments().count(0x4F23), 1u);
        EXPECT_EQ(synth.Instruments().count(163), 0u);
        EXPECT_EQ(synth.Instruments().at(0).pairs_[0].modulator_character_, '#');
    }
    // The whole bank, with empty names: the General MIDI names.
    const Bytes op2 = MakeOp2();
    OplSynth synth(48000);
    ASSERT_TRUE(synth.LoadBank(op2.data(), op2.size()));
    EXPECT_EQ(synth.Instruments().at(163).name_, "Acoustic Bass Drum");
    // Key 163 is record 128, and MakeOp2 stores the record's index in this byte.
    EXPECT_EQ(synth.Instruments().at(163).pairs_[0].modulator_character_, 128);
    EXPECT_EQ(synth.Instruments().at(0).name_, "Acoustic Grand Piano");
    EXPECT_EQ(synth.Instruments().at(209).pairs_[0].modulator_character_, 174);
}

TEST(OplBanks, AilAndTmbReaders)
{
    struct Case
    {
        const char *what;
        Bytes bytes;
        bool loads;
        std::vector<InstrumentKey> keys;
    };
    Bytes beyond = MakeAil({{5, 0}}, 14);
    // The low byte of the offset was 8; 0xF0 points to 240 in an image of 22 bytes.
    beyond[2] = 0xF0;  // the timbre offset beyond the data
    Bytes entry_cut = MakeAil({{5, 0}}, 14);
    entry_cut.resize(4);  // the directory entry runs off the end
    Bytes length_past_end = MakeAil({{5, 0}}, 14);
    length_past_end.pop_back();
    // Bank 127 marks percussion, so {36, 127} becomes 0x80 | 36 = 0xA4. In the failing cases whose
    // directory entry is complete the key is still expected, because the entry is made before its
    // timbre is read.
    const Case cases[] = {
        {"directory of the terminator alone", {0xFF, 0xFF}, true, {}},
        {"two-operator timbres", MakeAil({{5, 0}, {3, 2}, {36, 127}}, 14), true, {0x0005, 0x0203, 0x00A4}},
        {"four-operator timbre", MakeAil({{7, 1}}, 25), true, {0x0107}},
        {"timbre of length 20", MakeAil({{5, 0}}, 20), false, {0x0005}},
        {"timbre offset outside", beyond, false, {0x0005}},
        {"directory entry outside", entry_cut, false, {}},
        {"timbre running past the end", length_past_end, false, {0x0005}},
    };
    for (const Case &c : cases)
    {
        OplInstrumentMap map;
        EXPECT_EQ(opl::LoadAilBank(&map, c.bytes.data(), c.bytes.size()), c.loads) << c.what;
        EXPECT_EQ(map.size(), c.keys.size()) << c.what;
        for (InstrumentKey key : c.keys)
            EXPECT_EQ(map.count(key), 1u) << c.what << " " << key;
    }
    // A terminator first stops the detection before the TMB reader.
    {
        Bytes stop = MakeTmb();
        // The first two bytes now read as an empty AIL directory, which counts as a successful
        // load of nothing although the size is right for a TMB bank.
        stop[0] = stop[1] = 0xFF;
        OplSynth synth(48000);
        EXPECT_TRUE(synth.LoadBank(stop.data(), stop.size()));
        EXPECT_TRUE(synth.Instruments().empty());
    }
    // The fields of the timbres.
    OplInstrumentMap map;
    const Bytes four = MakeAil({{7, 1}, {38, 127}}, 25);
    ASSERT_TRUE(opl::LoadAilBank(&map, four.data(), four.size()));
    const OplInstrument &instrument = map.at(0x0107);
    // The name follows program 7 even though the bank is 1.
    EXPECT_EQ(instrument.name_, "Clavi");
    EXPECT_EQ(map.at(0x80 | 38).name_, "Acoustic Snare");
    EXPECT_EQ(instrument.four_op_, 1);
    EXPECT_EQ(instrument.pairs_[0].note_offset_, -5);
    // The single transpose byte, 7 - 12, applies to both pairs.
    EXPECT_EQ(instrument.pairs_[1].note_offset_, -5);
    EXPECT_EQ(instrument.pairs_[0].modulator_character_, 0x21);
    EXPECT_EQ(instrument.pairs_[0].modulator_ksl_, 0x80);
    EXPECT_EQ(instrument.pairs_[0].modulator_level_, 10);
    EXPECT_EQ(instrument.pairs_[0].feedback_connection_, 0x03);
    EXPECT_EQ(instrument.pairs_[1].feedback_connection_, 0x01);
    EXPECT_EQ(instrument.pairs_[0].carrier_character_, 0x31);
    EXPECT_EQ(instrument.pairs_[1].modulator_character_, 0x42);
    EXPECT_EQ(instrument.pairs_[1].carrier_character_, 0x43);

    // TMB: too short fails (through LoadBank, as the last reader); a bad record ends the load
    // after its entry was made with defaults and its name.
    {
        const Bytes tmb = MakeTmb(opl::kTmbBankSize - 1);
        OplSynth synth(48000);
        EXPECT_FALSE(synth.LoadBank(tmb.data(), tmb.size()));
    }
    Bytes tmb = MakeTmb();
    OplInstrumentMap all;
    ASSERT_TRUE(opl::LoadTmbBank(&all, tmb.data(), tmb.size()));
    EXPECT_EQ(all.size(), 256u);
    EXPECT_EQ(all.at(200).pairs_[0].modulator_character_, 200);
    EXPECT_EQ(all.at(200).pairs_[0].note_offset_, 0);
    EXPECT_EQ(all.at(200).velocity_offset_, 3);
    EXPECT_EQ(all.at(200).name_, "Long Whistle");
    // Byte 9 of record 20 is a waveform byte, and 16 is the first value refused.
    tmb[20 * 13 + 9] = 16;
    OplInstrumentMap cut;
    EXPECT_FALSE(opl::LoadTmbBank(&cut, tmb.data(), tmb.size()));
    // Records 0 to 20, the refused one included. Its modulator character is 0 and not 20, so none
    // of its fields were copied.
    EXPECT_EQ(cut.size(), 21u);
    EXPECT_EQ(cut.at(20).pairs_[0].modulator_character_, 0);
    EXPECT_EQ(cut.at(20).name_, "Reed Organ");
}

TEST(OplBanks, LaterEntriesOverwriteWholeAndKeepOthers)
{
    OplSynth synth(48000);
    synth.LoadDefaultBank();
    // Flag 0x04 makes the reader skip programs 0 to 126, leaving 127 as the one record that loads.
    const Bytes wopl = MakeWopl(1, {{0, 0}}, {}, [](int, int program) { return static_cast<uint8_t>(program < 127 ? 0x04 : 0); });
    ASSERT_TRUE(synth.LoadBank(wopl.data(), wopl.size()));
    // Still 175, since loading replaces the entry under key 127 and leaves the rest of the earlier
    // bank in place.
    EXPECT_EQ(synth.Instruments().size(), 175u);
    EXPECT_EQ(synth.Instruments().at(127).name_.substr(0, 6), "I0 127");
    EXPECT_EQ(synth.Instruments().at(127).pairs_[1].note_offset_, -24);
    EXPECT_NE(synth.Instruments().at(126).name_.substr(0, 2), "I0");
}

// A stored feedback byte whose bits 4 and 5 are set (as in many GENMIDI records) must not
// turn on an output the pan has turned off: 0xC0 takes the pan's bits and bits 0..3 only.
TEST(OplBanks, StoredOutputBitsGiveWayToThePan)
{
    // 0x3B has both output bits set above a low nibble of 0x0B, so any leak of the stored bits
    // changes the value written for pan 0 or 127.
    constexpr uint8_t kStored = 0x3B;
    Bytes op2 = MakeOp2();
    op2[8 + 4 + 6] = kStored;  // record 0, voice 1, feedback/connection
    Bytes wopl = MakeWopl(1, {{0, 0}}, {});
    // A version 1 image has no bank records, so program 0 begins right after the 19-byte header.
    wopl[19 + 40] = kStored;  // program 0, pair 0
    for (const Bytes *bank : {&op2, &wopl})
    {
        OplSynth synth(48000);
        ASSERT_TRUE(synth.LoadBank(bank->data(), bank->size()));
        EXPECT_EQ(synth.Instruments().at(0).pairs_[0].feedback_connection_, kStored & 0x0F);
        std::vector<opl::OplRegisterWrite> log;
        synth.RecordRegisterWrites(&log);
        // The expected register values are 0x1B, 0x3B and 0x2B for pan 0, 64 and 127.
        for (const auto &[pan, bits] : {std::pair<int, int>{0, 0x10}, {64, 0x30}, {127, 0x20}})
        {
            // Emptied for each pan so that a write left from the previous one cannot satisfy the
            // check.
            log.clear();
            synth.ControlChange(0, 10, pan);
            synth.NoteOn(0, 60, 100);
            synth.NoteOff(0, 60);
            std::vector<int16_t> frame(2);
            synth.Render(frame.data(), 1);
            // Stays -1 if no matching write was logged, which no expected value equals. Otherwise
            // the last match wins, so the value checked is the one the chip ends up with.
            int written = -1;
            for (const opl::OplRegisterWrite &write : log)
                if ((write.chip_register & 0xF0) ==
                    0xC0)  // the channel register of whichever voice
                    written = write.value;
            EXPECT_EQ(written, bits | (kStored & 0x0F))
                << (bank == &op2 ? "OP2" : "WOPL") << " pan " << pan;
        }
    }
}
