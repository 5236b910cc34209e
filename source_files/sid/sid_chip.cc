// The SID chip's synthesis: envelope generators clocked by CPU cycles, band-limited
// oscillators stepped once per output frame (or plain ones every 3 cycles in the high-quality
// mode), the state-variable filter of both models and the master volume.

#include "sid/sid_chip.h"

#include <algorithm>

#include "sid/sid_emulator.h"
#include "sid/sid_tables.h"

namespace sid
{
namespace
{
// The top 16 bits of this phase (phase >> 12) serve as the sawtooth level and are compared with
// the pulse width.
constexpr uint32_t kPhaseMask = 0x0FFFFFFF;  // 24 bits of chip phase and 4 of fraction
constexpr uint32_t kPhaseMsb = 0x08000000;
// The 3-cycle mode drops the fraction and keeps 24 bits, so each mode needs its own mask and top
// bit.
constexpr uint32_t kOversamplePhaseMask = 0x00FFFFFF;
constexpr uint32_t kOversampleMsb = 0x00800000;
constexpr int kVoiceStride = 7;
// Noise is left out because both wave functions test it first and return zero when it is combined
// with one of these.
constexpr uint8_t kWaveBits = kControlTriangle | kControlSawtooth | kControlPulse;

uint8_t ReadRegister(const SidChip &chip, int voice, int offset) { return chip.registers_[voice * kVoiceStride + offset]; }

uint16_t ReadFrequency(const SidChip &chip, int voice)
{
    return uint16_t(ReadRegister(chip, voice, kRegisterFrequencyLow) | ReadRegister(chip, voice, kRegisterFrequencyHigh) << 8);
}

uint32_t ReadPulseWidth(const SidChip &chip, int voice)
{
    // Only the low four bits of the high register count, giving a 12-bit width. Callers multiply
    // it by 16 to compare it with a 16-bit phase.
    return uint32_t(ReadRegister(chip, voice, kRegisterPulseLow) | (ReadRegister(chip, voice, kRegisterPulseHigh) & 0x0F) << 8);
}

// Shifts the noise register: the new bit is the test bit OR bit 22 XOR bit 17.
void ShiftNoise(SidChip *chip, int voice, uint8_t control)
{
    // The register is 23 bits wide. Without the test bit an all-zero register would feed back
    // zeros forever, which is why it starts from a nonzero seed.
    const uint32_t old = chip->noise_[voice];
    const uint32_t feedback = ((old >> 22) ^ (old >> 17)) & 1;
    chip->noise_[voice] = ((old << 1) & 0x7FFFFF) | ((control & kControlTest) ? 1 : 0) | feedback;
}

// The noise output: bits 20, 18, 14, 11, 9, 5, 2 and 0 of the register at output bits 15..8.
uint16_t ComputeNoiseOutput(uint32_t noise)
{
    // Ordered from output bit 15 down to bit 8, so register bit 20 lands in bit 15 and bit 0 in
    // bit 8. The low output byte stays zero.
    static constexpr int kTaps[8] = {20, 18, 14, 11, 9, 5, 2, 0};
    uint16_t output = 0;
    for (int bit = 0; bit < 8; ++bit)
        output |= uint16_t(((noise >> kTaps[bit]) & 1) << (15 - bit));
    return output;
}

// The combined-waveform table of the control bits (pulse, sawtooth, triangle), or -1.
int ChooseCombinedTable(uint8_t control)
{
    switch (control & kWaveBits)
    {
    case kControlPulse | kControlSawtooth | kControlTriangle:
        return kCombinedPulseSawTriangle;
    case kControlPulse | kControlSawtooth:
        return kCombinedPulseSaw;
    case kControlPulse | kControlTriangle:
        return kCombinedPulseTriangle;
    case kControlSawtooth | kControlTriangle:
        return kCombinedSawTriangle;
    // A single waveform or none at all; callers then compute the wave directly instead of using a
    // table.
    default:
        return -1;
    }
}

// The table index of a combined waveform from the 28-bit phase: the top 12 bits, of which
// the 6581 resolves only the top 11; pulse+triangle takes the ring-modulated phase instead.
int ComputeCombinedIndex(const SidChip &chip, int table, uint32_t phase, uint32_t ring_phase)
{
    // Dividing by 16 after the shift by 12 gives the same top 12 bits as below. This case returns
    // before the 6581 masking, so both models use the full index here.
    if (table == kCombinedPulseTriangle)
        return int((ring_phase >> 12) / 16) & 0xFFF;
    const int index = int(phase >> 16) & 0xFFF;
    return chip.model_ == kModel6581 ? (index & 0xFFE) : index;
}

// A combined-waveform byte softened towards the voice's previous one, more so at low pitch.
uint16_t SmoothCombined(SidChip *chip, int voice, uint8_t table_byte)
{
    const uint8_t high = ReadRegister(*chip, voice, kRegisterFrequencyHigh);
    // The new byte's weight out of 65535. A high byte of 1 gives 65535, almost entirely the new
    // byte; 255 gives 137 + 30583 = 30720, so the previous byte weighs more. Zero is treated as 1
    // to avoid dividing by zero, and the factor never exceeds 0xFFFF, so the other weight cannot
    // go negative.
    const uint32_t factor = 34952u / (high ? high : 1) + 30583u;
    const uint32_t mixed = (table_byte * factor + chip->last_combined_[voice] * (0xFFFFu - factor)) >> 16;
    chip->last_combined_[voice] = uint8_t(mixed);
    return uint16_t(mixed << 8);
}

// The band-limited pulse alone: the edges slope by the step instead of jumping.
uint16_t ComputeLonePulse(uint32_t step, uint32_t high, uint32_t width, bool test)
{
    if (test)
        return 0xFFFF;
    // Output change per unit of high, chosen so that a full swing takes about one step of phase. A
    // step of 0x10000 gives 4095, or about 16 units of high per edge. Steps up to 4095 use the
    // steepest slope.
    const int64_t slope = step > 4095 ? int64_t(0x0FFFFFFF / step) : 0xFFFF;
    if (high < width)
    {
        // The rising edge ends at width. With slope 4095, width 0x8000 and high 0x7FF8, 8 units
        // remain, so the value is 65535 - 32760 = 32775. Further back it goes negative and is
        // clamped to 0. The min term lowers the peak when the high part is too short for a full
        // ramp.
        const int64_t value = std::min<int64_t>(0xFFFF, (0xFFFF - int64_t(width)) * slope) - slope * (int64_t(width) - high);
        return uint16_t(std::max<int64_t>(0, value));
    }
    const int64_t value = slope * (0xFFFF - int64_t(high)) - std::min<int64_t>(0xFFFF, int64_t(width) * slope);
    // A negative value means the falling edge at the end of the period, and masking adds 0x10000
    // to it. With slope 4095 and high 0xFFF8, 28665 - 65535 = -36870 becomes 28666.
    return value >= 0 ? 0xFFFF : uint16_t(value & 0xFFFF);
}

// The sawtooth alone: at large steps it rises a little faster and falls back over the last
// stretch of the period, a softened falling edge.
uint16_t ComputeLoneSawtooth(uint32_t step, uint32_t high)
{
    if (step < 4608)
        return uint16_t(high);
    // The extra rise over a whole period, in output units. It makes the ramp pass 0xFFFF shortly
    // before the phase wraps.
    const uint64_t slope = step / 4608;
    const uint64_t raised = high + high * slope / 0x10000;
    if (raised <= 0xFFFF)
        return uint16_t(raised);
    // The overshoot is scaled to 16 bits and inverted to form the fall. With slope 16 and high
    // 65528, raised is 65543, the overshoot of 7 scales to 28672, and the result is 36863.
    return uint16_t(~((raised - 0x10000) * 0x10000 / slope));
}

uint16_t ComputeTriangle(uint32_t phase, int shift, uint32_t msb)
{
    // The shift drops the top phase bit out of the 16-bit result, and that bit inverts the second
    // half. In normal mode phase 0x04000000 gives 0x8000 rising and 0x0C000000 gives 0x7FFF
    // falling. Ring modulation works by flipping just this bit.
    return uint16_t(((phase >> shift) ^ ((phase & msb) ? 0xFFFFFFFFu : 0u)) & 0xFFFF);
}

// The waveform output of one voice in normal mode, from its new and old phase.
uint16_t ComputeNormalWave(SidChip *chip, int voice, uint32_t phase, uint32_t old_phase, uint32_t step,
                    uint32_t ring_source)
{
    const uint8_t control = ReadRegister(*chip, voice, kRegisterControl);
    const bool test = control & kControlTest;
    if (control & kControlNoise)
    {
        // The register shifts whenever bit 24 changes. A step above 0xFFFFFF can carry the phase
        // past that bit without a visible change, so it always shifts, but still only once per
        // frame.
        if (((phase ^ old_phase) & (1u << 24)) || step > 0xFFFFFF)
            ShiftNoise(chip, voice, control);
        return (control & kWaveBits) ? 0 : ComputeNoiseOutput(chip->noise_[voice]);
    }
    // With no waveform selected the voice holds its last output, which AddVoice stored.
    if (!(control & kWaveBits))
        return chip->last_wave_[voice];
    const uint32_t high = phase >> 12;
    const uint32_t ring_phase = (control & kControlRing) ? (phase ^ ring_source) : phase;
    const SidCurveTables &curves = GetSidCurves();
    const int table = ChooseCombinedTable(control);
    if (control & kControlPulse)
    {
        uint32_t width = ReadPulseWidth(*chip, voice) * 16;
        // Half a step in units of high. Keeping the width at least this far from both ends stops a
        // narrow pulse from vanishing between frames: a step of 0x100000 limits it to 128..65407.
        // Width 0 is left alone.
        const uint32_t least = step >> 13;
        if (width != 0)
            width = std::min(std::max(width, least), least ^ 0xFFFF);
        if (table < 0)
            return ComputeLonePulse(step, high, width, test);
        // The low part of the pulse silences the combination. Returning here leaves last_combined_
        // as it was, so smoothing resumes from the last audible byte.
        if (!test && high < width)
            return 0;
        return SmoothCombined(chip, voice, curves.combined[table][ComputeCombinedIndex(*chip, table, phase, ring_phase)]);
    }
    if (table == kCombinedSawTriangle)
        return SmoothCombined(chip, voice, curves.combined[table][ComputeCombinedIndex(*chip, table, phase, ring_phase)]);
    if (control & kControlSawtooth)
        return ComputeLoneSawtooth(step, high);
    return ComputeTriangle(ring_phase, 11, kPhaseMsb);
}

// The waveform output of one voice in a 3-cycle step of the high-quality mode.
uint16_t ComputeOversampledWave(SidChip *chip, int voice, uint32_t phase, uint32_t old_phase, uint32_t ring_source)
{
    const uint8_t control = ReadRegister(*chip, voice, kRegisterControl);
    if (control & kControlNoise)
    {
        // The same position as bit 24 of the 28-bit phase, which carries four more fraction bits.
        if ((phase ^ old_phase) & (1u << 20))
            ShiftNoise(chip, voice, control);
        return (control & kWaveBits) ? 0 : ComputeNoiseOutput(chip->noise_[voice]);
    }
    if (!(control & kWaveBits))
        return chip->last_wave_[voice];
    const uint32_t ring_phase = (control & kControlRing) ? (phase ^ ring_source) : phase;
    // The test bit holds the pulse high whatever the phase, because the caller also pins the phase
    // at 0.
    const bool pulse_high =
        (control & kControlTest) || (phase >> 8) >= ReadPulseWidth(*chip, voice) * 16;
    const int table = ChooseCombinedTable(control);
    if (table >= 0)
    {
        if ((control & kControlPulse) && !pulse_high)
            return 0;
        // The table indexes of normal mode, from the 24-bit phase.
        const int index = ComputeCombinedIndex(*chip, table, phase << 4, ring_phase << 4);
        return uint16_t(GetSidCurves().combined[table][index] << 8);
    }
    if (control & kControlPulse)
        return pulse_high ? 0xFFFF : 0;
    if (control & kControlSawtooth)
        return uint16_t(phase >> 8);
    return ComputeTriangle(ring_phase, 7, kOversampleMsb);
}

// The envelope applied to a waveform output, and where the voice is heard.
void AddVoice(SidChip *chip, int voice, uint16_t wave, SidVoiceSums *sums)
{
    // Stored before the envelope is applied: this feeds both the held output of a voice without a
    // waveform and the oscillator read register.
    chip->last_wave_[voice] = wave;
    const uint8_t level = chip->envelope_level_[voice];
    const int32_t amplitude = chip->model_ == kModel6581 ? GetSidCurves().envelope_6581[level] : level;
    // The wave is centred on 0x8000 before scaling, so level 0 gives silence. On the 8580, wave
    // 0xFFFF at level 255 gives 255 * 32767 >> 8 = 32639.
    const int32_t value = (amplitude * (int32_t(wave) - 0x8000)) >> 8;
    // Filter routing is tested first, so the voice 3 off bit mutes voice 2 only on the direct
    // path; routed to the filter it is still processed.
    if (chip->registers_[kRegisterResonanceRouting] & (1 << voice))
        sums->filtered += value;
    else if (!(voice == 2 && (chip->registers_[kRegisterModeVolume] & kModeVoice3Off)))
        sums->direct += value;
}

// Voice 2's waveform and envelope are readable at registers 0x1B and 0x1C.
void UpdateReadRegisters(SidChip *chip)
{
    chip->read_registers_[kRegisterOscillator3] = uint8_t(chip->last_wave_[2] >> 8);
    chip->read_registers_[kRegisterEnvelope3] = chip->envelope_level_[2];
}
}  // namespace

// Resets the running state only; the written registers and the chip model keep their values.
void ClearSidChip(SidChip *chip)
{
    for (int voice = 0; voice < 3; ++voice)
    {
        chip->envelope_state_[voice] = 0;
        chip->rate_counter_[voice] = 0;
        chip->exponent_counter_[voice] = 0;
        chip->envelope_level_[voice] = 0;
        chip->phase_[voice] = 0;
        chip->previous_phase_[voice] = 0;
        chip->noise_[voice] = kNoiseSeed;
        chip->last_wave_[voice] = 0;
        chip->last_combined_[voice] = 0;
    }
    chip->sync_pending_ = 0;
    chip->ring_msb_ = 0;
    chip->band_ = 0;
    chip->low_ = 0;
    chip->digi_volume_ = 0;
    chip->last_output_ = 0;
}

// Advances the three envelopes by the given CPU cycles. Each call makes at most one level step per
// voice, so cycles should not exceed the shortest rate period, or steps are lost. The generators
// only read the level and never advance it.
void ClockSidEnvelopes(SidChip *chip, uint32_t cycles)
{
    for (int voice = 0; voice < 3; ++voice)
    {
        const uint8_t gate = ReadRegister(*chip, voice, kRegisterControl) & kControlGate;
        const uint8_t attack_decay = ReadRegister(*chip, voice, kRegisterAttackDecay);
        const uint8_t sustain_release = ReadRegister(*chip, voice, kRegisterSustainRelease);
        uint8_t &state = chip->envelope_state_[voice];
        uint32_t period = 0;
        // The gate bit is compared directly with the stored flag, so both constants must have the
        // same value. Equal means no edge since the last call.
        if (gate == (state & kEnvelopeLastGate))
        {
            if (state & kEnvelopeAttack)
                period = kSidRatePeriods[attack_decay >> 4];
            else if (state & kEnvelopeDecaySustain)
                period = kSidRatePeriods[attack_decay & 15];
            else
                period = kSidRatePeriods[sustain_release & 15];
        }
        else if (!gate)
        {
            // Gate released: only bits 1 to 5 survive, so this literal is tied to the numeric
            // values of the envelope flags.
            state &= 0x3E;
            period = kSidRatePeriods[sustain_release & 15];
        }
        else
        {
            // Gate opened: the attack starts from the current level, which is not reset, and
            // counting is enabled again if it had stopped at zero.
            state = kEnvelopeAttack | kEnvelopeDecaySustain | kEnvelopeCounting | kEnvelopeLastGate;
            period = kSidRatePeriods[attack_decay >> 4];
        }

        uint32_t counter = chip->rate_counter_[voice] + cycles;
        // The rate counter is 15 bits wide and wraps here.
        if (counter >= 0x8000)
            counter -= 0x8000;
        // True only if the counter crossed the period during this call: 7 + 3 = 10 with a period
        // of 9 fires and leaves 1. If a register write lowers the period below the counter,
        // nothing happens until the counter has wrapped at 0x8000.
        if (counter >= period && counter < period + cycles)
        {
            counter -= period;
            uint8_t &level = chip->envelope_level_[voice];
            if (state & kEnvelopeAttack)
            {
                chip->exponent_counter_[voice] = 0;
                if (state & kEnvelopeCounting)
                    ++level;
                if (level == 255)
                    state &= uint8_t(~kEnvelopeAttack);
            }
            else if (++chip->exponent_counter_[voice] == kSidExponentPeriods[level])
            {
                chip->exponent_counter_[voice] = 0;
                // The sustain nibble is spread over the byte, so 0xA means level 170. Only an
                // exact match holds: raising the nibble while a note sustains makes the level fall
                // on towards zero, not climb.
                const bool sustaining = (state & kEnvelopeDecaySustain) && level == (sustain_release >> 4) * 17;
                // The order of the tests matters, as the level drops only when counting and not
                // sustaining. Clearing the flag at zero keeps the level from wrapping to 255 until
                // the next gate opening.
                if ((state & kEnvelopeCounting) && !sustaining && --level == 0)
                    state &= uint8_t(~kEnvelopeCounting);
            }
        }
        chip->rate_counter_[voice] = uint16_t(counter);
    }
}

// Runs one filter step and mixes the result with the direct voices. It changes the band and low
// state, so call it exactly once per output step.
int32_t FilterSidOutput(SidChip *chip, SidVoiceSums sums)
{
    const uint8_t *registers = chip->registers_;
    const int64_t input = sums.filtered;
    int64_t direct = sums.direct;
    // An 11-bit value, 0 to 2047: three bits from the low register and eight from the high one.
    const int cutoff = (registers[kRegisterCutoffLow] & 7) | registers[kRegisterCutoffHigh] << 3;
    const int resonance = registers[kRegisterResonanceRouting] >> 4;
    const SidCurveTables &curves = GetSidCurves();
    int64_t coefficient = 0;
    int64_t damping = 0;
    if (chip->model_ == kModel8580)
    {
        coefficient = curves.cutoff_8580[cutoff];
        damping = kSid8580Resonance[resonance];
    }
    else
    {
        // The 6581's cutoff moves with the filter input.
        const int64_t index = ((input * 105) >> 16) + cutoff;
        coefficient = index < 0                        ? kSid6581CutoffLowest
                      : index > kSidCutoffEntries - 1 ? kSid6581CutoffHighest
                                                       : curves.cutoff_6581[index];
        damping = kSid6581Resonance[resonance];
    }

    const uint8_t mode = registers[kRegisterModeVolume];
    // The high-pass signal, taken from the previous step's band and low values. Band is then
    // updated from it and low from the new band; changing this order changes the filter's
    // response. Both are updated even when no mode bit is set, though the filter output is then
    // zero.
    const int64_t driven = input + ((damping * chip->band_) >> 12) + chip->low_;
    int64_t output = 0;
    if (mode & kModeHighPass)
        output = -driven;
    chip->band_ = int32_t(chip->band_ - ((coefficient * driven) >> 12));
    if (mode & kModeBandPass)
        output -= chip->band_;
    chip->low_ = int32_t(chip->low_ + ((coefficient * chip->band_) >> 12));
    if (mode & kModeLowPass)
        output += chip->low_;

    int32_t volume = mode & 15;
    if (chip->machine_->rsid_)
    {
        // Digi mode: the volume register is followed smoothly, and its steps are heard.
        const int32_t difference = volume * 4096 - chip->digi_volume_;
        direct += 2 * difference;
        chip->digi_volume_ += difference >> 10;
        volume = chip->digi_volume_ >> 12;
    }
    // The 64-bit product is clamped before it is stored, so loud input saturates instead of
    // wrapping. The stored value is the one before attenuation.
    const int64_t mixed = (output + direct) * volume;
    chip->last_output_ = int32_t(std::clamp<int64_t>(mixed, INT32_MIN, INT32_MAX));
    return chip->last_output_ / (chip->machine_->attenuation_ + 60);
}

// Produces one output frame: steps the oscillators, refreshes the read registers, then filters.
int32_t GenerateSidOutput(SidChip *chip)
{
    const uint32_t ratio = chip->machine_->sample_clock_ratio_;
    SidVoiceSums sums;
    for (int voice = 0; voice < 3; ++voice)
    {
        const uint8_t control = ReadRegister(*chip, voice, kRegisterControl);
        const uint32_t step = ReadFrequency(*chip, voice) * ratio;
        const uint32_t old_phase = chip->phase_[voice];
        // The flag was left by the voice handled just before, so voice 1 syncs to voice 0, voice 2
        // to voice 1, and voice 0 to voice 2 from the previous frame. The ring source follows the
        // same chain.
        const bool reset = (control & kControlTest) || ((control & kControlSync) && chip->sync_pending_);
        const uint32_t phase = reset ? 0 : (old_phase + step) & kPhaseMask;
        const uint32_t ring_source = chip->ring_msb_;
        const uint16_t wave = ComputeNormalWave(chip, voice, phase, old_phase, step, ring_source);
        chip->previous_phase_[voice] = old_phase;
        chip->phase_[voice] = phase;
        // Set when this voice's top bit rises. It must be written after this voice has read the
        // flag, since the next voice in the loop consumes it.
        chip->sync_pending_ = !(old_phase & kPhaseMsb) && (phase & kPhaseMsb);
        chip->ring_msb_ = phase & kPhaseMsb;
        AddVoice(chip, voice, wave, &sums);
    }
    UpdateReadRegisters(chip);
    return FilterSidOutput(chip, sums);
}

// Advances the oscillators by three cycles and returns unfiltered sums; the caller has to pass
// them on to the filter.
SidVoiceSums GenerateSidWave(SidChip *chip)
{
    SidVoiceSums sums;
    for (int voice = 0; voice < 3; ++voice)
    {
        const uint8_t control = ReadRegister(*chip, voice, kRegisterControl);
        // Normal mode may have left a 28-bit phase here, so it is cut to 24 bits first.
        const uint32_t old_phase = chip->phase_[voice] & kOversamplePhaseMask;
        const bool reset = (control & kControlTest) || ((control & kControlSync) && chip->sync_pending_);
        const uint32_t phase = reset ? 0 : (old_phase + ReadFrequency(*chip, voice) * 3u) & kOversamplePhaseMask;
        // Any nonzero stored value becomes this mode's own top bit, so a value left by normal mode
        // still works.
        const uint32_t ring_source = chip->ring_msb_ ? kOversampleMsb : 0;
        const uint16_t wave = ComputeOversampledWave(chip, voice, phase, old_phase, ring_source);
        chip->previous_phase_[voice] = old_phase;
        chip->phase_[voice] = phase;
        chip->sync_pending_ = !(old_phase & kOversampleMsb) && (phase & kOversampleMsb);
        chip->ring_msb_ = phase & kOversampleMsb;
        AddVoice(chip, voice, wave, &sums);
    }
    UpdateReadRegisters(chip);
    return sums;
}
}  // namespace sid
