// Atlas packing: many pictures in one RGBA texture atlas, drawn from a single GL texture.
//
// The patch-font code packs the character patches of a font this way, keyed by character,
// and draws each glyph from its rectangle. Pictures get a transparent border of one pixel.
// The atlas starts at the smallest power-of-two size that holds the widest and tallest
// picture and doubles its width (the height following) until everything fits; beyond
// 4096 x 4096 the program stops with a fatal error, so PackImages never returns null.
//
// Rectangles are in the storage convention of ImageBuffer: row 0 is the bottom row, so ty
// is measured from the bottom as GL texture coordinates are. Main thread only.

#pragma once

#include <cstdint>
#include <unordered_map>

class ImageBuffer;

constexpr int kLargestAtlasSide = 4096;

struct AtlasRect
{
    float tx;        // left side as a fraction of the atlas width
    float ty;        // bottom side as a fraction of the atlas height
    float tw;        // picture width / atlas width
    float th;        // picture height / atlas height
    int16_t width;   // picture width times its scale_x_, truncated
    int16_t height;  // picture height times its scale_y_, truncated
    float offset_x;
    float offset_y;
};

class PackedAtlas
{
public:
    PackedAtlas() = default;
    PackedAtlas(int width, int height);  // empty, pixels transparent black
    ~PackedAtlas();

    PackedAtlas(const PackedAtlas &) = delete;
    PackedAtlas &operator=(const PackedAtlas &) = delete;

    ImageBuffer *data_ = nullptr;  // owned, depth 4
    std::unordered_map<int, AtlasRect> rects_;
};

// The pictures stay the caller's; RGB pictures are turned into RGBA (alpha 255) in place.
// A palette picture is an internal error. The caller owns the result.
PackedAtlas *PackImages(const std::unordered_map<int, ImageBuffer *> &images);
