// Atlas packing: the first atlas size, pixel placement with the transparent border, scaled
// rectangles, RGB inputs and the size limit.

#include "morv/images/atlas_packing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "morv/images/image_buffer.h"

namespace
{
// The tests pack small generated pictures and check the atlas size, the rectangles and the copied
// pixels. Pictures stay owned by the test, and the packer gets raw pointers keyed by id, so they
// must outlive the call; the returned atlas belongs to the caller. Rectangles are fractions of the
// atlas size, which is why the checks multiply them back into pixels.
std::unique_ptr<ImageBuffer> Picture(int width, int height, int depth, uint8_t value)
{
    auto picture = std::make_unique<ImageBuffer>(width, height, depth);
    picture->Clear(value);
    return picture;
}

TEST(AtlasPackingTest, OnePictureSitsInsideItsBorder)
{
    auto picture = Picture(10, 10, 4, 0);
    // Each pixel carries its own coordinates, so a shifted, flipped or transposed copy would show
    // up.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
        {
            uint8_t *pixel = picture->PixelAt(x, y);
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 7;
            pixel[3] = 255;
        }
    picture->offset_x_ = 3;
    picture->offset_y_ = -2;
    std::unique_ptr<PackedAtlas> atlas(PackImages({{65, picture.get()}}));
    // The picture needs 10 + 2 = 12 pixels each way with its border, and the atlas side comes out
    // as 16.
    ASSERT_EQ(atlas->data_->width_, 16);
    ASSERT_EQ(atlas->data_->height_, 16);
    ASSERT_EQ(atlas->data_->depth_, 4);
    const AtlasRect &rect = atlas->rects_.at(65);
    EXPECT_FLOAT_EQ(rect.tx, 1.0f / 16);
    EXPECT_FLOAT_EQ(rect.ty, 1.0f / 16);
    EXPECT_FLOAT_EQ(rect.tw, 10.0f / 16);
    EXPECT_FLOAT_EQ(rect.th, 10.0f / 16);
    EXPECT_EQ(rect.width, 10);
    EXPECT_EQ(rect.height, 10);
    EXPECT_EQ(rect.offset_x, 3.0f);
    EXPECT_EQ(rect.offset_y, -2.0f);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
        {
            const uint8_t *pixel = atlas->data_->PixelAt(x, y);
            // The picture starts at (1, 1), so atlas pixel (x, y) holds source pixel (x - 1, y -
            // 1). Everything else, border and unused space alike, must be fully transparent.
            const bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            if (inside)
                EXPECT_EQ(std::vector<int>(pixel, pixel + 4),
                          (std::vector<int>{x - 1, y - 1, 7, 255}));
            else
                EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0, 0, 0, 0}))
                    << x << "," << y;
        }
}

TEST(AtlasPackingTest, FirstAttemptIsAsHighAsItIsWide)
{
    std::vector<std::unique_ptr<ImageBuffer>> pictures;
    std::unordered_map<int, ImageBuffer *> map;
    // With the border the picture takes 62 + 2 = 64 by 3 + 2 = 5 pixels. A much lower atlas would
    // hold it, yet the height is expected to equal the width.
    pictures.push_back(Picture(62, 3, 4, 255));
    map[1] = pictures.back().get();
    std::unique_ptr<PackedAtlas> atlas(PackImages(map));
    EXPECT_EQ(atlas->data_->width_, 64);
    EXPECT_EQ(atlas->data_->height_, 64);
}

