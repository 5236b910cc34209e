// The binding of the HUD script seams: every seam bound, and each call reaching the language
// that ShouldUseLuaHud chooses at the time of the call.

#include "morv/script/hud_script_bindings.h"

#include <gtest/gtest.h>

#include "morv/data/script_sources.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/script/lua_test_support.h"

namespace
{
class HudScriptBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_seams_ = hud_script_seams;
        lua_detected_ = IsLuaHudDetected();
        coal_detected_ = IsCOALHudDetected();
        UnbindAllHudScriptSeams();
        BindHudScriptSeams();
        SharedLuaState();
        RunLua(
            "seam_test = { number = 12.5, shipped_begin_level = begin_level }\n"
            "function begin_level() seam_test.hook = 'begin_level' end\n"
            "function seam_function() seam_test.called = true end");
    }
    void TearDown() override
    {
        RunLua("begin_level = seam_test.shipped_begin_level seam_test = nil seam_function = nil");
        SetLuaHudDetected(lua_detected_);
        SetCOALHudDetected(coal_detected_);
        hud_script_seams = saved_seams_;
    }

    // Lua unless only COAL HUD scripts were found.
    static void ChooseLua(bool lua)
    {
        SetLuaHudDetected(false);
        SetCOALHudDetected(!lua);
        ASSERT_EQ(ShouldUseLuaHud(), lua);
    }

    HudScriptSeams saved_seams_{};
    bool lua_detected_ = false;
    bool coal_detected_ = false;
};

TEST_F(HudScriptBindingsTest, EverySeamIsBound)
{
    EXPECT_TRUE(ListUnboundHudScriptSeams().empty());
}

TEST_F(HudScriptBindingsTest, CallsReachTheLanguageChosenAtTheTimeOfTheCall)
{
    ChooseLua(true);
    EXPECT_EQ(ReadHudScriptNumber("seam_test", "number"), 12.5);
    WriteHudScriptVector("seam_test", "buttons", 1, 0, 1);
    EXPECT_EQ(RunLua("local v = seam_test.buttons return v[1] .. ' ' .. v[2] .. ' ' .. v[3]"),
              "1.0 0.0 1.0");
    RunHudBeginLevelHook();
    EXPECT_EQ(RunLua("return seam_test.hook"), "begin_level");
    CallLuaGlobalFunction("seam_function", nullptr);
    EXPECT_EQ(RunLua("return seam_test.called"), "true");

    // With COAL chosen and no COAL machine made, nothing reaches the Lua state.
    RunLua("seam_test.hook = nil seam_test.buttons = nil");
    ChooseLua(false);
    EXPECT_EQ(ReadHudScriptNumber("seam_test", "number"), 0.0);
    WriteHudScriptVector("seam_test", "buttons", 1, 1, 1);
    RunHudBeginLevelHook();
    EXPECT_EQ(RunLua("return tostring(seam_test.hook) .. tostring(seam_test.buttons)"), "nilnil");
}
}  // namespace
