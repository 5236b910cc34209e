// Fuzz target: a picture lump or package file as the image code takes it in: the format
// detection on its first bytes, the size query, and the whole decoding. Nothing here may read
// outside the input, and a decoded buffer must be as large as its sizes say (the size query
// and the decoder must agree on them).

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kri/file.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    const int length = static_cast<int>(size);
    DetectImageFormat(data, length < kImageHeaderBytes ? length : kImageHeaderBytes, length);

    MemFile info_file(data, length);
    int width = 0, height = 0, channels = 0;
    const bool known = GetImageInfo(&info_file, &width, &height, &channels);

    MemFile picture_file(data, length);
    const std::unique_ptr<ImageBuffer> image(DecodeImageFile(&picture_file));
    if (image == nullptr)
        return 0;
    if (!known || image->width_ != width || image->height_ != height || image->depth_ < 3)
        __builtin_trap();
    // The last pixel byte lies inside the pixels (the sanitizer checks the read).
    const size_t bytes = static_cast<size_t>(image->width_) * image->height_ * image->depth_;
    volatile uint8_t last = image->pixels_[bytes - 1];
    (void)last;
    return 0;
}