TEST(AtlasPackingTest, ManyPicturesGrowTheAtlasAndKeepTheirPixels)
{
    std::vector<std::unique_ptr<ImageBuffer>> pictures;
    std::unordered_map<int, ImageBuffer *> map;
    for (int id = 0; id < 200; id++)
    {
        // Widths run from 14 to 18 and heights from 20 to 26. The fill value is the id, which
        // stays below 256, so no two pictures look alike and an overlap would be noticed.
        pictures.push_back(Picture(14 + id % 5, 20 + id % 7, 4, static_cast<uint8_t>(id)));
        map[id] = pictures.back().get();
    }
    std::unique_ptr<PackedAtlas> atlas(PackImages(map));
    ASSERT_EQ(atlas->rects_.size(), 200u);
    const int width = atlas->data_->width_;
    const int height = atlas->data_->height_;
    // The bound is 70400 pixels, slightly under the pictures' total area without borders. An atlas
    // of 256 x 256 has 65536 and would be too small.
    EXPECT_GE(width * height, 200 * 16 * 22);
    for (const auto &[id, rect] : atlas->rects_)
    {
        // Adding 0.5 rounds to the nearest pixel, so a fraction that lands just under a whole
        // number is not cut to the one before.
        const int x = static_cast<int>(rect.tx * width + 0.5f);
        const int y = static_cast<int>(rect.ty * height + 0.5f);
        const ImageBuffer &picture = *map.at(id);
        EXPECT_EQ(static_cast<int>(rect.tw * width + 0.5f), picture.width_);
        // Rows are compared one by one because the atlas rows are longer than those of the
        // picture.
        for (int py = 0; py < picture.height_; py++)
            ASSERT_EQ(std::memcmp(atlas->data_->PixelAt(x, y + py), picture.PixelAt(0, py),
                                  picture.width_ * 4),
                      0)
                << id;
    }
}

TEST(AtlasPackingTest, ScaledPicturesGiveTruncatedRectangleSizes)
{
    auto picture = Picture(33, 21, 4, 9);
    picture->scale_x_ = 0.5f;
    picture->scale_y_ = 0.5f;
    std::unique_ptr<PackedAtlas> atlas(PackImages({{1, picture.get()}}));
    // Half of 33 is 16.5 and half of 21 is 10.5; both lose their fraction instead of being rounded
    // up.
    EXPECT_EQ(atlas->rects_.at(1).width, 16);
    EXPECT_EQ(atlas->rects_.at(1).height, 10);
}

TEST(AtlasPackingTest, RgbPicturesBecomeOpaqueRgba)
{
    auto picture = Picture(5, 4, 3, 80);
    std::unique_ptr<PackedAtlas> atlas(PackImages({{1, picture.get()}}));
    // The packer converts the caller's picture in place, so its depth has changed from 3 to 4
    // after the call.
    ASSERT_EQ(picture->depth_, 4);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(picture->pixels_[i * 4 + 3], 255);
    EXPECT_EQ(atlas->data_->PixelAt(1, 1)[3], 255);
}

TEST(AtlasPackingTest, EmptySetGivesOnePixel)
{
    std::unique_ptr<PackedAtlas> atlas(PackImages({}));
    EXPECT_EQ(atlas->data_->width_, 1);
    EXPECT_EQ(atlas->data_->height_, 1);
    EXPECT_TRUE(atlas->rects_.empty());

    PackedAtlas empty(8, 4);
    // Pixel (7, 3) is the last one of an 8 x 4 atlas; its zero alpha shows that a new atlas starts
    // out transparent to its end.
    EXPECT_EQ(empty.data_->PixelAt(7, 3)[3], 0);
}

TEST(AtlasPackingTest, PalettePicturesAndOversizedSetsAreFatal)
{
    auto palette = Picture(4, 4, 1, 0);
    // The exit happens in a child process, so the test itself goes on to the next case.
    EXPECT_EXIT(PackImages({{1, palette.get()}}), ::testing::ExitedWithCode(1),
                "im.second->depth_ >= 3");

    // Five pictures of 2047 x 2047 pad to 2049 and cannot share 4096 x 4096.
    std::vector<std::unique_ptr<ImageBuffer>> pictures;
    std::unordered_map<int, ImageBuffer *> map;
    // Two padded pictures side by side would need 4098 pixels, more than the 4096 allowed, and the
    // same holds for stacking them.
    for (int id = 0; id < 5; id++)
    {
        pictures.push_back(std::make_unique<ImageBuffer>(2047, 2047, 4));
        map[id] = pictures.back().get();
    }
    EXPECT_EXIT(PackImages(map), ::testing::ExitedWithCode(1),
                "PackImages: Atlas exceeds maximum allowed texture size \\(4096x4096\\)!");
}
}  // namespace
