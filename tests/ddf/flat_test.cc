// Flats: commands, loose names, reset and extension, and the clean-up pass.

#include "ddf/flat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/sound.h"
#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_reader.h"
#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Flats refer to sounds, so both global lists are reset around each test.
class FlatTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFFlatInit();
        DDFSoundInit();
    }
    void TearDown() override
    {
        DDFFlatInit();
        DDFSoundInit();
        DDFTest::TearDown();
    }
};

TEST_F(FlatTest, CommandsAndLooseNames)
{
    DDFReadSounds("<SOUNDS>[SPLASH] LUMP_NAME = DSSPLASH;");
    DDFReadFlats(
        "<FLATS>[NUKAGE1] LIQUID = \"Slime\"; FOOTSTEP = SPLASH; SPLASH = NUKSPL;"
        "IMPACT_OBJECT = NUKE_SPLASH; GLOW_OBJECT = NUKE_GLOW; SINK_DEPTH = 10%;"
        "BOB_DEPTH = 5%;");
    // The lookup ignores case and underscores, so nukage_1 finds NUKAGE1.
    FlatDefinition *nukage = flat_definitions.FindByName("nukage_1");
    ASSERT_NE(nukage, nullptr);
    EXPECT_EQ(nukage->liquid_, "Slime");
    EXPECT_EQ(nukage->footstep_, ddf_sounds.FindSound("SPLASH", false));
    // Without this the comparison above could pass with two null pointers.
    EXPECT_NE(nukage->footstep_, nullptr);
    EXPECT_EQ(nukage->splash_, "NUKSPL");
    EXPECT_EQ(nukage->impact_object_name_, "NUKE_SPLASH");
    EXPECT_EQ(nukage->glow_object_name_, "NUKE_GLOW");
    // Percentages are stored as fractions, so 10% becomes 0.1.
    EXPECT_FLOAT_EQ(nukage->sink_depth_, 0.1f);
    EXPECT_FLOAT_EQ(nukage->bob_depth_, 0.05f);

    // Extending keeps the fields that the new text does not mention.
    DDFReadFlats("<FLATS>[++NUKAGE1] BOB_DEPTH = 7%;");
    EXPECT_EQ(nukage->liquid_, "Slime");
    // A plain entry with a known name reuses the object but resets it first, which is why the
    // liquid, the footstep and the bob depth are gone and the count stays 1.
    DDFReadFlats("<FLATS>[nukage_1] SINK_DEPTH = 20%;");
    EXPECT_EQ(flat_definitions.Count(), 1);
    EXPECT_EQ(nukage->liquid_, "");
    EXPECT_EQ(nukage->footstep_, nullptr);
    EXPECT_FLOAT_EQ(nukage->bob_depth_, 0);
    EXPECT_FLOAT_EQ(nukage->sink_depth_, 0.2f);
    EXPECT_EQ(flat_definitions.FindByName(""), nullptr);
    EXPECT_EQ(flat_definitions.FindByName(nullptr), nullptr);
}

TEST_F(FlatTest, ProblemsErrorsAndClearAll)
{
    ConsoleCapture console;
    DDFReadFlats("<FLATS>[A] COLOUR = 1; []");
    EXPECT_THAT(console.Text(), HasSubstr("Unknown flat.ddf command: COLOUR"));
    EXPECT_THAT(console.Text(), HasSubstr("New flat entry is missing a name!"));
    EXPECT_NE(flat_definitions.FindByName("FLAT_WITH_NO_NAME"), nullptr);
    EXPECT_EXIT(DDFReadFlats("<FLATS>[++B] LIQUID = X;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown flat to extend: B"));
    DDFReadFlats("<FLATS>\n#CLEARALL\n[C] LIQUID = X;");
    ASSERT_EQ(flat_definitions.Count(), 1);
    EXPECT_EQ(flat_definitions.At(0)->name_, "C");
}

TEST_F(FlatTest, CleanUpResolvesTheThings)
{
    // The states and things must be set up before the thing is read, and the thing must exist
    // before the clean-up turns object names into pointers.
    DDFStatesStartup();
    DDFMobjInit();
    DDFReadThings("<THINGS>[NUKE_SPLASH] STATES(SPAWN) = SPSH:A:4:NORMAL:NOTHING;");
    DDFReadFlats("<FLATS>[NUKAGE1] IMPACT_OBJECT = NUKE_SPLASH; [FLOOR1] LIQUID = X;");
    DDFFlatCleanUp();
    EXPECT_EQ(flat_definitions.FindByName("NUKAGE1")->impact_object_,
              mapobject_definitions.FindByName("NUKE_SPLASH"));
    EXPECT_NE(flat_definitions.FindByName("NUKAGE1")->impact_object_, nullptr);
    EXPECT_EQ(flat_definitions.FindByName("NUKAGE1")->glow_object_, nullptr);
    // A flat that names no object keeps a null pointer and raises no error.
    EXPECT_EQ(flat_definitions.FindByName("FLOOR1")->impact_object_, nullptr);
    EXPECT_EQ(ddf_entry_name, "");

    DDFReadFlats("<FLATS>[LAVA1] GLOW_OBJECT = LAVA_GLOW;");
    // The fatal error ends only a child process, so LAVA1 is still unresolved here and the same
    // call can be repeated to check the other part of the message.
    EXPECT_EXIT(DDFFlatCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown thing type: LAVA_GLOW"));
    EXPECT_EXIT(DDFFlatCleanUp(), ::testing::ExitedWithCode(1),
                HasSubstr("Error occurred in entry: [LAVA1]  (flats.ddf)"));
    // With lax errors the unknown name is no longer fatal, and the flat still gets an object that
    // is not null.
    lax_errors = true;
    DDFFlatCleanUp();
    EXPECT_NE(flat_definitions.FindByName("LAVA1")->glow_object_, nullptr);
    // The fixture does not reset the things, so this test removes its own.
    DDFMobjInit();
}
}  // namespace
