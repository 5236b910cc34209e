/*
 * Builds the pitch, pan and automatic vibrato tables by calculation and holds two short waveform
 * tables as literals. One XmTables object is filled by its constructor on the first call of
 * BuildTablesOnce, and the public names are references into it. Those references are bound during
 * static initialisation, so static initialisers in other source files must not rely on them.
 * XmPeriodStep and UpdateXmVoices read the frequency and pan tables.
 */
#include "kxp/xm_tables.h"

#include <cmath>

namespace kxp
{
namespace
{
// The published MOD periods of octave 1 (C-1 .. B-1) at finetunes 0..7, and of C-1 at
// finetunes -8..-1.
constexpr uint16_t kModOctaveOne[8][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450},
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447},
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444},
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441},
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437},
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434},
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431},
};
constexpr uint16_t kModLowCFinetunes[8] = {907, 900, 894, 887, 881, 875, 868, 862};
// The table's last entries, past the top of the note range, as the format has them.
constexpr int kAmigaTailStart = 1919;
// Some entries are 0, so whoever divides by a period must handle 0, as XmPeriodStep does.
constexpr uint16_t kAmigaTail[kXmPeriodTableSize - kAmigaTailStart] = {
    22, 16, 8, 0, 16, 32, 24, 16, 8, 0, 16, 32, 24, 16, 8, 0, 0};
// Octave 0 is octave 1 doubled, in sixteenths.
constexpr int kAmigaScale = 32;

struct XmTables
{
    uint16_t linear_periods[kXmPeriodTableSize];
    uint16_t amiga_periods[kXmPeriodTableSize];
    int8_t auto_vibrato_sine[256];
    uint32_t linear_frequencies[kXmLinearFrequencyCount];
    uint32_t pan_law[kXmPanLawCount];

    XmTables()
    {
        for (int i = 0; i < kXmPeriodTableSize; ++i)
        {
            // Stays above 0 to the end: entry 16 (note 1, finetune 0) is 7680 and the last entry,
            // 1935, is 4.
            linear_periods[i] = static_cast<uint16_t>(7744 - 4 * i);
        }
        BuildAmigaPeriods();
        for (int i = 0; i < 256; ++i)
        {
            auto_vibrato_sine[i] =
                static_cast<int8_t>(-std::lround(64.0 * std::sin(2.0 * M_PI * i / 256.0)));
        }
        for (int i = 0; i < kXmLinearFrequencyCount; ++i)
        {
            // One octave in 768 steps with 24 fraction bits; values stay below 2^25, and
            // XmPeriodStep shifts the 24 bits out again.
            linear_frequencies[i] =
                static_cast<uint32_t>(std::llround(16777216.0 * std::pow(2.0, i / 768.0)));
        }
        for (int i = 0; i < kXmPanLawCount; ++i)
        {
            // Equal-power law: the squares of entries i and 256 - i add up to about 65536 squared.
            // The centre, 128, gives 46341, and entry 256 gives 65536, which needs more than 16
            // bits.
            pan_law[i] = static_cast<uint32_t>(std::lround(65536.0 * std::sqrt(i / 256.0)));
        }
    }

    void BuildAmigaPeriods()
    {
        // Even entries: a published period of octave 1, scaled to the entry's octave.
        for (int entry = 0; entry < kAmigaTailStart; entry += 2)
        {
            // The first eight even entries are note 1 at finetunes -8..-1, below the range of
            // kModOctaveOne.
            if (entry < 16)
            {
                amiga_periods[entry] =
                    static_cast<uint16_t>(kModLowCFinetunes[entry / 2] * kAmigaScale);
                continue;
            }
            const int semitone = (entry - 16) / 16;
            const int finetune = ((entry - 16) % 16) / 2;
            const int octave = semitone / 12;
            const int scaled = kModOctaveOne[finetune][semitone % 12] * kAmigaScale;
            // Half of the divisor, so the shift rounds to nearest. Entry 1344 is semitone 83,
            // finetune 0, octave 6: 453 x 32 = 14496, plus 32, shifted by 6, gives 227 where plain
            // truncation would give 226.
            const int rounding = octave > 0 ? 1 << (octave - 1) : 0;
            amiga_periods[entry] = static_cast<uint16_t>((scaled + rounding) >> octave);
        }
        // Odd entries: halfway between their neighbours.
        for (int entry = 1; entry < kAmigaTailStart; entry += 2)
        {
            // Needs both even neighbours in place, hence the second pass. The last odd entry here,
            // 1917, reads 1918, the last even one.
            amiga_periods[entry] =
                static_cast<uint16_t>((amiga_periods[entry - 1] + amiga_periods[entry + 1]) / 2);
        }
        for (int entry = kAmigaTailStart; entry < kXmPeriodTableSize; ++entry)
        {
            amiga_periods[entry] = kAmigaTail[entry - kAmigaTailStart];
        }
    }
};

const XmTables &BuildTablesOnce()
{
    static const XmTables tables;
    return tables;
}
}  // namespace

const uint16_t (&kXmLinearPeriods)[kXmPeriodTableSize] = BuildTablesOnce().linear_periods;
const uint16_t (&kXmAmigaPeriods)[kXmPeriodTableSize] = BuildTablesOnce().amiga_periods;
const int8_t (&kXmAutoVibratoSine)[256] = BuildTablesOnce().auto_vibrato_sine;
const uint32_t (&kXmLinearFrequencies)[kXmLinearFrequencyCount] =
    BuildTablesOnce().linear_frequencies;
const uint32_t (&kXmPanLaw)[kXmPanLawCount] = BuildTablesOnce().pan_law;

const uint8_t kXmVibratoTable[kXmVibratoTableSize] = {
    0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
    255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// Entries 0..15 repeat 0, 1, 2, but entry 16 is 0 again, and from 17 on the values exceed 2 and so
// select the second offset. The index must stay below 32.
const uint8_t kXmArpeggioSelector[kXmArpeggioSelectorSize] = {
    0, 1,  2,  0,  1,  2,   0,   1,   2,   0,   1,   2,   0,   1,   2,   0,
    0, 24, 49, 74, 97, 120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253};
}  // namespace kxp
