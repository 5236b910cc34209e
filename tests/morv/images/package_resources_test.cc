// Package media: image folders become images unless a later data file has the lump, and
// the sound, music, colourmap and image definitions that name an older lump read the
// package file instead; a raw colourmap of a package becomes a colourmap of its own.

#include "morv/images/package_resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/colourmap.h"
#include "ddf/image.h"
#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "morv/data/data_files.h"
#include "morv/data/resource_test_support.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"

using ::testing::HasSubstr;

namespace
{
// Builds small WADs and packages, loads them in a chosen order and checks which side wins a name.
// Files are loaded first and definitions added next to them; only then does a test call
// ProcessAllPackageResources or AddPackHiresImages, which turn package files into images or point
// definitions at them. Load order is the deciding input: a package file replaces an older lump but
// gives way to a newer one. The results are read through Find and from the definitions, whose
// lists are global and are emptied in TearDown.
class PackageResourcesTest : public ResourceListTest
{
protected:
    void TearDown() override
    {
        ddf_sounds.Clear();
        ddf_playlists.Clear();
        DDFColmapInit();
        ResourceListTest::TearDown();
    }
    void LoadZip(const std::string &name, const std::vector<FixtureMember> &members)
    {
        const std::string path = folder_.Join(name);
        WriteZip(path, members);
        ProcessFile(new DataFile(path, kDataFilePackage));
    }
    // The flags make a missing image null and keep the lookup from making one out of a lump or
    // another container, so a hit means that the record already existed.
    static Image *Find(const char *name, int kind)
    {
        return ImageLookup(name, kind,
                           kLookupNullIfMissing | kLookupOnlyOwnContainer | kLookupNoLumps);
    }
};

TEST_F(PackageResourcesTest, MediaFoldersBecomeImagesAndRetargetDefinitions)
{
    // Loaded before the package, so DSPISTOL and D_RUNNIN are the older lumps that its files may
    // replace. PLAYPAL holds 256 colours of 3 bytes, 768 in all.
    LoadWad("base.wad",
            {{"PLAYPAL", std::string(768, '\0')}, {"DSPISTOL", "old"}, {"D_RUNNIN", "mus"}}, true);
    SoundEffectDefinition *pistol = ddf_sounds.Append("PISTOL");
    pistol->lump_name_ = "DSPISTOL";
    auto *bare = new PlaylistEntry;
    bare->info_type_ = kMusicInfoLump;
    bare->info_ = "D_RUNNIN";
    ddf_playlists.Add(bare);
    // The same tune named with an extension, which is not the plain lump name that the package
    // file is matched by.
    auto *with_extension = new PlaylistEntry;
    with_extension->info_type_ = kMusicInfoLump;
    with_extension->info_ = "D_RUNNIN.mus";
    ddf_playlists.Add(with_extension);
    // Names its lump in capitals while the package holds startan3.lmp, so the match must ignore
    // case.
    auto *definition = new ImageDefinition;
    definition->name_ = "STARTAN3";
    definition->belong_ = kImageKindTexture;
    definition->type_ = kImageDataLump;
    definition->info_ = "STARTAN3";
    image_definitions.Add(definition);

    // One file for each path through the media folders: patches, a raw 320x200 picture of 64000
    // bytes, an unsupported extension, a caret in a name, and a sound, a tune and a colourmap.
    // Most names of older lumps come back here as files.
    LoadZip("media.pk3", {{"graphics/TITLEPIC.lmp", SolidPatch(4, 4, 1)},
                          {"graphics/INTERPIC.raw", std::string(320 * 200, '\1')},
                          {"graphics/x.bmp", "BM"},
                          {"textures/MY^WALL.lmp", SolidPatch(4, 4, 2)},
                          {"textures/startan3.lmp", SolidPatch(4, 4, 3)},
                          {"sounds/dspistol.ogg", "OggS"},
                          {"music/D_RUNNIN.mp3", "ID3"},
                          {"colormaps/FOGMAP.lmp", std::string(256 * 33, '\0')}});
    // Created after the loading, so the captured text holds just what the processing step prints.
    MessageCapture messages;
    DebugCapture debug;
    ProcessAllPackageResources();

    const Image *title = Find("TITLEPIC", kImageKindGraphic);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->source_package_path_, "graphics/TITLEPIC.lmp");
    EXPECT_NE(Find("INTERPIC", kImageKindGraphic), nullptr);
    EXPECT_THAT(messages.Text(), HasSubstr("WARNING: Unknown image type in MPK: x.bmp\n"));
    // The caret in MY^WALL.lmp stands for a backslash in the image name.
    EXPECT_NE(Find("MY\\WALL", kImageKindTexture), nullptr);
    EXPECT_THAT(debug.Text(), HasSubstr("- Adding image file in MPK: graphics/TITLEPIC.lmp\n"));

