// The OPL MIDI synthesizer: MIDI channel messages turned into register writes for one
// emulated OPL3 chip (opl3_chip.h), rendered as signed 16-bit stereo frames. General MIDI
// music plays with FM instruments from an instrument bank (opl_banks.h) over the chip's 18
// two-operator channels as voices, with four-operator and double-voice instruments. IMF
// songs write chip registers through WriteRegister directly.
//
// The owner constructs it once with the output rate and loads its bank; every other
// operation runs on one thread (the audio device's), in time order. Reset leaves the
// instrument map and the queued frames alone. Nothing is locked; nothing is printed.

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kri/dc_blocker.h"
#include "opl/opl3_chip.h"

namespace opl
{
// Melodic instruments are bank << 8 | program; percussion instruments kit << 8 | 0x80 | note.
using InstrumentKey = uint16_t;

// How bank-select controllers are read; set by system-exclusive messages.
enum OplMidiMode : int32_t
{
    kOplModeGm = 0,   // bank select ignored
    kOplModeGs = 1,   // controller 0 selects the bank
    kOplModeXg = 2,   // controller 0 127 makes a drum channel, 32 selects the bank
    kOplModeGm2 = 3,  // controller 32 selects the bank
};

// Attenuation in total-level steps by the top four bits of velocity x volume.
constexpr uint8_t kOplVolumeTable[16] = {80, 63, 40, 36, 32, 28, 23, 21, 19, 17, 15, 14, 13, 12, 11, 10};
// F-numbers of C to B at block 0.
constexpr uint16_t kOplFnumTable[12] = {345, 365, 387, 410, 435, 460, 488, 517, 547, 580, 615, 651};
constexpr uint32_t kOplVoiceUnused = 0xFFFFFFFF;  // the age of a cut or never used voice
constexpr int kOplVoiceCount = 18;
constexpr int kOplSwitchFrames = 48;  // rendered ahead when a voice changes instrument

// The register values of one two-operator voice of an instrument; the modulator is the
// first operator, the carrier the second.
struct OplOperatorPair
{
    uint8_t modulator_character_ = 0;  // register 0x20: tremolo, vibrato, sustain, KSR, multiplier
    uint8_t carrier_character_ = 0;
    uint8_t modulator_ksl_ = 0;  // bits 6 and 7 of register 0x40
    uint8_t carrier_ksl_ = 0;
    uint8_t modulator_level_ = 0;  // total level 0..63
    uint8_t carrier_level_ = 0;
    uint8_t modulator_attack_decay_ = 0;
    uint8_t carrier_attack_decay_ = 0;
    uint8_t modulator_sustain_release_ = 0;
    uint8_t carrier_sustain_release_ = 0;
    uint8_t feedback_connection_ = 0;  // bits 0..3 of register 0xC0; bit 0 set: additive
    uint8_t modulator_waveform_ = 0;
    uint8_t carrier_waveform_ = 0;
    int8_t note_offset_ = 0;   // semitones added to the note
    double fine_tune_ = 1.0;  // a frequency factor
};

struct OplInstrument
{
    std::string name_;
    uint8_t four_op_ = 0;       // pair 0 on the primary voice, pair 1 on its partner
    uint8_t double_voice_ = 0;  // two independent voices a note, pairs 0 and 1
    uint8_t percussion_note_ = 0;  // the note played on a drum channel
    int8_t velocity_offset_ = 0;
    OplOperatorPair pairs_[2];
};

using OplInstrumentMap = std::unordered_map<InstrumentKey, OplInstrument>;

struct OplMidiChannel
{
    uint8_t number_ = 0;
    uint8_t drum_ = 0;
    uint8_t bank_ = 0;
    uint8_t program_ = 0;
    uint8_t volume_ = 127;
    uint8_t pan_ = 64;
    double bend_ = 0.0;         // the last pitch bend, in the caller's units
    double bend_factor_ = 1.0;  // 2^(bend_ x bend_range_ / 12)
    uint16_t rpn_ = 0x3FFF;     // the registered parameter selected; 0x3FFF for none
    uint8_t bend_range_ = 2;    // semitones
};

// One chip channel used as a voice.
struct OplVoice
{
    uint32_t chip_index_ = 0;
    OplMidiChannel *channel_ = nullptr;  // none while free
    const OplInstrument *instrument_ = nullptr;
    const OplOperatorPair *operator_pair_ = nullptr;
    uint16_t channel_offset_ = 0;   // added to registers 0xA0, 0xB0, 0xC0
    uint16_t operator_offset_ = 0;  // added to the operator registers
    uint8_t four_op_primary_ = 0;
    OplVoice *partner_ = nullptr;  // the other half of its four-operator pair
    uint8_t key_on_ = 0;
    uint8_t touched_ = 0;  // keyed on or off since the last rendered frame
    uint8_t note_ = 0;
    uint8_t velocity_ = 0;
    uint16_t frequency_ = 0;  // block << 10 | F-number, as last written
    uint32_t age_ = kOplVoiceUnused;  // frames since key on
};

// A register write as the synthesizer sent it to the chip.
struct OplRegisterWrite
{
    uint16_t chip_register;
    uint8_t value;
    bool operator==(const OplRegisterWrite &other) const
    {
        return chip_register == other.chip_register && value == other.value;
    }
};

class OplSynth
{
  public:
    explicit OplSynth(uint32_t sample_rate);
    virtual ~OplSynth();
    OplSynth(const OplSynth &) = delete;  // the voices point into the synthesizer
    OplSynth &operator=(const OplSynth &) = delete;

