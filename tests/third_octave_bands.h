// Spectra of rendered sound for the synthesizers' tests: the energy of a signal in third-octave
// bands from a Hann-windowed transform of the whole signal (zero-padded to a power of two), by
// the tests' own radix-2 FFT, and the mean of a signal.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace spectrum_test
{
inline void TransformInPlace(std::vector<std::complex<double>> *values)
{
    std::vector<std::complex<double>> &a = *values;
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / double(length));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
            }
        }
    }
}

struct Band
{
    double low = 0;   // Hz
    double high = 0;  // Hz
    double energy = 0;
};

// The third-octave bands from `lowest` Hz up to half the rate, with the signal's energy in
// each.
inline std::vector<Band> ThirdOctaveBands(const std::vector<float> &samples, double rate,
                                          double lowest = 20.0)
{
    size_t n = 1;
    while (n < samples.size())
        n <<= 1;
    std::vector<std::complex<double>> values(n);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(samples.size()));
        values[i] = samples[i] * window;
    }
    TransformInPlace(&values);
    std::vector<Band> bands;
    for (double low = lowest; low * std::cbrt(2.0) < rate / 2; low *= std::cbrt(2.0))
        bands.push_back({low, low * std::cbrt(2.0), 0.0});
    for (size_t bin = 1; bin < n / 2; ++bin)
    {
        const double frequency = double(bin) * rate / double(n);
        for (Band &band : bands)
            if (frequency >= band.low && frequency < band.high)
                band.energy += std::norm(values[bin]);
    }
    return bands;
}

inline double Mean(const std::vector<float> &samples)
{
    double sum = 0;
    for (const float sample : samples)
        sum += sample;
    return samples.empty() ? 0.0 : sum / double(samples.size());
}

// Expects the bands of `changed` within `tolerance_db` of those of `original` wherever the
// original holds more than `floor_db` below its strongest band.
inline void ExpectSameBands(const std::vector<float> &original, const std::vector<float> &changed,
                            double rate, double tolerance_db, double floor_db = 60.0)
{
    const std::vector<Band> before = ThirdOctaveBands(original, rate);
    const std::vector<Band> after = ThirdOctaveBands(changed, rate);
    ASSERT_EQ(before.size(), after.size());
    double strongest = 0;
    for (const Band &band : before)
        strongest = std::max(strongest, band.energy);
    ASSERT_GT(strongest, 0.0);
    int compared = 0;
    for (size_t index = 0; index < before.size(); ++index)
    {
        if (10 * std::log10(before[index].energy / strongest) < -floor_db)
            continue;
        ++compared;
        EXPECT_NEAR(10 * std::log10(after[index].energy / before[index].energy), 0.0, tolerance_db)
            << "band " << before[index].low << " to " << before[index].high << " Hz";
    }
    EXPECT_GT(compared, 5);
}
}  // namespace spectrum_test
