// The image tests' own composer.

#include "morv/images/image_test_support.h"
#include "morv/images/test_picture_composer.h"

// Decodes patches and flats into grids of palette indices and turns such a grid into RGBA bytes.
// ComposePatch takes the size and the column offsets from the header and draws each column's posts
// into a grid that starts out uncovered, so the gaps between posts stay transparent after
// ExpandTestPicture. Rows outside the picture are clipped, but the column x must already lie
// inside it.
void ComposePatchColumn(const std::string &patch, size_t offset, int x, int y_origin, int black,
                        TestPicture *picture)
{
    const int height = static_cast<int>(picture->size());
    int top = -1;
    while (offset < patch.size() && static_cast<uint8_t>(patch[offset]) != 0xFF)
    {
        if (offset + 3 > patch.size())
            return;
        const int delta = static_cast<uint8_t>(patch[offset]);
        const int length = static_cast<uint8_t>(patch[offset + 1]);
        // The first post's delta is absolute. A later delta that is not above the last top is
        // added to it, which lets tall patches go past row 254: after a top of 200, a delta of 60
        // lands at 260, while a delta of 210 lands at 210.
        top = (top >= 0 && delta <= top) ? top + delta : delta;
        for (int i = 0; i < length && offset + 3 + i < patch.size(); i++)
        {
            const int row = top + y_origin + i;
            const int index = static_cast<uint8_t>(patch[offset + 3 + i]);
            if (row >= 0 && row < height)
                (*picture)[row][x] = index == 247 ? black : index;
        }
        offset += length + 4;
    }
}

uint32_t Offset32(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

TestPicture ComposePatch(const std::string &patch, int black)
{
    const int width = Signed16At(patch, 0);
    const int height = Signed16At(patch, 2);
    TestPicture picture(height, std::vector<int>(width, kUncovered));
    for (int x = 0; x < width; x++)
        ComposePatchColumn(patch, Offset32(patch, 8 + 4 * x), x, 0, black, &picture);
    return picture;
}

TestPicture ComposeFlat(const std::string &flat, int side, int black)
{
    TestPicture picture(side, std::vector<int>(side));
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
        {
            const int index = static_cast<uint8_t>(flat[y * side + x]);
            picture[y][x] = index == 247 ? black : index;
        }
    return picture;
}

std::vector<uint8_t> ExpandTestPicture(const TestPicture &picture, const uint8_t *palette)
{
    const int height = static_cast<int>(picture.size());
    const int width = height > 0 ? static_cast<int>(picture[0].size()) : 0;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            const int index = picture[y][x];
            if (index == kUncovered)
                continue;
            // Turns the rows over: in a picture 3 high, row 0 goes to output row 2. Uncovered
            // pixels keep the zeroes that filled the buffer.
            uint8_t *pixel = &rgba[((height - 1 - y) * width + x) * 4];
            for (int c = 0; c < 3; c++)
                pixel[c] = palette[index * 3 + c];
            pixel[3] = 255;
        }
    return rgba;
}