    // Banks (opl_banks.h): true when a bank format was recognised and loaded. Entries of the
    // same key are overwritten, others kept.
    bool LoadBank(const uint8_t *data, size_t size);
    void LoadDefaultBank();

    void Reset();
    // Ends whatever the chip plays, MIDI voices and IMF channels alike: every channel keyed
    // off at its own pitch with both operators cut to the fastest release, the voices marked
    // cut and the queued frames dropped. For a song that is stopped or switched; Reset alone
    // leaves sounding operators sounding.
    void SilenceChip();
    void NoteOn(int channel, int note, int velocity);
    void NoteOff(int channel, int note);
    void ControlChange(int channel, int controller, int value);
    void ProgramChange(int channel, int program);
    void PitchBend(int channel, double bend);  // (bend MSB - 64) / 127 in this program
    void SystemExclusive(const uint8_t *data, size_t length);
    // `frames` interleaved stereo frames.
    void Render(int16_t *out, size_t frames);
    // An IMF register write: 0xC0..0xCF get both outputs on; one frame is queued after it.
    void WriteRegister(uint16_t chip_register, uint8_t value);
    void QueueFrames(size_t count);
    void PassRegister(uint16_t chip_register, uint8_t value);  // straight to the chip

    // The state, for inspection.
    const OplInstrumentMap &Instruments() const { return instruments_; }
    OplInstrumentMap &Instruments() { return instruments_; }
    const OplMidiChannel &MidiChannel(int channel) const { return channels_[channel]; }
    const OplVoice &Voice(int voice) const { return voices_[voice]; }
    int32_t MidiMode() const { return midi_mode_; }
    size_t QueuedFrameCount() const { return queued_frames_.size(); }
    const Opl3Chip *Chip() const { return chip_.get(); }
    // Every register write sent to the chip from now on is appended to `log` (none: stop).
    void RecordRegisterWrites(std::vector<OplRegisterWrite> *log) { register_log_ = log; }
    // The instrument a note on this channel would play; null when there is none.
    const OplInstrument *LookupInstrument(int channel, int note) const;

  private:
    struct QueuedFrame
    {
        int16_t left;
        int16_t right;
    };

    void WriteChip(uint16_t chip_register, uint8_t value);
    OplVoice *AllocateVoice(int channel, const OplInstrument &instrument, int note);
    void StartVoice(OplVoice *voice, int channel, int note, int velocity, const OplInstrument &instrument);
    void CutVoice(OplVoice *voice);
    void SetVoiceInstrument(OplVoice *voice, const OplInstrument &instrument, int pair);
    void WriteFourOperatorMask();
    void UpdateVoiceLevels(OplVoice *voice);
    void UpdateVoiceFrequency(OplVoice *voice);
    void WriteVoiceOutput(const OplVoice &voice);
    void ReleaseVoice(OplVoice *voice);

    std::unique_ptr<Opl3Chip> chip_;
    uint32_t sample_rate_;
    int16_t current_left_ = 0;
    int16_t current_right_ = 0;
    std::deque<QueuedFrame> queued_frames_;
    OplMidiChannel channels_[16];
    OplVoice voices_[kOplVoiceCount];
    int32_t midi_mode_ = kOplModeGm;
    OplInstrumentMap instruments_;
    std::vector<OplRegisterWrite> *register_log_ = nullptr;
    // The rendered frames lose the chip's level-dependent offset (left, right); cleared by
    // Reset.
    DcBlocker output_coupling_[2];
};
}  // namespace opl
