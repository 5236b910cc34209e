/*
 * Plays MIDI-style events on an emulated OPL3 chip by sharing 18 two-operator voices among 16
 * channels. NoteOn finds an instrument, picks a voice, loads its operators, sets its levels and
 * output, and last writes the frequency with the key-on bit. Controllers and pitch bend change the
 * channel and then rewrite the registers of the voices that belong to it. Render produces the
 * sound: it plays frames queued by earlier register changes, then fresh ones from the chip. It
 * also ages the voices and clears the touched marks, so "this frame" in the note logic means the
 * time since the last Render. Voices hold pointers into the instrument map, so its entries must
 * keep their addresses.
 */
#include "opl/opl_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace opl
{
namespace
{
// Voices 0 to 8 use the chip's first register set and 9 to 17 the second, which starts at 0x100.
constexpr uint16_t kVoiceChannelOffsets[kOplVoiceCount] = {0,     1,     2,     3,     4,     5,     6,     7,     8,
                                                           0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108};
// Offset of each voice's modulator. Three modulators are followed by their three carriers, hence
// the jump from 0x02 to 0x08: voice 3 has its character registers at 0x28 and 0x2B.
constexpr uint16_t kVoiceOperatorOffsets[kOplVoiceCount] = {0x00,  0x01,  0x02,  0x08,  0x09,  0x0A,
                                                            0x10,  0x11,  0x12,  0x100, 0x101, 0x102,
                                                            0x108, 0x109, 0x10A, 0x110, 0x111, 0x112};
// The voices that can be the first half of a four-operator pair, by bit of register 0x104.
constexpr int kFourOperatorPrimaries[6] = {0, 1, 2, 9, 10, 11};
constexpr uint8_t kCutSustainRelease = 0xFF;  // the fastest release

// Register bases of the synthesizer's writes: operator registers (carrier three above).
enum OplRegister : uint16_t
{
    kRegisterCharacter = 0x20,
    kRegisterLevel = 0x40,
    kRegisterAttackDecay = 0x60,
    kRegisterSustainRelease = 0x80,
    kRegisterWaveform = 0xE0,
    kRegisterFrequencyLow = 0xA0,
    kRegisterKeyBlock = 0xB0,
    kRegisterFeedbackConnection = 0xC0,
    kRegisterFourOperator = 0x104,
    kRegisterOpl3Mode = 0x105,
};
constexpr uint16_t kCarrier = 3;

// The output bits of register 0xC0 for a pan position.
uint8_t PanOutputBits(uint8_t pan)
{
    // The chip can only switch each side on or off, so the 128 pan positions fall into three
    // zones, and the centre, 64, sounds on both sides.
    if (pan < 32)
        return 0x10;  // left only
    if (pan < 96)
        return 0x30;
    return 0x20;  // right only
}

// Null stands for a voice that has not played since Reset and counts as two-operator.
bool IsFourOperator(const OplInstrument *instrument) { return instrument != nullptr && instrument->four_op_ != 0; }

// The range is in semitones and a bend of 1.0 is the whole of it: with range 2 the factor is
// 2^(2/12), about 1.122. No bend gives 1.0.
double BendFactor(double bend, int range) { return std::exp2(bend * range / 12.0); }
}  // namespace

OplSynth::OplSynth(uint32_t sample_rate) : sample_rate_(sample_rate)
{
    // The chip takes a rate of 0 as its native rate; so does the output filter.
    for (DcBlocker &coupling : output_coupling_)
        coupling.Configure(sample_rate == 0 ? kOplNativeRate : sample_rate);
    // chip_ is still null at this point; this first Reset creates it, so no register may be
    // written earlier.
    Reset();
}

OplSynth::~OplSynth() = default;

// The one way to the chip's registers in this code, which keeps an attached log complete and in
// order. A null log pointer means no logging.
void OplSynth::WriteChip(uint16_t chip_register, uint8_t value)
{
    if (register_log_ != nullptr)
        register_log_->push_back({chip_register, value});
    chip_->WriteChipRegister(chip_register, value);
}

// Returns chip, channels and voices to their starting state. The instrument map is not touched, so
// loaded banks survive.
void OplSynth::Reset()
{
    if (chip_ == nullptr)
        chip_ = std::make_unique<Opl3Chip>(sample_rate_);
    else
        chip_->ResetChip(sample_rate_);
    // Turns on OPL3 mode. Without it the second register set, which voices 9 to 17 need, and the
    // pan bits do not work, so it comes straight after the chip reset.
    WriteChip(kRegisterOpl3Mode, 1);
    midi_mode_ = kOplModeGm;
    for (DcBlocker &coupling : output_coupling_)
        coupling.Clear();
    for (int index = 0; index < 16; ++index)
    {
        channels_[index] = OplMidiChannel();
        channels_[index].number_ = static_cast<uint8_t>(index);
        // Index 9 is the tenth MIDI channel, the usual drum channel.
        channels_[index].drum_ = index == 9;
    }
    for (int index = 0; index < kOplVoiceCount; ++index)
    {
        OplVoice &voice = voices_[index];
        voice = OplVoice();
        voice.chip_index_ = static_cast<uint32_t>(index / kOplVoiceCount);
        voice.channel_offset_ = kVoiceChannelOffsets[index];
        voice.operator_offset_ = kVoiceOperatorOffsets[index];
        // Within each set of nine, voices 0 to 2 pair with 3 to 5, and 6 to 8 have no partner.
        // Voice 10, for example, is a primary with partner 13, and voice 13 points back to 10.
        const int within = index % 9;
        if (within < 3)
        {
            voice.four_op_primary_ = 1;
            voice.partner_ = &voices_[index + 3];
        }
        else if (within < 6)
            voice.partner_ = &voices_[index - 3];
    }
}

// Silences the sound at once: each voice gets the fastest release on both operators, then its key
// is turned off. The voices keep their channel but take the highest age, which puts them first in
// line among released voices after the next Render.
void OplSynth::SilenceChip()
{
    if (chip_ == nullptr)
        return;
    for (int index = 0; index < kOplVoiceCount; ++index)
    {
        OplVoice &voice = voices_[index];
        voice.touched_ = 1;
        voice.key_on_ = 0;
        voice.age_ = kOplVoiceUnused;
        WriteChip(static_cast<uint16_t>(kRegisterSustainRelease + voice.operator_offset_),
                  kCutSustainRelease);
        WriteChip(
            static_cast<uint16_t>(kRegisterSustainRelease + kCarrier + voice.operator_offset_),
            kCutSustainRelease);
        // The chip channel of voice i is channel i; its block and F-number stay as they are.
        const Opl3Channel &channel = chip_->Channel(index);
        // Block and F-number are read back from the chip, not from the voice, because
        // WriteRegister and PassRegister can change them behind the voice's back. Bit 5, the
        // key-on bit, is left at 0.
        WriteChip(static_cast<uint16_t>(kRegisterKeyBlock + voice.channel_offset_),
                  static_cast<uint8_t>(channel.block_ << 2 | channel.fnum_ >> 8));
    }
    // Frames already generated still hold the old sound and would be played first by Render.
    queued_frames_.clear();
}

// Tries up to three keys and returns null when none is in the map. Bank 8 with program 5 tries
// 0x0805, 0x0005 and 0x0000. On a drum channel the program picks the kit, so kit 16 with note 40
// tries 0x10A8, 0x00A8 and 0x0080.
const OplInstrument *OplSynth::LookupInstrument(int channel, int note) const
{
    const OplMidiChannel &midi = channels_[channel & 15];
    InstrumentKey key = midi.drum_ ? static_cast<InstrumentKey>(midi.program_ << 8 | 0x80 | (note & 127))
                                   : static_cast<InstrumentKey>(midi.bank_ << 8 | midi.program_);
    for (int fallback = 0; fallback < 3; ++fallback)
    {
        const auto found = instruments_.find(key);
        if (found != instruments_.end())
            return &found->second;
        // Bank or kit 0, then program 0 of bank 0 or note 0 of kit 0.
        key = static_cast<InstrumentKey>(fallback == 0 ? key & 0xFF : key & 0x80);
    }
    return nullptr;
}

// Starts a note on one voice, or on two for a double-voice or four-operator instrument.
// Out-of-range arguments are masked, not refused. The note is dropped when no instrument or voice
// is found.
void OplSynth::NoteOn(int channel, int note, int velocity)
{
    channel &= 15;
    note &= 127;
    velocity &= 127;
    OplMidiChannel *midi = &channels_[channel];
    for (const OplVoice &voice : voices_)
    {
        if (voice.channel_ == midi && voice.note_ == note && voice.key_on_ && voice.touched_)
            return;  // already started within this frame
    }
    // In MIDI a note-on with velocity 0 is a note-off.
    if (velocity == 0)
    {
        NoteOff(channel, note);
        return;
    }
    const OplInstrument *instrument = LookupInstrument(channel, note);
    if (instrument == nullptr)
        return;
    // For a double-voice instrument the attempt number is also the pair index. The second attempt
    // cannot take the voice the first one started, because that voice has age 0 and its key on. A
    // four-operator note returns after its first success.
    const int attempts = instrument->four_op_ || instrument->double_voice_ ? 2 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        OplVoice *voice = AllocateVoice(channel, *instrument, note);
        if (voice == nullptr)
            continue;
        if (!instrument->four_op_)
        {
            SetVoiceInstrument(voice, *instrument, attempt);
            StartVoice(voice, channel, note, velocity, *instrument);
            // This must come last: its second write carries the key-on bit, and the operators,
            // levels and output have to be in place when the sound starts.
            UpdateVoiceFrequency(voice);
            continue;
        }
        // A four-operator note: pair 0 on the primary voice, pair 1 on its partner, then the
        // primary keys both on.
        SetVoiceInstrument(voice, *instrument, 0);
        StartVoice(voice, channel, note, velocity, *instrument);
        // Never null here, since AllocateVoice returns only primaries for a four-operator
        // instrument and Reset gives each of those a partner.
        OplVoice *partner = voice->partner_;
        SetVoiceInstrument(partner, *instrument, 1);
        StartVoice(partner, channel, note, velocity, *instrument);
        UpdateVoiceFrequency(voice);
        return;
    }
}

