// The model table: which file a model name finds among lumps and packages in the three
// formats and two path forms, its skins among the sprite images, the frame names of its
// states, start-up loading and the level precache with precache_all_models off.

#include "morv/data/model_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "ddf/states.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/data/data_files.h"
#include "morv/data/resource_test_support.h"
#include "morv/images/image_records.h"
#include "morv/level/level_precache.h"
#include "morv/render/gl_test_fixture.h"
#include "morv/render/light_test_support.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/model_file_writer.h"
#include "morv/render/renderer_bindings.h"
#include "morv/world/map_object.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{

// Model numbers of the fixture names.
enum FixtureModel
{
    // The values are positions in the name list that SetUp installs, so the two must be changed
    // together.
    kPoss = 1,
    kPossHead = 2,  // POSSHEAD: shares POSS's first four letters
    kTroo = 3,
};

// Replaces the global model names, states and object list with small known ones and puts them back
// afterwards. Models are loaded through the real readers, while the recorder and the fixed-size
// backend stand in for the graphics side.
class ModelTableTest : public ResourceListTest
{
protected:
    void SetUp() override
    {
        ResourceListTest::SetUp();
        BindRendererSeams();  // the model readers
        saved_names_ = ddf_model_names.names;
        saved_states_.swap(ddf_states);
        // Entry 0 is a placeholder, since model numbers start at 1. total_models is therefore 4
        // for three real models.
        ddf_model_names.names = {"!nullptr!", "POSS", "POSSHEAD", "TROO"};
        ddf_states.clear();
        // One blank state takes number 0, so the first state a test adds is number 1.
        ddf_states.emplace_back();
        saved_head_ = map_object_list_head;
        map_object_list_head = nullptr;
        FreeModels();
        // Saved before BindImageSeams runs, and put back in TearDown.
        saved_seams_ = model_table_seams;
        BindImageSeams();  // the skins come from the image code
    }
    void TearDown() override
    {
        // Models are freed first, while the names and seams they were loaded with are still in
        // place.
        FreeModels();
        model_table_seams = saved_seams_;
        precache_all_models.ResetToDefault();
        map_object_list_head = saved_head_;
        ddf_model_names.names = saved_names_;
        ddf_states.swap(saved_states_);
        // After the swap this holds the test's own states. Emptying it lets SetUp run again on the
        // same fixture, which one test relies on.
        saved_states_.clear();
        ResourceListTest::TearDown();
    }

    // A state showing the model's frame by name.
    State &AddNamedFrame(int model, const char *frame_name, int flags = 0)
    {
        ddf_states.emplace_back();
        State &state = ddf_states.back();
        state.sprite = static_cast<uint16_t>(model);
        state.flags = static_cast<uint16_t>(kStateFlagModel | kStateFlagModelName | flags);
        state.model_frame_name = frame_name;
        return state;
    }
    // An MD2 of that many frames named "frame1" and on.
    static std::string MD2WithFrames(int frames)
    {
        MD2Fixture fixture = SmallMD2();
        // The new frames are copies of the first, so they have its vertex count and the file stays
        // valid. Names count from 1 while frame numbers count from 0.
        fixture.frames.resize(static_cast<size_t>(frames), fixture.frames[0]);
        for (int i = 0; i < frames; i++)
            fixture.frames[static_cast<size_t>(i)].name = "frame" + std::to_string(i + 1);
        return WriteMD2Bytes(fixture);
    }
    // Files are processed in call order, so a package loaded after a WAD counts as the newer of
    // the two.
    void LoadZip(const std::string &name, const std::vector<FixtureMember> &members)
    {
        const std::string path = folder_.Join(name);
        WriteZip(path, members);
        ProcessFile(new DataFile(path, kDataFilePackage));
    }
    Image *AddSkin(const char *name)
    {
        Image *image = CreateDummyImage(name, 0xFF0000FF, 0x00FF00FF);
        InsertImage(image_sprites, name, image);
        return image;
    }
    // Starts with a table of empty entries, so each call loads the model afresh. It is sized from
    // the name list, which lets a test add a name beforehand. To keep models loaded earlier, call
    // FindOrLoadModel directly.
    static ModelEntry *Load(int model)
    {
        total_models = static_cast<int>(ddf_model_names.names.size());
        model_entries.assign(static_cast<size_t>(total_models), nullptr);
        return FindOrLoadModel(model);
    }

