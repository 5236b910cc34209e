/*
 * Turns the bytes of an instrument bank into entries of an OplInstrumentMap, in which OplSynth
 * looks up its notes. A reader walks its format's records, forms a key with the bank in the high
 * byte and a program or 0x80 | note in the low byte, takes a default entry from MakeEntry and
 * fills in the operator pairs. The WOPL, OP2 and AIL paths end in SetOperator, which wants its
 * bytes in register order, while TMB interleaves the two operators and is copied field by field.
 * The magic is compared outside the plain WOPL and OP2 readers, which test only size and, for
 * WOPL, the version.
 */
#include "opl/opl_banks.h"

#include <cmath>
#include <cstring>

namespace opl
{
namespace
{
constexpr char kWoplMagic[11] = {'W', 'O', 'P', 'L', '3', '-', 'B', 'A', 'N', 'K', '\0'};
constexpr char kOp2Magic[8] = {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
constexpr size_t kNameField = 32;
constexpr size_t kNameLength = 31;  // a name is the first 31 bytes of its field

// WOPL layout.
constexpr unsigned kWoplLastVersion = 3;
// The last two of these bytes are the bank's LSB (32) and MSB (33): 32 + 1 + 1 = 34.
constexpr size_t kWoplBankRecord = 34;
// Four operators of 5 bytes follow the first 42 bytes: 42 + 20 = 62. For the longer version 3
// record only the stride differs; its 4 extra bytes are not used.
constexpr size_t kWoplInstrumentRecord = 62;
constexpr size_t kWoplInstrumentRecordV3 = 66;
// The two bits are compared as one value, not bit by bit: 1 is four-operator, 3 is double voice,
// and 0 or 2 sets neither flag.
constexpr uint8_t kWoplModeMask = 0x03;
constexpr uint8_t kWoplModeFourOperator = 1;
constexpr uint8_t kWoplModeDoubleVoice = 3;
constexpr uint8_t kWoplUnsupportedFlags = 0x3C;  // bits 2-5: the record is skipped

// OP2 layout.
constexpr size_t kOp2Instruments = 175;
constexpr size_t kOp2Record = 36;
constexpr size_t kOp2Voice = 16;
// 8 + 175 * 36 = 6308. The 175 name fields of 32 bytes then end at 11908, which is kOp2BankSize.
constexpr size_t kOp2NamesOffset = 8 + kOp2Instruments * kOp2Record;
constexpr uint16_t kOp2DoubleVoice = 0x04;

// AIL layout.
constexpr size_t kAilEntry = 6;
constexpr uint8_t kAilPercussionBank = 127;
// Timbre lengths, counted from the length byte itself: 3 + 5 + 1 + 5 = 14 with one operator pair,
// and a further 5 + 1 + 5 makes 25 with two.
constexpr uint8_t kAilTwoOperator = 14;
constexpr uint8_t kAilFourOperator = 25;

// A stored feedback/connection byte may carry the 0xC0 register's output enables in bits 4
// and 5; the synthesizer sets those from the channel's pan, so only bits 0..3 are kept.
constexpr uint8_t kFeedbackConnectionBits = 0x0F;

// TMB layout.
constexpr size_t kTmbRecord = 13;

uint16_t Little16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint16_t Big16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }
uint32_t Little32(const uint8_t *bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}
// Takes the low 8 bits as two's complement: 0xF4 gives -12, and a value outside -128..127 wraps.
int8_t Signed(int value) { return static_cast<int8_t>(static_cast<uint8_t>(value)); }

// A fresh entry for `key`: the default instrument, overwriting any earlier one.
OplInstrument &MakeEntry(OplInstrumentMap *map, InstrumentKey key)
{
    // The index operator inserts a missing key. The assignment then clears what an earlier bank
    // left there, so a reader only has to set the fields its format has.
    OplInstrument &instrument = (*map)[key];
    instrument = OplInstrument();
    return instrument;
}

// The name of a 32-byte field, or the General MIDI name of the key when the field is empty.
void SetName(OplInstrument *instrument, const uint8_t *field, InstrumentKey key)
{
    // The mask drops the bank, so a variation bank shares the names of bank 0 and the index stays
    // within the 256 names.
    if (field == nullptr || field[0] == 0)
        instrument->name_ = kGmInstrumentNames[key & 0xFF];
    else
        instrument->name_.assign(reinterpret_cast<const char *>(field), kNameLength);
}

// An operator of five register bytes (0x20, 0x40, 0x60, 0x80, 0xE0) into the modulator or
// the carrier of `pair`.
void SetOperator(OplOperatorPair *pair, bool carrier, const uint8_t *bytes)
{
    uint8_t *const fields[5] = {
        carrier ? &pair->carrier_character_ : &pair->modulator_character_,
        carrier ? &pair->carrier_ksl_ : &pair->modulator_ksl_,
        carrier ? &pair->carrier_attack_decay_ : &pair->modulator_attack_decay_,
        carrier ? &pair->carrier_sustain_release_ : &pair->modulator_sustain_release_,
        carrier ? &pair->carrier_waveform_ : &pair->modulator_waveform_,
    };
    // Slot 1 receives the combined KSL/level byte here and is cut to its top two bits below, once
    // the level is split off: 0x4A becomes KSL 0x40 and level 0x0A.
    for (int index = 0; index < 5; ++index)
        *fields[index] = bytes[index];
    uint8_t *level = carrier ? &pair->carrier_level_ : &pair->modulator_level_;
    *level = bytes[1] & 0x3F;
    *fields[1] = bytes[1] & 0xC0;
}

// Steps of 1/64 semitone as a frequency ratio: 0 gives 1.0 and 64 gives 2^(1/12), about 1.059. A
// signed byte spans about two semitones either way.
double DetuneFactor(int detune) { return std::exp2((detune / 64.0) / 12.0); }

void ReadWoplInstrument(OplInstrumentMap *map, InstrumentKey key, const uint8_t *record)
{
    // Tested before MakeEntry, so a skipped record leaves an entry already under this key as it
    // was.
    const uint8_t flags = record[39];
    if (flags & kWoplUnsupportedFlags)
        return;
    OplInstrument &instrument = MakeEntry(map, key);
    SetName(&instrument, record, key);
    // A stored 12 becomes 0. AIL and TMB offsets lose the same 12, but OP2 offsets are kept as
    // stored.
    instrument.pairs_[0].note_offset_ = Signed(Signed(record[33]) - 12);
    instrument.pairs_[1].note_offset_ = Signed(Signed(record[35]) - 12);
    instrument.velocity_offset_ = Signed(record[36]);
    // Only pair 1 is detuned, which sets the two voices of a double-voice instrument slightly
    // apart.
    instrument.pairs_[1].fine_tune_ = DetuneFactor(Signed(record[37]));
    instrument.percussion_note_ = record[38];
    instrument.four_op_ = (flags & kWoplModeMask) == kWoplModeFourOperator;
    instrument.double_voice_ = (flags & kWoplModeMask) == kWoplModeDoubleVoice;
    instrument.pairs_[0].feedback_connection_ = record[40] & kFeedbackConnectionBits;
    instrument.pairs_[1].feedback_connection_ = record[41] & kFeedbackConnectionBits;
    // Within each pair the carrier's five bytes come before the modulator's, the reverse of the
    // AIL timbre.
    SetOperator(&instrument.pairs_[0], true, record + 42);
    SetOperator(&instrument.pairs_[0], false, record + 47);
    SetOperator(&instrument.pairs_[1], true, record + 52);
    SetOperator(&instrument.pairs_[1], false, record + 57);
}

// One OP2 voice of 16 bytes into `pair`: the modulator's character, attack/decay,
// sustain/release, waveform, key scale and level (bytes 0 to 5), the feedback/connection
// (6), the carrier's in the same order (7 to 12), and the note offset (14, little-endian).
void ReadOp2Voice(OplOperatorPair *pair, const uint8_t *voice)
{
    for (const bool carrier : {false, true})
    {
        // Byte 6 lies between the two operators and belongs to the whole voice, so the carrier
        // starts at 7.
        const uint8_t *bytes = voice + (carrier ? 7 : 0);
        // Reordered into the register order of SetOperator: 0x20, 0x40, 0x60, 0x80, 0xE0.
        const uint8_t registers[5] = {bytes[0], static_cast<uint8_t>((bytes[4] & 0xC0) | (bytes[5] & 0x3F)), bytes[1],
                                      bytes[2], bytes[3]};
        SetOperator(pair, carrier, registers);
    }
    pair->feedback_connection_ = voice[6] & kFeedbackConnectionBits;
    // Only the low byte counts: 0xFFF4 gives -12.
    pair->note_offset_ = Signed(Little16(voice + 14) & 0xFF);
}

// The AIL timbre's five operator bytes: character, KSL/level, attack/decay, sustain/release,
// waveform, the order of SetOperator.
void ReadAilTimbre(OplInstrument *instrument, const uint8_t *timbre, uint8_t length)
{
    instrument->pairs_[0].note_offset_ = Signed(Signed(timbre[2]) - 12);
    instrument->pairs_[1].note_offset_ = instrument->pairs_[0].note_offset_;
    SetOperator(&instrument->pairs_[0], false, timbre + 3);
    instrument->pairs_[0].feedback_connection_ = timbre[8] & kFeedbackConnectionBits;
    // The second pair has no byte of its own for this. Bit 7 of the shared byte is its connection
    // bit, and its feedback is 0.
    instrument->pairs_[1].feedback_connection_ = (timbre[8] >> 7) & 1;
    SetOperator(&instrument->pairs_[0], true, timbre + 9);
    if (length == kAilFourOperator)
    {
        SetOperator(&instrument->pairs_[1], false, timbre + 14);
        SetOperator(&instrument->pairs_[1], true, timbre + 20);
        instrument->four_op_ = 1;
    }
}
}  // namespace

bool LoadWoplBank(OplInstrumentMap *map, const uint8_t *data, size_t size)
{
    if (size < kWoplHeaderSize)
        return false;
    // The version is little-endian, but the two bank counts after it are big-endian.
    const unsigned version = Little16(data + 11);
    if (version > kWoplLastVersion)
        return false;
    const size_t melodic = Big16(data + 13);
    const size_t percussion = Big16(data + 15);
    const size_t banks = melodic + percussion;
    const bool has_bank_records = version >= 2;
    const size_t instrument_record = version >= 3 ? kWoplInstrumentRecordV3 : kWoplInstrumentRecord;
    const size_t per_bank = (has_bank_records ? kWoplBankRecord : 0) + 128 * instrument_record;
    // At most 131070 banks of 8482 bytes, about 1.1 billion, so the product fits even a 32-bit
    // size_t. This one test covers the record reads below, which make none of their own.
    if (size < kWoplHeaderSize + banks * per_bank)
        return false;
    // The bank records stand together ahead of the instruments, which follow as 128 per bank,
    // melodic banks first.
    const uint8_t *instruments = data + kWoplHeaderSize + (has_bank_records ? kWoplBankRecord * banks : 0);
    for (size_t index = 0; index < banks * 128; ++index)
    {
        const size_t bank = index / 128;
        const int program = static_cast<int>(index % 128);
        const bool is_percussion = bank >= melodic;
        InstrumentKey key = static_cast<InstrumentKey>(is_percussion ? 0x80 | program : program);
        // Before version 2 there is no bank number, so several melodic banks share the keys 0 to
        // 127 and a later record replaces an earlier one.
        if (has_bank_records)
        {
            const uint8_t *bank_record = data + kWoplHeaderSize + kWoplBankRecord * bank;
            const uint8_t lsb = bank_record[32];
            const uint8_t msb = bank_record[33];
            // A melodic bank with LSB 0 goes by its MSB: LSB 0, MSB 8 and program 5 give key
            // 0x0805. Percussion goes by the LSB alone.
            const uint8_t number = is_percussion || lsb != 0 ? lsb : msb;
            key = static_cast<InstrumentKey>(number << 8 | key);
        }
        ReadWoplInstrument(map, key, instruments + index * instrument_record);
    }
    return true;
}

bool LoadOp2Bank(OplInstrumentMap *map, const uint8_t *data, size_t size)
{
    if (size < kOp2BankSize)
        return false;
    for (size_t index = 0; index < kOp2Instruments; ++index)
    {
        const uint8_t *record = data + 8 + index * kOp2Record;
        // Records 128 to 174 are the drums of notes 35 to 81: 128 + 35 = 163 = 0x80 | 35, and 174
        // + 35 = 209 = 0x80 | 81.
        const InstrumentKey key = static_cast<InstrumentKey>(index < 128 ? index : index + 35);
        OplInstrument &instrument = MakeEntry(map, key);
        SetName(&instrument, data + kOp2NamesOffset + index * kNameField, key);
        // The second voice starts at byte 20, so its attack/decay bytes are 20 + 1 = 21 for the
        // modulator and 20 + 7 + 1 = 28 for the carrier.
        const uint16_t flags = Little16(record);
        // A second voice without attack/decay bytes is taken for an empty one.
        instrument.double_voice_ = (flags & kOp2DoubleVoice) && !(record[21] == 0 && record[28] == 0);
        // The stored byte is biased: 128 means no detuning.
        instrument.pairs_[1].fine_tune_ = DetuneFactor(record[2] - 128);
        instrument.percussion_note_ = record[3];
        ReadOp2Voice(&instrument.pairs_[0], record + 4);
        ReadOp2Voice(&instrument.pairs_[1], record + 4 + kOp2Voice);
    }
    return true;
}

bool LoadAilBank(OplInstrumentMap *map, const uint8_t *data, size_t size)
{
    for (size_t position = 0;; position += kAilEntry)
    {
        // The end marker is two bytes, shorter than an entry, so it is tested before the
        // full-entry bound; otherwise a directory ending at the last byte of the data would be
        // refused.
        if (position + 2 <= size && data[position] == 0xFF && data[position + 1] == 0xFF)
            return true;
        if (position + kAilEntry > size)
            return false;
        const uint8_t program = data[position];
        const uint8_t bank = data[position + 1];
        const size_t offset = Little32(data + position + 2);
        // In the percussion bank the program byte is the note: bank 127 with 35 gives 0x00A3,
        // while bank 1 with program 5 gives 0x0105.
        const InstrumentKey key = static_cast<InstrumentKey>(bank == kAilPercussionBank ? 0x80 | program
                                                                                         : (bank & 0x7F) << 8 | (program & 0x7F));
        OplInstrument &instrument = MakeEntry(map, key);
        SetName(&instrument, nullptr, key);
        // The offset is checked before its length byte is read.
        if (offset >= size)
            return false;
        const uint8_t length = data[offset];
        // Only the two known lengths pass, so the fixed offsets in ReadAilTimbre stay inside the
        // timbre.
        if (offset + length > size || (length != kAilTwoOperator && length != kAilFourOperator))
            return false;
        ReadAilTimbre(&instrument, data + offset, length);
    }
}

bool LoadTmbBank(OplInstrumentMap *map, const uint8_t *data, size_t size)
{
    if (size < kTmbBankSize)
        return false;
    // Records 0 to 127 are programs and 128 to 255 are percussion notes, so the index is already
    // the key.
    for (size_t index = 0; index < 256; ++index)
    {
        const uint8_t *record = data + index * kTmbRecord;
        const InstrumentKey key = static_cast<InstrumentKey>(index);
        OplInstrument &instrument = MakeEntry(map, key);
        SetName(&instrument, nullptr, key);
        // With no magic to go by, these limits are the only content test. They also make a mask on
        // the feedback/connection byte below unnecessary.
        if (record[8] > 15 || record[9] > 15 || record[10] > 15)
            return false;
        OplOperatorPair &pair = instrument.pairs_[0];
        pair.modulator_character_ = record[0];
        pair.carrier_character_ = record[1];
        pair.modulator_ksl_ = record[2] & 0xC0;
        pair.modulator_level_ = record[2] & 0x3F;
        pair.carrier_ksl_ = record[3] & 0xC0;
        pair.carrier_level_ = record[3] & 0x3F;
        pair.modulator_attack_decay_ = record[4];
        pair.carrier_attack_decay_ = record[5];
        pair.modulator_sustain_release_ = record[6];
        pair.carrier_sustain_release_ = record[7];
        pair.modulator_waveform_ = record[8];
        pair.carrier_waveform_ = record[9];
        pair.feedback_connection_ = record[10];
        pair.note_offset_ = Signed(Signed(record[11]) - 12);
        instrument.velocity_offset_ = Signed(record[12]);
    }
    return true;
}

bool LoadCheckedWoplBank(OplInstrumentMap *map, const uint8_t *data, size_t size)
{
    // The size test comes first, so memcmp has its 11 bytes to read.
    return size >= kWoplHeaderSize && std::memcmp(data, kWoplMagic, sizeof kWoplMagic) == 0 &&
           LoadWoplBank(map, data, size);
}

bool LoadCheckedOp2Bank(OplInstrumentMap *map, const uint8_t *data, size_t size)
{
    return size >= kOp2BankSize && std::memcmp(data, kOp2Magic, sizeof kOp2Magic) == 0 && LoadOp2Bank(map, data, size);
}

// Nothing is removed from the map beforehand, so a bank can be laid over the default one and
// replace only the keys it defines.
bool OplSynth::LoadBank(const uint8_t *data, size_t size)
{
    // In this order, the first that loads wins; AIL and TMB have no magic.
    return LoadCheckedWoplBank(&instruments_, data, size) || LoadCheckedOp2Bank(&instruments_, data, size) ||
           LoadAilBank(&instruments_, data, size) || LoadTmbBank(&instruments_, data, size);
}

// The result can be dropped: the OP2 reader fails only on a short size, and the full image size is
// passed.
void OplSynth::LoadDefaultBank() { LoadOp2Bank(&instruments_, kDefaultOplBank, kOp2BankSize); }
}  // namespace opl
