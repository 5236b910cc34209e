// The sprite table: frames sized from the states, rotations filled from WAD lumps, package
// files and images.ddf sprites (first found wins, newest data file first), frame checks and
// the lookups of the renderer and the weapon code.

#include "morv/images/sprite_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "ddf/image.h"
#include "ddf/states.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/resource_test_support.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_records.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Sprite numbers of the fixture states.
enum FixtureSprite
{
    // These values index the names that SetUp puts in ddf_sprite_names, so both lists must keep
    // the same order. Index 0 is taken by "!nullptr!" and means no sprite.
    kTroo = 1,
    kPung = 2,
    kPlay = 3,
    kNone = 4,  // named by a state, no picture anywhere
};

// Swaps the program's global sprite names and states for a small set, which decides how many
// frames each sprite gets. Tests load their WADs first and then call InitializeSprites.
class SpriteTableTest : public ResourceListTest
{
protected:
    void SetUp() override
    {
        ResourceListTest::SetUp();
        saved_names_ = ddf_sprite_names.names;
        saved_states_.swap(ddf_states);
        ddf_sprite_names.names = {"!nullptr!", "TROO", "PUNG", "PLAY", "NONE"};
        ddf_states.clear();
        // A blank state 0, so that the first AddState makes state 1 and the last one below makes
        // state 6. StateRangesHaveSpritesAsksTheFirstStateWithASprite counts on these numbers.
        ddf_states.emplace_back();
        AddState(kTroo, 0, 0);
        AddState(kTroo, 1, 0);  // TROOB
        AddState(kPung, 0, kStateFlagWeapon);
        // The frame is the character less 'A': '\' is 92 and 'A' is 65, which gives 27 and so 28
        // frames in all.
        AddState(kPlay, 27, 0);  // PLAY\ (frame 27)
        AddState(kNone, 0, 0);
        AddState(kTroo, 9, kStateFlagModel);  // models size no sprite
    }
    void TearDown() override
    {
        ddf_sprite_names.names = saved_names_;
        ddf_states.swap(saved_states_);
        // After the swap this holds the test's own states. Emptying it leaves the fixture ready
        // for another SetUp on the same object, as RotationEdgeCases needs.
        saved_states_.clear();
        ResourceListTest::TearDown();
    }
    static void AddState(int sprite, int frame, int flags)
    {
        ddf_states.emplace_back();
        State &state = ddf_states.back();
        state.sprite = static_cast<uint16_t>(sprite);
        state.frame = static_cast<uint16_t>(frame);
        state.flags = static_cast<uint16_t>(flags);
    }
    // The S_START and S_END markers make the lumps between them sprite lumps. No definitions file
    // is loaded here, so the first WAD of a test has index 0, not 1.
    DataFile *LoadSprites(const char *file_name, const std::vector<std::string> &names,
                          uint8_t colour = 1, bool iwad = false)
    {
        std::vector<FixtureLump> lumps = {{"S_START", ""}};
        for (const std::string &name : names)
            lumps.push_back({name, SolidPatch(4, 6, colour)});
        lumps.push_back({"S_END", ""});
        return LoadWad(file_name, lumps, iwad);
    }
    // Checks no bounds: call it only after InitializeSprites and for a frame the sprite has. NONE
    // ends up with an empty frames_, so even frame 0 of it would be out of range.
    static const SpriteFrameRecord &Frame(int sprite, int frame)
    {
        return sprites[sprite]->frames_[frame];
    }

    std::vector<std::string> saved_names_;
    std::vector<State> saved_states_;
};

