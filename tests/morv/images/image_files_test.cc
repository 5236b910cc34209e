// Image files: format detection by header and extension, decoding of pictures made by
// ImageMagick in the test, the size query and the PNG writer.

#include "morv/images/image_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "morv/images/image_buffer.h"
#include "morv/test_support.h"

namespace
{
std::string ReadBytes(const std::string &path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Output is added with its byte count, so zero bytes survive; the raw pixels read through here
// contain them. If the pipe can't be opened the result is empty.
std::string RunCommand(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, got);
    // Waits for the command to end, so a file it writes is complete before the caller opens it.
    pclose(pipe);
    return output;
}

// Packs red, green and blue from high to low, so the bytes FF 00 00 give 0xFF0000. A fourth
// channel is ignored.
uint32_t MakeColour(const uint8_t *pixel)
{
    return static_cast<uint32_t>(pixel[0]) << 16 | pixel[1] << 8 | pixel[2];
}

// The shell's "command -v" exits with 0 when the program is found. Its output is thrown away, so
// just the exit status counts.
bool HaveCommand(const char *name)
{
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// Passes on at most kImageHeaderBytes bytes and gives the full length separately. A negative
// total_size means the length of the bytes themselves; a positive one lets a short header stand
// for a long lump, such as 1288 bytes.
ImageFormat Detect(const std::string &bytes, int total_size = -1)
{
    const int count = std::min<int>(static_cast<int>(bytes.size()), kImageHeaderBytes);
    return DetectImageFormat(reinterpret_cast<const uint8_t *>(bytes.data()), count,
                             total_size < 0 ? static_cast<int>(bytes.size()) : total_size);
}

// Negative values come out in two's complement: -4097 is 0xEFFF and becomes 0xFF, 0xEF. The patch
// offset cases depend on this.
std::string Little16(int value)
{
    return std::string{static_cast<char>(value & 255), static_cast<char>((value >> 8) & 255)};
}

// Makes just the 8 header bytes. Whether a column table would fit is tested through the total size
// given to Detect.
std::string PatchHeader(int width, int height, int left, int top)
{
    return Little16(width) + Little16(height) + Little16(left) + Little16(top);
}

// A TGA header is 18 bytes long, with the image type at byte 2, width and height at 12 and 14, and
// the bits per pixel at 16. The 14 zeros after it bring the sample to 32 bytes.
std::string TgaHeader(int image_type, int bits)
{
    std::string header(18, '\0');
    header[2] = static_cast<char>(image_type);
    header.replace(12, 2, Little16(16));
    header.replace(14, 2, Little16(16));
    header[16] = static_cast<char>(bits);
    return header + std::string(14, '\0');
}

TEST(ImageFormatTest, HeadersAreRecognisedInTheirOrder)
{
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(24, '\0');
    std::string damaged_png = png;
    // Changes one byte inside the 8-byte signature, to show that the whole signature is compared
    // and not just the letters PNG.
    damaged_png[5] = 0;
    struct Case
    {
        const char *what;
        std::string bytes;
        int total_size;
        ImageFormat expected;
    };
    // The Exif literal is split because E is a hex digit and would be read as part of the \x10
    // before it. The last four patches are given 100000 bytes, so the column table fits and the
    // size or offset decides: 4097 wide, 1025 high and -4097 are refused, while -4096 and 4096
    // pass.
    const Case cases[] = {
        {"PNG", png, -1, kImagePNG},
        {"an 11-byte PNG", png.substr(0, 11), -1, kImageUnrecognised},
        {"an 11-byte patch", PatchHeader(1, 1, 0, 0) + "abc", -1, kImageUnrecognised},
        {"PNG with a damaged sixth byte", damaged_png, -1, kImageUnrecognised},
        {"JFIF", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(22, '\0'), -1,
         kImageJPEG},
        {"Exif",
         std::string("\xFF\xD8\xFF\xE1\x00\x10"
                     "Exif",
                     10) +
             std::string(22, '\0'),
         -1, kImageJPEG},
        {"GIF89a", "GIF89a" + std::string(26, '\0'), -1, kImageOther},
        {"DDS", std::string("DDS \x7C\0\0", 7) + std::string(25, '\0'), -1, kImageOther},
        {"16-bit TGA", TgaHeader(2, 16), -1, kImageTGA},
        {"RLE TGA", TgaHeader(10, 24), -1, kImageTGA},
        {"TGA type 32", TgaHeader(32, 24), -1, kImageUnrecognised},
        {"TGA type 33", TgaHeader(33, 24), -1, kImageUnrecognised},
        {"TGA of 12 bits", TgaHeader(2, 12), -1, kImageUnrecognised},
        {"patch 320 wide in 1280 bytes", PatchHeader(320, 10, 0, 0), 1280, kImageUnrecognised},
        // The column table of 1280 bytes fits only after the 8-byte header.
        {"patch 320 wide in 1284 bytes", PatchHeader(320, 10, 0, 0), 1284, kImageUnrecognised},
        {"patch 320 wide in 1288 bytes", PatchHeader(320, 10, 0, 0), 1288, kImageDoom},
        {"patch 4097 wide", PatchHeader(4097, 10, 0, 0), 100000, kImageUnrecognised},
        {"patch 1025 high", PatchHeader(10, 1025, 0, 0), 100000, kImageUnrecognised},
        {"patch offset -4097", PatchHeader(10, 10, -4097, 0), 100000, kImageUnrecognised},
        {"patch offsets -4096, 4096", PatchHeader(10, 10, -4096, 4096), 100000, kImageDoom},
    };
    for (const Case &c : cases)
    {
        std::string bytes = c.bytes;
        // Pads the bare 8-byte patch headers to 32 bytes. Cases without a total size keep their
        // length, because the two 11-byte samples are there to be too short.
        if (bytes.size() < 32 && c.total_size >= 0)
            bytes.resize(32, '\0');
        EXPECT_EQ(Detect(bytes, c.total_size), c.expected) << c.what;
    }
}

TEST(ImageFormatTest, ExtensionsIgnoreCase)
{
    struct Case
    {
        const char *name;
        ImageFormat expected;
    };
    // The odd ones are "no_dot_png", which ends in the letters but has no dot, and ".png", where
    // the dot begins the name and so starts no extension.
    const Case cases[] = {
        {"a.png", kImagePNG},          {"a.TGA", kImageTGA},
        {"dir/a.jpg", kImageJPEG},     {"a.JPEG", kImageJPEG},
        {"a.Jpg", kImageJPEG},         {"a.lmp", kImageDoom},
        {"a.gif", kImageOther},        {"a.BMP", kImageOther},
        {"a.dds", kImageOther},        {"no_dot_png", kImageUnrecognised},
        {"a.txt", kImageUnrecognised}, {".png", kImageUnrecognised},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageFormatFromExtension(c.name), c.expected) << c.name;
}

// Uses ImageMagick both to make the pictures and to read them back, so the decoder is compared
// with an independent one.
class ImageDecodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a machine without
        // ImageMagick reports a skip and not a failure.
        if (!HaveCommand("convert"))
            GTEST_SKIP() << "ImageMagick is not installed";
    }