// Binds a voice to its note and writes levels and output. SetVoiceInstrument must have run first,
// as both writes read the voice's operator pair. key_on_ is only noted here; UpdateVoiceFrequency
// sends it to the chip.
void OplSynth::StartVoice(OplVoice *voice, int channel, int note, int velocity, const OplInstrument &instrument)
{
    voice->channel_ = &channels_[channel];
    voice->key_on_ = 1;
    voice->touched_ = 1;
    voice->note_ = static_cast<uint8_t>(note);
    // Age 0 protects the voice from being taken until a Render has aged it.
    voice->age_ = 0;
    // Clamped: a wrapped sum would make a loud note near silent and a soft one loud.
    voice->velocity_ = static_cast<uint8_t>(std::clamp(velocity + instrument.velocity_offset_, 0, 127));
    UpdateVoiceLevels(voice);
    WriteVoiceOutput(*voice);
}

// Pan and feedback/connection share one register, so a change of either writes both. The voice
// must have a channel and an operator pair.
void OplSynth::WriteVoiceOutput(const OplVoice &voice)
{
    WriteChip(static_cast<uint16_t>(kRegisterFeedbackConnection + voice.channel_offset_),
              static_cast<uint8_t>(PanOutputBits(voice.channel_->pan_) | voice.operator_pair_->feedback_connection_));
}

