// Texture upload: size limits, wrap and filters, and the mipmap levels.

#include "morv/images/texture_upload.h"

#include <algorithm>

#include "kri/message.h"
#include "morv/core/gl/render_backend_interface.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/images/image_buffer.h"

namespace
{
// Minification filters with mipmaps, by smoothing and mip mode.
constexpr GLint kMipmapMinFilters[2][3] = {
    {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
    {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
};

// The cut-off goes by level parity: levels 0, 2 and 4 take 144, levels 1, 3 and 5 take 96. Only
// masked textures use it, and only on levels that had to be shrunk.
constexpr uint8_t kEvenLevelThreshold = 144;
constexpr uint8_t kOddLevelThreshold = 96;

int NextLevelSide(int side)
{
    // Sides 3, 2 and 1 all give 1, so a side never reaches 0 and the shorter one waits at 1: 8 x 2
    // goes to 4 x 1, 2 x 1, 1 x 1.
    return side > 3 ? side / 2 : 1;
}
}  // namespace

GLuint UploadImageAsTexture(ImageBuffer *img, int flags, int pixel_budget)
{
    KRI_ASSERT(img->depth_ == 3 || img->depth_ == 4);
    int width = img->width_;
    int height = img->height_;
    const int max_size = render_backend->GetMaxTextureSize();
    while (width > max_size)
        width /= 2;
    while (height > max_size)
        height /= 2;
    // Halves the longer side, or the height on a tie: 1024 x 512 with a budget of 131072 becomes
    // 512 x 512, then 512 x 256. The budget must be at least 1.
    while (width * height > pixel_budget)
    {
        if (width > height)
            width /= 2;
        else
            height /= 2;
    }

    // Rows are packed without padding. Under GL's default alignment of 4, an RGB row 5 pixels wide
    // (15 bytes) would be read as 16 and skew the picture.
    render_state->PixelStore(GL_UNPACK_ALIGNMENT, 1);
    GLuint id = 0;
    render_state->GenTextures(1, &id);
    render_state->BindTexture(id);

    GLint wrap = GL_REPEAT;
    if (flags & kTextureClamp)
        wrap = renderer_dumb_clamp.value_ != 0 ? GL_CLAMP : GL_CLAMP_TO_EDGE;
    render_state->TextureWrapS(wrap);
    render_state->TextureWrapT(wrap);
    texture_wrap_s_table.emplace(id, wrap);
    texture_wrap_t_table.emplace(id, wrap);

    const bool smooth = (flags & kTextureSmooth) != 0;
    render_state->TextureMagFilter(smooth ? GL_LINEAR : GL_NEAREST);
    // Masked textures stop at mode 1, which samples a single level; mode 2 would blend the
    // differing cut-outs of two levels.
    const int mip_mode = std::clamp(mipmapping, 0, (flags & kTextureMasked) ? 1 : 2);
    if (flags & kTextureMipmap)
        render_state->TextureMinFilter(kMipmapMinFilters[smooth][mip_mode]);
    else
        render_state->TextureMinFilter(smooth ? GL_LINEAR : GL_NEAREST);

    const GLenum format = img->depth_ == 3 ? GL_RGB : GL_RGBA;
    for (int level = 0;; level++)
    {
        // Each level is shrunk from the one before it in the same buffer, so levels must be made
        // in descending size.
        if (width != img->width_ || height != img->height_)
        {
            img->ShrinkMasked(width, height);
            if (flags & kTextureMasked)
                img->ThresholdAlpha(level % 2 == 0 ? kEvenLevelThreshold : kOddLevelThreshold);
        }
        render_state->TexImage2D(GL_TEXTURE_2D, level, format, width, height, 0, format,
                                 GL_UNSIGNED_BYTE, img->pixels_);
        // Mode 0 chose a filter without mipmaps, so one level is enough. Otherwise the chain must
        // reach 1 x 1, or GL treats the texture as incomplete.
        if (!(flags & kTextureMipmap) || mipmapping == 0 || (width == 1 && height == 1))
            break;
        width = NextLevelSide(width);
        height = NextLevelSide(height);
    }
    return id;
}
