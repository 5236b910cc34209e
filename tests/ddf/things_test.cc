// Reading things.ddf: entries, replacement and extension, SPECIAL keywords, values, lights,
// templates and the checks made when an entry is finished.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ddf/colourmap.h"
#include "ddf/kinds.h"
#include "ddf/sources.h"
#include "ddf/thing_reader.h"
#include "things_test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Feeds small things.ddf texts to the reader and inspects the records it leaves in the global
// container. An entry is started, its commands fill members one after another, and finishing it
// applies implied flags, converts old lights and makes the last checks; many expected values are
// therefore those after finishing. Later commands override earlier ones, and an entry read again
// is either reset or, with ++, extended. Bad input falls into two groups: problems that are
// reported on the console and reading goes on, and fatal ones that are checked in a child process.
class ThingReaderTest : public ThingsTest
{
protected:
    void TearDown() override
    {
        // Things can point at colourmaps, which the base fixture does not reset, so those read by
        // a test are dropped here.
        DDFColmapInit();
        ThingsTest::TearDown();
    }
};

int CountOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        count++;
    return count;
}

TEST_F(ThingReaderTest, DefaultsOfANewEntry)
{
    Read("[IMP:3001]");
    const MapObjectDefinition *imp = Thing("IMP");
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->name_, "IMP");
    EXPECT_EQ(imp->number_, 3001);
    EXPECT_FLOAT_EQ(imp->spawn_health_, 1000);
    EXPECT_FLOAT_EQ(imp->step_size_, 24);
    // 30 seconds x 35 tics.
    EXPECT_EQ(imp->respawn_time_, 1050);
    // Exactly a quarter of the 32-bit circle. A parsed 90 gives 1073741850 instead, 26 more,
    // because parsing multiplies by a rounded factor.
    EXPECT_EQ(imp->sight_angle_, 0x40000000u);
    EXPECT_EQ(imp->armour_class_, 0x7FFFFFFFu);
    EXPECT_EQ(imp->infight_group_, -2);
    EXPECT_FLOAT_EQ(imp->choke_damage_.value_, 6.0f);
    EXPECT_EQ(imp->choke_damage_.obituary_, "OB_DROWN");
    EXPECT_FLOAT_EQ(imp->explode_damage_.max_, -1.0f);
    EXPECT_EQ(imp->dlight_.shape_, "DLIGHT_EXP");
    EXPECT_EQ(imp->state_grp_.size(), 0u);  // the empty range is dropped at finish
    EXPECT_EQ(ddf_default_mobj->name_, "__DEFAULT_MOBJ");
    // The default thing holds number 0, which is also what an entry without a number gets.
    EXPECT_EQ(ddf_default_mobj->number_, 0);
}

