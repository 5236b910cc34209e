// Shared fixtures of the image tests: the image, data-file and definition state emptied
// around each test, the IWADs loaded as the program loads them, and a small WAD reader of
// the test's own.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

#include "morv/images/test_picture_composer.h"

class DataFile;
class Image;
class ImageBuffer;
class ImageContainer;

// Empties the image containers, the data files and the image and flat definitions before
// and after each test, and runs the image start-up with no options.
class ImageStateTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Processes a fixture WAD as the next data file.
    DataFile *LoadWad(const std::string &file_name, const std::vector<FixtureLump> &lumps,
                      bool iwad = false);
    // A plain 8x8 record of that source type, inserted under its name.
    Image *AddRecord(ImageContainer &container, const char *name, int source_type);
    // Processes an installed Freedoom IWAD; false (after GTEST_SKIP) when it is missing.
    DataFile *LoadIwad(const std::string &file_name);

    TemporaryFolder folder_;
};

// One directory entry of a WAD, read without the engine's code.
struct TestWadLump
{
    std::string name;
    int32_t position;
    int32_t size;
};

struct TestWad
{
    std::string bytes;
    std::vector<TestWadLump> lumps;

    std::string Data(const TestWadLump &lump) const
    {
        return bytes.substr(lump.position, lump.size);
    }
    // The data of the last lump of that name; empty when there is none.
    std::string DataOf(const std::string &name) const
    {
        std::string data;
        for (const TestWadLump &lump : lumps)
            if (lump.name == name)
                data = Data(lump);
        return data;
    }
    // Indexes of the non-empty lumps between the markers of a namespace letter ('S', 'P',
    // 'F'), single or doubled.
    std::vector<int> Namespace(char letter) const;
};

TestWad ReadTestWad(const std::string &path);
std::string FreedoomPath(const std::string &file_name);
int16_t Signed16At(const std::string &bytes, size_t offset);
// The index of the darkest colour of a PLAYPAL lump's first palette (least sum of squares,
// the lowest index on a tie).
int DarkestPaletteIndex(const std::string &playpal);

// The image record of a sprite ('S') or patch graphic ('P') lump, made as the program makes it.
Image *AddSpriteOrGraphicImage(char letter, const TestWadLump &lump, int index);

// Expects a depth-1 buffer (rows bottom-up) to show the picture; uncovered pixels read as
// `uncovered`.
void ExpectPicture(const ImageBuffer *buffer, const TestPicture &expected, int uncovered,
                   const std::string &name);