    GLRecorder recorder_;  // skins are uploaded when preloaded
    FixedSizeBackend backend_;
    // Declared after backend_, whose address it takes, and so destroyed before it.
    BackendSwap backend_swap_{&backend_};
    std::vector<std::string> saved_names_;
    std::vector<State> saved_states_;
    MapObject *saved_head_ = nullptr;
    ModelTableSeams saved_seams_ = {};
};

TEST_F(ModelTableTest, NewerOfLumpAndPackageFileWins)
{
    AddSkin("POSSSKN1");
    // The frame counts tell the sources apart: 3 from the package and 2 from the lump.
    LoadZip("early.pk3", {{"models/POSS.md2", MD2WithFrames(3)}});
    LoadWad("later.wad", {{"POSSMD2", MD2WithFrames(2)}});
    {
        DebugCapture debug;
        const ModelEntry *entry = Load(kPoss);
        ASSERT_NE(entry->md2_model_, nullptr);
        EXPECT_EQ(entry->md2_model_->total_frames_, 2);
        EXPECT_EQ(entry->mdl_model_, nullptr);
        EXPECT_THAT(debug.Text(), HasSubstr("Loading MD2 model from lump : POSSMD2\n"));
    }

    // Run by hand to clear the loaded files, so the second half can load the two sources in the
    // opposite order. The framework still calls TearDown once more at the end.
    TearDown();
    SetUp();
    AddSkin("POSSSKN1");
    LoadWad("early.wad", {{"POSSMD2", MD2WithFrames(2)}});
    LoadZip("later.pk3", {{"models/POSS.md2", MD2WithFrames(3)}});
    DebugCapture debug;
    const ModelEntry *entry = Load(kPoss);
    EXPECT_EQ(entry->md2_model_->total_frames_, 3);
    EXPECT_THAT(debug.Text(), HasSubstr("Loading MD2 model from pack file : POSS.md2\n"));
}

TEST_F(ModelTableTest, FormatsAreTriedMD3FirstAndTheSecondPathFormIsFound)
{
    AddSkin("POSS1");
    // Both models are in one package, so neither is newer and the order of formats decides. The
    // MD3 is stored under the second path form, with the format added to the name.
    LoadZip("mod.pk3", {{"models/POSSMD3.md3", WriteMD3Bytes(SmallMD3())},
                        {"models/POSS.md2", MD2WithFrames(4)}});
    DebugCapture debug;
    const ModelEntry *entry = Load(kPoss);
    // An MD3 is kept in md2_model_ too. The triangle mode shows which of the two files was loaded.
    EXPECT_EQ(entry->md2_model_->strips_[0].mode, static_cast<GLenum>(GL_TRIANGLES));
    EXPECT_THAT(debug.Text(), HasSubstr("Loading MD3 model from pack file : POSSMD3.md3\n"));
    EXPECT_GE(entry->radius_, 10.0f) << "the loader's radius is kept";

    // An MDL keeps its own skins; no sprite image is needed.
    LoadWad("quake.wad", {{"TROOMDL", WriteMDLBytes(SmallMDL())}});
    const ModelEntry *mdl = FindOrLoadModel(kTroo);
    ASSERT_NE(mdl->mdl_model_, nullptr);
    EXPECT_EQ(mdl->md2_model_, nullptr);
    EXPECT_EQ(mdl->mdl_model_->skins_.size(), 1u);
}

