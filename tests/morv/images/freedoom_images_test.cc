// The Freedoom IWADs through the image code: every picture lump is recognised as the
// format rules say, flats, sprites and patches become records of their headers' sizes, and
// every flat the maps name is found. Figures come from the test's own WAD reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_files.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/image_test_support.h"

namespace
{
// Compares the image code's view of the Freedoom IWADs with an independent reading of the same
// files. ReadTestWad fills wad_ for the expected values, while LoadIwad gives the same file to the
// image code. Lump positions in wad_ are compared directly with the image code's lump numbers,
// which works because the IWAD is file 0. The parameterised tests take their counts from kIwads,
// and the tests on Freedoom2ImagesTest use names and counts of freedoom2.wad. Where an IWAD is not
// installed, its tests are skipped.
struct IwadFigures
{
    const char *file;
    int sprites;
    int patches;
    // Compared with the number of flat lumps and also with the number of flat records, so both
    // have to agree.
    int flats;
    // Distinct floor and ceiling names over the maps of the IWAD, counted in upper case.
    int map_flats;
};

const IwadFigures kIwads[] = {
    {"freedoom1.wad", 848, 992, 233, 155},
    {"freedoom2.wad", 1461, 993, 233, 156},
};

// The cast keeps sizes above 32767 positive: bytes that read as -1 become 65535, which then fails
// the range checks instead of looking negative.
uint16_t Unsigned16(const std::string &bytes, size_t offset)
{
    return static_cast<uint16_t>(Signed16At(bytes, offset));
}

// The detection order, written out again from the format rules.
ImageFormat ExpectedFormat(const std::string &data)
{
    // With at least 12 bytes present, the fixed offsets read before the TGA test are within the
    // data.
    if (data.size() < 12)
        return kImageUnrecognised;
    const auto byte = [&data](size_t i) { return static_cast<uint8_t>(data[i]); };
    if (data.compare(0, 6, "\x89PNG\r\n") == 0)
        return kImagePNG;
    // A JPEG begins FF D8 FF and a segment marker. After that segment's two length bytes comes its
    // identifier, JFIF or Exif, of which two letters are compared.
    if (byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF && byte(3) >= 0xE0 &&
        (data.compare(6, 2, "JF") == 0 || data.compare(6, 2, "Ex") == 0))
        return kImageJPEG;
    if (data.compare(0, 4, "GIF8") == 0 && std::strchr("789", data[4]) && data[5] == 'a')
        return kImageOther;
    // The length 7 is needed because the signature contains zero bytes: built from the pointer
    // alone, the string would end after five.
    if (data.compare(0, 7, std::string("DDS \x7C\0\0", 7)) == 0)
        return kImageOther;
    // TGA has no signature, so several header fields must be plausible together: size, colour map
    // flag, image type and pixel depth. The mask 0xF4 lets types 0 to 3 and 8 to 11 through. This
    // test comes before the Doom one, so data that fits both counts as TGA.
    if (data.size() >= 18 && Unsigned16(data, 12) >= 1 && Unsigned16(data, 12) <= 2048 &&
        Unsigned16(data, 14) >= 1 && Unsigned16(data, 14) <= 2048 && byte(1) <= 1 &&
        (byte(2) & 0xF4) == 0 && std::set<int>{8, 15, 16, 24, 32}.count(byte(16)))
        return kImageTGA;
    const int width = Unsigned16(data, 0);
    const int height = Unsigned16(data, 2);
    const int left = Signed16At(data, 4);
    const int top = Signed16At(data, 6);
    // A Doom picture has no signature either. Besides plausible sizes and offsets, the eight
    // header bytes and one four-byte column offset per column must fit: a width of 64 needs at
    // least 8 + 256 = 264 bytes.
    if (width >= 1 && width <= 4096 && height >= 1 && height <= 1024 && left >= -4096 &&
        left <= 4096 && top >= -4096 && top <= 4096 &&
        8 + 4 * width <= static_cast<int>(data.size()))
        return kImageDoom;
    return kImageUnrecognised;
}

// Passes at most kImageHeaderBytes bytes but the full lump size beside them, so detection can
// judge the length without having all the data. A shorter lump passes what it has.
ImageFormat DetectLump(const std::string &data)
{
    const int count = std::min<int>(static_cast<int>(data.size()), kImageHeaderBytes);
    return DetectImageFormat(reinterpret_cast<const uint8_t *>(data.data()), count,
                             static_cast<int>(data.size()));
}

// Flats have no header, so the length is all there is to check. The lengths are squares with sides
// of 64, 128, 256, 512 and 1024, and 4160, which is 64 x 65.
bool IsFlatLength(int size)
{
    return std::set<int>{4096, 4160, 16384, 65536, 262144, 1048576}.count(size) > 0;
}

class FreedoomImagesTest : public ImageStateTest, public ::testing::WithParamInterface<IwadFigures>
{
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a missing file is not
    // read. The image code gets no WAD here; tests that need one call LoadIwad themselves.
    void SetUp() override
    {
        ImageStateTest::SetUp();
        if (!TestPathExists(FreedoomPath(GetParam().file)))
            GTEST_SKIP() << GetParam().file << " is not installed";
        wad_ = ReadTestWad(FreedoomPath(GetParam().file));
    }

