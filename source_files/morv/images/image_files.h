// Image files: telling picture formats apart, decoding them and writing PNG files.
//
// The image creation code detects the format of a lump, a package file or a defined image
// file and asks for its size without decoding it; the pixel composition decodes the whole
// picture when its texture is first built; screenshots are saved as PNG.
//
// Rules for callers:
// - Decoded buffers have depth 3 or 4 and hold the picture bottom row first.
// - A picture wider or taller than 32767 pixels does not fit an ImageBuffer: the decoder
//   refuses it and GetImageInfo reports failure.
// - Nothing is printed here; callers report failures in their own words.
// - SaveImageAsPNG writes rows in storage order: flip a bottom-first buffer to save it
//   upright. A palette buffer is an internal error.
// Main thread only.

#pragma once

#include <cstdint>
#include <string_view>

class File;
class ImageBuffer;

enum ImageFormat : int
{
    kImageUnrecognised = 0,
    kImagePNG = 1,
    kImageTGA = 2,
    kImageJPEG = 3,   // JFIF or Exif
    kImageDoom = 4,   // a Doom patch picture
    kImageOther = 5,  // recognised (GIF, DDS, by extension BMP) but not supported
};

// How many leading bytes the callers of DetectImageFormat read (fewer when the data is
// shorter).
constexpr int kImageHeaderBytes = 32;
// The largest width or height an image file may have.
constexpr int kLargestImageSide = 32767;

// From the first bytes (`count` of them) and the whole size of the file or lump.
ImageFormat DetectImageFormat(const uint8_t *header, int count, int file_size);
// From the extension of a file name, case ignored.
ImageFormat ImageFormatFromExtension(std::string_view file_name);

// The whole file from its current position (its start); null when unreadable, undecodable
// or too large.
ImageBuffer *DecodeImageFile(File *file);
// Size and channel count without decoding; false when the picture cannot be read or is
// too large.
bool GetImageInfo(File *file, int *width, int *height, int *channels);

// True when the file was written; a failed encoding leaves no file behind.
bool SaveImageAsPNG(std::string_view file_name, const ImageBuffer *image);