TEST_F(ThingReaderTest, CommandsFillTheirMembers)
{
    // The values cover each kind of unit: 8T is 8 tics, while FUSE = 2 and CHOKE_DAMAGE.DELAY = 1
    // are seconds and become 70 and 35. CASTORDER = 0 keeps the entry out of the cast, so it needs
    // no CHASE or DEATH states.
    Read(
        "[ZOMBIE:3004]\n"
        "SPAWNHEALTH = 20; RADIUS = 20; HEIGHT = 56; SPEED = 8; MASS = 50;\n"
        "REACTION_TIME = 8T; PAINCHANCE = 78%; TRANSLUCENCY = 50%;\n"
        "RESPAWN_TIME = MAXT; SIGHT_ANGLE = 45; MODEL_ROTATE = 90; FUSE = 2;\n"
        "SPRITE_YALIGN = MIDDLE; GLOW_TYPE = ceiling; EXTRA = YES; PLAYER = 2;\n"
        "DROPITEM = CLIP; BLOOD = GREEN_BLOOD; CASTORDER = 0; CAST_TITLE = CC_ZOMBIE;\n"
        "PICKUP_MESSAGE = \"Got it\"; DLIGHT.RADIUS = 64; DLIGHT.COLOUR = #FF0000;\n"
        "WEAKNESS.HEIGHTS = 10%:50%; EXPLODE_DAMAGE.VAL = 12; EXPLOSION_DAMAGE = 128;\n"
        "CHOKE_DAMAGE.DELAY = 1; PROJECTILE_DAMAGE.MAX = 9;\n"
        "EXPLODE_DAMAGE.DAMAGE_IF_BENEFIT = BLUECARD;");
    const MapObjectDefinition *zombie = Thing("ZOMBIE");
    EXPECT_FLOAT_EQ(zombie->spawn_health_, 20);
    EXPECT_FLOAT_EQ(zombie->mass_, 50);
    EXPECT_EQ(zombie->reaction_time_, 8);
    EXPECT_FLOAT_EQ(zombie->pain_chance_, 0.78f);
    EXPECT_FLOAT_EQ(zombie->translucency_, 0.5f);
    EXPECT_EQ(zombie->respawn_time_, 2147483647);
    // 45 x 11930465.
    EXPECT_EQ(zombie->sight_angle_, 536870925u);
    EXPECT_EQ(zombie->model_rotate_, 1073741850u);  // 90 x 11930465
    EXPECT_EQ(zombie->fuse_, 70);
    EXPECT_EQ(zombie->sprite_y_align_, kSpriteYAlignMiddle);
    EXPECT_EQ(zombie->glow_type_, kGlowTypeCeiling);
    EXPECT_EQ(zombie->extended_flags_, kExtendedFlagExtra);
    EXPECT_EQ(zombie->playernum_, 2);
    // Only the names are stored while reading. GREEN_BLOOD does not exist here, and nothing
    // complains until the link pass.
    EXPECT_EQ(zombie->drop_item_ref_, "CLIP");
    EXPECT_EQ(zombie->blood_ref_, "GREEN_BLOOD");
    EXPECT_EQ(zombie->cast_title_, "CC_ZOMBIE");
    // Quotes keep the letters as written; unquoted text is turned into capitals.
    EXPECT_EQ(zombie->pickup_message_, "Got it");
    EXPECT_FLOAT_EQ(zombie->dlight_.radius_, 64);
    // The colour is packed as red, green, blue and a last byte of FF.
    EXPECT_EQ(zombie->dlight_.colour_, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(zombie->weak_.height_[0], 0.1f);
    EXPECT_FLOAT_EQ(zombie->weak_.height_[1], 0.5f);
    // EXPLODE_DAMAGE.VAL and EXPLOSION_DAMAGE fill the same member.
    EXPECT_FLOAT_EQ(zombie->explode_damage_.value_, 128);  // the later command wins
    EXPECT_EQ(zombie->choke_damage_.delay_, 35);
    EXPECT_FLOAT_EQ(zombie->proj_damage_.max_, 9);
    ASSERT_NE(zombie->explode_damage_.if_benefit_, nullptr);
    EXPECT_EQ(zombie->explode_damage_.if_benefit_->type, kBenefitTypeKey);
}

TEST_F(ThingReaderTest, ReplacementKeepsTheRecordAndMovesItToTheEnd)
{
    Read("[IMP:3001] SPEED = 8;\n[DEMON:3002]");
    MapObjectDefinition *imp = Thing("IMP");
    Read("[IMP] RADIUS = 20;");
    ASSERT_EQ(mapobject_definitions.Size(), 2);
    // Keeping the record means that pointers taken before the replacement still lead to the entry.
    EXPECT_EQ(mapobject_definitions.At(1), imp);  // the same record, now last
    // The number comes from the new heading, which has none, so 3001 is not kept.
    EXPECT_EQ(imp->number_, 0);
    EXPECT_FLOAT_EQ(imp->speed_, 0);  // reset to the defaults
    EXPECT_FLOAT_EQ(imp->radius_, 20);

    // IMP and DEMON are first replaced in turn, which puts DEMON last. The ++ entries then change
    // those fresh records.
    Read("[IMP:3001] SPEED = 8;\n[DEMON:3002]\n[++IMP:3005] RADIUS = 30;\n[++DEMON] MASS = 400;");
    EXPECT_EQ(mapobject_definitions.At(1), Thing("DEMON"));
    EXPECT_EQ(imp->number_, 3005);
    EXPECT_FLOAT_EQ(imp->speed_, 8);  // extension keeps every value
    EXPECT_FLOAT_EQ(imp->radius_, 30);
    // An extension without a number keeps the old one, whereas ++IMP:3005 above replaced it.
    EXPECT_EQ(Thing("DEMON")->number_, 3002);

    EXPECT_EXIT(Read("[++CYBERDEMON] MASS = 1000;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown thing to extend: CYBERDEMON"));
}

TEST_F(ThingReaderTest, ExtendingAddsStatesAfterTheOldOnes)
{
    Read(
        "[IMP] STATES(SPAWN) = TROO:A:10:NORMAL:NOTHING;\n"
        "[++IMP] STATES(PAIN) = TROO:H:2:NORMAL:NOTHING, #SPAWN;");
    const MapObjectDefinition *imp = Thing("IMP");
    // One range holds the SPAWN states and a second those added by the extension.
    EXPECT_EQ(imp->state_grp_.size(), 2u);
    // #SPAWN refers to a label of the earlier range, so the redirect has to be resolved against
    // all the states of the thing and not only the new ones.
    EXPECT_EQ(ddf_states[imp->pain_state_].next, imp->spawn_state_);
}

TEST_F(ThingReaderTest, NamelessAndNegativeNumbers)
{
    ConsoleCapture console;
    Read("[:5]\n[BOLT:0x20]");
    DDFMobjStartEntry("BALL:-3", false);  // the reader itself drops a '-' from entry names
    DDFMobjFinishEntry();
    const MapObjectDefinition *nameless = Thing("THING_WITH_NO_NAME");
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->number_, 5);
    // A negative number is not stored; the entry gets 0.
    EXPECT_EQ(Thing("BALL")->number_, 0);
    EXPECT_EQ(Thing("BOLT")->number_, 0);  // base 10: the number is the 0 before the x
    EXPECT_THAT(console.Text(), HasSubstr("New thing entry is missing a name!"));
}