    TestWad wad_;
};

TEST_P(FreedoomImagesTest, EveryPictureLumpIsDetectedAsTheRulesSay)
{
    struct Tally
    {
        int doom = 0;
        int tga = 0;
        int total = 0;
    };
    Tally sprites, patches;
    // The pairs hold pointers to the tallies, so the counts reach the two local variables and not
    // copies of them.
    for (const auto &[letter, tally] :
         {std::make_pair('S', &sprites), std::make_pair('P', &patches)})
    {
        for (const int index : wad_.Namespace(letter))
        {
            const std::string data = wad_.Data(wad_.lumps[index]);
            const ImageFormat format = DetectLump(data);
            // A mismatch ends the whole test at once and names the lump; the counts below are
            // reached when every lump agreed.
            ASSERT_EQ(format, ExpectedFormat(data)) << wad_.lumps[index].name;
            tally->total++;
            tally->doom += format == kImageDoom;
            tally->tga += format == kImageTGA;
        }
    }
    // Total and Doom count are both held against the same figure, so a lump of another format
    // can't hide behind a correct total.
    EXPECT_EQ(sprites.total, GetParam().sprites);
    EXPECT_EQ(sprites.doom, GetParam().sprites);
    EXPECT_EQ(patches.total, GetParam().patches);
    EXPECT_EQ(patches.doom, GetParam().patches);
    EXPECT_EQ(sprites.tga + patches.tga, 0);

    int flats = 0;
    for (const int index : wad_.Namespace('F'))
    {
        EXPECT_TRUE(IsFlatLength(wad_.lumps[index].size)) << wad_.lumps[index].name;
        flats++;
    }
    EXPECT_EQ(flats, GetParam().flats);
}

TEST_P(FreedoomImagesTest, FlatsBecomeSolidFlatImagesWithTheLastPalette)
{
    DataFile *df = LoadIwad(GetParam().file);
    ASSERT_NE(df, nullptr);
    // The loop runs to the end without a break, so a later PLAYPAL replaces an earlier one.
    // Without any palette the value stays -1.
    int last_palette = -1;
    for (size_t i = 0; i < wad_.lumps.size(); i++)
        if (wad_.lumps[i].name == "PLAYPAL")
            last_palette = static_cast<int>(i);

    AddFlatImages(*GetFlatLumpsOfFile(0));
    const std::vector<Image *> flats = image_flats.AllImages();
    EXPECT_EQ(static_cast<int>(flats.size()), GetParam().flats);
    for (const int index : wad_.Namespace('F'))
    {
        const Image *image = FindImageInContainer(image_flats, wad_.lumps[index].name, -2);
        ASSERT_NE(image, nullptr) << wad_.lumps[index].name;
        EXPECT_EQ(image->width_, 64);
        EXPECT_EQ(image->height_, 64);
        EXPECT_EQ(image->opacity_, kOpacitySolid);
        EXPECT_EQ(image->source_type_, kImageSourceFlat);
        // This also shows that no flat name occurs twice: of two lumps with one name, at least one
        // would not match the record found.
        EXPECT_EQ(image->source_lump_, index);
        EXPECT_EQ(image->palette_lump_, last_palette);
    }
}

// Patches keep their header values unchanged: width at byte 0, height at 2, left offset at 4 and
// top offset at 6. Sprites, by contrast, have their offsets moved.
TEST_P(FreedoomImagesTest, PatchesBecomeGraphicsOfTheirHeadersSize)
{
    ASSERT_NE(LoadIwad(GetParam().file), nullptr);
    for (const int index : wad_.Namespace('P'))
    {
        const std::string data = wad_.Data(wad_.lumps[index]);
        const std::string &name = wad_.lumps[index].name;
        const Image *image =
            AddImageFromLump(name, kImageSourceGraphic, index, image_graphics, nullptr);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->width_, Signed16At(data, 0)) << name;
        EXPECT_EQ(image->height_, Signed16At(data, 2)) << name;
        EXPECT_EQ(image->offset_x_, Signed16At(data, 4)) << name;
        EXPECT_EQ(image->offset_y_, Signed16At(data, 6)) << name;
        EXPECT_TRUE(image->is_patch_);
        // A new graphic's opacity is still undetermined, unlike a flat, which is solid from the
        // start.
        EXPECT_EQ(image->opacity_, kOpacityUnknown);
        EXPECT_EQ(FindImagePreferDefinition(image_graphics, name), image);
    }
}