    // A 7x5 picture with distinct pixels and a varying alpha, as raw RGBA.
    std::string WriteSourcePicture()
    {
        // The factors keep each channel within a byte: red reaches 30 x 6 + 10 = 190, green and
        // blue reach 180, and alpha falls from 255 to 255 - 12 x 10 = 135. The result is 7 x 5 x 4
        // = 140 bytes.
        std::string raw;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 7; x++)
                raw += {static_cast<char>(30 * x + 10), static_cast<char>(40 * y + 20),
                        static_cast<char>(100 + 10 * x + 5 * y),
                        static_cast<char>(255 - 12 * (x + y))};
        const std::string path = folder_.Join("source.rgba");
        WriteTextFile(path, raw);
        return path;
    }

    std::string Convert(const std::string &options, const std::string &output)
    {
        const std::string path = folder_.Join(output);
        // Raw RGBA has no header, so the size and depth have to be given before the input. Error
        // output is joined to the normal output, so that any complaint makes the check below fail.
        const std::string command = "convert -size 7x5 -depth 8 rgba:'" + WriteSourcePicture() +
                                    "' " + options + " '" + path + "' 2>&1";
        EXPECT_EQ(RunCommand(command), "") << command;
        return path;
    }

    // The pixels ImageMagick reads from the file, top row first, as RGBA.
    std::string ExpectedPixels(const std::string &path)
    {
        return RunCommand("convert '" + path + "' -depth 8 rgba:-");
    }

    // The file is closed on return, while the caller owns the decoded buffer. If the file can't be
    // opened, the check fails and null is returned.
    std::unique_ptr<ImageBuffer> Decode(const std::string &path)
    {
        std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
        EXPECT_NE(file, nullptr);
        return std::unique_ptr<ImageBuffer>(file ? DecodeImageFile(file.get()) : nullptr);
    }

    // Compares the buffer, stored bottom row first, with ImageMagick's top-first RGBA.
    void ExpectPixels(const ImageBuffer &buffer, const std::string &expected, int tolerance)
    {
        // This guards the indexing below; a 7x5 picture needs exactly 140 bytes.
        ASSERT_EQ(static_cast<int>(expected.size()), buffer.width_ * buffer.height_ * 4);
        for (int y = 0; y < buffer.height_; y++)
            for (int x = 0; x < buffer.width_; x++)
            {
                const uint8_t *pixel = buffer.PixelAt(x, y);
                // Turns the row over: buffer row 0 of a picture 5 high is row 4 in the expected
                // data, which starts at byte 4 x 7 x 4 = 112.
                const size_t at = ((buffer.height_ - 1 - y) * buffer.width_ + x) * 4;
                // Compares no more channels than the buffer has, so the alpha that ImageMagick
                // gives for a 3-channel picture is passed over. The cast to uint8_t stops values
                // above 127 from turning negative where char is signed.
                for (int c = 0; c < buffer.depth_; c++)
                    ASSERT_LE(std::abs(pixel[c] - static_cast<uint8_t>(expected[at + c])),
                              tolerance)
                        << x << "," << y << " channel " << c;
            }
    }

    TemporaryFolder folder_;
};