TEST_F(ThingReaderTest, SpecialKeywordsAndTheirNegations)
{
    // The four numbers are the complete flag words expected after the entry is finished, so a
    // keyword that touches the wrong word fails as well.
    struct Case
    {
        const char *special;
        uint32_t flags, extended, hyper, mbf21;
    };
    const Case cases[] = {
        {"NO_GRAVITY", 0x200, 0, 0, 0},
        {"GRAVITY", 0, 0, 0, 0},  // a negative row: the plain keyword clears
        {"SOLID", 0x2, 0, 0, 0},
        {"NOT_SOLID", 0, 0, 0, 0},
        {"ENABLE_SOLID", 0x2, 0, 0, 0},
        {"NO_RESPAWN", 0, 0x4, 0, 0},
        {"MISSILE", 0x10000, 0x180000, 0, 0},
        {"BARE_MISSILE", 0x10000, 0, 0, 0},
        {"BOSSMAN", 0, 0x20000001, 0, 0},
        {"NO_ZBUFFER", 0, 0, 0x10, 0},
        {"LOGRAV", 0, 0, 0, 0x1},
        {"FORCE_RADIUS_DMG", 0, 0, 0, 0x4},
    };
    for (const Case &c : cases)
    {
        // Every pass reads the same name again. The replacement resets the record, so no bit is
        // left over from the previous keyword.
        Read(std::string("[T] SPECIAL = ") + c.special + ";");
        const MapObjectDefinition *thing = Thing("T");
        EXPECT_EQ(thing->flags_, c.flags) << c.special;
        EXPECT_EQ(thing->extended_flags_, c.extended) << c.special;
        EXPECT_EQ(thing->hyper_flags_, c.hyper) << c.special;
        EXPECT_EQ(thing->mbf21_flags_, c.mbf21) << c.special;
    }

    // Keywords apply from left to right: NO_SOLID takes back SOLID. PROJECTILE_SPECIAL works on
    // the same flags, so it can clear the SPAWNCEILING set by SPECIAL. INVISIBLE and NOSHADOW set
    // a translucency to 0 instead of a bit in this word.
    Read(
        "[T] SPECIAL = SOLID, SPAWNCEILING, NO_SOLID, INVISIBLE, NOSHADOW;\n"
        "PROJECTILE_SPECIAL = DISABLE_SPAWNCEILING, NO_MISSILE;");
    EXPECT_EQ(Thing("T")->flags_, 0u);
    EXPECT_FLOAT_EQ(Thing("T")->translucency_, 0);
    EXPECT_FLOAT_EQ(Thing("T")->shadow_translucency_, 0);

    ConsoleCapture console;
    // The USER_ prefix is not accepted for things, so USER_SOLID is reported like any unknown
    // keyword. Neither one stops the reading.
    Read("[T] SPECIAL = WOBBLY; SPECIAL = USER_SOLID;");
    EXPECT_THAT(console.Text(), HasSubstr("DDFMobjGetSpecial: Unknown special 'WOBBLY'"));
    EXPECT_THAT(console.Text(), HasSubstr("DDFMobjGetSpecial: Unknown special 'USER_SOLID'"));
}

