#include "opl/opl3_chip.h"

#include <algorithm>
#include <cmath>

namespace opl
{
namespace
{
constexpr uint16_t kSilentLogSine = 2137;  // the log-sine table's first entry: next to silence
constexpr uint16_t kTremoloPeriod = 13440;
constexpr uint16_t kVibratoTicks = 1024;

// Shift amounts of the envelope step, by the low two bits of the rate's index.
constexpr uint8_t kRatePatterns[4][8] = {
    {1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 0, 0, 1, 0},
    {1, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0, 0},
};
// Twice the frequency multiplier, by the register's low four bits.
constexpr uint16_t kMultipliers2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// The key-scale level shift by the register's two KSL bits (8 silences the scaling).
constexpr uint16_t kKeyScaleShifts[4] = {8, 1, 2, 0};
// The operator of an operator register's low five bits; -1 for the holes.
constexpr int8_t kOperatorSlots[32] = {0,  1,  2,  3,  4,  5,  -1, -1, 6,  7,  8,  9,  10, 11, -1, -1,
                                       12, 13, 14, 15, 16, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The first operator of each channel; the second is three above it.
constexpr uint8_t kChannelOperators[kOplChannelCount] = {0,  1,  2,  6,  7,  8,  12, 13, 14,
                                                         18, 19, 20, 24, 25, 26, 30, 31, 32};
// The four-operator pairs of register 0x104, by bit.
constexpr uint8_t kFourOperatorPairs[6] = {0, 1, 2, 9, 10, 11};
// The key-scale level base by the top four F-number bits.
constexpr uint8_t kKeyScaleLevelBase[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};

// The attenuation past which an operator's output magnitude is 0: the exponent's shift by
// total >> 8 reaches 12 there, above the 11 bits of 2^x x 1024.
constexpr uint32_t kSilentTotal = 12 * 256;
// The sign bit of a waveform table entry; the bits below it hold the waveform's attenuation.
constexpr uint16_t kWaveformNegative = 0x8000;

uint32_t ApplyWaveform(const std::array<uint16_t, 256> &log_sine, uint16_t waveform, uint32_t x,
                       uint32_t attenuation, bool *negative);

struct ChipTables
{
    std::array<uint16_t, 256> log_sine;
    std::array<uint16_t, 256> exponent;
    std::array<uint16_t, 128> key_scale_level;
    // By waveform and the low ten bits of phase plus modulation: the waveform's attenuation,
    // with kWaveformNegative where the output is negative (ApplyWaveform, looked up).
    uint16_t waveform[8][1024];
    // By total attenuation up to kSilentTotal: the output magnitude, 2^(-total / 256) x 2048.
    uint16_t magnitude[kSilentTotal + 1];

    ChipTables()
    {
        const double pi = std::acos(-1.0);
        for (int i = 0; i < 256; ++i)
        {
            log_sine[i] = static_cast<uint16_t>(std::lround(-std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0));
            exponent[i] = static_cast<uint16_t>(std::lround(std::exp2((255 - i) / 256.0) * 1024.0) - 1024);
        }
        for (int index = 0; index < 128; ++index)
        {
            const int block = index >> 4;
            const int level = 4 * kKeyScaleLevelBase[index & 15] - 32 * (7 - block);
            key_scale_level[index] = static_cast<uint16_t>(std::max(0, level));
        }
        for (uint16_t wave = 0; wave < 8; ++wave)
            for (uint32_t x = 0; x < 1024; ++x)
            {
                bool negative = false;
                const uint32_t attenuation = ApplyWaveform(log_sine, wave, x, 0, &negative);
                waveform[wave][x] = static_cast<uint16_t>(attenuation | (negative ? kWaveformNegative : 0));
            }
        for (uint32_t total = 0; total < kSilentTotal; ++total)
            magnitude[total] = static_cast<uint16_t>(((exponent[total & 0xFF] + 1024) >> (total >> 8)) * 2);
        magnitude[kSilentTotal] = 0;
    }
};

// Made before main: the operators read them on every step.
const ChipTables kTables;

const ChipTables &Tables() { return kTables; }

// The register groups of the operator and channel registers.
enum RegisterGroup
{
    kGroupCharacter = 0x20,
    kGroupLevel = 0x40,
    kGroupAttackDecay = 0x60,
    kGroupSustainRelease = 0x80,
    kGroupFrequencyLow = 0xA0,
    kGroupKeyBlock = 0xB0,
    kGroupFeedbackConnection = 0xC0,
    kGroupWaveform = 0xE0,
};

// One of the attack, decay or release rates made into its step.
void ComputeRate(uint16_t rate, uint16_t key_scale, Opl3EnvelopeRate *step)
{
    const int n = key_scale + 4 * rate;
    if (n < 48)
    {
        step->shift_ = static_cast<uint16_t>(12 - (n >> 2));
        step->mask_ = static_cast<uint16_t>((1 << step->shift_) - 1);
        step->increment_ = 1;
    }
    else
    {
        step->shift_ = 0;
        step->mask_ = 0;
        step->increment_ = static_cast<uint16_t>(1 << ((n >> 2) - 12));
    }
    step->pattern_ = kRatePatterns[n & 3];
}

void KeyOn(Opl3Operator *op)
{
    if (op == nullptr || op->key_on_)
        return;
    op->key_on_ = 1;
    op->phase_ = 0;
    if (op->attack_rate_ == 15)
    {
        op->envelope_stage_ = kEnvelopeDecay;
        op->envelope_level_ = 0;
    }
    else
        op->envelope_stage_ = kEnvelopeAttack;
}

void KeyOff(Opl3Operator *op)
{
    if (op == nullptr || !op->key_on_)
        return;
    op->key_on_ = 0;
    if (op->envelope_stage_ != kEnvelopeOff && op->envelope_stage_ != kEnvelopeRelease)
        op->envelope_stage_ = kEnvelopeRelease;
}

// Whether a rate's step is due on this sample (a rate of 0 never steps), with its level
// change in amount (0 when not due). Worked out without a branch: the steps of the operators
// come in patterns of their own, which a branch would keep guessing wrong.
inline bool DueStep(const Opl3EnvelopeRate &step, uint16_t rate, uint16_t clock, int *amount)
{
    const bool due = (rate != 0) & ((clock & step.mask_) == 0);
    const int change = step.increment_ >> step.pattern_[(clock >> step.shift_) & 7];
    *amount = due ? change : 0;
    return due;
}

// The release step; false when the operator has fallen silent (it then returns 0).
inline bool StepRelease(Opl3Operator *op, uint16_t clock)
{
    int amount = 0;
    const bool due = DueStep(op->release_step_, op->release_rate_, clock, &amount);
    const int level = op->envelope_level_ + amount;
    if (due && level > 510)
    {
        op->envelope_level_ = 511;
        op->envelope_stage_ = kEnvelopeOff;
        return false;
    }
    op->envelope_level_ = static_cast<int16_t>(level);
    return true;
}

// One envelope step; false when the operator is silent. A step that is not due changes no
// level (its amount is 0) and no stage.
inline bool StepEnvelope(Opl3Operator *op, uint16_t clock)
{
    switch (op->envelope_stage_)
    {
        case kEnvelopeAttack:
        {
            int amount = 0;
            const bool due = DueStep(op->attack_step_, op->attack_rate_, clock, &amount);
            const int level = op->envelope_level_ + ((amount * (-op->envelope_level_ - 1)) >> 3);
            if (due && level <= 0)
            {
                op->envelope_level_ = 0;
                op->envelope_stage_ = kEnvelopeDecay;
            }
            else
                op->envelope_level_ = static_cast<int16_t>(level);
            return true;
        }
        case kEnvelopeDecay:
        {
            int amount = 0;
            DueStep(op->decay_step_, op->decay_rate_, clock, &amount);
            const int level = op->envelope_level_ + amount;
            // The decay ends as soon as the level has reached the sustain level, due or not:
            // with a decay rate of 0 and sustain level 0 the operator passes to its sustain
            // (and, without the sustain bit, its release) right after the attack.
            if (level >= op->sustain_level_)
            {
                op->envelope_level_ = static_cast<int16_t>(op->sustain_level_);
                op->envelope_stage_ = kEnvelopeSustain;
            }
            else
                op->envelope_level_ = static_cast<int16_t>(level);
            return true;
        }
        case kEnvelopeSustain:
            if (op->sustain_hold_)
                return true;
            return StepRelease(op, clock);
        case kEnvelopeRelease:
            return StepRelease(op, clock);
        default:
            return false;
    }
}

// The attenuation A (after the waveform's log-sine term) and the sign of the output, for the
// 16-bit phase-plus-modulation value x (of which the low ten bits count). The operators read
// it through the waveform table made from it.
uint32_t ApplyWaveform(const std::array<uint16_t, 256> &log_sine, uint16_t waveform, uint32_t x,
                       uint32_t attenuation, bool *negative)
{
    const uint32_t lo = x & 0xFF;
    const bool h = (x & 0x100) != 0;
    const bool s = (x & 0x200) != 0;
    const bool bit7 = (x & 0x80) != 0;
    *negative = false;
    switch (waveform)
    {
        case 0:  // sine
            *negative = s;
            return attenuation + log_sine[h ? lo ^ 0xFF : lo];
        case 1:  // half sine
            return attenuation + (s ? kSilentLogSine : log_sine[h ? lo ^ 0xFF : lo]);
        case 2:  // absolute sine
            return attenuation + log_sine[h ? lo ^ 0xFF : lo];
        case 3:  // pulse sine
            return attenuation + (h ? kSilentLogSine : log_sine[lo]);
        case 4:  // alternating sine
        {
            if (s)
                return attenuation + kSilentLogSine;
            const uint32_t folded = bit7 ? lo ^ 0xFF : lo;
            *negative = h;
            return attenuation + log_sine[(folded * 2) & 0xFE];
        }
        case 5:  // camel sine
        {
            if (s)
                return attenuation + kSilentLogSine;
            const uint32_t doubled = (lo * 2) & 0xFF;
            return attenuation + log_sine[bit7 ? doubled ^ 0xFF : doubled];
        }
        case 6:  // square
            *negative = s;
            return attenuation;
        default:  // derived square
            *negative = s;
            return attenuation + (((x & 0x1FF) ^ (s ? 0x1FFu : 0u)) * 8);
    }
}
}  // namespace

Opl3RateDivider::Opl3RateDivider(uint32_t divisor)
{
    uint32_t power = 0;
    while ((uint32_t{1} << power) < divisor)
        ++power;
    shift_ = 31 + power;
    multiplier_ = (uint64_t{1} << shift_) / divisor + 1;
}

const std::array<uint16_t, 256> &OplLogSineTable() { return Tables().log_sine; }
const std::array<uint16_t, 256> &OplExponentTable() { return Tables().exponent; }
const std::array<uint16_t, 128> &OplKeyScaleLevelTable() { return Tables().key_scale_level; }

Opl3Chip::Opl3Chip(uint32_t output_rate)
{
    ResetChip(output_rate);
}

void Opl3Chip::LinkChannels()
{
    for (int index = 0; index < kOplChannelCount; ++index)
    {
        Opl3Channel &channel = channels_[index];
        const int first = kChannelOperators[index];
        const bool can_pair = (index % 9) < 3;
        channel.chip_ = this;
        channel.operators_[0] = &operators_[first];
        channel.operators_[1] = &operators_[first + 3];
        channel.operators_[2] = can_pair ? &operators_[first + 6] : nullptr;
        channel.operators_[3] = can_pair ? &operators_[first + 9] : nullptr;
        operators_[first].chip_ = this;
        operators_[first].channel_ = &channel;
        operators_[first + 3].chip_ = this;
        operators_[first + 3].channel_ = &channel;
    }
}

void Opl3Chip::ResetChip(uint32_t output_rate)
{
    clock_ = 0;
    tremolo_clock_ = 0;
    tremolo_level_ = 0;
    vibrato_tick_ = 0;
    vibrato_clock_ = 0;
    note_select_ = 0;
    tremolo_deep_ = 0;
    vibrato_deep_ = 0;
    LinkChannels();
    for (Opl3Operator &op : operators_)
        UpdateRates(&op);
    output_rate_ = output_rate == 0 ? kOplNativeRate : output_rate;
    rate_divider_ = Opl3RateDivider(output_rate_ <= 0xFFFF ? output_rate_ : 1);
    rate_accumulator_ = 0;
    last_left_ = last_right_ = next_left_ = next_right_ = 0;
    native_count_ = native_index_ = 0;
}

void Opl3Chip::UpdateRates(Opl3Operator *op) const
{
    const uint16_t key_scale = op->channel_->key_scale_number_ >> (op->key_scale_rate_ ? 0 : 2);
    ComputeRate(op->attack_rate_, key_scale, &op->attack_step_);
    if (op->attack_rate_ == 15)
        op->attack_step_.increment_ = 4095;
    ComputeRate(op->decay_rate_, key_scale, &op->decay_step_);
    ComputeRate(op->release_rate_, key_scale, &op->release_step_);
}

void Opl3Chip::UpdateKeyScaleLevel(Opl3Operator *op) const
{
    const Opl3Channel *channel = op->channel_;
    op->key_scale_level_ = Tables().key_scale_level[(channel->fnum_ >> 6) | (channel->block_ << 4)] >> op->key_scale_shift_;
}

void Opl3Chip::UpdateKeyScaleNumber(Opl3Channel *channel)
{
    const uint16_t high = note_select_ ? channel->fnum_ >> 9 : (channel->fnum_ >> 8) & 1;
    channel->key_scale_number_ = static_cast<uint16_t>(high | (channel->block_ << 1));
    for (Opl3Operator *op : channel->operators_)
    {
        if (op == nullptr)
            continue;
        UpdateRates(op);
        UpdateKeyScaleLevel(op);
    }
}

void Opl3Chip::WriteChipRegister(uint16_t chip_register, uint8_t value)
{
    const int bank = (chip_register >> 8) & 1;
    const int address = chip_register & 0xFF;
    if (bank == 0 && address == 0x08)
    {
        note_select_ = (value >> 6) & 1;
        for (Opl3Channel &channel : channels_)
            UpdateKeyScaleNumber(&channel);
        return;
    }
    if (bank == 0 && address == 0xBD)
    {
        tremolo_deep_ = (value >> 7) & 1;
        vibrato_deep_ = (value >> 6) & 1;
        return;
    }
    if (bank == 1 && address == 0x04)
    {
        WriteFourOperatorEnables(value);
        return;
    }
    const int group = address & 0xE0;
    if (group == kGroupCharacter || group == kGroupLevel || group == kGroupAttackDecay || group == kGroupSustainRelease ||
        group == kGroupWaveform)
    {
        const int slot = kOperatorSlots[address & 0x1F];
        if (slot >= 0)
            WriteOperatorRegister(group, &operators_[slot + 18 * bank], value);
        return;
    }
    const int channel_group = address & 0xF0;
    const int channel_index = address & 0x0F;
    if ((channel_group == kGroupFrequencyLow || channel_group == kGroupKeyBlock ||
         channel_group == kGroupFeedbackConnection) &&
        channel_index <= 8)
        WriteChannelRegister(channel_group, &channels_[channel_index + 9 * bank], value);
}

void Opl3Chip::WriteOperatorRegister(int group, Opl3Operator *op, uint8_t value)
{
    switch (group)
    {
        case kGroupCharacter:
            op->tremolo_ = (value >> 7) & 1;
            op->vibrato_ = (value >> 6) & 1;
            op->sustain_hold_ = (value >> 5) & 1;
            op->key_scale_rate_ = (value >> 4) & 1;
            UpdateRates(op);
            op->multiplier2_ = kMultipliers2[value & 15];
            break;
        case kGroupLevel:
            op->key_scale_shift_ = kKeyScaleShifts[value >> 6];
            UpdateKeyScaleLevel(op);
            op->output_level_ = static_cast<uint16_t>((value & 63) * 4);
            break;
        case kGroupAttackDecay:
            op->attack_rate_ = value >> 4;
            op->decay_rate_ = value & 15;
            UpdateRates(op);
            break;
        case kGroupSustainRelease:
            op->sustain_level_ = (value >> 4) == 15 ? 496 : static_cast<uint16_t>((value >> 4) * 16);
            op->release_rate_ = value & 15;
            UpdateRates(op);
            break;
        default:
            op->waveform_ = value & 7;
            break;
    }
}

void Opl3Chip::WriteChannelRegister(int group, Opl3Channel *channel, uint8_t value)
{
    Opl3Channel *const targets[2] = {channel, channel->pair_};
    switch (group)
    {
        case kGroupFrequencyLow:
            for (Opl3Channel *target : targets)
            {
                if (target == nullptr)
                    continue;
                target->fnum_ = static_cast<uint16_t>((target->fnum_ & 0x300) | value);
                target->phase_step_ = static_cast<uint32_t>(target->fnum_) << target->block_;
            }
            break;
        case kGroupKeyBlock:
            for (Opl3Channel *target : targets)
            {
                if (target == nullptr)
                    continue;
                for (int index = 0; index < 2; ++index)
                {
                    if (value & 0x20)
                        KeyOn(target->operators_[index]);
                    else
                        KeyOff(target->operators_[index]);
                }
                target->block_ = (value >> 2) & 7;
                target->fnum_ = static_cast<uint16_t>((target->fnum_ & 0xFF) | ((value & 3) << 8));
                target->phase_step_ = static_cast<uint32_t>(target->fnum_) << target->block_;
                UpdateKeyScaleNumber(target);
            }
            break;
        default:
        {
            channel->right_ = (value >> 5) & 1;
            channel->left_ = (value >> 4) & 1;
            const int feedback = (value >> 1) & 7;
            channel->feedback_shift_ = feedback == 0 ? 0 : static_cast<uint16_t>(9 - feedback);
            channel->connection_ = value & 1;
            break;
        }
    }
}

void Opl3Chip::WriteFourOperatorEnables(uint8_t value)
{
    for (int bit = 0; bit < 6; ++bit)
    {
        Opl3Channel &first = channels_[kFourOperatorPairs[bit]];
        Opl3Channel &second = channels_[kFourOperatorPairs[bit] + 3];
        if (value & (1 << bit))
        {
            first.pair_ = &second;
            second.enabled_ = 0;
        }
        else
        {
            first.pair_ = nullptr;
            second.enabled_ = 1;
        }
    }
}

// Inlined into the channels' loops, where it runs 36 times a native sample.
[[gnu::always_inline]] inline int16_t Opl3Chip::ComputeOperator(Opl3Operator *op, const Opl3Channel *channel,
                                                                int32_t vibrato, int32_t modulation,
                                                                uint16_t feedback_shift, uint16_t clock,
                                                                uint16_t tremolo_level)
{
    // An operator that has fallen silent stays so (with its feedback memory cleared) until a
    // key on, which restarts its phase: nothing of it needs computing meanwhile.
    if (op->envelope_stage_ == kEnvelopeOff)
        return 0;
    const uint32_t step = channel->phase_step_ + static_cast<uint32_t>(op->vibrato_ ? vibrato : 0);
    op->phase_ += (step * op->multiplier2_) >> 1;
    const uint32_t attenuation = op->key_scale_level_ + op->output_level_ + static_cast<uint16_t>(op->envelope_level_) +
                                 (op->tremolo_ ? tremolo_level : 0);
    if (!StepEnvelope(op, clock))
    {
        op->out_ = op->previous_out_ = 0;
        return 0;
    }
    if (feedback_shift != 0)
        modulation += (op->out_ + op->previous_out_) >> feedback_shift;
    const uint32_t x = static_cast<uint32_t>(modulation + static_cast<int32_t>(op->phase_ >> 10)) & 0x3FF;
    const uint16_t wave = kTables.waveform[op->waveform_][x];
    const uint32_t total = std::min<uint32_t>(attenuation * 8 + (wave & ~kWaveformNegative), kSilentTotal);
    // A negative output is -magnitude - 1, the magnitude's complement.
    const int32_t negative_mask = -static_cast<int32_t>(wave >> 15);
    const int16_t result = static_cast<int16_t>(kTables.magnitude[total] ^ negative_mask);
    op->previous_out_ = op->out_;
    op->out_ = result;
    return result;
}

int16_t Opl3Chip::StepOperator(int operator_index, int16_t modulation, uint16_t feedback_shift)
{
    Opl3Operator *op = &operators_[operator_index];
    return ComputeOperator(op, op->channel_, 0, modulation, feedback_shift, clock_, tremolo_level_);
}

void Opl3Chip::ComputeChannelBlock(const Opl3Channel *channel, int count, int32_t *left_sums, int32_t *right_sums)
{
    // Pairing, connections, outputs and F-numbers change only by register writes, which come
    // between blocks: they are read once for the block.
    if (!channel->enabled_)
        return;
    // A channel whose operators have all fallen silent gives 0 (see ComputeOperator), and only
    // a key on (a register write) wakes one.
    Opl3Operator *const *ops = channel->operators_;
    const int op_count = channel->pair_ == nullptr ? 2 : 4;
    bool sounding = false;
    for (int index = 0; index < op_count; ++index)
        sounding = sounding || ops[index]->envelope_stage_ != kEnvelopeOff;
    if (!sounding)
        return;
    // The vibrato offset by the vibrato clock.
    const int32_t depth = vibrato_deep_ ? (channel->fnum_ >> 7) & 7 : ((channel->fnum_ >> 7) & 7) >> 1;
    int32_t vibratos[8];
    for (int vibrato_clock = 0; vibrato_clock < 8; ++vibrato_clock)
    {
        int32_t vibrato = (vibrato_clock & 3) == 0 ? 0 : (vibrato_clock & 1) ? depth >> 1 : depth;
        if (vibrato_clock & 4)
            vibrato = -vibrato;
        vibratos[vibrato_clock] = vibrato * (1 << channel->block_);
    }
    const int32_t left_gain = channel->left_ ? 2 : 0;
    const int32_t right_gain = channel->right_ ? 2 : 0;
    const uint16_t feedback = channel->feedback_shift_;
    // Runs the channel's operators over the block, `sum_of` giving the channel's sum of one
    // sample from a function that steps one of its operators.
    auto run = [&](auto sum_of) {
        for (int index = 0; index < count; ++index)
        {
            const int32_t vibrato = vibratos[block_vibrato_[index]];
            const uint16_t clock = block_clock_[index];
            const uint16_t tremolo = block_tremolo_[index];
            auto step = [&](int op, int32_t modulation, uint16_t feedback_shift) {
                return ComputeOperator(ops[op], channel, vibrato, modulation, feedback_shift, clock, tremolo);
            };
            const int16_t output = static_cast<int16_t>(sum_of(step));
            left_sums[index] += output * left_gain;
            right_sums[index] += output * right_gain;
        }
    };
    if (channel->pair_ == nullptr)
    {
        if (channel->connection_ == 0)
            run([&](auto step) -> int32_t { return step(1, step(0, 0, feedback), 0); });
        else
            run([&](auto step) -> int32_t {
                const int16_t first = step(0, 0, feedback);
                return first + step(1, 0, 0);
            });
        return;
    }
    switch (channel->connection_ << 1 | channel->pair_->connection_)
    {
        case 0:  // 0, 0: a chain of four
            run([&](auto step) -> int32_t { return step(3, step(2, step(1, step(0, 0, feedback), 0), 0), 0); });
            break;
        case 2:  // 1, 0: the first alone beside a chain of three
            run([&](auto step) -> int32_t {
                const int16_t first = step(0, 0, feedback);
                return first + step(3, step(2, step(1, 0, 0), 0), 0);
            });
            break;
        case 1:  // 0, 1: two chains of two
            run([&](auto step) -> int32_t {
                const int16_t second = step(1, step(0, 0, feedback), 0);
                return second + step(3, step(2, 0, 0), 0);
            });
            break;
        default:  // 1, 1: the first, a chain of two, the last
            run([&](auto step) -> int32_t {
                const int16_t first = step(0, 0, feedback);
                const int16_t third = step(2, step(1, 0, 0), 0);
                return first + third + step(3, 0, 0);
            });
            break;
    }
}

void Opl3Chip::AdvanceClocks()
{
    ++clock_;
    tremolo_clock_ = static_cast<uint16_t>((tremolo_clock_ + 1) % kTremoloPeriod);
    const uint16_t folded = tremolo_clock_ > 6719 ? static_cast<uint16_t>(kTremoloPeriod - tremolo_clock_) : tremolo_clock_;
    tremolo_level_ = tremolo_deep_ ? folded >> 8 : folded >> 10;
    if (++vibrato_tick_ == kVibratoTicks)
    {
        vibrato_tick_ = 0;
        vibrato_clock_ = (vibrato_clock_ + 1) & 7;
    }
}

void Opl3Chip::GenerateNativeBlock(int count)
{
    for (int index = 0; index < count; ++index)
    {
        block_clock_[index] = clock_;
        block_tremolo_[index] = tremolo_level_;
        block_vibrato_[index] = vibrato_clock_;
        AdvanceClocks();
    }
    int32_t left_sums[kOplNativeBlock] = {};
    int32_t right_sums[kOplNativeBlock] = {};
    for (const Opl3Channel &channel : channels_)
        ComputeChannelBlock(&channel, count, left_sums, right_sums);
    for (int index = 0; index < count; ++index)
    {
        native_left_[index] = static_cast<int16_t>(std::clamp(left_sums[index], -32768, 32767));
        native_right_[index] = static_cast<int16_t>(std::clamp(right_sums[index], -32768, 32767));
    }
    native_count_ = count;
    native_index_ = 0;
}

void Opl3Chip::GenerateFrame(int16_t *left, int16_t *right)
{
    int16_t frame[2];
    GenerateFrames(frame, 1);
    *left = frame[0];
    *right = frame[1];
}

void Opl3Chip::GenerateFrames(int16_t *out, size_t frames)
{
    const uint32_t rate = output_rate_;
    // The native samples these frames take, so that no block runs past them.
    uint64_t needed = 0;
    for (uint32_t accumulator = rate_accumulator_, frame = 0; frame < frames; ++frame)
    {
        while (accumulator >= rate)
        {
            ++needed;
            accumulator -= rate;
        }
        accumulator += kOplNativeRate;
    }
    for (size_t frame = 0; frame < frames; ++frame)
    {
        while (rate_accumulator_ >= rate)
        {
            if (native_index_ == native_count_)
            {
                const int count = static_cast<int>(std::min<uint64_t>(needed, kOplNativeBlock));
                GenerateNativeBlock(count);
                needed -= static_cast<uint64_t>(count);
            }
            last_left_ = next_left_;
            last_right_ = next_right_;
            next_left_ = native_left_[native_index_];
            next_right_ = native_right_[native_index_];
            ++native_index_;
            rate_accumulator_ -= rate;
        }
        int16_t *const left = &out[2 * frame];
        int16_t *const right = &out[2 * frame + 1];
        // The weights add up to the rate. Up to a rate of 65535 a 16-bit sample times a weight
        // fits 32 bits, divided by the rate's multiplication; above it the interpolation needs 64.
        if (rate <= 0xFFFF)
        {
            const int32_t weight_next = static_cast<int32_t>(rate_accumulator_);
            const int32_t weight_last = static_cast<int32_t>(rate) - weight_next;
            *left = static_cast<int16_t>(rate_divider_.Divide(last_left_ * weight_last + next_left_ * weight_next));
            *right =
                static_cast<int16_t>(rate_divider_.Divide(last_right_ * weight_last + next_right_ * weight_next));
        }
        else
        {
            const int64_t weight_next = rate_accumulator_;
            const int64_t weight_last = static_cast<int64_t>(rate) - weight_next;
            *left = static_cast<int16_t>((last_left_ * weight_last + next_left_ * weight_next) / rate);
            *right = static_cast<int16_t>((last_right_ * weight_last + next_right_ * weight_next) / rate);
        }
        rate_accumulator_ += kOplNativeRate;
    }
}
}  // namespace opl
