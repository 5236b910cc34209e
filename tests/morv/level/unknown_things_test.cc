// The report of things whose type has no definition: two named, one closing warning, the
// rest counted silently, per type and per level set-up.

#include "morv/level/unknown_things.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "morv/test_support.h"

namespace
{
// Feeds reports of unknown thing types to the shared per-type counts, then compares the captured
// messages and the counts themselves. The counts outlive a single test, so the fixture clears them
// before and after each one and no test depends on what ran earlier.
class UnknownThingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearUnknownThings(); }
    void TearDown() override { ClearUnknownThings(); }
};

TEST_F(UnknownThingsTest, TwoAreNamedThenOneClosingWarningThenSilence)
{
    MessageCapture messages;
    ReportUnknownThing(1234, 10, -20);
    // Coordinates are printed rounded to whole units: 30.4 gives 30 and 40.6 gives 41.
    ReportUnknownThing(1234, 30.4f, 40.6f);
    ReportUnknownThing(1234, 50, 60);
    EXPECT_EQ(messages.Text(),
              "WARNING: Unknown thing type 1234 at (10, -20)\n"
              "WARNING: Unknown thing type 1234 at (30, 41)\n"
              "WARNING: More unknown things of type 1234 found...\n");
    messages.Clear();
    ReportUnknownThing(1234, 70, 80);
    EXPECT_EQ(messages.Text(), "");
    EXPECT_EQ(UnknownThingCounts(), (std::map<int, int>{{1234, 4}}));
}

TEST_F(UnknownThingsTest, EachTypeCountsOnItsOwnAndAClearStartsAfresh)
{
    ReportUnknownThing(1234, 0, 0);
    ReportUnknownThing(1234, 0, 0);
    ReportUnknownThing(-1, 0, 0);
    // The capture begins after three reports, so its text holds just the second one for type -1.
    MessageCapture messages;
    ReportUnknownThing(-1, 5, 6);
    EXPECT_EQ(messages.Text(), "WARNING: Unknown thing type -1 at (5, 6)\n");
    EXPECT_EQ(UnknownThingCounts(), (std::map<int, int>{{-1, 2}, {1234, 2}}));

    ClearUnknownThings();
    EXPECT_TRUE(UnknownThingCounts().empty());
    messages.Clear();
    ReportUnknownThing(1234, 1, 2);
    EXPECT_EQ(messages.Text(), "WARNING: Unknown thing type 1234 at (1, 2)\n");
}
}  // namespace