TEST_F(ThingReaderTest, ImpliedBitsAtFinish)
{
    Read(
        "[KILL] SPECIAL = COUNT_AS_KILL;\n[ITEM] SPECIAL = COUNT_AS_ITEM;\n"
        "[TARGET] SPECIAL = SHOOTABLE;");
    // Only the implied bit is compared, since COUNT_AS_KILL may leave other bits in the same word.
    EXPECT_EQ(Thing("KILL")->extended_flags_ & kExtendedFlagMonster, kExtendedFlagMonster);
    EXPECT_EQ(Thing("ITEM")->hyper_flags_, kHyperFlagForcePickup);
    EXPECT_EQ(Thing("TARGET")->hyper_flags_, kHyperFlagPushable);
}

TEST_F(ThingReaderTest, OldLightTypesBecomeModulate)
{
    // QUADRATIC and LINEAR are rewritten as MODULATE with a new radius, 400 to 200 and 100 to 130,
    // and a dimmer colour. Each channel is scaled by 0.8 and cut to a whole number: FF (255) gives
    // CC (204), 80 (128) gives 66 (102), and 40 (64) gives 33 (51). ADD keeps its type.
    Read(
        "[TORCH] DLIGHT.TYPE = QUADRATIC; DLIGHT.RADIUS = 400; DLIGHT.COLOUR = #FF8040;\n"
        "[LAMP] DLIGHT.TYPE = LINEAR; DLIGHT.INTENSITY = 100;\n"
        "[GLOW] DLIGHT.TYPE = ADD; DLIGHT.RADIUS = 10;");
    const MapObjectDefinition *torch = Thing("TORCH");
    EXPECT_EQ(torch->dlight_.type_, kDynamicLightTypeModulate);
    EXPECT_FLOAT_EQ(torch->dlight_.radius_, 200);
    EXPECT_EQ(torch->dlight_.colour_, 0xCC6633FFu);
    // After the rewrite both old types read as MODULATE, so this flag is what still tells a
    // quadratic light from a linear one.
    EXPECT_EQ(torch->hyper_flags_, kHyperFlagQuadraticLight);
    EXPECT_EQ(Thing("LAMP")->dlight_.type_, kDynamicLightTypeModulate);
    // INTENSITY fills the radius member, which is then converted.
    EXPECT_FLOAT_EQ(Thing("LAMP")->dlight_.radius_, 130);
    EXPECT_EQ(Thing("LAMP")->dlight_.colour_, 0xCCCCCCFFu);
    EXPECT_EQ(Thing("LAMP")->hyper_flags_, 0u);
    EXPECT_EQ(Thing("GLOW")->dlight_.type_, kDynamicLightTypeAdd);
}

