// The seams through which code below the renderer reaches it: unbound they do nothing and give
// their neutral results; BindRendererSeams binds every one, and the calls then reach the
// renderer's routines.

#include "morv/render/renderer_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morv/core/screen_mode_seams.h"
#include "morv/data/renderer_seams.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/sky.h"

namespace
{
// Each test starts with both seam records empty and every sky record marked as made, and TearDown
// puts the global values back, so a binding made in one test cannot leak into the next. The two
// small models hold frames that a real search would find, which tells an unbound search from one
// that merely failed.
class RendererSeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = renderer_seams;
        saved_screen_mode_ = screen_mode_seams;
        UnbindAllRendererSeams();
        screen_mode_seams = {};
        // The flag serves as a probe: it changes only if a flush gets through to the sky code.
        for (SkyBoxRecord &record : sky_box_records)
            record.made = true;
        two_frames_.total_frames_ = 2;
        two_frames_.frames_.resize(2);
        two_frames_.frames_[0].name = "STAND1";
        two_frames_.frames_[1].name = "WALK2";
        mdl_frames_.total_frames_ = 1;
        mdl_frames_.frames_.resize(1);
        mdl_frames_.frames_[0].name = "IDLE";
    }
    void TearDown() override
    {
        renderer_seams = saved_;
        screen_mode_seams = saved_screen_mode_;
        // The made flags were invented by SetUp, so the records go back to their default values
        // instead of staying marked.
        for (SkyBoxRecord &record : sky_box_records)
            record = SkyBoxRecord{};
    }

    RendererSeams saved_{};
    ScreenModeSeams saved_screen_mode_{};
    MD2Model two_frames_;
    MDLModel mdl_frames_;
};

// Every seam, in the order of the record.
const std::vector<std::string> kAllSeams = {
    "ReadMD2Model",           "ReadMD3Model",       "ReadMDLModel",       "FindMD2ModelFrame",
    "FindMDLModelFrame",      "DeleteMD2Model",     "DeleteMDLModel",     "FlushSkyTextures",
    "FlushColourmapTextures", "FlushLightImages",   "FlushCrosshairs",    "FlushScreenWipe",
    "MakeSkyCircleTable",     "RefreshLevelSkyBox", "ResetRendererState", "WriteScreenshotFile",
};

TEST_F(RendererSeamsTest, UnboundSeamsDoNothingAndGiveNeutralResults)
{
    // Order and length are compared too, so a seam added to the list needs its name at the same
    // place in kAllSeams.
    EXPECT_EQ(ListUnboundRendererSeams(), kAllSeams);
    EXPECT_EQ(ReadMD2Model(nullptr, nullptr), nullptr);
    EXPECT_EQ(ReadMD3Model(nullptr, nullptr), nullptr);
    EXPECT_EQ(ReadMDLModel(nullptr, nullptr), nullptr);
    // WALK2 is frame 1 of this model, so -1 can only come from the missing binding.
    EXPECT_EQ(FindMD2ModelFrame(&two_frames_, "WALK2"), -1);
    EXPECT_EQ(FindMDLModelFrame(&mdl_frames_, "IDLE"), -1);
    DeleteMD2Model(nullptr);
    DeleteMDLModel(nullptr);
    FlushSkyTextures();
    FlushColourmapTextures();
    FlushLightImages();
    FlushCrosshairs();
    FlushScreenWipe();
    MakeSkyCircleTable();
    EXPECT_EQ(RefreshLevelSkyBox(), -1);
    ResetRendererState();
    EXPECT_FALSE(WriteScreenshotFile("unwritten.png"));
    ToggleBorderlessFullscreen();
    // The flush did not reach the sky: its records still hold their textures.
    EXPECT_TRUE(sky_box_records[0].made);
    EXPECT_TRUE(sky_box_records[1].made);
}

TEST_F(RendererSeamsTest, BindingReachesTheRenderersRoutines)
{
    BindRendererSeams();
    EXPECT_TRUE(ListUnboundRendererSeams().empty());
    // This toggle sits in a separate record that the list of unbound renderer seams does not
    // cover, so it needs its own check.
    EXPECT_NE(screen_mode_seams.toggle_borderless_fullscreen, nullptr);

    EXPECT_EQ(FindMD2ModelFrame(&two_frames_, "WALK2"), 1);
    // A failed search gives the same -1 as an unbound seam; the hits around this line are what
    // prove the binding.
    EXPECT_EQ(FindMD2ModelFrame(&two_frames_, "RUN3"), -1);
    EXPECT_EQ(FindMDLModelFrame(&mdl_frames_, "IDLE"), 0);
    DeleteMD2Model(new MD2Model);  // the renderer's delete: no leak under the sanitizers
    DeleteMDLModel(new MDLModel);

    FlushSkyTextures();
    EXPECT_FALSE(sky_box_records[0].made);
    EXPECT_FALSE(sky_box_records[1].made);
}
}  // namespace