TEST_F(ModelTableTest, SkinsTakeTheNumberedNameBeforeTheSKNNameExceptForLumps)
{
    // Skin 1 is found as POSS1. Skins 0 and 2 have no numbered image and fall back to POSSSKN0 and
    // POSSSKN2. Skin 3 has neither and stays null, which is no error.
    Image *poss1 = AddSkin("POSS1");
    Image *skin2 = AddSkin("POSSSKN2");
    Image *poss0 = AddSkin("POSSSKN0");
    LoadZip("mod.pk3", {{"models/POSS.md2", MD2WithFrames(2)}});
    const ModelEntry *entry = Load(kPoss);
    EXPECT_EQ(entry->skins_[0], poss0);
    EXPECT_EQ(entry->skins_[1], poss1);
    EXPECT_EQ(entry->skins_[2], skin2);
    EXPECT_EQ(entry->skins_[3], nullptr);

    // The lump is newer than the package file and is used instead. For a lump the numbered name
    // does not count, so POSS1 no longer serves and the missing POSSSKN1 is fatal.
    LoadWad("mod.wad", {{"POSSMD2", MD2WithFrames(2)}});
    EXPECT_EXIT(Load(kPoss), ::testing::ExitedWithCode(1), "Missing model skin: POSSSKN1\n");
}

TEST_F(ModelTableTest, MissingModelsAndSkinsStopTheProgram)
{
    EXPECT_EXIT(Load(kPoss), ::testing::ExitedWithCode(1), "Missing model lump for: POSS\n!");
    LoadZip("mod.pk3", {{"models/POSS.md2", MD2WithFrames(2)}});
    EXPECT_EXIT(Load(kPoss), ::testing::ExitedWithCode(1), "Missing model skin: POSS1\n");
    // Valid numbers run from 1 to total_models - 1, so the placeholder and the first number past
    // the end are both refused.
    EXPECT_EXIT(FindOrLoadModel(0), ::testing::ExitedWithCode(1), "model_num > 0");
    EXPECT_EXIT(FindOrLoadModel(4), ::testing::ExitedWithCode(1), "model_num < total_models");
}

TEST_F(ModelTableTest, FrameNamesBecomeFrameNumbersAndMissingOnesAreListed)
{
    AddSkin("POSS1");
    LoadZip("mod.pk3", {{"models/POSS.md2", MD2WithFrames(3)}});
    // "FRAME_3" has to find "frame3", so case and underscores are ignored. The third frame has
    // number 2.
    AddNamedFrame(kPoss, "FRAME_3");
    AddNamedFrame(kTroo, "nothing");  // another model's state is left alone
    Load(kPoss);
    EXPECT_EQ(ddf_states[1].frame, 2);
    // The name flag is cleared once the number is known, so a later load does not look the name up
    // again.
    EXPECT_EQ(ddf_states[1].flags, kStateFlagModel);
    EXPECT_EQ(ddf_states[2].flags, kStateFlagModel | kStateFlagModelName);

    // Three names are missing and one is good. The load lists each missing name before it stops,
    // so the count in the message is 3 and not 4.
    AddNamedFrame(kPoss, "run1");
    AddNamedFrame(kPoss, "run2");
    AddNamedFrame(kPoss, "frame1");
    AddNamedFrame(kPoss, "run3");
    EXPECT_EXIT(
        {
            // The listed names go to the console: let them reach the standard error.
            SetConsoleMessageSink([](const char *text) { std::fputs(text, stderr); });
            Load(kPoss);
        },
        ::testing::ExitedWithCode(1),
        "-- no such frame 'run1'\n(.|\n)*-- no such frame 'run2'\n(.|\n)*-- no such frame "
        "'run3'\n(.|\n)*Failed to find 3 frames for model 'POSS' \\(see MORV.LOG\\)");
}

TEST_F(ModelTableTest, LongModelNamesAreKeptWhole)
{
    // The new name gets number 4. At 17 characters it is too long for a lump name, which holds
    // eight, so the model comes from a package.
    ddf_model_names.names.push_back("VERYLONGMODELNAME");
    AddSkin("VERYLONGMODELNAME1");
    LoadZip("mod.pk3", {{"models/VERYLONGMODELNAME.md2", MD2WithFrames(2)}});
    const ModelEntry *entry = Load(4);
    EXPECT_EQ(entry->name, "VERYLONGMODELNAME");
    EXPECT_NE(entry->md2_model_, nullptr);
}

