// Image filters: the box blur.

#include "morv/images/image_filters.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kri/message.h"
#include "morv/images/image_buffer.h"

namespace
{
// One pass over `count` lines of `length` pixels: pixel k of line j is at
// base + j * line_step + k * pixel_step (in pixels), channels R, G and B.
void BoxBlurPass(const uint8_t *source, uint8_t *target, int depth, int lines, int length,
                 int line_step, int pixel_step, int radius)
{
    const float iarr = 1.0f / static_cast<float>(radius + radius + 1);
    for (int line = 0; line < lines; line++)
    {
        const auto at = [&](int k) { return (line * line_step + k * pixel_step) * depth; };
        for (int channel = 0; channel < 3; channel++)
        {
            const auto in = [&](int k) { return static_cast<int>(source[at(k) + channel]); };
            const auto out = [&](int k, int acc)
            { target[at(k) + channel] = static_cast<uint8_t>(std::roundf(acc * iarr)); };
            const int fv = in(0);
            const int lv = in(length - 1);
            int acc = (radius + 1) * fv;
            for (int k = 0; k < radius; k++)
                acc += in(k);
            int ti = 0;
            int li = 0;
            int ri = radius;
            for (int k = 0; k <= radius; k++)
            {
                acc += in(ri++) - fv;
                out(ti++, acc);
            }
            for (int k = radius + 1; k < length - radius; k++)
            {
                acc += in(ri++) - in(li++);
                out(ti++, acc);
            }
            for (int k = length - radius; k < length; k++)
            {
                acc += lv - in(li++);
                out(ti++, acc);
            }
        }
    }
}
}  // namespace

int BoxBlurRadius(float sigma)
{
    const float twelve_s2 = 12.0f * sigma * sigma;
    const int e = static_cast<int>(std::floor(std::sqrt(twelve_s2 + 1.0f)));
    const int wl = e % 2 == 1 ? e : e - 1;
    const float m = std::roundf((twelve_s2 - wl * wl - 4 * wl - 3) / (-4.0f * wl - 4.0f));
    return m > 0 ? (wl - 1) / 2 : (wl + 1) / 2;
}

ImageBuffer *BoxBlur(ImageBuffer *image, float sigma)
{
    KRI_ASSERT(image->depth_ >= 3);
    const int width = image->width_;
    const int height = image->height_;
    // Each pass reads 2r + 1 pixels of a line: a picture narrower or shorter than that
    // gets the radius it can hold.
    const int radius =
        std::max(0, std::min({BoxBlurRadius(sigma), (width - 1) / 2, (height - 1) / 2}));
    auto *result = new ImageBuffer(width, height, image->depth_);
    std::swap(result->pixels_, image->pixels_);
    if (width < 1 || height < 1)
        return result;
    // Horizontal: the source pixels (now in result) into the source buffer's array.
    BoxBlurPass(result->pixels_, image->pixels_, image->depth_, height, width, width, 1, radius);
    // Vertical: back into the result, whose alpha bytes stay the source's.
    BoxBlurPass(image->pixels_, result->pixels_, image->depth_, width, height, 1, width, radius);
    return result;
}
