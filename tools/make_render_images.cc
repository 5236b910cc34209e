// make_render_images: draws the pictures of the definitions package that the 3D renderer
// needs and no game supplies, into one folder:
//   fuzz_map.png   the noise that partially invisible things are drawn with (FUZZ_MAP): black,
//                  with a dappled alpha that tiles in both directions. Only its alpha shows;
//                  the drawers scroll it and scale it with distance.
//   dlight_exp.png the default dynamic-light picture (DLIGHT_EXP): a white disc fading to
//                  black at its rim, the same falloff as the light shaders' curve
//                  (exp(-5.44 r^2), r the distance from the centre over the radius).
//
// A build tool, not part of the engine. The shipped pictures morv_defs/images/*.png come from
// it; to regenerate them run
//     cmake --build build --target render_images
// or by hand
//     build/tools/make_render_images morv_defs/images
// The noise comes from a fixed seed, so every run draws the same pictures.

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kFuzzSize = 256;
constexpr int kLightSize = 128;
constexpr float kFalloff = 5.44f;
constexpr uint32_t kFuzzSeed = 0x6D6F7276;

// A small xorshift generator: the pictures must not change between runs or machines.
class NoiseSource
{
public:
    explicit NoiseSource(uint32_t seed) : state_(seed) {}
    uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int Below(int limit) { return static_cast<int>(Next() % static_cast<uint32_t>(limit)); }

private:
    uint32_t state_;
};

// Each column is a run of short dark and light streaks of random lengths, so the pattern
// shimmers down the screen as it scrolls. A column wraps at the bottom into its own top
// because every run is cut at the picture's edge and the picture repeats.
std::vector<uint8_t> DrawFuzzMap()
{
    NoiseSource noise(kFuzzSeed);
    std::vector<uint8_t> pixels(kFuzzSize * kFuzzSize * 4, 0);
    for (int x = 0; x < kFuzzSize; x++)
    {
        bool dark = noise.Below(2) == 0;
        for (int y = 0; y < kFuzzSize;)
        {
            const int run = 1 + noise.Below(4);
            for (int k = 0; k < run && y < kFuzzSize; k++, y++)
            {
                const int alpha = dark ? 176 + noise.Below(80) : noise.Below(72);
                pixels[(y * kFuzzSize + x) * 4 + 3] = static_cast<uint8_t>(alpha);
            }
            dark = !dark;
        }
    }
    return pixels;
}

std::vector<uint8_t> DrawLightDisc()
{
    std::vector<uint8_t> pixels(kLightSize * kLightSize * 4, 0);
    const float centre = kLightSize / 2.0f;
    for (int y = 0; y < kLightSize; y++)
    {
        for (int x = 0; x < kLightSize; x++)
        {
            const float dx = (x + 0.5f - centre) / centre, dy = (y + 0.5f - centre) / centre;
            const float r2 = dx * dx + dy * dy;
            const int value = r2 >= 1 ? 0 : static_cast<int>(255 * std::exp(-kFalloff * r2));
            uint8_t *pixel = &pixels[(y * kLightSize + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(value);
            pixel[3] = 255;
        }
    }
    return pixels;
}

bool WritePicture(const std::string &path, int size, const std::vector<uint8_t> &pixels)
{
    if (stbi_write_png(path.c_str(), size, size, 4, pixels.data(), size * 4) == 0)
    {
        std::fprintf(stderr, "make_render_images: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_render_images OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (!WritePicture(folder + "/fuzz_map.png", kFuzzSize, DrawFuzzMap()))
        return 1;
    if (!WritePicture(folder + "/dlight_exp.png", kLightSize, DrawLightDisc()))
        return 1;
    return 0;
}