    // The definition reads the package file; no separate image is made from it.
    EXPECT_EQ(definition->type_, kImageDataPackage);
    EXPECT_EQ(definition->info_, "textures/startan3.lmp");
    EXPECT_EQ(Find("STARTAN3", kImageKindTexture), nullptr);

    // The definition now has a package path, and its lump name is emptied so that only one source
    // remains.
    EXPECT_EQ(pistol->pack_name_, "sounds/dspistol.ogg");
    EXPECT_TRUE(pistol->lump_name_.empty());
    EXPECT_EQ(bare->info_type_, kMusicInfoPack);
    EXPECT_EQ(bare->info_, "music/D_RUNNIN.mp3");
    // Keeps its text, since "D_RUNNIN.mus" does not equal the file's bare name D_RUNNIN.
    EXPECT_EQ(with_extension->info_, "D_RUNNIN.mus");

    // The package's own colourmap is read before the definitions are finished.
    const Colourmap *fog = colourmaps.FindByName("FOGMAP");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->pack_name_, "colormaps/FOGMAP.lmp");
}

// The data files are numbered by loading: base.wad 0, media.pk3 1, late.wad 2. TITLEPIC exists in
// 1 and 2, and the higher number wins.
TEST_F(PackageResourcesTest, ALaterWadLumpKeepsThePackageFileOut)
{
    LoadWad("base.wad", {{"PLAYPAL", std::string(768, '\0')}}, true);
    LoadZip("media.pk3", {{"graphics/TITLEPIC.lmp", SolidPatch(4, 4, 1)},
                          {"sprites/TROOA1.raw", SolidPatch(4, 4, 1)},
                          {"sprites/TROOA2.lmp", SolidPatch(4, 4, 1)}});
    LoadWad("late.wad", {{"TITLEPIC", SolidPatch(8, 8, 1)}});
    ProcessAllPackageResources();
    // Find makes nothing from lumps, so null shows that the package's picture was not added, even
    // though late.wad has a lump of that name.
    EXPECT_EQ(Find("TITLEPIC", kImageKindGraphic), nullptr);
    // Of the two sprite files the .raw one is left out and the .lmp one is listed.
    EXPECT_EQ(GetPackSpriteFiles(data_files[1]->pack_),
              (std::vector<std::string>{"sprites/TROOA2.lmp"}));
}

TEST_F(PackageResourcesTest, HiresFilesReplaceTheirCounterpartAtItsSize)
{
    LoadWad("base.wad", {{"PLAYPAL", std::string(768, '\0')}}, true);
    LoadZip("hires.pk3", {{"hires/STARTAN3.lmp", SolidPatch(32, 32, 1)},
                          {"hires/NOSUCH.lmp", SolidPatch(8, 8, 1)}});
    // AddRecord makes it 8x8, the size that the 32x32 replacement has to take over.
    Image *stock = AddRecord(image_textures, "STARTAN3", kImageSourceComposedTexture);
    DebugCapture debug;
    // The second argument is the package's index in data_files, so the two have to agree.
    AddPackHiresImages(data_files[1]->pack_, 1);
    const Image *replacement = Find("STARTAN3", kImageKindTexture);
    ASSERT_NE(replacement, stock);
    EXPECT_EQ(replacement->source_package_path_, "hires/STARTAN3.lmp");
    // 8 / 32 = 0.25, so the 32 pixels of the replacement cover the same 8 units as the stock
    // texture.
    EXPECT_FLOAT_EQ(replacement->scale_x_, 8.0f / 32);
    // A file without a counterpart is still added as a texture; the debug text merely reports it.
    EXPECT_NE(Find("NOSUCH", kImageKindTexture), nullptr);
    EXPECT_THAT(debug.Text(), HasSubstr("HIRES replacement 'NOSUCH' has no counterpart.\n"));
}
}  // namespace
