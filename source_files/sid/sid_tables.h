// The SID chip's data tables: the envelope rate and exponent periods, the filter resonances and
// the output attenuation by chip count (fixed figures of the chip), and the curves that stand
// for measurements of real chips: the 6581 envelope-to-amplitude curve, the four combined
// waveforms and the two models' filter cutoff curves. Those curves are computed once, at the
// first call of SidCurves, from small models of the chip written here (see sid_tables.cc);
// they are read-only afterwards and may be read from any thread.

#pragma once

#include <array>
#include <cstdint>

namespace sid
{
// Cycles per envelope step by the 4-bit attack, decay or release rate.
constexpr uint16_t kSidRatePeriods[16] = {9,   32,  63,   95,   149,  220,   267,   313,
                                          392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

// 4096 / Q of the filter by the 4-bit resonance, for each model.
constexpr uint16_t kSid6581Resonance[16] = {5775, 5775, 5775, 5775, 5775, 5775, 5461, 4681,
                                            4096, 3640, 3276, 2978, 2730, 2520, 2340, 2184};
constexpr uint16_t kSid8580Resonance[16] = {5792, 5311, 4870, 4466, 4096, 3756, 3444, 3158,
                                            2896, 2655, 2435, 2233, 2048, 1878, 1722, 1579};

// The divisor of a chip's output is this plus 60, by the number of chips (1..4).
constexpr uint16_t kSidAttenuation[4] = {26, 43, 137, 200};

// Envelope steps per level decrement (decay and release) by the envelope level: 1 at level 0,
// then 30, 16, 8, 4, 2 and 1 from the levels 1, 7, 15, 27, 55 and 94 up.
constexpr std::array<uint8_t, 256> MakeSidExponentPeriods()
{
    std::array<uint8_t, 256> periods{};
    for (int level = 0; level < 256; ++level)
        periods[level] = level == 0   ? 1
                         : level < 7  ? 30
                         : level < 15 ? 16
                         : level < 27 ? 8
                         : level < 55 ? 4
                         : level < 94 ? 2
                                      : 1;
    return periods;
}
constexpr std::array<uint8_t, 256> kSidExponentPeriods = MakeSidExponentPeriods();

// The combined waveforms, in the order of the table array.
enum SidCombinedWave : int
{
    kCombinedPulseSawTriangle = 0,
    kCombinedPulseSaw = 1,
    kCombinedPulseTriangle = 2,
    kCombinedSawTriangle = 3,
};

constexpr int kSidCutoffEntries = 2048;
constexpr int kSidWaveEntries = 4096;
constexpr uint16_t kSid6581CutoffLowest = 129;
constexpr uint16_t kSid6581CutoffHighest = 3652;
constexpr uint16_t kSid8580CutoffLowest = 6;
constexpr uint16_t kSid8580CutoffHighest = 3384;

struct SidCurveTables
{
    uint8_t envelope_6581[256];  // envelope level -> amplitude of the 6581
    // Each entry the high byte of the combined output, by the top 12 bits of the phase.
    uint8_t combined[4][kSidWaveEntries];
    uint16_t cutoff_6581[kSidCutoffEntries];  // filter coefficient x 4096 by cutoff index
    uint16_t cutoff_8580[kSidCutoffEntries];
};

// The curves, built at the first call.
const SidCurveTables &GetSidCurves();
}  // namespace sid