TEST_F(ThingReaderTest, TooLargeLightsAreSummedUpOnce)
{
    ConsoleCapture console;
    // The first three values over 512 get a message each, the fourth prints the closing line, and
    // the fifth prints nothing. 512 itself is still allowed.
    Read(
        "[L1] DLIGHT.RADIUS = 600;\n[L2] DLIGHT.RADIUS = 700;\n[L3] DLIGHT.RADIUS = 800;\n"
        "[L4] DLIGHT.RADIUS = 900;\n[L5] DLIGHT.RADIUS = 1000;\n[L6] DLIGHT.RADIUS = 512;");
    const std::string &text = console.Text();
    EXPECT_EQ(CountOf(text, "too large (over 512)"), 3);
    EXPECT_THAT(text, HasSubstr("DLIGHT_RADIUS value 800.0 too large (over 512)."));
    EXPECT_THAT(text, Not(HasSubstr("value 900.0")));
    EXPECT_EQ(CountOf(text, "More too large DLIGHT_RADIUS values found...."), 1);
    // The counter goes on after the messages stop: 600, 700, 800, 900 and 1000 make 5. The fixture
    // sets it to 0 before each test.
    EXPECT_EQ(ddf_dlight_warning_count, 5);
    EXPECT_FLOAT_EQ(Thing("L5")->dlight_.radius_, 1000);  // warned about, not changed
}

