// The OPL3 chip emulator: a Yamaha YMF262 FM synthesis chip, as far as General MIDI through
// the OPL synthesizer (opl_synth.h) and IMF register streams need it. 18 two-operator
// channels over 36 operators, four-operator pairing (register 0x104), eight waveforms,
// envelope generators with key-scaled rates, tremolo and vibrato, and the stereo output bits.
// Rhythm mode, the timers, the status register and the OPL2 compatibility switches are not
// there: the chip always behaves as an OPL3 with every waveform available.
//
// The chip runs at its native rate of 49716 samples a second and GenerateFrame resamples to
// the output rate by linear interpolation. All work is integer arithmetic on small tables
// computed from their rules at first use; nothing allocates after construction. The owner
// (the OPL synthesizer) calls every operation from one thread.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace opl
{
constexpr uint32_t kOplNativeRate = 49716;  // samples a second of the real chip
constexpr int kOplChannelCount = 18;
constexpr int kOplOperatorCount = 36;
constexpr int kOplNativeBlock = 256;  // native samples worked out channel by channel at once

class Opl3Chip;
struct Opl3Channel;

// The stage of an operator's envelope generator.
enum Opl3EnvelopeStage : int32_t
{
    kEnvelopeOff = -1,     // silent, returns 0
    kEnvelopeAttack = 0,   // rising towards level 0
    kEnvelopeDecay = 1,    // falling towards the sustain level
    kEnvelopeSustain = 2,  // held while the sustain bit is set, else released
    kEnvelopeRelease = 3,  // falling towards silence after key off
};

// The step of one envelope rate (attack, decay or release) with the key scaling applied: due
// every 2^shift samples (mask 0: every sample), by increment shifted by the pattern's entry.
struct Opl3EnvelopeRate
{
    uint16_t shift_ = 0;
    uint16_t mask_ = 0;
    uint16_t increment_ = 0;
    const uint8_t *pattern_ = nullptr;
};

// One operator (slot) of the chip: a phase generator, an envelope generator and a waveform.
struct Opl3Operator
{
    Opl3Chip *chip_ = nullptr;
    Opl3Channel *channel_ = nullptr;
    uint32_t phase_ = 0;
    uint16_t waveform_ = 0;
    uint16_t multiplier2_ = 1;  // twice the frequency multiplier
    int32_t envelope_stage_ = kEnvelopeOff;
    int16_t envelope_level_ = 511;  // 0 loudest .. 511 silent
    uint16_t output_level_ = 0;     // total level x 4
    uint16_t attack_rate_ = 0;
    uint16_t decay_rate_ = 0;
    uint16_t sustain_level_ = 0;
    uint16_t release_rate_ = 0;
    Opl3EnvelopeRate attack_step_;
    Opl3EnvelopeRate decay_step_;
    Opl3EnvelopeRate release_step_;
    uint16_t key_scale_shift_ = 0;
    uint16_t key_scale_level_ = 0;
    int16_t out_ = 0;
    int16_t previous_out_ = 0;  // with out_, the feedback memory
    uint8_t key_on_ = 0;
    uint8_t key_scale_rate_ = 0;
    uint8_t sustain_hold_ = 0;
    uint8_t tremolo_ = 0;
    uint8_t vibrato_ = 0;
};

// One two-operator channel; channels 0-2 and 9-11 also reach the two operators of the channel
// three above them, which they play as a four-operator channel while paired.
struct Opl3Channel
{
    Opl3Operator *operators_[4] = {nullptr, nullptr, nullptr, nullptr};
    Opl3Chip *chip_ = nullptr;
    uint16_t fnum_ = 0;  // 10-bit F-number
    uint16_t block_ = 0;
    uint32_t phase_step_ = 0;  // fnum_ << block_
    uint16_t key_scale_number_ = 0;
    uint16_t feedback_shift_ = 0;  // 0 for no feedback, else 9 - feedback
    uint16_t connection_ = 0;
    Opl3Channel *pair_ = nullptr;  // the channel three above while four-operator mode is on
    uint8_t enabled_ = 1;          // 0 for the second channel of an active pair
    uint8_t left_ = 0;
    uint8_t right_ = 0;
};

// Division of a signed value below 2^31 in magnitude by a divisor of 1..65535, truncating
// towards zero as `/` does, by a multiplication: the resampler divides by the output rate
// twice a frame. (The multiplier is floor(2^(31 + l) / d) + 1 with 2^l the least power of two
// not below d, which is exact for every such value.)
class Opl3RateDivider
{
  public:
    explicit Opl3RateDivider(uint32_t divisor = 1);
    int32_t Divide(int32_t value) const
    {
        const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        const uint32_t quotient = static_cast<uint32_t>((magnitude * multiplier_) >> shift_);
        return value < 0 ? -static_cast<int32_t>(quotient) : static_cast<int32_t>(quotient);
    }

  private:
    uint64_t multiplier_ = 0;
    uint32_t shift_ = 0;
};

// The chip's constant tables, computed from their rules.
const std::array<uint16_t, 256> &OplLogSineTable();        // -log2(sin) x 256
const std::array<uint16_t, 256> &OplExponentTable();       // 2^x x 1024 - 1024
const std::array<uint16_t, 128> &OplKeyScaleLevelTable();  // by fnum >> 6 | block << 4

class Opl3Chip
{
  public:
    explicit Opl3Chip(uint32_t output_rate);
    Opl3Chip(const Opl3Chip &) = delete;  // the channels and operators point into the chip
    Opl3Chip &operator=(const Opl3Chip &) = delete;

    // Clocks, depths and note select back to 0, links and rates rebuilt, the output rate set
    // (0 means the native rate) and the resampler cleared. Register values, key states and
    // envelopes are kept: notes that sound keep sounding.
    void ResetChip(uint32_t output_rate);
    // Register 0..0x1FF (0x100 and up is the second bank); unknown registers are ignored.
    void WriteChipRegister(uint16_t chip_register, uint8_t value);
    // One stereo frame at the output rate.
    void GenerateFrame(int16_t *left, int16_t *right);
    // Frames at the output rate, interleaved left and right: the same samples as as many calls
    // of GenerateFrame, worked out a block of native samples at a time.
    void GenerateFrames(int16_t *out, size_t frames);

    // The state, for inspection.
    const Opl3Channel &Channel(int index) const { return channels_[index]; }
    const Opl3Operator &Operator(int index) const { return operators_[index]; }
    uint32_t OutputRate() const { return output_rate_; }
    // The output of one operator step, as the channels compute it (exposed for tests).
    int16_t StepOperator(int operator_index, int16_t modulation, uint16_t feedback_shift);

  private:
    void LinkChannels();
    void GenerateNativeBlock(int count);
    void ComputeChannelBlock(const Opl3Channel *channel, int count, int32_t *left_sums, int32_t *right_sums);
    int16_t ComputeOperator(Opl3Operator *op, const Opl3Channel *channel, int32_t vibrato, int32_t modulation,
                            uint16_t feedback_shift, uint16_t clock, uint16_t tremolo_level);
    void AdvanceClocks();
    void WriteOperatorRegister(int group, Opl3Operator *op, uint8_t value);
    void WriteChannelRegister(int group, Opl3Channel *channel, uint8_t value);
    void WriteFourOperatorEnables(uint8_t value);
    void UpdateKeyScaleNumber(Opl3Channel *channel);
    void UpdateRates(Opl3Operator *op) const;
    void UpdateKeyScaleLevel(Opl3Operator *op) const;

    uint32_t output_rate_ = kOplNativeRate;
    Opl3RateDivider rate_divider_;  // by output_rate_, while it is 65535 or less
    uint32_t rate_accumulator_ = 0;
    int16_t last_left_ = 0;
    int16_t last_right_ = 0;
    int16_t next_left_ = 0;
    int16_t next_right_ = 0;
    // The native samples of the current block, made for frames already asked for (empty
    // between calls, so a register write never meets samples made before it).
    int native_count_ = 0;
    int native_index_ = 0;
    int16_t native_left_[kOplNativeBlock] = {};
    int16_t native_right_[kOplNativeBlock] = {};
    // The clocks each native sample of the block reads.
    uint16_t block_clock_[kOplNativeBlock] = {};
    uint16_t block_tremolo_[kOplNativeBlock] = {};
    uint8_t block_vibrato_[kOplNativeBlock] = {};
    Opl3Channel channels_[kOplChannelCount];
    Opl3Operator operators_[kOplOperatorCount];
    uint16_t clock_ = 0;
    uint16_t tremolo_clock_ = 0;  // 0..13439
    uint16_t tremolo_level_ = 0;
    uint16_t vibrato_tick_ = 0;   // 0..1023
    uint16_t vibrato_clock_ = 0;  // 0..7
    uint8_t note_select_ = 0;
    uint8_t tremolo_deep_ = 0;
    uint8_t vibrato_deep_ = 0;
};
}  // namespace opl