TEST_F(SpriteTableTest, FramesAreSizedFromTheStatesThatShowTheSprite)
{
    LoadSprites("base.wad", {"TROOA0", "TROOB0", "PUNGA0", "PLAY\\0"}, 1, true);
    MessageCapture messages;
    DebugCapture debug;
    startup_messages.clear();
    InitializeSprites();
    EXPECT_THAT(messages.Text(), HasSubstr("InitializeSprites: Finding sprite patches\n"));
    ASSERT_EQ(startup_messages.size(), 1u);
    EXPECT_EQ(startup_messages.back(), "Finding sprite patches...");
    startup_messages.clear();
    ASSERT_EQ(sprite_count, 5);
    EXPECT_EQ(sprites[0], nullptr);
    // Frames 0 and 1 make 2. Had the model state with frame 9 counted, there would be 10.
    EXPECT_EQ(sprites[kTroo]->total_frames_, 2);  // the model state counts for nothing
    EXPECT_EQ(sprites[kPlay]->total_frames_, 28);
    EXPECT_TRUE(Frame(kPung, 0).is_weapon_);
    EXPECT_FALSE(Frame(kTroo, 0).is_weapon_);
    ASSERT_NE(LookupSpriteFrame(kTroo, 1), nullptr);
    EXPECT_EQ(LookupSpriteFrame(kTroo, 2), nullptr);  // total_frames_
    // PLAY has 27 frames without pictures: one debug line each and a warning.
    EXPECT_NE(LookupSpriteFrame(kPlay, 27), nullptr);
    // Frame 3 is within the 28 but has no picture, so the lookup gives null just as it does past
    // the end.
    EXPECT_EQ(LookupSpriteFrame(kPlay, 3), nullptr);
    // The message counts frames from 1, so index 3 reads as 4/28.
    EXPECT_THAT(debug.Text(), HasSubstr("Frame 4/28 in sprite PLAY is not finished\n"));
    EXPECT_THAT(messages.Text(), HasSubstr("WARNING: Missing 27 frames in sprite: PLAY\n"));
    // A sprite without any picture keeps no frames.
    EXPECT_EQ(sprites[kNone]->total_frames_, 0);
    EXPECT_TRUE(sprites[kNone]->frames_.empty());
    EXPECT_THAT(debug.Text(), HasSubstr("Frame 1/1 in sprite NONE is not finished\n"));
    // The warning is for sprites with some pictures but not all; one with none leaves only the
    // debug line.
    EXPECT_THAT(messages.Text(), Not(HasSubstr("sprite: NONE")));
}

// Rotations of one frame by the order the pictures are met: the newer WAD's first.
TEST_F(SpriteTableTest, RotationEdgeCases)
{
    struct Case
    {
        const char *what;
        std::vector<std::string> newer;  // searched first
        std::vector<std::string> older;
        int rotations;
        std::vector<int> filled_slots;
        std::vector<int> flipped_slots;
        const char *warning;  // empty: none
    };
    // A1 fills slot 0 and A2 slot 1; with 16 rotations A9 fills slot 1. The warning counts the
    // empty slots, so A1 with A9 gives 16 - 2 = 14. In the first case A1 sets 8 rotations and 7
    // are reported missing, after which a frame with one picture and no weapon falls back to 1
    // rotation.
    const Case kCases[] = {
        {"A1 then A0: 8 rotations, A0 ignored",
         {"TROOA1"},
         {"TROOA0"},
         1,
         {0},
         {},
         "Sprite TROO:A is missing rotations (7 of 8).\n"},
        {"A0 then A1: finished at once with 1 rotation", {"TROOA0"}, {"TROOA1"}, 1, {0}, {}, ""},
        {"A1 with A9: 16 rotations",
         {"TROOA1", "TROOA9"},
         {},
         16,
         {0, 1},
         {},
         "Sprite TROO:A is missing rotations (14 of 16).\n"},
        {"A2A8: slot 1 as is, slot 7 mirrored",
         {"TROOA2A8"},
         {},
         8,
         {1, 7},
         {7},
         "Sprite TROO:A is missing rotations (6 of 8).\n"},
        {"the first picture of a slot wins", {"TROOA0"}, {"TROOA0"}, 1, {0}, {}, ""},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp for the first case, so each pass tears down before
        // it sets up. That also leaves one SetUp open for the framework's last TearDown.
        TearDown();
        SetUp();
        // Load order sets the search order: old.wad becomes file 0 and new.wad file 1, and the
        // search starts at the newest.
        LoadSprites("old.wad", c.older, 2, true);
        LoadSprites("new.wad", c.newer, 3);
        MessageCapture messages;
        InitializeSprites();
        const SpriteFrameRecord &frame = Frame(kTroo, 0);
        EXPECT_TRUE(frame.finished_);
        EXPECT_EQ(frame.rotations_, c.rotations);
        // Goes through every slot, so a picture in a slot the case does not list fails too.
        for (int slot = 0; slot < kSpriteRotationSlots; slot++)
        {
            const bool filled = std::count(c.filled_slots.begin(), c.filled_slots.end(), slot) > 0;
            const bool flipped =
                std::count(c.flipped_slots.begin(), c.flipped_slots.end(), slot) > 0;
            EXPECT_EQ(frame.images_[slot] != nullptr, filled) << "slot " << slot;
            EXPECT_EQ(frame.flip_[slot], flipped) << "slot " << slot;
        }
        // Pictures come from the newer WAD whenever it has one.
        EXPECT_EQ(GetDataFileIndexForLump(frame.images_[c.filled_slots[0]]->source_lump_), 1);
        if (c.warning[0] != 0)
            EXPECT_THAT(messages.Text(), HasSubstr(std::string("WARNING: ") + c.warning));
        else
            EXPECT_THAT(messages.Text(), Not(HasSubstr("missing rotations")));
    }
}