// Picks a voice in this order: free, longest-standing released, oldest with the same instrument,
// then oldest that may be taken. Returns null when no voice qualifies, for example when all were
// started since the last Render.
OplVoice *OplSynth::AllocateVoice(int channel, const OplInstrument &instrument, int note)
{
    const bool four_op = instrument.four_op_ != 0;
    // A four-operator note can only start on a primary, so for it the other voices are left out of
    // every pass.
    const auto counts = [four_op](const OplVoice &voice) { return !four_op || voice.four_op_primary_; };
    // The oldest voice (strictly above age 0, the first of equal ages) that `accept` takes.
    const auto oldest = [this, &counts](auto accept) {
        OplVoice *best = nullptr;
        uint32_t best_age = 0;
        for (OplVoice &voice : voices_)
        {
            if (counts(voice) && accept(voice) && voice.age_ > best_age)
            {
                best = &voice;
                best_age = voice.age_;
            }
        }
        return best;
    };

    // First pass: a free voice at once, else the oldest released voice.
    OplVoice *released = nullptr;
    for (OplVoice &voice : voices_)
    {
        if (!counts(voice))
            continue;
        if (voice.channel_ == nullptr)
            return &voice;
        // A voice cut or released since the last Render is still touched and is passed over here,
        // though the later passes may take it.
        if (voice.key_on_ || voice.touched_)
            continue;
        // The age test keeps a voice that has already been cut from being cut again; it falls
        // through to the age comparison instead.
        if (voice.channel_->number_ == channel && voice.note_ == note && voice.age_ != kOplVoiceUnused)
        {
            // The same note released on this channel: cut, so the new note starts clean.
            CutVoice(&voice);
            if (IsFourOperator(voice.instrument_) && voice.partner_ != nullptr)
                CutVoice(voice.partner_);
            continue;
        }
        if (voice.age_ > (released == nullptr ? 0 : released->age_))
            released = &voice;
    }
    if (released != nullptr)
        return released;
    // Taking a voice that already has this instrument lets SetVoiceInstrument skip most of its
    // writes if the operator pair matches too.
    OplVoice *same = oldest([&instrument](const OplVoice &voice) { return voice.instrument_ == &instrument; });
    if (same != nullptr)
        return same;
    if (four_op)
        return oldest([](const OplVoice &) { return true; });
    // A two-operator note does not take a held half of a four-operator note.
    return oldest([](const OplVoice &voice) { return !(voice.key_on_ && IsFourOperator(voice.instrument_)); });
}

