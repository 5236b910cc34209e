// Atlas packing through stb_rect_pack.

#include "morv/images/atlas_packing.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kri/message.h"
#include "morv/images/image_buffer.h"

namespace
{
// Enough nodes for the widest allowed atlas.
constexpr int kPackerNodes = 4096;

// Rounds up to a power of two: 66 gives 128, 64 stays 64, and anything below 1 gives 1.
int PowerOfTwoAtLeast(int size)
{
    int power = 1;
    while (power < size)
        power *= 2;
    return power;
}

// Each call sets up the packer anew, so a failed try leaves nothing behind for the next size. The
// node array is static and shared between calls, so two packings must not overlap. The packer
// returns 1 only when every rectangle found a place.
bool PackAll(std::vector<stbrp_rect> &rects, int width, int height)
{
    static stbrp_node nodes[kPackerNodes];
    stbrp_context context;
    stbrp_init_target(&context, width, height, nodes, kPackerNodes);
    return stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())) == 1;
}

// Copies row by row at four bytes per pixel, so picture and atlas must both have that depth.
void CopyIntoAtlas(ImageBuffer *atlas, const ImageBuffer *picture, int left, int bottom)
{
    for (int y = 0; y < picture->height_; y++)
        std::memcpy(atlas->PixelAt(left, bottom + y), picture->PixelAt(0, y),
                    static_cast<size_t>(picture->width_) * 4);
}
}  // namespace

PackedAtlas::PackedAtlas(int width, int height) : data_(new ImageBuffer(width, height, 4))
{
    // The cleared pixels are what remains as the transparent border around each picture.
    data_->Clear(0);
}

PackedAtlas::~PackedAtlas()
{
    delete data_;
}

// Returns a new atlas that the caller must delete; an empty map gives one of 1x1 with no
// rectangles. Three-channel pictures passed in are changed by SetAlpha.
PackedAtlas *PackImages(const std::unordered_map<int, ImageBuffer *> &images)
{
    std::vector<stbrp_rect> rects;
    int width = 1;
    int height = 1;
    for (const auto &im : images)
    {
        KRI_ASSERT(im.second->depth_ >= 3);
        if (im.second->depth_ == 3)
            im.second->SetAlpha(255);
        stbrp_rect rect{};
        rect.id = im.first;
        rect.w = im.second->width_ + 2;  // one transparent pixel on every side
        rect.h = im.second->height_ + 2;
        rects.push_back(rect);
        width = std::max(width, PowerOfTwoAtLeast(rect.w));
        height = std::max(height, PowerOfTwoAtLeast(rect.h));
    }
    height = std::max(width, height);

    // Grows until everything fits: 64x64 becomes 128x128, while 64x256 becomes 128x256.
    while (!PackAll(rects, width, height))
    {
        width *= 2;
        height = std::max(height, width);
        if (width > kLargestAtlasSide || height > kLargestAtlasSide)
            ExitWithError("PackImages: Atlas exceeds maximum allowed texture size (4096x4096)!");
    }

    PackedAtlas *atlas = new PackedAtlas(width, height);
    for (const stbrp_rect &rect : rects)
    {
        const ImageBuffer *picture = images.at(rect.id);
        // Adding 1 steps over the border, so a rectangle at x 0 has its picture at x 1.
        CopyIntoAtlas(atlas->data_, picture, rect.x + 1, rect.y + 1);
        AtlasRect placed;
        placed.tx = static_cast<float>(rect.x + 1) / width;
        placed.ty = static_cast<float>(rect.y + 1) / height;
        placed.tw = static_cast<float>(picture->width_) / width;
        placed.th = static_cast<float>(picture->height_) / height;
        // The stored size is scaled, whereas tw and th above use the unscaled pixels.
        placed.width = static_cast<int16_t>(picture->width_ * picture->scale_x_);
        placed.height = static_cast<int16_t>(picture->height_ * picture->scale_y_);
        placed.offset_x = picture->offset_x_;
        placed.offset_y = picture->offset_y_;
        atlas->rects_[rect.id] = placed;
    }
    return atlas;
}