TEST_F(ImageDecodeTest, EveryFormatDecodesToThePixelsImageMagickReads)
{
    struct Case
    {
        const char *what;
        const char *options;
        const char *file;
        int depth;
        int tolerance;
        bool grey;
    };
    // Grey pictures are expected with 3 or 4 channels, because the decoder spreads grey over red,
    // green and blue. JPEG is lossy and so may differ by up to 12 per channel; the other formats
    // must match exactly.
    const Case cases[] = {
        {"grey PNG", "-colorspace Gray -alpha off -define png:color-type=0", "grey.png", 3, 0,
         true},
        {"grey PNG with alpha", "-colorspace Gray -define png:color-type=4", "grey_alpha.png", 4, 0,
         true},
        {"RGB PNG", "-alpha off -define png:color-type=2", "rgb.png", 3, 0, false},
        {"RGBA PNG", "-define png:color-type=6", "rgba.png", 4, 0, false},
        // Written with the top-left origin flag, which matches the row order ImageMagick
        // writes in.
        {"RGB TGA", "-alpha off -orient TopLeft", "rgb.tga", 3, 0, false},
        {"RGBA TGA", "-orient TopLeft", "rgba.tga", 4, 0, false},
        {"JPEG", "-alpha off -quality 98 -sampling-factor 1x1", "picture.jpg", 3, 12, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = Convert(c.options, c.file);
        std::unique_ptr<ImageBuffer> buffer = Decode(path);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->width_, 7);
        EXPECT_EQ(buffer->height_, 5);
        EXPECT_EQ(buffer->depth_, c.depth);
        EXPECT_EQ(buffer->offset_x_, 0);
        EXPECT_EQ(buffer->scale_x_, 1.0f);
        ExpectPixels(*buffer, ExpectedPixels(path), c.tolerance);
        // Steps through the 7 x 5 = 35 pixels in storage order and checks that the three colour
        // channels of a grey picture are equal.
        if (c.grey)
            for (int i = 0; i < 35; i++)
            {
                const uint8_t *pixel = buffer->pixels_ + i * buffer->depth_;
                EXPECT_EQ(pixel[0], pixel[1]);
                EXPECT_EQ(pixel[1], pixel[2]);
            }

        // Opens the file again, because Decode has closed its own. The size query thus starts at
        // the first byte.
        std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
        int width = 0, height = 0, channels = 0;
        EXPECT_TRUE(GetImageInfo(file.get(), &width, &height, &channels));
        EXPECT_EQ(width, 7);
        EXPECT_EQ(height, 5);
    }
}