// Ends a voice's sound quickly. The release rate is raised before the key goes off, so the release
// runs at full speed. The instrument's own sustain/release values are overwritten, and
// SetVoiceInstrument has to restore them before the next note.
void OplSynth::CutVoice(OplVoice *voice)
{
    voice->touched_ = 1;
    voice->key_on_ = 0;
    voice->age_ = kOplVoiceUnused;
    WriteChip(static_cast<uint16_t>(kRegisterSustainRelease + voice->operator_offset_), kCutSustainRelease);
    WriteChip(static_cast<uint16_t>(kRegisterSustainRelease + kCarrier + voice->operator_offset_), kCutSustainRelease);
    WriteChip(static_cast<uint16_t>(kRegisterKeyBlock + voice->channel_offset_), static_cast<uint8_t>(voice->frequency_ >> 8));
}

// Rebuilds the whole mask from the instruments of the six primaries, so a voice's instrument_ must
// be updated before the call. Four-operator instruments on voices 0 and 9 give bits 0 and 3, or
// 0x09.
void OplSynth::WriteFourOperatorMask()
{
    uint8_t mask = 0;
    for (int bit = 0; bit < 6; ++bit)
    {
        if (IsFourOperator(voices_[kFourOperatorPrimaries[bit]].instrument_))
            mask = static_cast<uint8_t>(mask | 1 << bit);
    }
    WriteChip(kRegisterFourOperator, mask);
}