TEST_F(SpriteTableTest, OfTwoLumpsOfOneNameInOneWadTheFirstOfItsSpriteListWins)
{
    LoadWad("base.wad",
            {{"S_START", ""}, {"TROOA0", SolidPatch(4, 6, 1)}, {"TROOA0", SolidPatch(8, 6, 1)},
             {"S_END", ""}},
            true);
    InitializeSprites();
    const std::vector<int> &lumps = *GetSpriteLumpsOfFile(0);
    ASSERT_EQ(lumps.size(), 2u);
    // Compared with the sprite list and not with the place in the WAD, so the test holds in
    // whatever order the list keeps two equal names.
    EXPECT_EQ(Frame(kTroo, 0).images_[0]->source_lump_, lumps[0]);
}

TEST_F(SpriteTableTest, EachSpriteTakesOnlyTheLumpsNamedForIt)
{
    // Lumps of several sprites mixed, a skin lump, a name of a length no sprite takes and a
    // repeated name.
    LoadSprites("mixed.wad",
                {"PUNGA0", "TROOSKN1", "TROOB0", "TROOXA1", "TROOA0", "PLAY\\0", "TROOB0"}, 1,
                true);
    MessageCapture messages;
    InitializeSprites();
    const std::vector<int> &lumps = *GetSpriteLumpsOfFile(0);
    // The list holds all seven lumps, even those no sprite takes: names are sorted out when the
    // sprites are filled, not when the list is made.
    ASSERT_EQ(lumps.size(), 7u);
    const auto name_of = [](const Image *image) { return GetLumpNameForNumber(image->source_lump_); };
    EXPECT_STREQ(name_of(Frame(kPung, 0).images_[0]), "PUNGA0");
    EXPECT_STREQ(name_of(Frame(kTroo, 0).images_[0]), "TROOA0");
    EXPECT_STREQ(name_of(Frame(kPlay, 27).images_[0]), "PLAY\\0");
    // Of the two TROOB0 the first of the sprite list.
    const auto first_b = std::find_if(lumps.begin(), lumps.end(), [](int lump)
                                      { return std::string(GetLumpNameForNumber(lump)) == "TROOB0"; });
    ASSERT_NE(first_b, lumps.end());
    EXPECT_EQ(Frame(kTroo, 1).images_[0]->source_lump_, *first_b);
    // TROOSKN1 and TROOXA1 also begin with TROO, but must be passed over silently and not be read
    // as bad frames.
    EXPECT_THAT(messages.Text(), Not(HasSubstr("illegal frame")));
}

TEST_F(SpriteTableTest, AWeaponFrameWithOnePictureKeepsItsEightRotations)
{
    // TROOA1 and PUNGA1 fill the same slot. They differ only in the weapon flag of PUNG's state,
    // which keeps the frame from falling back to 1 rotation.
    LoadSprites("base.wad", {"TROOA1", "TROOB0", "PUNGA1"}, 1, true);
    MessageCapture messages;
    InitializeSprites();
    EXPECT_EQ(Frame(kTroo, 0).rotations_, 1);
    EXPECT_EQ(Frame(kPung, 0).rotations_, 8);
    EXPECT_TRUE(Frame(kPung, 0).finished_);
    EXPECT_THAT(messages.Text(),
                HasSubstr("WARNING: Sprite PUNG:A is missing rotations (7 of 8).\n"));
    // A weapon picture is placed on the 320x200 screen.
    EXPECT_FLOAT_EQ(Frame(kPung, 0).images_[0]->offset_x_, 160 - 2);
    EXPECT_FLOAT_EQ(Frame(kTroo, 0).images_[0]->offset_x_, -2);
}

