// Finds a sound lump of an IWAD in a capture of SDL's disk driver, the test's own way:
//   find_sound IWAD LUMP CAPTURE RATE CHANNELS [FROM TO]
// reads the lump (the DMX format: type 3, rate, sample count, 16 padding bytes, unsigned
// 8-bit samples), stretches it to the capture's rate, and slides it over the capture's
// channels summed (interleaved 32-bit floats), both thinned to a quarter of the capture's
// rate. Windows quieter than an RMS of 0.01 are not compared. Prints "correlation C at T" with the best normalised correlation (1 for the same
// shape, whatever its loudness) and the capture time T in seconds where the sound starts;
// with FROM and TO only starts between those capture times (seconds) are tried.
// Exits 2 on unreadable input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kThinning = 4;
constexpr double kQuietestWindow = 0.01;  // the smallest RMS of a window compared

std::vector<uint8_t> ReadFile(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

uint32_t ReadLittle(const std::vector<uint8_t> &data, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; i--)
        value = value << 8 | data[at + i];
    return value;
}

// The lump's bytes, or empty when the WAD has no such lump.
std::vector<uint8_t> FindLump(const std::vector<uint8_t> &wad, const std::string &name)
{
    if (wad.size() < 12)
        return {};
    const uint32_t count = ReadLittle(wad, 4, 4);
    const uint32_t directory = ReadLittle(wad, 8, 4);
    for (uint32_t i = 0; i < count && directory + i * 16 + 16 <= wad.size(); i++)
    {
        const size_t entry = directory + i * 16;
        char entry_name[9] = {};
        std::memcpy(entry_name, &wad[entry + 8], 8);
        const uint32_t position = ReadLittle(wad, entry, 4);
        const uint32_t size = ReadLittle(wad, entry + 4, 4);
        if (name == entry_name && position + static_cast<uint64_t>(size) <= wad.size())
            return std::vector<uint8_t>(wad.begin() + position, wad.begin() + position + size);
    }
    return {};
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6 && argc != 8)
    {
        std::fprintf(stderr, "usage: find_sound IWAD LUMP CAPTURE RATE CHANNELS [FROM TO]\n");
        return 2;
    }
    const std::vector<uint8_t> lump = FindLump(ReadFile(argv[1]), argv[2]);
    const std::vector<uint8_t> raw = ReadFile(argv[3]);
    const double rate = std::atof(argv[4]);
    const int channels = std::atoi(argv[5]);
    if (lump.size() < 24 || ReadLittle(lump, 0, 2) != 3 || rate <= 0 || channels <= 0)
    {
        std::fprintf(stderr, "find_sound: no sound lump %s or a bad rate\n", argv[2]);
        return 2;
    }
    const double lump_rate = ReadLittle(lump, 2, 2);
    const size_t lump_samples = std::min<size_t>(ReadLittle(lump, 4, 4), lump.size() - 8);
    // The 16 padding bytes at each end are not part of the sound.
    std::vector<double> sound;
    for (size_t i = 16; i + 16 < lump_samples; i++)
        sound.push_back((lump[8 + i] - 128) / 128.0);

    const double step = lump_rate / (rate / kThinning);
    std::vector<double> pattern;
    for (double at = 0; at + 1 < sound.size(); at += step)
    {
        const size_t i = static_cast<size_t>(at);
        pattern.push_back(sound[i] + (sound[i + 1] - sound[i]) * (at - i));
    }
    const size_t frames = raw.size() / (sizeof(float) * channels);
    std::vector<double> capture;
    for (size_t frame = 0; frame + kThinning <= frames; frame += kThinning)
    {
        double sum = 0;
        for (int c = 0; c < channels; c++)
        {
            float value = 0;
            std::memcpy(&value, &raw[(frame * channels + c) * sizeof(float)], sizeof(float));
            sum += value;
        }
        capture.push_back(sum);
    }
    if (pattern.empty() || capture.size() < pattern.size())
    {
        std::printf("correlation 0 at 0\n");
        return 0;
    }
    double pattern_energy = 0;
    for (const double p : pattern)
        pattern_energy += p * p;
    // The window's energy is kept running as the pattern slides.
    double window_energy = 0;
    for (size_t i = 0; i < pattern.size(); i++)
        window_energy += capture[i] * capture[i];
    const double thinned_rate = rate / kThinning;
    const size_t from = argc == 8 ? static_cast<size_t>(std::max(0.0, std::atof(argv[6])) * thinned_rate) : 0;
    const size_t to = argc == 8 ? static_cast<size_t>(std::max(0.0, std::atof(argv[7])) * thinned_rate)
                                : capture.size();
    double best = 0;
    size_t best_at = 0;
    for (size_t at = 0; at + pattern.size() <= capture.size() && at <= to; at++)
    {
        if (at > 0)
        {
            const double gone = capture[at - 1];
            const double come = capture[at + pattern.size() - 1];
            window_energy += come * come - gone * gone;
        }
        // Near-silence (a fade's last samples) correlates with anything.
        if (at >= from && window_energy > kQuietestWindow * kQuietestWindow * pattern.size())
        {
            double product = 0;
            for (size_t i = 0; i < pattern.size(); i++)
                product += pattern[i] * capture[at + i];
            const double correlation = product / std::sqrt(pattern_energy * window_energy);
            if (correlation > best)
            {
                best = correlation;
                best_at = at;
            }
        }
    }
    std::printf("correlation %.3f at %.3f\n", best, best_at / thinned_rate);
    return 0;
}