// Every flat that a map's SECTORS lump names resolves without an "Unknown flat" message.
TEST_P(FreedoomImagesTest, EveryFlatTheMapsNameIsFound)
{
    ASSERT_NE(LoadIwad(GetParam().file), nullptr);
    std::set<std::string> names;
    // Writing i + 1 < size instead of i < size - 1 avoids the unsigned wrap of an empty directory.
    for (size_t i = 0; i + 1 < wad_.lumps.size(); i++)
    {
        // A lump directly followed by THINGS is taken as the start of a map, so map names needn't
        // be known.
        if (wad_.lumps[i + 1].name != "THINGS")
            continue;
        // Looks at no more than the eleven lumps after the marker, and not past the directory's
        // end, and stops at the first SECTORS.
        for (size_t j = i + 1; j < std::min(i + 12, wad_.lumps.size()); j++)
        {
            if (wad_.lumps[j].name != "SECTORS")
                continue;
            const std::string sectors = wad_.Data(wad_.lumps[j]);
            // A sector record has 26 bytes, with the floor's name at byte 4 and the ceiling's at
            // 12. An incomplete record at the end is left out: 60 bytes give the records at 0 and
            // 26, as 52 + 26 is past the end.
            for (size_t at = 0; at + 26 <= sectors.size(); at += 26)
                for (const size_t field : {4, 12})
                {
                    // A name of the full eight characters has no terminating zero, so the length
                    // is limited to 8.
                    std::string flat(sectors.data() + at + field,
                                     strnlen(sectors.data() + at + field, 8));
                    // Upper case makes differently written forms of one name count once in the
                    // set.
                    std::transform(flat.begin(), flat.end(), flat.begin(), ::toupper);
                    names.insert(flat);
                }
            break;
        }
    }
    // Without this count, a reader that found no names would let the loop below pass without
    // checking anything.
    EXPECT_EQ(static_cast<int>(names.size()), GetParam().map_flats);

    AddFlatImages(*GetFlatLumpsOfFile(0));
    MessageCapture messages;
    for (const std::string &name : names)
    {
        const Image *image = ImageLookup(name.c_str(), kImageKindFlat);
        ASSERT_NE(image, nullptr) << name;
        // The sky name yields the shared sky image and not a record made from its lump, so its
        // source type isn't compared.
        if (name == "F_SKY1")
            EXPECT_EQ(image, sky_flat_image);
        else
            EXPECT_EQ(image->source_type_, kImageSourceFlat) << name;
    }
    EXPECT_EQ(messages.Text().find("Unknown flat"), std::string::npos) << messages.Text();
}

// The first nine characters, such as "freedoom1", name each instance, because a test name may not
// contain the dot of the file name.
INSTANTIATE_TEST_SUITE_P(Iwads, FreedoomImagesTest, ::testing::ValuesIn(kIwads),
                         [](const ::testing::TestParamInfo<IwadFigures> &info)
                         { return std::string(info.param.file).substr(0, 9); });

// Unlike the parameterised fixture, this one also loads the IWAD into the image code during SetUp.
// If that fails, the fatal assertion keeps the test body from running.
class Freedoom2ImagesTest : public ImageStateTest
{
protected:
    void SetUp() override
    {
        ImageStateTest::SetUp();
        if (!TestPathExists(FreedoomPath("freedoom2.wad")))
            GTEST_SKIP() << "freedoom2.wad is not installed";
        wad_ = ReadTestWad(FreedoomPath("freedoom2.wad"));
        ASSERT_NE(LoadIwad("freedoom2.wad"), nullptr);
    }

