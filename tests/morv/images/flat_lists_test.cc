// Flat lists and animations: one flat image per name from the newest WAD, and the
// animation definitions linked into rings found in flat lists, texture sets and the
// standalone textures.

#include "morv/images/flat_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/animation.h"
#include "morv/data/resource_test_support.h"
#include "morv/data/wad_directory.h"
#include "morv/images/animation_setup.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_sets.h"

using ::testing::HasSubstr;

namespace
{
// Lays out small WADs in code, has the image code build flat and texture records from them, and
// reads the finished animation rings back. Data runs from LoadWad through InitializeFlats or the
// texture calls into the image containers, and from AddRange through animdefs into
// SetupImageAnimations, which links the records. The records have to exist before the setup call,
// as the tests look them up afterwards and follow their links with Ring.
class FlatListsTest : public ResourceListTest
{
protected:
    // The empty F_START and F_END lumps are the markers that make the lumps between them flats.
    static std::vector<FixtureLump> Flats(const std::vector<FixtureLump> &flats)
    {
        std::vector<FixtureLump> lumps = {{"F_START", ""}};
        lumps.insert(lumps.end(), flats.begin(), flats.end());
        lumps.push_back({"F_END", ""});
        return lumps;
    }
    // The flags ask for null in place of a substitute and keep the search to the flats, so an
    // image of another kind can't satisfy a test by accident.
    static Image *Flat(const char *name)
    {
        return ImageLookup(name, kImageKindFlat, kLookupNullIfMissing | kLookupOnlyOwnContainer);
    }
    static Image *Texture(const char *name)
    {
        return ImageLookup(name, kImageKindTexture, kLookupNullIfMissing | kLookupOnlyOwnContainer);
    }
    // The definition goes to animdefs and isn't freed here. Its speed keeps the default, so a test
    // that depends on the speed sets it through animdefs.At afterwards.
    static void AddRange(int type, const char *first, const char *last)
    {
        auto *definition = new AnimationDefinition;
        definition->name = std::string(first) + "_" + last;
        definition->type = type;
        definition->start_name = first;
        definition->end_name = last;
        animdefs.Add(definition);
    }
    // An unlinked image gives a list of one. The walk ends on null or back at the start, so a
    // chain that loops without passing the start again would not end.
    static std::vector<Image *> Ring(Image *start)
    {
        std::vector<Image *> ring = {start};
        for (Image *next = start->animation_.next; next != nullptr && next != start;
             next = next->animation_.next)
            ring.push_back(next);
        return ring;
    }
};

TEST_F(FlatListsTest, TheNewestLumpOfEachNameBecomesTheFlat)
{
    LoadWad("base.wad", Flats({{"FLOOR7_1", SolidFlat(1)}, {"NUKAGE1", SolidFlat(2)}}), true);
    LoadWad("mod.wad",
            Flats({{"FLOOR7_1", SolidFlat(3)}, {"CEIL", SolidFlat(4)}, {"CEIL", SolidFlat(5)}}));
    // Capturing starts after the WADs are loaded, so the exact comparison below sees the messages
    // of InitializeFlats alone.
    MessageCapture messages;
    InitializeFlats();
    EXPECT_EQ(messages.Text(), "InitializeFlats...\n");
    EXPECT_EQ(image_flats.AllImages().size(), 3u);  // one image per name
    // File 1 is mod.wad, the second one loaded. Its list keeps the order of the lumps: FLOOR7_1 at
    // 0 and the two CEIL lumps at 1 and 2.
    const std::vector<int> &mod_flats = *GetFlatLumpsOfFile(1);
    EXPECT_EQ(Flat("FLOOR7_1")->source_lump_, mod_flats[0]);
    EXPECT_EQ(Flat("CEIL")->source_lump_, mod_flats[2]);  // the later lump of one WAD
}

TEST_F(FlatListsTest, NoFlatAtAllGivesTheFallbackFlat)
{
    // A palette of 256 black colours (768 bytes) and no flat markers, so the flat list stays
    // empty.
    LoadWad("base.wad", {{"PLAYPAL", std::string(768, '\0')}}, true);
    MessageCapture messages;
    InitializeFlats();
    EXPECT_THAT(messages.Text(), HasSubstr("WARNING: No flats found! Generating fallback flat!\n"));
    EXPECT_NE(Flat("MORVFLAT"), nullptr);
}

TEST_F(FlatListsTest, FlatRangePassesOverAPwadWithoutTheWholeRange)
{
    LoadWad(
        "base.wad",
        Flats({{"NUKAGE1", SolidFlat(1)}, {"NUKAGE2", SolidFlat(2)}, {"NUKAGE3", SolidFlat(3)}}),
        true);
    // mod.wad holds the start of the range but not its end, so the range has to be resolved in
    // base.wad, while the NUKAGE1 record still shows mod.wad's picture.
    LoadWad("mod.wad", Flats({{"NUKAGE1", SolidFlat(9)}}));
    InitializeFlats();
    AddRange(kAnimTypeFlat, "NUKAGE1", "NUKAGE3");
    MessageCapture messages;
    SetupImageAnimations();
    EXPECT_EQ(messages.Text(), "");
    Image *first = Flat("NUKAGE1");
    EXPECT_EQ(first->source_lump_, (*GetFlatLumpsOfFile(1))[0]);  // the PWAD's picture
    const std::vector<Image *> ring = Ring(first);
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[1], Flat("NUKAGE2"));
    EXPECT_EQ(ring[2], Flat("NUKAGE3"));
    // AddRange set no speed, so the default decides: after eight tics the first image stands one
    // step on.
    for (int tic = 0; tic < 8; tic++)
        AdvanceImageAnimations();
    EXPECT_EQ(first->animation_.current, Flat("NUKAGE2"));
}

