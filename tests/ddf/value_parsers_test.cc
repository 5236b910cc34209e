// The shared value parsers, the command-table walk and the keyword lookup.

#include "ddf/value_parsers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ddf/command_table.h"
#include "ddf_test_support.h"
#include "kri/message.h"

using ::testing::HasSubstr;

namespace
{
// Calls the shared parsers directly, then the code that chooses among them. A parser takes a text
// and an untyped pointer to the member it fills; a command table pairs such a parser with the
// place of the member in a record, and DDFParseCommand walks the table to find the row. Flag
// keywords are looked up in a similar table. The expected results also separate the three outcomes
// of bad input: a warning with the member unchanged, a warning with a usable value, and a fatal
// exit.
class ValueParserTest : public DDFTest
{
};

// The start value of -7 is in no input, so getting it back shows that the parser left the member
// alone.
int32_t ReadInteger(DDFParser parser, const char *text, int32_t start = -7)
{
    int32_t value = start;
    parser(text, &value);
    return value;
}

TEST_F(ValueParserTest, IntegersAndTimes)
{
    struct Case
    {
        DDFParser parser;
        const char *text;
        int32_t expected;
    };
    // The integer base follows the prefix: 010 is octal 8 and 0x10 is 16. Reading stops at the
    // first foreign character, and a value too large is held at INT32_MAX. Times are seconds x 35
    // cut to whole tics: 1.5 gives 52.5, so 52. A T suffix means tics already.
    const Case cases[] = {
        {DDFMainGetInteger, "42", 42},
        {DDFMainGetInteger, "-5", -5},
        {DDFMainGetInteger, "010", 8},
        {DDFMainGetInteger, "0x10", 16},
        {DDFMainGetInteger, "12abc", 12},
        {DDFMainGetInteger, "-", 0},
        {DDFMainGetInteger, "99999999999", INT32_MAX},
        {DDFMainGetInteger, "ABC", -7},  // a problem; the member stays
        {DDFMainGetTime, "1.5", 52},
        {DDFMainGetTime, "2", 70},
        {DDFMainGetTime, "10T", 10},
        {DDFMainGetTime, "maxt", INT32_MAX},
        {DDFMainGetTime, "T5", -7},  // a letter first: a problem, member unchanged
    };
    ConsoleCapture console;
    for (const Case &c : cases)
        EXPECT_EQ(ReadInteger(c.parser, c.text), c.expected) << c.text;
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Bad numeric value: ABC\n"));
    EXPECT_THAT(console.Text(), HasSubstr("WARNING: Bad numeric value: T5\n"));
}

TEST_F(ValueParserTest, PercentagesAndFloats)
{
    struct Case
    {
        DDFParser parser;
        const char *text;
        float expected;
        bool warns;
    };
    // A number without % is taken as it is, with a warning. DDFMainGetPercent then limits it to 1,
    // so 3 becomes 1.0, while DDFMainGetPercentAny keeps 7.
    const Case cases[] = {
        {DDFMainGetPercent, "50%", 0.5f, false},      {DDFMainGetPercent, "0%", 0.0f, false},
        {DDFMainGetPercent, "100%", 1.0f, false},     {DDFMainGetPercent, "0.5", 0.5f, true},
        {DDFMainGetPercent, "3", 1.0f, true},         {DDFMainGetPercentAny, "150%", 1.5f, false},
        {DDFMainGetPercentAny, "-20%", -0.2f, false}, {DDFMainGetPercentAny, "7", 7.0f, true},
        {DDFMainGetFloat, "2.25", 2.25f, false},      {DDFMainGetFloat, "-3", -3.0f, false},
        {DDFMainGetFloat, "25%", 0.25f, false},
    };
    for (const Case &c : cases)
    {
        ConsoleCapture console;
        float value = -99;
        c.parser(c.text, &value);
        EXPECT_FLOAT_EQ(value, c.expected) << c.text;
        // Compared in both directions: a missing warning fails, and so does an unwanted one.
        EXPECT_EQ(console.Text().find("Should be a number followed by %") != std::string::npos,
                  c.warns)
            << c.text;
    }
}

TEST_F(ValueParserTest, BadNumbersAreFatal)
{
    struct Case
    {
        DDFParser parser;
        const char *text;
        const char *message;
    };
    float number;
    // 150% is fatal here, although the bare 3 above is only limited with a warning. A % with no
    // digits is not read as 0.
    const Case cases[] = {
        {DDFMainGetPercent, "150%", "Bad percent value '150%': Must be between 0% and 100%"},
        {DDFMainGetPercent, "%", "Bad floating point value: %"},
        {DDFMainGetFloat, "FAST", "Bad floating point value: FAST"},
        {DDFMainGetTime, "SOON", "Bad time value: SOON"},
        {DDFMainGetAngle, "EAST", "Bad angle value: EAST"},
        {DDFMainGetSlope, "UP", "Bad slope value: UP"},
        {DDFMainGetBoolean, "YES", "Bad boolean value: YES"},
        {DDFMainGetRGB, "#12", "Bad RGB colour value: #12"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(c.parser(c.text, &number), ::testing::ExitedWithCode(1), HasSubstr(c.message))
            << c.text;
}

TEST_F(ValueParserTest, AnglesAndSlopes)
{
    struct Case
    {
        const char *text;
        BAMAngle expected;
    };
    // One degree is 11930465 units, slightly rounded up, so 360 x 11930465 overflows 32 bits and
    // leaves 104 instead of 0. A negative angle first gets 360 added, which is why -90 equals 270
    // exactly.
    const Case cases[] = {
        {"90", 1073741850u}, {"360", 104u}, {"-90", 3221225550u}, {"270", 3221225550u}, {"0", 0u},
    };
    for (const Case &c : cases)
    {
        BAMAngle angle = 1;
        DDFMainGetAngle(c.text, &angle);
        EXPECT_EQ(angle, c.expected) << c.text;
    }
    float slope = 0;
    DDFMainGetSlope("45", &slope);
    EXPECT_NEAR(slope, 1.0f, 1e-6);
    // The slope is the tangent of the angle, which grows without bound near 90 degrees. Angles are
    // limited to 89.5 either way, so 89.9 gives tan(89.5) = 114.58865 and -90 gives the same with
    // a minus sign.
    DDFMainGetSlope("89.9", &slope);
    EXPECT_FLOAT_EQ(slope, 114.58865f);
    DDFMainGetSlope("-90", &slope);
    EXPECT_FLOAT_EQ(slope, -114.58865f);
}

TEST_F(ValueParserTest, BooleansColoursAndStrings)
{
    bool flag = false;
    DDFMainGetBoolean("true", &flag);
    EXPECT_TRUE(flag);
    DDFMainGetBoolean("0", &flag);
    EXPECT_FALSE(flag);
    DDFMainGetBoolean("1", &flag);
    EXPECT_TRUE(flag);

    struct Case
    {
        const char *text;
        PackedColour expected;
    };
    // Six hex digits become the upper three bytes and FF the last one; blanks around the text are
    // ignored. #01FEFE would pack to 0x01FEFEFF, so its green and blue are moved up to FF.
    const Case colours[] = {
        {"#FF8000", 0xFF8000FF},     {" #0a0b0c ", 0x0A0B0CFF}, {"NONE", kPackedColourNone},
        {"none", kPackedColourNone}, {"#01FEFE", 0x01FFFFFF},  // a real colour never reads as no
                                                               // colour
    };
    for (const Case &c : colours)
    {
        PackedColour colour = 0;
        DDFMainGetRGB(c.text, &colour);
        EXPECT_EQ(colour, c.expected) << c.text;
    }

    std::string text;
    DDFMainGetString("Any Text, really", &text);
    EXPECT_EQ(text, "Any Text, really");
    // The name is stored in full; this parser does not cut it to eight characters.
    DDFMainGetLumpName("AVERYLONGLUMPNAME", &text);
    EXPECT_EQ(text, "AVERYLONGLUMPNAME");
}

TEST_F(ValueParserTest, WhenAppearForms)
{
    struct Case
    {
        const char *text;
        uint32_t expected;
    };
    // Skills 1 to 5 are bits 0x1 to 0x10, and the modes sp, coop and dm are 0x100, 0x200 and
    // 0x400. A group that is not mentioned counts as all of it: 1-3 gives 0x7 + 0x700. A leading !
    // removes from the full 0x71F: !DM leaves 0x31F. Digits side by side are single skills, so 24
    // is 0x2 + 0x8.
    const Case
        cases[] =
            {
                {"", 0x71F},   {"1-3", 0x707},      {"!DM", 0x31F},     {"SP", 0x11F},
                {"24", 0x70A}, {"3-3:coop", 0x204}, {"5:sp:dm", 0x510}, {"!1", 0x71E},
                {"Dm", 0x71F},  // only all-upper or all-lower mode words count
            };
    for (const Case &c : cases)
    {
        uint32_t bits = 0;
        DDFReadWhenAppear(c.text, &bits);
        EXPECT_EQ(bits, c.expected) << c.text;
    }
    uint32_t bits;
    // A range needs both ends, in rising order and within 1 to 5.
    for (const char *bad : {"-3", "1-", "3-1", "0-2", "1-6"})
        EXPECT_EXIT(DDFReadWhenAppear(bad, &bits), ::testing::ExitedWithCode(1),
                    HasSubstr("Bad range in WHEN_APPEAR value: "))
            << bad;
}

TEST_F(ValueParserTest, BitSets)
{
    struct Case
    {
        const char *text;
        uint32_t expected;
    };
    // Letters stand for bits, starting with A as bit 0: AC is 1 + 4. A-C fills the range, and a
    // colon joins parts, so B-B:Z is 0x2 + 0x2000000.
    const Case cases[] = {
        {"5", 5},   {"0x10", 16},         {"A", 1},     {"AC", 5},
        {"A-C", 7}, {"B-B:Z", 0x2000002}, {"C-A", 0x5},  // a backward range is two single letters
    };
    for (const Case &c : cases)
    {
        // Starts with other bits set to show that the parser replaces the value and does not add
        // to it.
        uint32_t set = 0xFFFF;
        DDFMainGetBitSet(c.text, &set);
        EXPECT_EQ(set, c.expected) << c.text;
    }
}

TEST_F(ValueParserTest, LooseCompareIgnoresCaseBlanksAndUnderscores)
{
    EXPECT_EQ(DDFLooseCompare("SPAWN_HEALTH", "spawnhealth"), 0);
    EXPECT_EQ(DDFLooseCompare("Spawn Health", "SPAWNHEALTH"), 0);
    EXPECT_EQ(DDFLooseCompare("_", ""), 0);
    EXPECT_LT(DDFLooseCompare("ABC", "ABCD"), 0);
    EXPECT_GT(DDFLooseCompare("ABCD", "A_B_C"), 0);
    // The result is the difference of the first unequal characters after both are turned into
    // capitals.
    EXPECT_EQ(DDFLooseCompare("abd", "ABC"), 'D' - 'C');
}

// A record with a sub-record, described by two tables.
struct TestSubRecord
{
    float value_ = 0;
};
struct TestRecord
{
    int32_t health_ = 0;
    std::string name_;
    TestSubRecord damage_;
};
const DDFCommand kTestSubCommands[] = {
    {"VAL", DDFMainGetFloat, DDF_MEMBER(TestSubRecord, value_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};
// A * marks a row that leads to a sub-table, whose offsets count from the start of the sub-record.
// The ! before SPAWNHEALTH is not part of the name. A row with a null name ends the table.
const DDFCommand kTestCommands[] = {
    {"*DAMAGE", nullptr, DDF_MEMBER(TestRecord, damage_), kTestSubCommands},
    {"!SPAWNHEALTH", DDFMainGetInteger, DDF_MEMBER(TestRecord, health_), nullptr},
    {"NAME", DDFMainGetString, DDF_MEMBER(TestRecord, name_), nullptr},
    {"DAMAGE", DDFMainGetString, DDF_MEMBER(TestRecord, name_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

TEST_F(ValueParserTest, CommandTableFindsRowsAndSubTables)
{
    TestRecord record;
    EXPECT_TRUE(DDFParseCommand(kTestCommands, "SPAWN_HEALTH", "40", &record));
    EXPECT_EQ(record.health_, 40);
    EXPECT_TRUE(DDFParseCommand(kTestCommands, "DAMAGE.VAL", "12.5", &record));
    EXPECT_FLOAT_EQ(record.damage_.value_, 12.5f);
    // The prefix is compared with case, and needs a letter or digit after the point.
    EXPECT_FALSE(DDFParseCommand(kTestCommands, "DAMAGE.BOGUS", "1", &record));
    EXPECT_FALSE(DDFParseCommand(kTestCommands, "damage.val", "1", &record));
    EXPECT_FALSE(DDFParseCommand(kTestCommands, "DAMAGE.-1", "1", &record));
    EXPECT_FALSE(DDFParseCommand(kTestCommands, "DAMAGE.", "1", &record));
    // Without a point the * row is passed over, and the plain DAMAGE row further down is used.
    EXPECT_TRUE(DDFParseCommand(kTestCommands, "DAMAGE", "plain", &record));
    EXPECT_EQ(record.name_, "plain");
    EXPECT_FALSE(DDFParseCommand(kTestCommands, "UNKNOWN", "1", &record));
}

const DDFSpecialFlag kTestFlags[] = {
    {"SHADOW", 0x1, false},
    {"!GRAVITY", 0x2, true},  // NOGRAVITY sets the bit
    {"X", 0x4, false},
    {nullptr, 0, false},
};

TEST_F(ValueParserTest, FlagLookupWithPrefixes)
{
    struct Case
    {
        const char *keyword;
        bool prefixes;
        bool user;
        DDFFlagResult result;
        uint32_t flags;
    };
    // A prefix such as NO_ turns the result around, and so does a row marked negative: GRAVITY
    // alone is negative, and NO_GRAVITY is turned twice and comes out positive. USER_ is
    // recognised only when the last argument allows it.
    const Case cases[] = {
        {"SHADOW", false, false, kFlagPositive, 0x1},
        {"NO_SHADOW", true, false, kFlagNegative, 0x1},
        {"NOSHADOW", true, false, kFlagNegative, 0x1},
        {"NOT_SHADOW", true, false, kFlagNegative, 0x1},
        {"DISABLE_SHADOW", true, false, kFlagNegative, 0x1},
        {"ENABLE_SHADOW", true, false, kFlagPositive, 0x1},
        {"GRAVITY", false, false, kFlagNegative, 0x2},
        {"NO_GRAVITY", true, false, kFlagPositive, 0x2},
        {"USER_X", true, true, kFlagUser, 0x4},
        {"USER_X", true, false, kFlagNotFound, 0xDEAD},
        {"NO_SHADOW", false, false, kFlagNotFound, 0xDEAD},
        {"BOGUS", true, true, kFlagNotFound, 0xDEAD},
    };
    for (const Case &c : cases)
    {
        // A value that no row contains, which must survive when the keyword is not found.
        uint32_t flags = 0xDEAD;
        EXPECT_EQ(DDFLookupSpecialFlag(c.keyword, kTestFlags, &flags, c.prefixes, c.user), c.result)
            << c.keyword;
        EXPECT_EQ(flags, c.flags) << c.keyword;
    }
    // The result is a row index, with -1 for no match. The underscore after NO is ignored.
    EXPECT_EQ(DDFFindFlagWithPrefix("NO", "NO_GRAVITY", kTestFlags), 1);
    EXPECT_EQ(DDFFindFlagWithPrefix("", "Z", kTestFlags), -1);
}

TEST_F(ValueParserTest, SplitBracketAndFindCharOutside)
{
    char name[16];
    char arguments[16];
    // The ) inside the quotes does not close the bracket.
    EXPECT_TRUE(DDFSplitBracket("PATCH(\"a)b\")", name, arguments, 16));
    EXPECT_STREQ(name, "PATCH");
    EXPECT_STREQ(arguments, "\"a)b\"");
    EXPECT_TRUE(DDFSplitBracket("X()", name, arguments, 16));
    EXPECT_STREQ(arguments, "");
    EXPECT_FALSE(DDFSplitBracket("(X)", name, arguments, 16));
    EXPECT_FALSE(DDFSplitBracket("X(open", name, arguments, 16));
    // The name has 16 characters and would need a 17th byte for its end, so it is refused and not
    // shortened.
    EXPECT_FALSE(DDFSplitBracket("ABCDEFGHIJKLMNOP(1)", name, arguments, 16));

    const char *text = "A(1:2):\"x:y\":B";
    // Colons inside brackets or quotes are passed over, which leaves the one at index 6. With true
    // as last argument, brackets no longer hide it and index 3 is found.
    EXPECT_EQ(DDFFindCharOutside(text, ':', false), text + 6);
    EXPECT_EQ(DDFFindCharOutside(text, ':', true), text + 3);
    EXPECT_EQ(DDFFindCharOutside("A(B)", ':', false), nullptr);
    // Unbalanced brackets or quotes are fatal even when the text has no colon at all, whereas a
    // balanced text without one just gives nullptr.
    EXPECT_EXIT(DDFFindCharOutside("A)B", ':', false), ::testing::ExitedWithCode(1),
                HasSubstr("Too many ')' found: A)B"));
    EXPECT_EXIT(DDFFindCharOutside("A\"B", ':', false), ::testing::ExitedWithCode(1),
                HasSubstr("Unterminated string found: A\"B"));
    EXPECT_EXIT(DDFFindCharOutside("A(B", ':', false), ::testing::ExitedWithCode(1),
                HasSubstr("Unclosed brackets found: A(B"));
}
}  // namespace