    TestWad wad_;
};

// Offsets move to the bottom centre: left offset - width / 2, top offset - height.
TEST_F(Freedoom2ImagesTest, SpritesTakeTheirHeadersSizeAndBottomCentreOffsets)
{
    const std::vector<int> sprites = wad_.Namespace('S');
    // Keeps the loop from passing on an empty or incomplete list.
    ASSERT_EQ(sprites.size(), 1461u);
    for (const int index : sprites)
    {
        const std::string data = wad_.Data(wad_.lumps[index]);
        const std::string &name = wad_.lumps[index].name;
        const Image *image = AddSpriteImageFromLump(name, index, false);
        ASSERT_NE(image, nullptr) << name;
        const int width = Signed16At(data, 0);
        const int height = Signed16At(data, 2);
        EXPECT_EQ(image->width_, width) << name;
        EXPECT_EQ(image->height_, height) << name;
        // The half pixel of an odd width is kept: a left offset of 19 and a width of 41 give 19 -
        // 20.5 = -1.5. Integer division would lose it.
        EXPECT_FLOAT_EQ(image->offset_x_, Signed16At(data, 4) - width * 0.5f) << name;
        EXPECT_FLOAT_EQ(image->offset_y_, Signed16At(data, 6) - height) << name;
        EXPECT_EQ(image->source_type_, kImageSourceSprite);
        EXPECT_EQ(FindImagePreferDefinition(image_sprites, name), image);
    }
}

TEST_F(Freedoom2ImagesTest, WeaponFramesArePlacedOnTheScreen)
{
    const int lump = CheckLumpNumberForName("PISGA0");
    ASSERT_GE(lump, 0);
    // The image code's lump number serves as the index into wad_.
    const std::string data = wad_.Data(wad_.lumps[lump]);
    const Image *image = AddSpriteImageFromLump("PISGA0", lump, true);
    ASSERT_NE(image, nullptr);
    const int width = Signed16At(data, 0);
    const int height = Signed16At(data, 2);
    // The flag passed as true adds 160 and 168 before the bottom-centre shift. A left offset of
    // -120 with a width of 60 gives -120 + 160 - 30 = 10.
    EXPECT_FLOAT_EQ(image->offset_x_, Signed16At(data, 4) + 160 - width * 0.5f);
    EXPECT_FLOAT_EQ(image->offset_y_, Signed16At(data, 6) + 168 - height);
}

TEST_F(Freedoom2ImagesTest, SkyFlatNamesGiveTheDummySky)
{
    AddFlatImages(*GetFlatLumpsOfFile(0));
    EXPECT_EQ(ImageLookup("F_SKY1", kImageKindFlat), sky_flat_image);
    EXPECT_EQ(ImageLookup("f_sky", kImageKindFlat), sky_flat_image);
    EXPECT_EQ(sky_flat_image, dummy_sky_image);
    // Beginning with F_SKY does not make a name a sky: F_SKY2 gives an image of its own, under its
    // own name.
    const Image *other = ImageLookup("F_SKY2", kImageKindFlat);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, sky_flat_image);
    EXPECT_EQ(other->name_, "F_SKY2");
}

// A name that is only a patch of its WAD is a texture too: a graphic made from the patch.
TEST_F(Freedoom2ImagesTest, PatchNameLookedUpAsATextureBecomesAGraphic)
{
    const std::vector<int> patches = wad_.Namespace('P');
    ASSERT_FALSE(patches.empty());
    const std::string name = wad_.lumps[patches.front()].name;
    MessageCapture messages;
    // No texture setup ran in this test, so the name has to be resolved through the patch lump.
    const Image *image = ImageLookup(name.c_str(), kImageKindTexture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->source_type_, kImageSourceGraphic);
    EXPECT_EQ(image->source_lump_, CheckLumpNumberForName(name));
    EXPECT_EQ(FindImagePreferDefinition(image_graphics, name), image);
    // The new record goes to the graphics container even though a texture was asked for; the
    // textures stay without it.
    EXPECT_EQ(FindImagePreferDefinition(image_textures, name), nullptr);
    EXPECT_EQ(messages.Text(), "");
}
}  // namespace