// A PNG chunk is its data length, a four-letter type, the data and a checksum. Both numbers are
// written high byte first, so a length of 13 becomes 00 00 00 0D.
std::string PngChunk(const char *type, const std::string &data)
{
    std::string chunk;
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((length >> shift) & 255);
    // The checksum covers the type and the data but not the length, so these two are joined before
    // crc32 runs.
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((crc >> shift) & 255);
    return chunk;
}

// A solid red RGB PNG of any size (ImageMagick's own limits stop at 16384).
std::string SolidPng(uint32_t width, uint32_t height)
{
    // Width and height take 8 bytes and the fields after them 5, which makes the 13 bytes that an
    // IHDR chunk must have.
    std::string header;
    for (const uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((value >> shift) & 255);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string rows;
    for (uint32_t y = 0; y < height; y++)
    {
        // Each row starts with its filter byte, so the data to pack is height x (1 + 3 x width)
        // bytes: 420002 for 70000x2.
        rows += '\0';  // no filter
        for (uint32_t x = 0; x < width; x++)
            rows.append("\xFF\x00\x00", 3);
    }
    // compressBound gives the largest size the packed data can need. compress then replaces it
    // with the size used, and the string is cut to that, so no spare zeros end up in the IDAT
    // chunk.
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef *>(&packed[0]), &packed_size,
             reinterpret_cast<const Bytef *>(rows.data()), static_cast<uLong>(rows.size()));
    packed.resize(packed_size);
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + PngChunk("IDAT", packed) +
           PngChunk("IEND", "");
}

// The limit is 32767 in either direction, one less than 32768. The size query and the decoder have
// to agree on it, so that a picture accepted by the first can also be loaded by the second.
TEST(ImageSizeLimitTest, PicturesBeyondTheBufferSizesAreRefused)
{
    struct Case
    {
        uint32_t width, height;
        bool fits;
    };
    const Case cases[] = {{32767, 1, true},
                          {1, 32767, true},
                          {32768, 1, false},
                          {1, 40000, false},
                          {70000, 2, false}};
    for (const Case &c : cases)
    {
        const std::string png = SolidPng(c.width, c.height);
        // The file is opened on the bytes of png, which is declared before it and therefore
        // outlives it.
        MemFile file(reinterpret_cast<const uint8_t *>(png.data()), static_cast<int>(png.size()));
        int width = 0, height = 0, channels = 0;
        EXPECT_EQ(GetImageInfo(&file, &width, &height, &channels), c.fits)
            << c.width << "x" << c.height;
        // The size query has read from the file, so it goes back to the start before decoding.
        file.Seek(0, kSeekpointStart);
        std::unique_ptr<ImageBuffer> buffer(DecodeImageFile(&file));
        ASSERT_EQ(buffer != nullptr, c.fits) << c.width << "x" << c.height;
        if (buffer != nullptr)
        {
            EXPECT_EQ(buffer->width_, static_cast<int>(c.width));
            EXPECT_EQ(buffer->height_, static_cast<int>(c.height));
            // The far corner shows that the rows and columns were decoded right up to the limit.
            const uint8_t *last = buffer->PixelAt(buffer->width_ - 1, buffer->height_ - 1);
            EXPECT_EQ(MakeColour(last), 0xFF0000u);
        }
    }
}

