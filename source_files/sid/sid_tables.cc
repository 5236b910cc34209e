// The SID curves, each from a small model of the chip:
// - the 6581 envelope curve runs through the chip's known points (0, 2, 3, 4, 5, 6, 7, 9 for the
//   first eight levels, 123 at 128, 253 and 255 at the end) and between them along straight
//   lines that sag by up to two steps, the slight bow of the 6581's envelope DAC;
// - a combined waveform is the AND of its component waveforms' 12 output bits, in which a set
//   bit survives only while the cleared bits around it, weighted by half for each bit of
//   distance, pull it down by less than the waveform's threshold (the chip's output drivers
//   fight each other through the bit lines);
// - the 8580 cutoff rises almost in a straight line from 6 to 3384, the 6581's along an S:
//   flat at the low end, steep through the middle and levelling out towards 3652.

#include "sid/sid_tables.h"

#include <algorithm>
#include <cmath>

namespace sid
{
namespace
{
struct CurvePoint
{
    int level;
    int value;
};

// The envelope curve's fixed points; the lines between them sag by the given steps.
constexpr CurvePoint kEnvelopePoints[] = {{0, 0}, {1, 2},   {2, 3},    {3, 4},    {4, 5},    {5, 6},
                                          {6, 7}, {7, 9},   {128, 123}, {254, 253}, {255, 255}};
constexpr double kEnvelopeSag = 2.0;

void BuildEnvelopeCurve(uint8_t *curve)
{
    for (size_t point = 0; point + 1 < std::size(kEnvelopePoints); ++point)
    {
        const CurvePoint from = kEnvelopePoints[point];
        const CurvePoint to = kEnvelopePoints[point + 1];
        const int span = to.level - from.level;
        for (int level = from.level; level < to.level; ++level)
        {
            const double along = double(level - from.level) / span;
            const double sag = span > 8 ? kEnvelopeSag * std::sin(along * M_PI) : 0.0;
            curve[level] = uint8_t(std::lround(from.value + (to.value - from.value) * along - sag));
        }
    }
    curve[255] = 255;
}

// The 12-bit outputs of the component waveforms at the phase index (top 12 bits).
int ComputeSawtoothBits(int index) { return index; }
int ComputeTriangleBits(int index) { return ((index & 0x800 ? ~index & 0x7FF : index) << 1) & 0xFFE; }
constexpr int kPulseBits = 0xFFF;  // the table is only read while the pulse is high

struct CombinedModel
{
    bool pulse, sawtooth, triangle;
    double threshold;  // pull-down a set bit stands
};
constexpr CombinedModel kCombinedModels[4] = {
    {true, true, true, 0.45},   // kCombinedPulseSawTriangle
    {true, true, false, 0.7},   // kCombinedPulseSaw
    {true, false, true, 0.6},   // kCombinedPulseTriangle
    {false, true, true, 0.6},   // kCombinedSawTriangle
};

uint8_t CombineBits(const CombinedModel &model, int index)
{
    int bits = 0xFFF;
    if (model.pulse)
        bits &= kPulseBits;
    if (model.sawtooth)
        bits &= ComputeSawtoothBits(index);
    if (model.triangle)
        bits &= ComputeTriangleBits(index);
    int output = 0;
    for (int bit = 0; bit < 12; ++bit)
    {
        if (!(bits & (1 << bit)))
            continue;
        double pull = 0.0;
        for (int other = 0; other < 12; ++other)
            if (!(bits & (1 << other)))
                pull += std::ldexp(1.0, -std::abs(other - bit));
        if (pull < model.threshold)
            output |= 1 << bit;
    }
    return uint8_t(output >> 4);
}

// A curve from lowest to highest by a shape over 0..1 that starts at 0 and ends at 1, kept
// from falling by rounding.
template <typename Shape>
void BuildCutoffCurve(uint16_t *curve, uint16_t lowest, uint16_t highest, Shape shape)
{
    for (int index = 0; index < kSidCutoffEntries; ++index)
    {
        const double along = double(index) / (kSidCutoffEntries - 1);
        curve[index] = uint16_t(std::lround(lowest + (highest - lowest) * shape(along)));
        if (index > 0)
            curve[index] = std::max(curve[index], curve[index - 1]);
    }
    curve[0] = lowest;
    curve[kSidCutoffEntries - 1] = highest;
}

double SmoothStep(double along) { return along * along * (3.0 - 2.0 * along); }

SidCurveTables BuildCurves()
{
    SidCurveTables tables{};
    BuildEnvelopeCurve(tables.envelope_6581);
    for (int wave = 0; wave < 4; ++wave)
        for (int index = 0; index < kSidWaveEntries; ++index)
            tables.combined[wave][index] = CombineBits(kCombinedModels[wave], index);
    BuildCutoffCurve(tables.cutoff_6581, kSid6581CutoffLowest, kSid6581CutoffHighest,
                     [](double along) { return SmoothStep(std::pow(along, 1.5)); });
    BuildCutoffCurve(tables.cutoff_8580, kSid8580CutoffLowest, kSid8580CutoffHighest,
                     [](double along) { return along * (0.9 + 0.1 * along); });
    return tables;
}
}  // namespace

const SidCurveTables &GetSidCurves()
{
    static const SidCurveTables tables = BuildCurves();
    return tables;
}
}  // namespace sid
