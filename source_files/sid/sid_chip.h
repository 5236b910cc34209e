// One MOS 6581 or 8580 SID sound chip of the SID emulator (sid_emulator.h): three voices with
// oscillators, waveforms, envelope generators, ring modulation and hard sync, the multimode
// filter and the master volume, turned into one signed sample per output frame.
//
// A chip reads its registers straight from the emulator's I/O write bank at its base address,
// so a CPU store is heard at the next sample. The machine clocks the envelopes with the cycles
// of every instruction and asks for a sample once per output frame (normal mode), or steps the
// oscillators every 3 cycles and filters the averages (high-quality mode). Everything runs on
// the thread that renders; nothing allocates.

#pragma once

#include <cstdint>

namespace sid
{
class SidEmulator;

constexpr uint16_t kModel6581 = 6581;
constexpr uint16_t kModel8580 = 8580;

// Where a chip plays in the emulator's stereo mode.
enum SidChannelMode : uint8_t
{
    kChannelLeft = 1,
    kChannelRight = 2,
    kChannelBoth = 3,
};

// The envelope generator's state bits.
enum SidEnvelopeBits : uint8_t
{
    kEnvelopeAttack = 0x80,
    kEnvelopeDecaySustain = 0x40,
    kEnvelopeCounting = 0x10,
    kEnvelopeLastGate = 0x01,
};

// Register offsets within a chip's window (a voice's registers at 7 x voice).
enum SidRegister : int
{
    kRegisterFrequencyLow = 0,
    kRegisterFrequencyHigh = 1,
    kRegisterPulseLow = 2,
    kRegisterPulseHigh = 3,
    kRegisterControl = 4,
    kRegisterAttackDecay = 5,
    kRegisterSustainRelease = 6,
    kRegisterCutoffLow = 0x15,
    kRegisterCutoffHigh = 0x16,
    kRegisterResonanceRouting = 0x17,
    kRegisterModeVolume = 0x18,
    kRegisterOscillator3 = 0x1B,
    kRegisterEnvelope3 = 0x1C,
};

// The control register's bits.
enum SidControlBits : uint8_t
{
    kControlGate = 0x01,
    kControlSync = 0x02,
    kControlRing = 0x04,
    kControlTest = 0x08,
    kControlTriangle = 0x10,
    kControlSawtooth = 0x20,
    kControlPulse = 0x40,
    kControlNoise = 0x80,
};

// The mode and volume register's bits.
enum SidModeBits : uint8_t
{
    kModeLowPass = 0x10,
    kModeBandPass = 0x20,
    kModeHighPass = 0x40,
    kModeVoice3Off = 0x80,
};

// The power-on value of the noise shift register (all zeros would never shift a one in).
constexpr uint32_t kNoiseSeed = 0x7FFFF8;

struct SidChip
{
    SidEmulator *machine_ = nullptr;
    uint16_t model_ = kModel8580;
    uint8_t channel_mode_ = kChannelBoth;
    uint16_t present_ = 0;                  // base address, 0 for an absent chip
    const uint8_t *registers_ = nullptr;   // the window in the I/O write bank
    uint8_t *read_registers_ = nullptr;    // the same window in the I/O read bank
    uint8_t envelope_state_[3] = {};
    uint16_t rate_counter_[3] = {};
    uint8_t exponent_counter_[3] = {};
    uint8_t envelope_level_[3] = {};
    uint32_t phase_[3] = {};
    uint32_t previous_phase_[3] = {};
    uint32_t noise_[3] = {kNoiseSeed, kNoiseSeed, kNoiseSeed};
    uint16_t last_wave_[3] = {};
    uint8_t last_combined_[3] = {};
    uint8_t sync_pending_ = 0;
    uint32_t ring_msb_ = 0;
    int32_t band_ = 0;
    int32_t low_ = 0;
    int32_t digi_volume_ = 0;
    int32_t last_output_ = 0;
};

// The voice sums of one chip before the filter: those routed to it and the direct ones.
struct SidVoiceSums
{
    int32_t filtered = 0;
    int32_t direct = 0;
};

// Clears the oscillators, envelopes and filter of a chip (its place and model stay).
void ClearSidChip(SidChip *chip);
// Steps the three envelope generators by the cycles of the last instruction (at most one
// envelope step each).
void ClockSidEnvelopes(SidChip *chip, uint32_t cycles);
// One output sample of the chip in normal mode, scaled by the emulator's attenuation.
int32_t GenerateSidOutput(SidChip *chip);
// One 3-cycle oscillator step of the high-quality mode.
SidVoiceSums GenerateSidWave(SidChip *chip);
// The filter and volume stage over the averaged step sums; the scaled sample.
int32_t FilterSidOutput(SidChip *chip, SidVoiceSums sums);
}  // namespace sid