// Loads one operator pair into a voice's registers. The levels are left to StartVoice, as they
// depend on velocity and channel volume.
void OplSynth::SetVoiceInstrument(OplVoice *voice, const OplInstrument &instrument, int pair_index)
{
    const OplOperatorPair &pair = instrument.pairs_[pair_index];
    const uint16_t op = voice->operator_offset_;
    const auto write_sustain_release = [&]() {
        WriteChip(static_cast<uint16_t>(kRegisterSustainRelease + op), pair.modulator_sustain_release_);
        WriteChip(static_cast<uint16_t>(kRegisterSustainRelease + kCarrier + op), pair.carrier_sustain_release_);
    };
    // The registers already hold this pair, apart from sustain/release, which CutVoice or
    // SilenceChip may have replaced.
    if (voice->instrument_ == &instrument && voice->operator_pair_ == &pair)
    {
        write_sustain_release();
        return;
    }
    // Has to be read before instrument_ is replaced below.
    const bool was_four_op = IsFourOperator(voice->instrument_);
    voice->instrument_ = &instrument;
    voice->operator_pair_ = &pair;
    if (was_four_op != (instrument.four_op_ != 0))
    {
        // A two-operator note is taking one half of a pair, so the half that still has a
        // four-operator instrument is silenced too.
        if (voice->partner_ != nullptr && IsFourOperator(voice->partner_->instrument_) && !instrument.four_op_)
            CutVoice(voice->partner_);
        WriteFourOperatorMask();
    }
    // With the key now off, the key-on that ends NoteOn starts the envelope afresh.
    CutVoice(voice);
    // The release of the old sound is heard before the operators change.
    QueueFrames(kOplSwitchFrames);
    WriteChip(static_cast<uint16_t>(kRegisterCharacter + op), pair.modulator_character_);
    WriteChip(static_cast<uint16_t>(kRegisterCharacter + kCarrier + op), pair.carrier_character_);
    WriteChip(static_cast<uint16_t>(kRegisterAttackDecay + op), pair.modulator_attack_decay_);
    WriteChip(static_cast<uint16_t>(kRegisterAttackDecay + kCarrier + op), pair.carrier_attack_decay_);
    WriteChip(static_cast<uint16_t>(kRegisterWaveform + op), pair.modulator_waveform_);
    WriteChip(static_cast<uint16_t>(kRegisterWaveform + kCarrier + op), pair.carrier_waveform_);
    // Kept for last because the fast release must stay in force while the frames above are
    // generated.
    write_sustain_release();
}

// Writes the level registers from velocity and channel volume. Only operators that are heard
// directly are attenuated; one that modulates another keeps its stored level, since changing it
// would alter the timbre.
void OplSynth::UpdateVoiceLevels(OplVoice *voice)
{
    const OplInstrument *instrument = voice->instrument_;
    if (instrument == nullptr || voice->channel_ == nullptr)
        return;
    const OplOperatorPair &pair = *voice->operator_pair_;
    // The index runs from 0 to 15: 127 * 127 = 16129, shifted right by 10, is 15, and velocity 100
    // at volume 100 gives 9.
    const uint8_t attenuation = kOplVolumeTable[(voice->velocity_ * voice->channel_->volume_) >> 10];
    bool modulator_scaled = false;
    bool carrier_scaled = false;
    if (!instrument->four_op_)
    {
        carrier_scaled = true;
        // A connection bit of 1 means the two operators are added, so the modulator is heard as
        // well.
        modulator_scaled = (pair.feedback_connection_ & 1) != 0;
    }
    else
    {
        // The two connection bits choose among four layouts. With 0 and 0 only the last operator
        // is heard; with 1 and 0 the first and last; with 0 and 1 both carriers; with 1 and 1 all
        // but the first pair's carrier.
        const bool first = (instrument->pairs_[0].feedback_connection_ & 1) != 0;
        const bool second = (instrument->pairs_[1].feedback_connection_ & 1) != 0;
        if (&pair == &instrument->pairs_[0])
        {
            modulator_scaled = first;
            carrier_scaled = !first && second;
        }
        else
        {
            modulator_scaled = first && second;
            carrier_scaled = true;
        }
    }
    const auto level = [attenuation](uint8_t ksl, uint8_t total, bool scaled) {
        // The level has six bits, so a sum such as 50 + 20 is held at 63, the quietest; a larger
        // one would spill into the KSL bits.
        return static_cast<uint8_t>(ksl | (scaled ? std::min(63, total + attenuation) : total));
    };
    const uint16_t op = voice->operator_offset_;
    WriteChip(static_cast<uint16_t>(kRegisterLevel + op), level(pair.modulator_ksl_, pair.modulator_level_, modulator_scaled));
    WriteChip(static_cast<uint16_t>(kRegisterLevel + kCarrier + op),
              level(pair.carrier_ksl_, pair.carrier_level_, carrier_scaled));
}