TEST_F(ThingReaderTest, TemplatesCopyValuesStatesAndMissingLists)
{
    // DARK_IMP has commands on both sides of TEMPLATE, because the order matters: states read
    // before it are lost, while those read after it are added to the template's.
    Read(
        "[IMP:3001] SPEED = 8; PICKUP_BENEFIT = BULLETS(5); INITIAL_BENEFIT = HEALTH(10);\n"
        "KILL_BENEFIT = SCORE(10); PICKUP_EFFECT = POWERUP_SCUBA(2); PICKUP_MESSAGE = Imp;\n"
        "DROPITEM = CLIP;\n"
        "STATES(SPAWN) = TROO:A:10:NORMAL:NOTHING;\n"
        "[DARK_IMP:3005] STATES(PAIN) = DARK:A:5:NORMAL:NOTHING; TEMPLATE = IMP; RADIUS = 9;\n"
        "KILL_BENEFIT = SCORE(50);\n"
        "STATES(MELEE) = DARK:B:5:NORMAL:NOTHING;");
    const MapObjectDefinition *imp = Thing("IMP");
    const MapObjectDefinition *dark = Thing("DARK_IMP");
    // Name and number are the entry's own and are not taken from the template.
    EXPECT_EQ(dark->number_, 3005);
    EXPECT_FLOAT_EQ(dark->speed_, 8);
    EXPECT_FLOAT_EQ(dark->radius_, 9);
    EXPECT_EQ(dark->drop_item_ref_, "CLIP");
    // The states read before TEMPLATE are gone; the template's and the later ones remain.
    EXPECT_EQ(dark->pain_state_, 0);
    // The states themselves are not duplicated; both things start at the same state number.
    EXPECT_EQ(dark->spawn_state_, imp->spawn_state_);
    EXPECT_NE(dark->melee_state_, 0);
    // The template's SPAWN range and the entry's own MELEE range.
    EXPECT_EQ(dark->state_grp_.size(), 2u);
    // Dropping the PAIN states must not leave a link that points past the end of the state table.
    for (int32_t number = 0; number < ddf_state_count; number++)
    {
        EXPECT_LT(ddf_states[number].next, ddf_state_count) << number;
        EXPECT_LT(ddf_states[number].jump, ddf_state_count) << number;
    }
    // Lists: copies, never shared; the entry's own kill benefit stays.
    ASSERT_NE(dark->pickup_benefits_, nullptr);
    // Each thing has a list of its own, so a change to one cannot show up in the other.
    EXPECT_NE(dark->pickup_benefits_, imp->pickup_benefits_);
    EXPECT_FLOAT_EQ(dark->pickup_benefits_->amount, 5);
    ASSERT_NE(dark->initial_benefits_, nullptr);
    EXPECT_NE(dark->initial_benefits_, imp->initial_benefits_);
    ASSERT_NE(dark->kill_benefits_, nullptr);
    EXPECT_FLOAT_EQ(dark->kill_benefits_->amount, 50);
    // The template's SCORE(10) is not appended: a list is copied only where the entry has none.
    EXPECT_EQ(dark->kill_benefits_->next, nullptr);
    ASSERT_NE(dark->pickup_effects_, nullptr);
    EXPECT_NE(dark->pickup_effects_, imp->pickup_effects_);
    EXPECT_EQ(dark->pickup_message_, "IMP");
    // The remembered name must be cleared, or the next entry would take over lists from a template
    // it did not ask for.
    EXPECT_TRUE(ddf_mobj_template_name.empty());

    EXPECT_EXIT(Read("[X] TEMPLATE = NOBODY;"), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown thing template: 'NOBODY'"));
    // An entry cannot be its own template. The name is known here, so the message says bad and not
    // unknown.
    EXPECT_EXIT(Read("[IMP] TEMPLATE = IMP;"), ::testing::ExitedWithCode(1),
                HasSubstr("Bad thing template: 'IMP'"));
}

TEST_F(ThingReaderTest, ProblemsAndWarnings)
{
    ConsoleCapture console;
    // One entry carries all these mistakes, so each of them must be reported without ending the
    // entry.
    Read(
        "[T] MASS = 0; WOBBLE = 3; SPRITE_YALIGN = SIDEWAYS; PLAYER = 40;\n"
        "EXPLODE_DAMAGE.VAL = -1; CHOKE_DAMAGE.VAL = -2; DLIGHT.TYPE = DISCO;\n");
    const std::string &text = console.Text();
    EXPECT_THAT(text, HasSubstr("Bad MASS value 0.000000 in DDF: the default 100 is used."));
    EXPECT_THAT(text, HasSubstr("Unknown thing/attack command: WOBBLE"));
    EXPECT_THAT(text, HasSubstr("DDFMobjGetYAlign: Unknown alignment: SIDEWAYS"));
    EXPECT_THAT(text, HasSubstr("Player number '40' will not work."));
    EXPECT_THAT(text, HasSubstr("Bad EXPLODE_DAMAGE.VAL value -1.000000 in DDF."));
    EXPECT_THAT(text, HasSubstr("Bad CHOKE_DAMAGE.VAL value -2.000000 in DDF."));
    EXPECT_THAT(text, HasSubstr("Unknown dlight type 'DISCO'"));
    EXPECT_FLOAT_EQ(Thing("T")->mass_, 100);  // refused: the default
    // The player number is only warned about and kept, unlike the refused mass.
    EXPECT_EQ(Thing("T")->playernum_, 40);
    // Below 1 but above 0 becomes 1; below 0 is refused as 0 is.
    for (const auto &[mass, kept] : {std::pair<const char *, float>{"0.5", 1},
                                     std::pair<const char *, float>{"-3", 100}})
    {
        // Without clearing, a warning from an earlier entry would satisfy the check below.
        console.Clear();
        Read(std::string("[LIGHT] MASS = ") + mass + ";\n");
        EXPECT_THAT(console.Text(), HasSubstr("Bad MASS value")) << mass;
        EXPECT_FLOAT_EQ(Thing("LIGHT")->mass_, kept) << mass;
    }

    console.Clear();
    DDFReadThings("<THINGS>\n#CLEARALL\n[A]");
    EXPECT_THAT(console.Text(), HasSubstr("Ignoring #CLEARALL in things.ddf"));
    // The directive is skipped and the entries after it are still read.
    EXPECT_NE(Thing("A"), nullptr);
}

// PALETTE_REMAP names a colourmap, read before things; templates pass it on.
TEST_F(ThingReaderTest, PaletteRemapIsLookedUpAsAColourmap)
{
    DDFColmapInit();
    // PALETTE_REMAP is looked up while the thing is read, so the colourmap has to exist by then.
    DDFReadColourmaps("<COLOURMAPS>[PLAYER_GREEN] LUMP = COLORMAP; START = 1;");
    const Colourmap *green = colourmaps.FindByName("PLAYER_GREEN");
    ASSERT_NE(green, nullptr);
    // The lookup ignores case. P2 gets the pointer through its template, and P3 shows that it is
    // null when not given.
    Read("[P1:1] PALETTE_REMAP = player_green;\n[P2:2] TEMPLATE = P1;\n[P3:3]");
    EXPECT_EQ(Thing("P1")->palette_remap_, green);
    EXPECT_EQ(Thing("P2")->palette_remap_, green);
    EXPECT_EQ(Thing("P3")->palette_remap_, nullptr);

    // A misspelt colourmap is fatal during Read, while an unknown thing name would wait for the
    // link pass.
    EXPECT_EXIT(Read("[P4:4] PALETTE_REMAP = PLAYER_GREN;"), ::testing::ExitedWithCode(1),
                HasSubstr("DDFMainGetColourmap: No such colourmap 'PLAYER_GREN'"));
}

TEST_F(ThingReaderTest, FatalChecksAtFinish)
{
    struct Case
    {
        const char *entry;
        const char *message;
    };
    // The cast rows each leave out one of the two required state groups. The others sit just
    // outside or beyond a limit: 0 reload shots, a negative radius, and skin 10 where 9 is the
    // highest.
    const Case cases[] = {
        {"[C] CASTORDER = 1; STATES(DEATH) = A:A:1:NORMAL:NOTHING;",
         "Cast object must have CHASE states !"},
        {"[C] CASTORDER = 1; STATES(CHASE) = A:A:1:NORMAL:NOTHING;",
         "Cast object must have DEATH states !"},
        {"[R] EXPLODE_RADIUS = -5;", "Bad EXPLODE_RADIUS value -5.000000 in DDF."},
        {"[R] RELOAD_SHOTS = 0;", "Bad RELOAD_SHOTS value 0 in DDF."},
        {"[M] MODEL_SKIN = 10;", "Bad MODEL_SKIN value 10 in DDF (must be 0-9)."},
    };
    // Each entry is read in its own child process, so an exit does not keep the next row from
    // running.
    for (const Case &c : cases)
        EXPECT_EXIT(Read(c.entry), ::testing::ExitedWithCode(1), HasSubstr(c.message)) << c.entry;
}

TEST_F(ThingReaderTest, ThingSourcesAreReadThroughTheKindsTable)
{
    // The table must hold this very function, since parsing the queue finds the reader by the kind
    // of the source.
    EXPECT_EQ(DDFKindRow(kDDFKindThings).read, DDFReadThings);
    std::string text = "<THINGS> [QUEUED:77]";
    DDFQueueSource(kDDFKindThings, text, "things.ddf");
    DDFParseAllSources();
    ASSERT_NE(Thing("QUEUED"), nullptr);
    EXPECT_EQ(Thing("QUEUED")->number_, 77);
    // The parsed source is removed from the global queue so that no later test reads it again.
    ddf_sources.clear();
}
}  // namespace