// Reads the sheet straight from the source tree. The four channels matter because they leave the
// font's opacity unknown, where three would make it solid.
TEST(ImageInfoTest, TheDefinitionsFontSheetIsFiveHundredTwelveSquareWithAlpha)
{
    const std::string path = std::string(MORV_SOURCE_DIR) + "/morv_defs/fonts/cp437.png";
    std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
    ASSERT_NE(file, nullptr);
    int width = 0, height = 0, channels = 0;
    ASSERT_TRUE(GetImageInfo(file.get(), &width, &height, &channels));
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    EXPECT_EQ(channels, 4);
}

// The signature is right but no valid chunk follows. Both functions must report this through their
// result, false and null, without ending the program.
TEST(ImageInfoTest, UndecodableBytesGiveNothing)
{
    const std::string bytes = "\x89PNG\r\n\x1a\n" + std::string(40, 'x');
    MemFile file(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    int width = 0, height = 0, channels = 0;
    EXPECT_FALSE(GetImageInfo(&file, &width, &height, &channels));
    file.Seek(0, kSeekpointStart);
    EXPECT_EQ(DecodeImageFile(&file), nullptr);
}

// Kept apart from the decoding fixture, so these tests also run where ImageMagick is missing.
class SavePngTest : public ::testing::Test
{
protected:
    TemporaryFolder folder_;
};

TEST_F(SavePngTest, SavedFilePassesPngcheckAndDecodesToTheSamePixels)
{
    ImageBuffer image(300, 200, 4);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++)
        {
            uint8_t *pixel = image.PixelAt(x, y);
            // The casts wrap values above 255, so column 256 has red 0 again; the other channels
            // still differ across that point. Alpha runs from 255 down to 56 and so never reaches
            // zero.
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = static_cast<uint8_t>(x ^ y);
            pixel[3] = static_cast<uint8_t>(255 - (x + y) % 200);
        }
    const std::string path = folder_.Join("shot.png");
    ASSERT_TRUE(SaveImageAsPNG(path, &image));
    // A missing pngcheck counts as a failure and not as a skip, so the check of the file structure
    // can't drop out unnoticed.
    if (HaveCommand("pngcheck"))
        EXPECT_EQ(std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()), 0);
    else
        ADD_FAILURE() << "pngcheck is not installed (scripts/install-deps.sh installs it)";

    std::unique_ptr<File> file(OpenFileObject(path, kFileAccessRead));
    std::unique_ptr<ImageBuffer> decoded(DecodeImageFile(file.get()));
    ASSERT_NE(decoded, nullptr);
    // Size and depth must match before the rows are compared, since memcmp reads 300 x 4 = 1200
    // bytes per row from both buffers.
    ASSERT_EQ(decoded->width_, 300);
    ASSERT_EQ(decoded->height_, 200);
    ASSERT_EQ(decoded->depth_, 4);
    // Rows are written in storage order and the decoder stores the last file row first.
    for (int y = 0; y < 200; y++)
        ASSERT_EQ(std::memcmp(decoded->PixelAt(0, y), image.PixelAt(0, 199 - y), 300 * 4), 0) << y;
}

TEST_F(SavePngTest, MissingFolderGivesFalseAndNoFile)
{
    ImageBuffer image(4, 4, 3);
    image.Clear(90);
    // The folder "absent" is never made, and the writer must not create it: the call returns false
    // and leaves nothing behind.
    const std::string path = folder_.Join("absent/shot.png");
    EXPECT_FALSE(SaveImageAsPNG(path, &image));
    EXPECT_FALSE(TestPathExists(path));
}

TEST_F(SavePngTest, PaletteBufferIsAnInternalError)
{
    // One channel means palette indices, which the writer doesn't accept. This is treated as a
    // mistake in the calling code, so it ends the program where a path that can't be written just
    // gives false.
    ImageBuffer image(4, 4, 1);
    image.Clear(0);
    const std::string path = folder_.Join("palette.png");
    EXPECT_EXIT(SaveImageAsPNG(path, &image), ::testing::ExitedWithCode(1),
                "Assertion 'image->depth_ >= 3' failed");
}
}  // namespace