// Computes block and F-number from note, offset, bend and detune, and writes them with the current
// key state. It therefore serves both to start a note and to retune one that is held or fading.
void OplSynth::UpdateVoiceFrequency(OplVoice *voice)
{
    const OplInstrument *instrument = voice->instrument_;
    if (instrument == nullptr || voice->channel_ == nullptr)
        return;
    if (instrument->four_op_ && voice->operator_pair_ != &instrument->pairs_[0])
        return;  // the primary voice writes the frequency of the pair
    const OplOperatorPair &pair = *voice->operator_pair_;
    // A drum sounds at the instrument's fixed note; the played note only selected the instrument.
    const int note = voice->channel_->drum_ ? instrument->percussion_note_ : voice->note_;
    const int n = note + pair.note_offset_;
    // Rounds down for negative notes too, so the table index stays within 0..11: -1 gives octave
    // -1 and index 11, and -12 gives octave -1 and index 0.
    const int octave = n >= 0 ? n / 12 : -((11 - n) / 12);
    const int base_number = kOplFnumTable[n - 12 * octave];
    // In floating point upwards: a high fixed note with a large offset shifts past 31 bits.
    const double base = octave >= 0 ? std::ldexp(base_number, octave) : base_number >> -octave;
    // Saturated: a wide bend range on a high note passes 32 bits.
    const double product = voice->channel_->bend_factor_ * pair.fine_tune_ * base;
    uint32_t fnum = 0;
    // Converting a double beyond the range of uint32_t is undefined, so the limit is tested first.
    if (product >= 4294967295.0)
        fnum = 0xFFFFFFFF;
    else if (product > 0)
        fnum = static_cast<uint32_t>(product);
    uint32_t block = 0;
    // The F-number has 10 bits. Each halving is made up for by one more block: 3000 becomes 1500,
    // then 750 with block 2.
    while (fnum > 1023)
    {
        fnum >>= 1;
        ++block;
    }
    // The block has three bits; a value of 8 would land on the key-on bit of the register.
    block = std::min<uint32_t>(block, 7);
    // Kept so that ReleaseVoice and CutVoice can turn the key off without changing the pitch.
    // Block 2 and 750 give 0x0AEE, written as 0xEE and, with the key on, 0x2A.
    voice->frequency_ = static_cast<uint16_t>(block << 10 | fnum);
    WriteChip(static_cast<uint16_t>(kRegisterFrequencyLow + voice->channel_offset_), static_cast<uint8_t>(voice->frequency_));
    WriteChip(static_cast<uint16_t>(kRegisterKeyBlock + voice->channel_offset_),
              static_cast<uint8_t>(voice->key_on_ << 5 | voice->frequency_ >> 8));
}

// Lets the note fade at its own release rate and pitch. The age is not reset, so released voices
// rank by the time since they started.
void OplSynth::ReleaseVoice(OplVoice *voice)
{
    voice->key_on_ = 0;
    voice->touched_ = 1;
    WriteChip(static_cast<uint16_t>(kRegisterKeyBlock + voice->channel_offset_), static_cast<uint8_t>(voice->frequency_ >> 8));
}

// Releases each matching voice, so both voices of a double-voice note end together.
void OplSynth::NoteOff(int channel, int note)
{
    const OplMidiChannel *midi = &channels_[channel & 15];
    note &= 127;
    // A voice keyed on within this frame is not released.
    for (OplVoice &voice : voices_)
    {
        if (voice.key_on_ && !voice.touched_ && voice.channel_ == midi && voice.note_ == note)
            ReleaseVoice(&voice);
    }
}

