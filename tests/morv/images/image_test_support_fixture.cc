// Shared fixtures of the image tests.

#include <cstring>
#include <fstream>
#include <iterator>

#include "ddf/flat.h"
#include "ddf/image.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"

namespace
{
// Gives the image tests a known starting state, small data files and an independent reading of
// real ones. SetUp resets the global state and runs the image start-up on it; TearDown resets it
// again so that nothing reaches the next test. LoadWad and LoadIwad pass a new DataFile to
// ProcessFile, whereas ReadTestWad, Namespace and DarkestPaletteIndex work on the raw bytes, which
// keeps expected values apart from the engine's answers. ExpectPicture joins both sides by
// comparing an engine buffer with a composed picture.
void ResetImageState()
{
    FreeAllImageRecords();
    ResetDataFileState();
    DDFImageInit();
    DDFFlatInit();
    strict_errors = false;
    no_warnings = false;
    smoothing = 0;
    hq2x_scaling = 0;
}
}  // namespace

void ImageStateTest::SetUp()
{
    ResetImageState();
    // Must come before InitializeImages, which reads its options from these words.
    SetArguments({"morvane"});
    InitializeImages();
}

void ImageStateTest::TearDown()
{
    ResetImageState();
    SetArguments({"morvane"});
}

DataFile *ImageStateTest::LoadWad(const std::string &file_name,
                                  const std::vector<FixtureLump> &lumps, bool iwad)
{
    DataFile *df = new DataFile(WriteWad(folder_.Join(file_name), iwad ? "IWAD" : "PWAD", lumps),
                                iwad ? kDataFileIWad : kDataFilePWad);
    // The order of the calls is the load order, so a WAD loaded later counts as the newer one.
    ProcessFile(df);
    return df;
}

Image *ImageStateTest::AddRecord(ImageContainer &container, const char *name, int source_type)
{
    // No lump or texture definition stands behind the record, so it serves lookups and size checks
    // but not the reading of pixels.
    Image *image = NewImageRecord(8, 8, kOpacitySolid);
    image->name_ = name;
    image->source_type_ = source_type;
    InsertImage(container, name, image);
    return image;
}

DataFile *ImageStateTest::LoadIwad(const std::string &file_name)
{
    const std::string path = FreedoomPath(file_name);
    if (!PathIsReadable(path))
        return nullptr;
    // Keeps the part before the first dot: "freedoom2.wad" gives "freedoom2".
    game_base = file_name.substr(0, file_name.find('.'));
    DataFile *df = new DataFile(path, kDataFileIWad);
    ProcessFile(df);
    return df;
}

std::string FreedoomPath(const std::string &file_name)
{
    return std::string(MORV_TEST_IWAD_DIR) + "/" + file_name;
}

int16_t Signed16At(const std::string &bytes, size_t offset)
{
    // The casts to uint8_t stop sign extension, which would let a low byte of 0x80 or more
    // overwrite the high one. Bytes F8 FF give 0xFFF8, that is -8.
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

TestWad ReadTestWad(const std::string &path)
{
    TestWad wad;
    std::ifstream stream(path, std::ios::binary);
    wad.bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    int32_t count = 0, directory = 0;
    std::memcpy(&count, wad.bytes.data() + 4, 4);  // WADs are little-endian, as is the host
    std::memcpy(&directory, wad.bytes.data() + 8, 4);
    for (int i = 0; i < count; i++)
    {
        // A directory entry takes 16 bytes: position, size, then 8 bytes of name.
        const char *entry = wad.bytes.data() + directory + i * 16;
        TestWadLump lump;
        std::memcpy(&lump.position, entry, 4);
        std::memcpy(&lump.size, entry + 4, 4);
        // A name of 8 characters has no terminating zero, so the length is capped at 8.
        lump.name.assign(entry + 8, strnlen(entry + 8, 8));
        wad.lumps.push_back(lump);
    }
    return wad;
}

// Returns positions in the WAD's own directory. Tests use them as lump numbers too, which holds
// while that WAD is the first data file loaded.
std::vector<int> TestWad::Namespace(char letter) const
{
    const std::string single(1, letter), doubled(2, letter);
    std::vector<int> found;
    bool inside = false;
    for (size_t i = 0; i < lumps.size(); i++)
    {
        const std::string &name = lumps[i].name;
        // Inner markers such as P1_START match neither branch; they leave the state alone and,
        // being empty, are not collected.
        if (name == single + "_START" || name == doubled + "_START")
            inside = true;
        else if (name == single + "_END" || name == doubled + "_END")
            inside = false;
        else if (inside && lumps[i].size > 0)
            found.push_back(static_cast<int>(i));
    }
    return found;
}

int DarkestPaletteIndex(const std::string &playpal)
{
    int darkest = 0;
    // Larger than the greatest possible sum, 3 * 255 * 255 = 195075, so entry 0 is always taken
    // first.
    int darkest_sum = 1 << 30;
    for (int i = 0; i < 256; i++)
    {
        int sum = 0;
        for (int c = 0; c < 3; c++)
        {
            const int value = static_cast<uint8_t>(playpal[i * 3 + c]);
            sum += value * value;
        }
        // A strict comparison keeps the lowest index on a tie.
        if (sum < darkest_sum)
        {
            darkest_sum = sum;
            darkest = i;
        }
    }
    return darkest;
}

Image *AddSpriteOrGraphicImage(char letter, const TestWadLump &lump, int index)
{
    return letter == 'S' ? AddSpriteImageFromLump(lump.name, index, false)
                         : AddImageFromLump(lump.name, kImageSourceGraphic, index,
                                            image_graphics, nullptr);
}

// The buffer as a picture, top row first; uncovered pixels read as `uncovered`.
void ExpectPicture(const ImageBuffer *buffer, const TestPicture &expected, int uncovered,
                   const std::string &name)
{
    ASSERT_EQ(buffer->depth_, 1) << name;
    // The loops below index the expected rows by the buffer's height, so a difference has to end
    // the comparison here.
    ASSERT_EQ(buffer->height_, static_cast<int>(expected.size())) << name;
    const int height = buffer->height_;
    // Counting gives one failure for a picture instead of one for each pixel.
    int mismatches = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < buffer->width_; x++)
        {
            const int want = expected[y][x] == kUncovered ? uncovered : expected[y][x];
            // Row 0 of the expected picture is the top one, which the buffer holds at height - 1.
            mismatches += *buffer->PixelAt(x, height - 1 - y) != want;
        }
    EXPECT_EQ(mismatches, 0) << name;
}
