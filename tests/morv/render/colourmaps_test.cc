// The game palette, palette effects and colourmap colours: fixture palettes and colourmaps
// built from a few bytes, and every shipped colourmap over freedoom2's COLORMAP checked
// against the formulas worked out here from the WAD read on its own.

#include "morv/render/colourmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ddf/colourmap.h"
#include "kri/message.h"
#include "morv/data/data_files.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Both the loader under test and ReadLumpOfWad open this same file, so the expected colours come
// from the same bytes by a separate route.
const char *const kFreedoom2 = MORV_TEST_IWAD_DIR "/freedoom2.wad";

// The lumps of a WAD file by name, read with nothing but the WAD format.
std::string ReadLumpOfWad(const std::string &path, const std::string &name)
{
    std::ifstream stream(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    // Goes through memcpy because a lump may leave the directory at an offset not aligned for an
    // int32_t. The bytes are taken in the host's order, which matches the WAD only on a
    // little-endian machine.
    auto int32_at = [&](size_t offset)
    {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    // The header is a four-byte tag, the lump count at offset 4 and the directory's file offset at
    // 8.
    const int count = int32_at(4), directory = int32_at(8);
    for (int index = 0; index < count; index++)
    {
        // A directory entry takes 16 bytes: the lump's file offset, its size, then the name in the
        // last 8.
        const size_t entry = directory + index * 16;
        // A name of the full eight characters, such as COLORMAP, has no terminating zero, so its
        // length is bounded by strnlen.
        const std::string lump_name(bytes.data() + entry + 8, strnlen(bytes.data() + entry + 8, 8));
        if (lump_name == name)
            return bytes.substr(int32_at(entry), int32_at(entry + 4));
    }
    // An absent lump gives an empty string, the same as a lump of size zero, so callers have to
    // check the size themselves.
    return "";
}

std::string ShippedColourmaps()
{
    return ReadTextFile(std::string(MORV_SOURCE_DIR) + "/morv_defs/colmap.ddf");
}

class PaletteTest : public ::testing::Test
{
protected:
    // The palette, the current effect and the colourmap list are globals, so they are put back
    // both before and after a test; otherwise one test's palette would reach the next.
    void SetUp() override
    {
        ResetDataFileState();
        global_palette = GlobalPalette{};
        // No palette has the number -1, so a test can tell "no effect was ever set" from effect 0.
        current_palette_effect = -1;
        DDFColmapInit();
    }
    void TearDown() override
    {
        DDFColmapInit();
        global_palette = GlobalPalette{};
        current_palette_effect = -1;
        ResetDataFileState();
    }
    void ProcessWad(const std::vector<FixtureLump> &lumps)
    {
        ProcessFile(
            new DataFile(WriteWad(folder_.Join("palette.wad"), "IWAD", lumps), kDataFileIWad));
    }
    // Destroyed with the fixture, after TearDown has run, so palette.wad is still on disk while
    // the data file state is reset.
    TemporaryFolder folder_;
};

// Palette 0: index 0 dark grey, 5 black, 7 white, 9 gray (239), every other colour
// (100, 50, 25); then 33 whole colours of palette 1 and one cut short.
std::string ShortPalette()
{
    std::string bytes;
    for (int index = 0; index < 256; index++)
    {
        // The value -1 stands for the ordinary colour; the other values fill all three channels
        // alike.
        const int value = index == 0   ? 10
                          : index == 5 ? 0
                          : index == 7 ? 255
                          : index == 9 ? 239
                                       : -1;
        if (value >= 0)
            bytes += std::string(3, static_cast<char>(value));
        else
            bytes += std::string("\x64\x32\x19", 3);
    }
    for (int colour = 0; colour < 33; colour++)
        bytes += std::string(3, static_cast<char>(colour + 1));
    // The lump ends here at 768 + 99 + 2 = 869 bytes, in the middle of colour 33 of palette 1.
    bytes += std::string(2, '\x7F');  // a colour without its blue byte
    return bytes;
}

TEST_F(PaletteTest, ShortPlaypalLoadsWithTheMissingColoursBlack)
{
    ProcessWad({{"PLAYPAL", ShortPalette()}});
    // The captures have to exist before InitializePalette runs, since the checks below read the
    // lines it prints.
    DebugCapture debug;
    MessageCapture messages;
    InitializePalette();
    EXPECT_TRUE(global_palette.loaded);
    EXPECT_EQ(global_palette.black, 5);
    EXPECT_EQ(global_palette.white, 7);
    EXPECT_EQ(global_palette.gray, 9);
    EXPECT_EQ(global_palette.palettes[0][1][1], 0x32);
    // Colour n of palette 1 holds n + 1 in its channels, so the last whole one, 32, reads 33.
    EXPECT_EQ(global_palette.palettes[1][32][2], 33);
    // The two 0x7F bytes that are present must not show up either: a colour cut short counts as
    // missing altogether.
    for (int channel = 0; channel < 3; channel++)
        EXPECT_EQ(global_palette.palettes[1][33][channel], 0) << channel;
    // Palette 0 holds 10 in this place, so filling the absent palettes with a copy of it would be
    // caught.
    for (int palette = 2; palette < kPaletteCount; palette++)
        EXPECT_EQ(global_palette.palettes[palette][0][0], 0) << palette;
    EXPECT_NE(messages.Text().find("Loaded global palette.\n"), std::string::npos);
    EXPECT_NE(debug.Text().find("Black:5 White:7 Gray:9\n"), std::string::npos) << debug.Text();
}

TEST_F(PaletteTest, PaletteEffectsWaitForThePaletteAndPickTheirPalette)
{
    SetPaletteEffect(kPaletteEffectBonus, 1.0f);
    EXPECT_EQ(current_palette_effect, -1);  // no palette yet: nothing changes

    ProcessWad({{"PLAYPAL", ShortPalette()}});
    InitializePalette();
    // The bonus effect spreads its strength over palettes 9 to 12, with 0.25 already reaching the
    // second. The unknown kind 7 falls back to palette 0 even at full strength.
    const struct
    {
        int kind;
        float strength;
        int effect;
    } cases[] = {
        {kPaletteEffectBonus, 0.0f, 9},  {kPaletteEffectBonus, 0.25f, 10},
        {kPaletteEffectBonus, 1.0f, 12}, {kPaletteEffectAcidSuit, 0.0f, 13},
        {kPaletteEffectNone, 0.0f, 0},   {7, 1.0f, 0},
    };
    for (const auto &row : cases)
    {
        SetPaletteEffect(row.kind, row.strength);
        EXPECT_EQ(current_palette_effect, row.effect) << row.kind << " " << row.strength;
    }

    uint8_t rgb[3];
    // The rows above end on effect 0. For the black index the result is built from the tint, here
    // red 255, green 128 and blue 0, and the strength of 100 is multiplied by 2.5.
    GetPaletteEffectTint(global_palette.black, rgb, 0xFF8000FF, 100.0f);
    EXPECT_EQ(rgb[0], 250);  // 100 x 255 / 255 x 2.5
    EXPECT_EQ(rgb[1], 125);  // 100 x 128 / 255 x 2.5 = 125.49
    EXPECT_EQ(rgb[2], 0);
    GetPaletteEffectTint(global_palette.black, rgb, 0xFFFFFFFF, 1000.0f);
    EXPECT_EQ(rgb[0], 255);  // clamped
    SetPaletteEffect(kPaletteEffectBonus, 0.0f);
    // Index 1 has red 100 in palette 0, so a zero shows that an index other than black is looked
    // up in the palette of the current effect.
    GetPaletteEffectTint(1, rgb, 0xFF8000FF, 100.0f);
    EXPECT_EQ(rgb[0], 0);  // palette 9 is black in this short PLAYPAL
}

using PaletteDeathTest = PaletteTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is what the alias
// is for; the fixture is the same.
TEST_F(PaletteDeathTest, MissingPlaypalStops)
{
    ProcessWad({{"OTHER", "x"}});
    // The statement runs in a child process, so the stop does not end the test program and
    // TearDown still follows.
    EXPECT_DEATH(InitializePalette(), "InitializePalette: Error opening PLAYPAL!");
}

TEST_F(PaletteTest, ColourNamesParseToPackedColours)
{
    // Has to come before the table is checked: BERSERK is no hex colour and is resolved through
    // the colourmap of that name.
    DDFReadColourmaps(ShippedColourmaps());
    DebugCapture debug;
    // Six hex digits become red, green and blue with an alpha of FF, and a trailing space is
    // accepted. With the second argument false, an unknown name yields 0xFF00FFFF and a debug line
    // instead of stopping.
    const struct
    {
        const char *text;
        PackedColour colour;
    } cases[] = {
        {"#01FEFE", 0x01FFFFFF},  // never the no-colour value
        {"#FF8040", 0xFF8040FF},      {"#102030 ", 0x102030FF}, {"", kPackedColourNone},
        {nullptr, kPackedColourNone}, {"BERSERK", 0xFF8080FF},  // a colourmap's tint
        {"NO_SUCH_MAP", 0xFF00FFFF},
    };
    for (const auto &row : cases)
        EXPECT_EQ(ParseColourName(row.text, false), row.colour) << (row.text ? row.text : "null");
    EXPECT_NE(debug.Text().find("Unknown colormap: 'NO_SUCH_MAP'"), std::string::npos);
}

TEST_F(PaletteDeathTest, BadColourTextsStop)
{
    // Too few digits stop the program even with false as the second argument; that flag only
    // decides what an unknown name does.
    EXPECT_DEATH(ParseColourName("#12", false), "Bad RGB colour value: #12");
    EXPECT_DEATH(ParseColourName("NO_SUCH_MAP", true), "Unknown colormap: 'NO_SUCH_MAP'");
}

TEST_F(PaletteTest, ColourmapWithoutTableOrColourGivesNoTintAndOneWarning)
{
    Colourmap *colourmap = new Colourmap();
    colourmap->name_ = "EMPTY";
    colourmaps.Add(colourmap);
    MessageCapture messages;
    EXPECT_EQ(GetColourmapColour(colourmap), kPackedColourNone);
    // Asked a second time on purpose: the search below must find the warning from the first call
    // and no other.
    EXPECT_EQ(GetColourmapColour(colourmap), kPackedColourNone);
    float red = 0, green = 0, blue = 0;
    GetColourmapRGB(colourmap, &red, &green, &blue);
    // The channels start at 0, so a sum of 3 means they were written as white, which leaves
    // whatever they multiply unchanged.
    EXPECT_EQ(red + green + blue, 3.0f);
    const std::string text = messages.Text();
    const size_t first = text.find("WARNING: Colourmap [EMPTY]");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING", first + 1), std::string::npos) << text;
    EXPECT_EQ(GetColourmapColour(nullptr), kPackedColourNone);
}

TEST_F(PaletteDeathTest, TablesShorterThanTheirLengthOrMissingFilesStop)
{
    // 512 bytes make two tables of 256. SHORT asks for tables 1 and 2 and would need 768 bytes,
    // while FITS asks for table 1 alone and ends exactly at byte 512.
    ProcessWad({{"PLAYPAL", ShortPalette()}, {"SHORTMAP", std::string(512, '\x01')}});
    InitializePalette();
    DDFReadColourmaps(
        "<COLOURMAPS>\n[SHORT]\nLUMP = SHORTMAP;\nSTART = 1;\nLENGTH = 2;\n"
        "[FITS]\nLUMP = SHORTMAP;\nSTART = 1;\nLENGTH = 1;\n");
    Colourmap *fits = colourmaps.FindByName("FITS");
    ASSERT_NE(fits, nullptr);
    LoadColourmapTable(fits);
    // The cache holds just the LENGTH tables beginning at START, here one, and not the whole lump.
    EXPECT_EQ(fits->cache_.size(), 256u);
    EXPECT_DEATH(TransformColourmap(colourmaps.FindByName("SHORT")),
                 "Colourmap \\[SHORT\\] is too small ! \\(LENGTH too big\\)");
    Colourmap *packed = new Colourmap();
    packed->name_ = "PACKED";
    packed->pack_name_ = "colormaps/none.cmp";
    packed->length_ = 1;
    colourmaps.Add(packed);
    EXPECT_DEATH(TransformColourmap(packed), "No such colormap file: colormaps/none.cmp");
}

// The formulas of the colourmap colours, worked out from the WAD's own bytes.
struct ExpectedColours
{
    PackedColour tint;
    PackedColour gl_colour;
};

// Takes the tint from where the table sends the palette's gray, and the GL colour from the average
// brightness change over all 256 entries. The divisions are integer ones and drop the remainder,
// so their order affects the result.
ExpectedColours WorkOut(const std::string &playpal, const std::string &table, PackedColour given)
{
    // A plain char may be signed, and a byte such as 239 would then read as -17; the cast through
    // uint8_t prevents that.
    auto colour = [&](int index, int channel)
    { return static_cast<int>(static_cast<uint8_t>(playpal[index * 3 + channel])); };
    int gray = 0;
    long best = -1;
    for (int index = 0; index < 256; index++)
    {
        long distance = 0;
        for (int channel = 0; channel < 3; channel++)
            distance += (colour(index, channel) - 239) * (colour(index, channel) - 239);
        // The strict comparison keeps the lowest index when two colours are equally near to 239,
        // 239, 239.
        if (best < 0 || distance < best)
        {
            best = distance;
            gray = index;
        }
    }
    ExpectedColours expected = {given, given};
    // Returns before the table is touched, because a colourmap with a given colour may have no
    // lump and so an empty table.
    if (given != kPackedColourNone)
        return expected;
    const int mapped_gray = static_cast<uint8_t>(table[gray]);
    int tint[3];
    for (int channel = 0; channel < 3; channel++)
    {
        const int value = colour(mapped_gray, channel);
        // Scales so that an unchanged gray of 239 gives full 255: a value of 120 becomes 120 x 255
        // / 239 = 128.
        tint[channel] = value >= 239 ? 255 : value * 255 / 239;
    }
    expected.tint = MakePackedColour(tint[0], tint[1], tint[2]);
    long sums[3] = {}, weights = 0;
    for (int index = 0; index < 256; index++)
    {
        const bool is_gray =
            colour(index, 0) == colour(index, 1) && colour(index, 1) == colour(index, 2);
        const int mapped = static_cast<uint8_t>(table[index]);
        for (int channel = 0; channel < 3; channel++)
        {
            // A ratio of 255 means unchanged, and 100 mapped to 50 gives 127. Raising both sides
            // to at least 4 avoids a division by zero for black.
            long ratio =
                std::max(colour(mapped, channel), 4) * 255 / std::max(colour(index, channel), 4);
            // Black mapped to white would give 255 x 255 / 4 = 16256, so the cap of 4096 stops a
            // few dark entries from ruling the average. Grays count three times, here and in the
            // weights.
            sums[channel] += std::min(ratio, 4096L) * (is_gray ? 3 : 1);
        }
        weights += is_gray ? 3 : 1;
    }
    long average[3];
    for (int channel = 0; channel < 3; channel++)
        average[channel] = sums[channel] / weights;
    const long largest = std::max({average[0], average[1], average[2]});
    // Scaling by the largest channel keeps the hue: averages of 510, 255 and 100 become 255, 127
    // and 50. Averages that all fit are left as they are.
    for (long &value : average)
        value = std::min(largest > 255 ? value * 255 / largest : value, 255L);
    expected.gl_colour = MakePackedColour(average[0], average[1], average[2]);
    return expected;
}

TEST_F(PaletteTest, EveryShippedColourmapOverFreedoom2GetsTheColoursOfItsFormulas)
{
    ProcessFile(new DataFile(kFreedoom2, kDataFileIWad));
    InitializePalette();
    DDFReadColourmaps(ShippedColourmaps());
    const std::string playpal = ReadLumpOfWad(kFreedoom2, "PLAYPAL");
    const std::string colormap = ReadLumpOfWad(kFreedoom2, "COLORMAP");
    // Makes sure of 34 whole tables before substr is used, as a start beyond the end would throw.
    ASSERT_GE(colormap.size(), 34u * 256);
    ASSERT_GE(colourmaps.Count(), 13);
    DebugCapture debug;
    for (Colourmap *colourmap : colourmaps)
    {
        // Read before TransformColourmap, which writes its result into the same field.
        const PackedColour given = colourmap->gl_color_;
        const std::string table =
            colourmap->lump_.empty() ? "" : colormap.substr(colourmap->start_ * 256, 256);
        TransformColourmap(colourmap);
        const ExpectedColours expected = WorkOut(playpal, table, given);
        EXPECT_EQ(colourmap->colour_, expected.tint) << colourmap->name_;
        EXPECT_EQ(colourmap->gl_color_, expected.gl_colour) << colourmap->name_;
        EXPECT_EQ(GetColourmapColour(colourmap), expected.tint) << colourmap->name_;
    }
    EXPECT_NE(debug.Text().find("TransformColourmap [NORMAL]\n- gl_color_   = #"),
              std::string::npos);

    // Translated palettes: through the first table of NORMAL, and through a GL colour.
    const uint8_t *palette = reinterpret_cast<const uint8_t *>(playpal.data());
    uint8_t out[768];
    // Entry i of the result must be the palette colour that the table's byte i points to, compared
    // three bytes at a time.
    BuildTranslatedPalette(out, palette, colourmaps.FindByName("NORMAL"));
    for (int index = 0; index < 256; index++)
        ASSERT_EQ(
            std::memcmp(out + index * 3, palette + static_cast<uint8_t>(colormap[index]) * 3, 3), 0)
            << index;
    BuildTranslatedPalette(out, palette, colourmaps.FindByName("ALLGREEN"));  // #80FF80
    for (int index = 0; index < 768; index++)
    {
        // The factor is the GL channel plus one, so 0xFF gives 0x100 and leaves green exactly as
        // it was, while 0x80 gives 0x81 and turns 200 into 25800 >> 8 = 100.
        const int factor = index % 3 == 1 ? 0x100 : 0x81;
        ASSERT_EQ(out[index], (factor * palette[index]) >> 8) << index;
    }
    float red, green, blue;
    GetColourmapRGB(colourmaps.FindByName("ALLGREEN"), &red, &green, &blue);
    EXPECT_FLOAT_EQ(red, 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(green, 1.0f);
}
}  // namespace