void OplSynth::ControlChange(int channel, int controller, int value)
{
    OplMidiChannel *midi = &channels_[channel & 15];
    controller &= 127;
    value &= 127;
    // Includes released voices, which keep their channel while they fade.
    const auto each_voice = [this, midi](auto update) {
        for (OplVoice &voice : voices_)
        {
            if (voice.channel_ == midi)
                update(&voice);
        }
    };
    switch (controller)
    {
        // What this controller means depends on the mode last set by SystemExclusive: a bank
        // number in GS, a drum switch in XG, and nothing in the other modes. Sounding notes are
        // not affected.
        case 0:  // bank select
            if (midi_mode_ == kOplModeGs)
                midi->bank_ = static_cast<uint8_t>(value);
            else if (midi_mode_ == kOplModeXg)
                midi->drum_ = value == 127;
            break;
        case 6:  // data entry: only the pitch-bend range
            // Parameter 0 is the bend range. Controllers 101 and 100, both with value 0, select
            // it, and data entry of 12 then sets 12 semitones.
            if (midi->rpn_ != 0)
                break;
            midi->bend_range_ = static_cast<uint8_t>(value);
            midi->bend_factor_ = BendFactor(midi->bend_, value);
            each_voice([this](OplVoice *voice) { UpdateVoiceFrequency(voice); });
            break;
        case 7:  // volume
            midi->volume_ = static_cast<uint8_t>(value);
            each_voice([this](OplVoice *voice) { UpdateVoiceLevels(voice); });
            break;
        case 10:  // pan
            midi->pan_ = static_cast<uint8_t>(value);
            each_voice([this](OplVoice *voice) {
                // WriteVoiceOutput reads the operator pair, which is set together with the
                // instrument.
                if (voice->instrument_ != nullptr)
                    WriteVoiceOutput(*voice);
            });
            break;
        case 32:  // bank select LSB
            if (midi_mode_ == kOplModeXg || midi_mode_ == kOplModeGm2)
                midi->bank_ = static_cast<uint8_t>(value);
            break;
        case 98:
        case 99:  // a non-registered parameter deselects the registered one
            midi->rpn_ = 0x3FFF;
            break;
        case 100:
            // The parameter number has 14 bits: this controller replaces the low seven and 101 the
            // high seven, so they can arrive in either order.
            midi->rpn_ = static_cast<uint16_t>((midi->rpn_ & 0x3F80) | value);
            break;
        case 101:
            midi->rpn_ = static_cast<uint16_t>((midi->rpn_ & 0x7F) | value << 7);
            break;
        default:
            break;
    }
}

// Only stored: the next NoteOn looks it up, and sounding notes keep their instrument.
void OplSynth::ProgramChange(int channel, int program) { channels_[channel & 15].program_ = static_cast<uint8_t>(program & 127); }

// The bend itself is stored beside its factor, so that a later change of the bend range can
// recompute the factor.
void OplSynth::PitchBend(int channel, double bend)
{
    OplMidiChannel *midi = &channels_[channel & 15];
    midi->bend_ = bend;
    midi->bend_factor_ = BendFactor(bend, midi->bend_range_);
    for (OplVoice &voice : voices_)
    {
        if (voice.channel_ == midi)
            UpdateVoiceFrequency(&voice);
    }
}