TEST_F(SpriteTableTest, BadFrameAndRotationCharactersAreIgnoredWithAWarning)
{
    // The last name is split into three literals because a hex escape takes in every hex digit
    // after it: "\x7e0" would be read as one character.
    LoadSprites("base.wad",
                {"TROOA0", "TROOBZ",
                 "TROO"
                 "\x7e"
                 "0"},
                1, true);
    MessageCapture messages;
    InitializeSprites();
    EXPECT_THAT(messages.Text(), HasSubstr("WARNING: Sprite lump TROOBZ has illegal rotation.\n"));
    EXPECT_THAT(messages.Text(), HasSubstr("has illegal frame.\n"));
    // TROOBZ was the only picture for frame B, so that frame stays unfinished; the bad name costs
    // a warning and does not stop the start-up.
    EXPECT_EQ(LookupSpriteFrame(kTroo, 1), nullptr);
}

TEST_F(SpriteTableTest, PackageFilesLumpsAndDefinitionsByDataFileOrder)
{
    LoadSprites("base.wad", {"TROOA0", "PUNGA0"}, 1, true);
    const std::string pk3 = folder_.Join("sprites.pk3");
    WriteZip(pk3, {{"sprites/TROOA0.lmp", SolidPatch(8, 8, 7)},
                   {"sprites/PUNGA0.lmp", SolidPatch(8, 8, 7)},
                   {"sprites/PLAY^1.lmp", SolidPatch(8, 8, 7)},
                   {"sprites/TROOB0.raw", SolidPatch(8, 8, 7)}});
    // Load order makes base.wad file 0, the package file 1 and late.wad file 2.
    ProcessFile(new DataFile(pk3, kDataFilePackage));
    LoadSprites("late.wad", {"PUNGA0"}, 9);
    // An images.ddf sprite wins over every data file.
    auto *definition = new ImageDefinition;
    definition->name_ = "TROOB0";
    definition->belong_ = kImageKindSprite;
    image_definitions.Add(definition);
    // The image has to exist before InitializeSprites, as the frames are filled during that call.
    Image *user = AddImageUser(definition);
    ASSERT_NE(user, nullptr);

    InitializeSprites();
    // TROOA0 is in files 0 and 1, so the package wins; PUNGA0 is in all three, so late.wad wins.
    // Packages and WADs thus share one order.
    EXPECT_EQ(Frame(kTroo, 0).images_[0]->source_package_path_, "sprites/TROOA0.lmp");
    EXPECT_EQ(GetDataFileIndexForLump(Frame(kPung, 0).images_[0]->source_lump_), 2);
    EXPECT_EQ(Frame(kTroo, 1).images_[0], user);  // sprites/TROOB0.raw is no sprite file
    // PLAY^1 is frame 27 ('\'), direction 1.
    const SpriteFrameRecord &play = Frame(kPlay, 27);
    EXPECT_EQ(play.images_[0]->source_package_path_, "sprites/PLAY^1.lmp");
    // Direction 1 alone would mean 8 rotations, but PLAY is no weapon, so its single picture
    // serves all of them.
    EXPECT_EQ(play.rotations_, 1);
}

TEST_F(SpriteTableTest, StateRangesHaveSpritesAsksTheFirstStateWithASprite)
{
    LoadSprites("base.wad", {"TROOA0", "TROOB0"}, 1, true);
    InitializeSprites();
    // Added after InitializeSprites, so these states size no frames and only serve the range
    // queries. SetUp ended at state 6, hence the numbers from 7.
    AddState(0, 0, 0);      // 7: no sprite, passed over
    AddState(kNone, 0, 0);  // 8: a sprite without frames decides
    AddState(kTroo, 0, 0);  // 9
    EXPECT_TRUE(StateRangesHaveSprites({{1, 2}}));
    // State 9 has a sprite with frames, but is not reached: state 8 comes first and settles the
    // range.
    EXPECT_FALSE(StateRangesHaveSprites({{8, 9}}));
    // The first range fails, as state 7 is passed over and state 8 decides; the second is still
    // asked, and one range with sprites is enough.
    EXPECT_TRUE(StateRangesHaveSprites({{7, 9}, {9, 9}}));
    // State 6 is a model state, yet its sprite number is TROO, which has frames, so it counts here
    // although it sized nothing.
    EXPECT_TRUE(StateRangesHaveSprites({{7, 8}, {6, 6}}));  // a model frame
    EXPECT_FALSE(StateRangesHaveSprites({}));
}

TEST_F(SpriteTableTest, NoSpriteNamesStopTheProgram)
{
    // Leaves only the entry for no sprite, which does not count as a name.
    ddf_sprite_names.names = {"!nullptr!"};
    // The call runs in a child process, so its exit does not end the test run.
    EXPECT_EXIT(InitializeSprites(), ::testing::ExitedWithCode(1), "Missing sprite definitions !!");
}
}  // namespace