TEST_F(ModelTableTest, StartUpLoadsEveryModelOnlyWithPrecacheAllModels)
{
    AddSkin("POSS1");
    AddSkin("POSSHEAD1");
    AddSkin("TROO1");
    LoadZip("mod.pk3", {{"models/POSS.md2", MD2WithFrames(2)},
                        {"models/POSSHEAD.md2", MD2WithFrames(2)},
                        {"models/TROO.md2", MD2WithFrames(2)}});
    MessageCapture messages;
    // With the setting off the table is made at full size but left empty, and models load on first
    // use.
    precache_all_models.SetInt(0);
    InitializeModels();
    EXPECT_THAT(messages.Text(), HasSubstr("InitializeModels: Setting up\n"));
    ASSERT_EQ(model_entries.size(), 4u);
    for (const ModelEntry *entry : model_entries)
        EXPECT_EQ(entry, nullptr);

    // The table of the first round is freed before InitializeModels builds a new one.
    FreeModels();
    precache_all_models.SetInt(1);
    InitializeModels();
    // The placeholder is skipped even when the setting asks for the whole list.
    EXPECT_EQ(model_entries[0], nullptr);
    for (int m = 1; m < 4; m++)
        EXPECT_NE(model_entries[static_cast<size_t>(m)], nullptr) << m;
    EXPECT_GE(recorder_.Count("glGenTextures"), 1) << "skins are preloaded";
}

TEST_F(ModelTableTest, LevelPrecacheLoadsTheFamiliesOfThingAndWeaponModels)
{
    AddSkin("POSS1");
    AddSkin("POSSHEAD1");
    AddSkin("TROO1");
    LoadZip("mod.pk3", {{"models/POSS.md2", MD2WithFrames(2)},
                        {"models/POSSHEAD.md2", MD2WithFrames(2)},
                        {"models/TROO.md2", MD2WithFrames(2)}});
    precache_all_models.SetInt(0);
    InitializeModels();
    // Room for both states added here: the thing keeps pointing at the first.
    ddf_states.reserve(ddf_states.size() + 2);
    ddf_states.emplace_back();
    State &thing_state = ddf_states.back();
    thing_state.sprite = kPoss;
    thing_state.flags = kStateFlagModel;
    // A removed object and a sprite state load nothing.
    MapObject thing, removed, sprite_thing;
    State sprite_state;
    // TROO's number without the model flag is a sprite number, so it must not load the model of
    // the same number.
    sprite_state.sprite = kTroo;
    thing.state_ = &thing_state;
    sprite_thing.state_ = &sprite_state;
    // The list runs from thing through removed to sprite_thing. The object without a state sits in
    // the middle, so the walk has to get past it.
    thing.next_ = &removed;
    removed.next_ = &sprite_thing;
    map_object_list_head = &thing;

    DebugCapture debug;
    PrecacheLevelModels();
    EXPECT_NE(model_entries[kPoss], nullptr);
    // No state shows POSSHEAD. It is loaded because a shown model's name is a prefix of its own,
    // so the parts of a family are ready together.
    EXPECT_NE(model_entries[kPossHead], nullptr) << "its name begins with POSS";
    EXPECT_EQ(model_entries[kTroo], nullptr);
    EXPECT_THAT(debug.Text(), HasSubstr("Precaching model: POSSHEAD\n"));

    // Weapon model states are precached whether or not anything shows them.
    ddf_states.emplace_back();
    ddf_states.back().sprite = kTroo;
    // Weapons are not in the object list, so their states are found by the weapon flag. The model
    // flag is needed as well.
    ddf_states.back().flags = kStateFlagWeapon | kStateFlagModel;
    PrecacheLevelModels();
    EXPECT_NE(model_entries[kTroo], nullptr);
    // The objects live on this function's stack, so the global list must let go of them before it
    // returns.
    map_object_list_head = nullptr;
}

}  // namespace
