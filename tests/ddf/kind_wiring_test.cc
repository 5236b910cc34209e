// The definition kinds of fonts, images, colourmaps, styles, reverbs, movies, animations,
// switches and flats are reached from the queue by lump name, started and finished in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/animation.h"
#include "ddf/colourmap.h"
#include "ddf/flat.h"
#include "ddf/font.h"
#include "ddf/image.h"
#include "ddf/movie.h"
#include "ddf/name_hash.h"
#include "ddf/reverb.h"
#include "ddf/sources.h"
#include "ddf/style.h"
#include "ddf/switches.h"
#include "ddf_test_support.h"

namespace
{
class KindWiringTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        ddf_sources.clear();
        ddf_reverbs.clear();
        DDFStartup();
    }
    void TearDown() override
    {
        ddf_sources.clear();
        ddf_reverbs.clear();
        DDFStartup();
        DDFTest::TearDown();
    }
    static void Queue(const char *lump, std::string text)
    {
        const DDFKind kind = DDFKindFromLumpName(lump);
        ASSERT_NE(kind, kDDFKindNone) << lump;
        DDFQueueSource(kind, text, lump);
    }
};

TEST_F(KindWiringTest, QueuedSourcesOfEveryKindAreReadInKindOrder)
{
    // Queued in reverse of the reading order: styles still find the font and the colourmap.
    Queue("DDFMOVIE", "<MOVIES>[INTRO] MOVIE_DATA = LUMP:INTRO;");
    Queue("DDFFLAT", "<FLATS>[NUKAGE1] LIQUID = SLIME;");
    Queue("DDFANIM", "<ANIMATIONS>[A] SEQUENCE = A1, A2;");
    Queue("DDFSWTH", "<SWITCHES>[S] ON_TEXTURE = ON; OFF_TEXTURE = OFF;");
    Queue("DDFVERB", "<REVERBS>[HALL] ROOM_SIZE = 50%;");
    Queue("DDFSTYLE", "<STYLES>[DEFAULT] TEXT.FONT = MENU; TEXT.COLOURMAP = TEXTRED;");
    Queue("DDFFONT", "<FONTS>[MENU] PATCHES = M(65);");
    Queue("DDFIMAGE", "<IMAGES>[gfx:LOGO] IMAGE_DATA = LUMP:LOGO;");
    Queue("DDFCOLM", "<COLOURMAPS>[TEXTRED] GL_COLOUR = #FF0000;");
    DDFParseAllSources();

    EXPECT_NE(movie_definitions.FindByName("INTRO"), nullptr);
    EXPECT_NE(flat_definitions.FindByName("NUKAGE1"), nullptr);
    EXPECT_NE(animdefs.Lookup("A"), nullptr);
    EXPECT_NE(switch_definitions.FindByName("S"), nullptr);
    EXPECT_EQ(ddf_reverbs.count(DDFCreateStringHash("HALL")), 1u);
    EXPECT_NE(image_definitions.FindByNameAndKind("LOGO", kImageKindGraphic), nullptr);
    const StyleDefinition *style = style_definitions.FindByName("DEFAULT");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->text_[kTextStyleText].font_, font_definitions.FindByName("MENU"));
    EXPECT_EQ(style->text_[kTextStyleText].colourmap_, colourmaps.FindByName("TEXTRED"));

    // The finishing passes of fonts and styles accept the set and find the DEFAULT style.
    ConsoleCapture console;
    DDFFontCleanUp();
    DDFStyleCleanUp();
    EXPECT_EQ(style_definitions.default_style_, style);

    // The start-up passes empty every container again.
    DDFStartup();
    EXPECT_EQ(movie_definitions.Count() + flat_definitions.Count() + animdefs.Count() +
                  switch_definitions.Count() + font_definitions.Count() +
                  image_definitions.Count() + colourmaps.Count() + style_definitions.Count(),
              0);
}
}  // namespace