// Recognizes the few messages that change the mode or a channel's drum flag and ignores the rest.
// The leading 0xF0 is optional.
void OplSynth::SystemExclusive(const uint8_t *data, size_t length)
{
    if (length > 0 && data[0] == 0xF0)
    {
        ++data;
        --length;
    }
    if (length == 0)
        return;
    if (data[0] == 0x7E)
    {
        // Universal non-real-time: General MIDI on (1) or General MIDI 2 on (3).
        if (length == 5 && data[1] == 0x7F && data[2] == 0x09)
        {
            if (data[3] == 1)
                midi_mode_ = kOplModeGm;
            else if (data[3] == 3)
                midi_mode_ = kOplModeGm2;
        }
        return;
    }
    if (data[0] == 0x41)
    {
        // Ten bytes at least, which puts the value at index 7 within the data. A message with this
        // header selects GS mode, whatever address it writes to.
        if (length > 9 && data[2] == 0x42 && data[3] == 0x12)
        {
            midi_mode_ = kOplModeGs;
            if (data[4] == 0x40 && (data[5] & 0xF0) == 0x10 && data[6] == 0x15)
            {
                // The drum-part message: part 0 is channel 9, 1 to 9 are 0 to 8, the rest keep.
                const int part = data[5] & 0x0F;
                const int channel = part == 0 ? 9 : part < 10 ? part - 1 : part;
                channels_[channel].drum_ = data[7] != 0;
            }
        }
        return;
    }
    static const uint8_t kXgSystemOn[8] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    // The comparison includes the closing 0xF7, so all 8 bytes must be present.
    if (length > 7 && std::memcmp(data, kXgSystemOn, sizeof kXgSystemOn) == 0)
        midi_mode_ = kOplModeXg;
}

// Writes interleaved left and right samples, 2 * frames values in all.
void OplSynth::Render(int16_t *out, size_t frames)
{
    // Besides saving work, this keeps the last-frame reads at the end from indexing before the
    // buffer.
    if (frames == 0)
        return;
    // Every frame clears the touch marks and ages the voices by one; nothing reads them within
    // the call, so the call's whole span is applied at once (an age stops at kOplVoiceUnused).
    const uint32_t elapsed = frames >= kOplVoiceUnused ? kOplVoiceUnused : static_cast<uint32_t>(frames);
    for (OplVoice &voice : voices_)
    {
        voice.touched_ = 0;
        // Compares the distance to the limit instead of the sum, which could overflow 32 bits.
        if (voice.age_ != kOplVoiceUnused)
            voice.age_ = kOplVoiceUnused - voice.age_ <= elapsed ? kOplVoiceUnused : voice.age_ + elapsed;
    }
    size_t frame = 0;
    // Queued frames come first because the chip made them before the register writes that
    // followed.
    for (; frame < frames && !queued_frames_.empty(); ++frame)
    {
        out[2 * frame] = queued_frames_.front().left;
        out[2 * frame + 1] = queued_frames_.front().right;
        queued_frames_.pop_front();
    }
    if (frame < frames)
        chip_->GenerateFrames(out + 2 * frame, frames - frame);
    // Runs over queued and fresh frames alike, so the filters see one unbroken signal per side.
    for (size_t index = 0; index < 2 * frames; index += 2)
    {
        out[index] = output_coupling_[0].FilterToSixteenBits(out[index]);
        out[index + 1] = output_coupling_[1].FilterToSixteenBits(out[index + 1]);
    }
    current_left_ = out[2 * frames - 2];
    current_right_ = out[2 * frames - 1];
}

// Plays a raw register write, as a song made of register values needs, without updating any voice.
void OplSynth::WriteRegister(uint16_t chip_register, uint8_t value)
{
    if (chip_register >= 0xC0 && chip_register <= 0xCF)
        value |= 0x30;  // IMF songs are mono: both outputs on
    WriteChip(chip_register, value);
    // The chip advances one frame after each write, so consecutive writes take effect at separate
    // moments.
    QueueFrames(1);
}

// Runs the chip ahead of Render and stores the result unfiltered. The queue grows until Render
// plays it or SilenceChip drops it.
void OplSynth::QueueFrames(size_t count)
{
    for (size_t index = 0; index < count; ++index)
    {
        QueuedFrame frame{};
        chip_->GenerateFrame(&frame.left, &frame.right);
        queued_frames_.push_back(frame);
    }
}

// Unlike WriteRegister, forces no output bits and generates no frame, so several writes can take
// effect at the same moment.
void OplSynth::PassRegister(uint16_t chip_register, uint8_t value) { WriteChip(chip_register, value); }
}  // namespace opl
