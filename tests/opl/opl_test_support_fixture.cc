/*
 * Measures pitch and reads WAD data for the tests. RenderChip turns a chip's output into the
 * vector that SpectralPeak takes; SpectralPeak windows it once, then uses that same windowed copy
 * for both the transform and the fine scan through WindowedMagnitude. ReadWadLump stands apart,
 * loading the whole file and decoding its fields with Little32. No state is kept between calls.
 */
#include "opl/opl_test_support.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>

#include "third_octave_bands.h"

namespace
{
const double kPi = std::acos(-1.0);

// Evaluates the Fourier sum at one arbitrary frequency, not just at bin centres. The phasor is
// advanced by multiplication, sparing a sine and cosine per sample.
double WindowedMagnitude(const std::vector<double> &windowed, double rate, double frequency)
{
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * frequency / rate);
    std::complex<double> turn = 1.0;
    for (double value : windowed)
    {
        sum += value * turn;
        turn *= step;
    }
    return std::abs(sum);
}
}  // namespace

double SpectralPeak(const std::vector<double> &samples, double rate, double low, double high)
{
    // Largest power of two that fits, as radix-2 needs: 1000 samples give 512 and the rest are
    // ignored. The input must hold at least one sample.
    size_t size = 1;
    while (size * 2 <= samples.size())
        size *= 2;
    std::vector<double> windowed(size);
    // A Hann window, which cuts the leakage of strong components into distant bins.
    for (size_t i = 0; i < size; ++i)
        windowed[i] = samples[i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(size)));
    std::vector<std::complex<double>> spectrum(windowed.begin(), windowed.end());
    spectrum_test::TransformInPlace(&spectrum);
    const double bin = rate / static_cast<double>(size);
    // Zero means no bin chosen yet, so the constant component in bin 0 never competes.
    size_t best = 0;
    for (size_t k = 1; k < size / 2; ++k)
    {
        const double frequency = static_cast<double>(k) * bin;
        if (frequency < low || frequency > high)
            continue;
        if (best == 0 || std::abs(spectrum[k]) > std::abs(spectrum[best]))
            best = k;
    }
    // The fine scan: a hundredth of a bin over the bins beside the coarse peak.
    double best_frequency = static_cast<double>(best) * bin;
    // With silence no step beats zero, and the coarse frequency stands.
    double best_magnitude = 0.0;
    for (int step = -100; step <= 100; ++step)
    {
        const double frequency = (static_cast<double>(best) + step / 100.0) * bin;
        const double magnitude = WindowedMagnitude(windowed, rate, frequency);
        if (magnitude > best_magnitude)
        {
            best_magnitude = magnitude;
            best_frequency = frequency;
        }
    }
    return best_frequency;
}

std::vector<double> RenderChip(opl::Opl3Chip *chip, int frames, std::vector<double> *right)
{
    std::vector<double> samples(frames);
    if (right != nullptr)
        right->assign(frames, 0.0);
    for (int i = 0; i < frames; ++i)
    {
        int16_t left_sample = 0;
        int16_t right_sample = 0;
        chip->GenerateFrame(&left_sample, &right_sample);
        samples[i] = left_sample;
        if (right != nullptr)
            (*right)[i] = right_sample;
    }
    return samples;
}

namespace
{
uint32_t Little32(const uint8_t *bytes)
{
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow int.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}
}  // namespace

std::vector<uint8_t> ReadWadLump(const std::string &path, const std::string &name)
{
    std::ifstream input(path, std::ios::binary);
    const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> lump;
    // A file that can't be opened yields no bytes and also ends here.
    if (wad.size() < 12)
        return lump;
    const uint64_t count = Little32(wad.data() + 4);
    const uint64_t directory = Little32(wad.data() + 8);
    // The 64-bit sums can't wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits and pass the bounds
    // check.
    for (uint64_t entry = 0; entry < count && directory + entry * 16 + 16 <= wad.size(); ++entry)
    {
        const uint8_t *record = wad.data() + directory + entry * 16;
        const uint64_t position = Little32(record);
        const uint64_t size = Little32(record + 4);
        // An eight-character name fills its field without a terminator.
        const std::string lump_name(reinterpret_cast<const char *>(record + 8), strnlen(reinterpret_cast<const char *>(record + 8), 8));
        // No break here, so a later match replaces an earlier one.
        if (lump_name == name && position + size <= wad.size())
            lump.assign(wad.begin() + static_cast<long>(position), wad.begin() + static_cast<long>(position + size));
    }
    return lump;
}

std::string FreedoomWadPath(const std::string &file) { return std::string(MORV_TEST_IWAD_DIR) + "/" + file; }