TEST_F(FlatListsTest, TwoDefinitionsOfOneRangeLinkTheNewerFirst)
{
    LoadWad("base.wad", Flats({{"NUKAGE1", SolidFlat(1)}, {"NUKAGE2", SolidFlat(2)}}), true);
    InitializeFlats();
    AddRange(kAnimTypeFlat, "NUKAGE1", "NUKAGE2");
    // Different speeds show which of two otherwise equal definitions reached the records.
    animdefs.At(0)->speed = 8;
    AddRange(kAnimTypeFlat, "NUKAGE1", "NUKAGE2");
    animdefs.At(1)->speed = 3;
    SetupImageAnimations();
    // The records themselves carry the newer ring; the older one is made of copies.
    EXPECT_EQ(Flat("NUKAGE1")->animation_.speed, 3);
    EXPECT_EQ(Ring(Flat("NUKAGE1")), (std::vector<Image *>{Flat("NUKAGE1"), Flat("NUKAGE2")}));
}

TEST_F(FlatListsTest, FlatRangesOfNoLumpOrInNoWad)
{
    LoadWad("base.wad", Flats({{"BLOOD1", SolidFlat(1)}, {"BLOOD3", SolidFlat(3)}}), true);
    // BLOOD1 follows BLOOD3 in no flat list; the other range names no lump at all.
    InitializeFlats();
    // Neither name exists, and this range is passed over silently: the single warning expected
    // below belongs to the other one.
    AddRange(kAnimTypeFlat, "NOTLUMP1", "NOTLUMP3");
    AddRange(kAnimTypeFlat, "BLOOD3", "BLOOD1");
    MessageCapture messages;
    SetupImageAnimations();
    EXPECT_EQ(messages.Text(), "WARNING: Missing flat animation: BLOOD3-BLOOD1 not in any wad.\n");
    // A range that can't be resolved leaves its records unlinked.
    EXPECT_EQ(Flat("BLOOD1")->animation_.next, nullptr);
}

TEST_F(FlatListsTest, TextureRangesOfStandaloneImagesAndTheNewerDefinitionFirst)
{
    LoadWad("base.wad",
            {{"TX_START", ""},
             {"WFALL1", SolidPatch(4, 4, 1)},
             {"WFALL2", SolidPatch(4, 4, 2)},
             {"WFALL3", SolidPatch(4, 4, 3)},
             {"TX_END", ""}},
            true);
    // The texture setup runs first, then the images between TX_START and TX_END join the textures,
    // and after both the ranges can be linked.
    InitializeTextures();
    AddStandaloneAndHiresTextures();
    AddRange(kAnimTypeTexture, "WFALL1", "WFALL2");
    AddRange(kAnimTypeTexture, "WFALL1", "WFALL3");  // newer: linked first
    SetupImageAnimations();
    Image *first = Texture("WFALL1");
    // The newer definition owns the records; the older ring is made of copies.
    EXPECT_EQ(Ring(first).size(), 3u);
    // The last image points back to the first, which closes the ring.
    EXPECT_EQ(Texture("WFALL3")->animation_.next, first);
}
}  // namespace
