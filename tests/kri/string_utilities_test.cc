// String compares, case conversion, lump names, formatting, splitting and NUL-terminated texts.

#include "kri/string_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
// Checks text comparing, case conversion, lump names, formatting, splitting and the allocated
// NUL-terminated texts. Most tests loop over a table of inputs and exact results, and print the
// input when a row fails. The compare tests pin the returned number and not just its sign. Texts
// from AllocText, DuplicateText and DuplicateTextUpper belong to the caller and are given back
// with FreeText.
struct CompareCase
{
    std::string a;
    std::string b;
    int expected;
};

TEST(CompareTextTest, ThreeWayCompareTable)
{
    // The result is the difference of the first two bytes that differ, and the end of a text
    // counts as a zero byte: "ab" against "abc" gives 0 - 'c'. Texts with a NUL inside are
    // compared past it, so the last 'x' and 'y' decide in the row with two of them.
    const CompareCase cases[] = {
        {"abc", "abc", 0},
        {"abc", "abd", 'c' - 'd'},
        {"ab", "abc", -'c'},
        {"abc", "ab", 'c'},
        {"", "", 0},
        {"", "a", -'a'},
        {"a", "", 'a'},
        {"abc", "ABC", 'a' - 'A'},  // case counts
        {"abc", "abc\0xyz"s, 0},    // a NUL right after the first text ends the compare
        {"abc\0x"s, "abc\0y"s, 'x' - 'y'},
        {"\xE9", "\xC9", 0xE9 - 0xC9},  // bytes above 127: unsigned and never folded
        {"\xFF", "a", 0xFF - 'a'},
    };
    for (const CompareCase &c : cases)
        EXPECT_EQ(CompareText(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(CompareTextTest, NoCaseTable)
{
    // Letters are folded to lower case before the subtraction, which shows in the value: "ab"
    // against "ABC" gives -'c' and not -'C'. Bytes above 127 stay as they are, so 0xC9 and 0xE9
    // differ by -32.
    const CompareCase cases[] = {
        {"doom2.wad", "DOOM2.WAD", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -'c'},
        {"ab", "ABC", -'c'},  // the byte of b is folded before it is returned
        {"abc", "ab", 'c'},
        {"ABC", "ab", 'c'},
        {"_", "a", '_' - 'a'},  // '_' (95) sorts after 'Z' but before 'a' once folded
        {"\xC9", "\xE9", 0xC9 - 0xE9},
        {"[", "{", '[' - '{'},  // only letters fold
    };
    for (const CompareCase &c : cases)
        EXPECT_EQ(CompareTextNoCase(c.a, c.b), c.expected)
            << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(CompareTextTest, BoundedCompares)
{
    // The first three bytes agree, so a limit of 3 gives 0; a limit of 4 reaches 'T' against 'A'
    // and gives 19.
    EXPECT_EQ(CompareTextN("DDFTHING", "DDFATK", 3), 0);
    EXPECT_EQ(CompareTextN("DDFTHING", "DDFATK", 4), 'T' - 'A');
    EXPECT_EQ(CompareTextN("ab", "abc", 2), 0);
    EXPECT_EQ(CompareTextN("ab", "abc", 3), -'c');
    // A limit beyond both texts is allowed. The compare stops at the first difference, here at
    // index 0.
    EXPECT_EQ(CompareTextN("abc", "ABD", 10), 'a' - 'A');
    EXPECT_EQ(CompareTextNoCaseN("ddfthing", "DDFATK", 3), 0);
    EXPECT_EQ(CompareTextNoCaseN("ddfthing", "DDFATK", 4), 't' - 'a');
    EXPECT_EQ(CompareTextNoCaseN("ab", "ABC", 3), -'c');
}

TEST(CompareTextDeathTest, BoundedCompareOfNoPositionsIsAnInternalError)
{
    // Zero positions would make any two texts equal, so the call is refused instead of returning
    // 0.
    EXPECT_EXIT(CompareTextN("a", "b", 0), ::testing::ExitedWithCode(1),
                "Assertion 'n != 0' failed");
    EXPECT_EXIT(CompareTextNoCaseN("a", "b", 0), ::testing::ExitedWithCode(1),
                "Assertion 'n != 0' failed");
}

TEST(ComparePrefixTest, PrefixTable)
{
    struct Case
    {
        const char *text;
        const char *prefix;
        int with_case;
        int without_case;
    };
    // The compare ends with the prefix, so what follows it in the text does not matter and an
    // empty prefix matches any text. Without a match the result is a byte difference as in the
    // full compares: 'D' - 'd' is -32 with case, and 0 once folded.
    const Case cases[] = {
        {"DDFTHING", "DDF", 0, 0}, {"DDFTHING", "ddf", 'D' - 'd', 0},
        {"DD", "DDF", -'F', -'f'},  // the text ends before the prefix
        {"anything", "", 0, 0},    {"", "", 0, 0},
        {"", "x", -'x', -'x'},     {"DDFATK", "DDFT", 'A' - 'T', 'a' - 't'},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ComparePrefix(c.text, c.prefix), c.with_case) << c.text << " / " << c.prefix;
        EXPECT_EQ(ComparePrefixNoCase(c.text, c.prefix), c.without_case)
            << c.text << " / " << c.prefix;
    }
}

TEST(CaseConversionTest, OnlyAsciiLettersChange)
{
    // The bytes 0xC9 and 0xE9 lie outside ASCII and come through both conversions unchanged. Each
    // hexadecimal escape must be followed by a character that is no hexadecimal digit, or the
    // compiler would take it as part of the escape.
    std::string text = "Doom2.WAD \xC9t\xE9 [z]";
    MakeLowerCase(text);
    EXPECT_EQ(text, "doom2.wad \xC9t\xE9 [z]");
    MakeUpperCase(text);
    EXPECT_EQ(text, "DOOM2.WAD \xC9T\xE9 [Z]");
    std::string empty;
    MakeUpperCase(empty);
    EXPECT_EQ(empty, "");
}

TEST(ConvertToLumpNameTest, UpperCasesAndTurnsCaretsIntoBackslashes)
{
    // The old content shows that the output is replaced and not added to; the last call, with an
    // empty stem, leaves it empty.
    std::string lump = "left over";
    ConvertToLumpName(lump, "vile^1");
    EXPECT_EQ(lump, "VILE\\1");
    ConvertToLumpName(lump, "a_very_long_stem^^");
    EXPECT_EQ(lump, "A_VERY_LONG_STEM\\\\");  // no length limit
    ConvertToLumpName(lump, "");
    EXPECT_EQ(lump, "");
}

TEST(FormatTextTest, ResultsOfEveryLengthAreComplete)
{
    // 127 characters fit the first scratch array with their NUL, 128 need the second; the
    // larger ones need several doublings.
    for (const int length : {0, 1, 127, 128, 129, 255, 256, 5000})
    {
        const std::string expected(static_cast<size_t>(length), 'q');
        EXPECT_EQ(FormatText("%s", expected.c_str()), expected) << length << " characters";
    }
    EXPECT_EQ(FormatText("%s:%d:%02x:%.2f", "map01", -7, 10, 1.5), "map01:-7:0a:1.50");
}

TEST(FormatTextTest, CharacterZeroEndsTheResult)
{
    // The %c writes a NUL as the third character. The format goes on to "de", but the result stops
    // before the NUL with a size of 2.
    EXPECT_EQ(FormatText("ab%cde", 0), "ab");
}

TEST(SplitTextTest, EmptyPiecesAreLeftOut)
{
    struct Case
    {
        const char *text;
        char separator;
        std::vector<std::string> pieces;
    };
    // A text of nothing but separators gives no pieces, the same as an empty text, so callers
    // cannot tell the two apart.
    const Case cases[] = {
        {";a;;b;", ';', {"a", "b"}},
        {"", ';', {}},
        {";;;", ';', {}},
        {"single", ';', {"single"}},
        {"/usr/share::/opt/wads", ':', {"/usr/share", "/opt/wads"}},
        {" a ; b ", ';', {" a ", " b "}},  // pieces keep their blanks
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitText(c.text, c.separator), c.pieces) << '"' << c.text << '"';
}

TEST(CopyTextBoundedTest, CopiesAtMostMaxBytesAndAlwaysEndsWithNul)
{
    char destination[16];
    // The filler shows how far the call writes. With a limit of 8 the NUL lands at index 8 and
    // index 9 keeps its '#', so the destination needs room for max + 1 bytes.
    std::memset(destination, '#', sizeof(destination));
    CopyTextBounded(destination, "0123456789", 8);
    EXPECT_EQ(std::memcmp(destination, "01234567\0#", 10), 0);

    std::memset(destination, '#', sizeof(destination));
    CopyTextBounded(destination, "abc", 8);
    EXPECT_STREQ(destination, "abc");

    // A zero or negative limit copies nothing but still writes the NUL, so even then one byte of
    // room is needed.
    for (const int max : {0, -3})
    {
        std::memset(destination, '#', sizeof(destination));
        CopyTextBounded(destination, "abc", max);
        EXPECT_EQ(destination[0], 0);
        EXPECT_EQ(destination[1], '#');
    }
}

TEST(AllocatedTextTest, AllocTextIsZeroFilledWithRoomForTheNul)
{
    // The length excludes the NUL: AllocText(5) gives six usable bytes, index 0 to 5.
    char *text = AllocText(5);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(text[i], 0);
    FreeText(text);
}

TEST(AllocatedTextTest, DuplicateTextCopiesWholeOrBounded)
{
    // A null source gives null for any length, so the result needs a check where the source may be
    // null. A length of -1 asks for the whole text.
    EXPECT_EQ(DuplicateText(nullptr, -1), nullptr);
    EXPECT_EQ(DuplicateText(nullptr, 4), nullptr);

    char *whole = DuplicateText("E1M1 map", -1);
    EXPECT_STREQ(whole, "E1M1 map");
    FreeText(whole);

    char *bounded = DuplicateText("E1M1 map", 4);
    EXPECT_STREQ(bounded, "E1M1");
    FreeText(bounded);

    // A source shorter than the length: the rest stays zero up to the NUL at index length.
    char *padded = DuplicateText("ab", 6);
    EXPECT_EQ(std::memcmp(padded, "ab\0\0\0\0\0", 7), 0);
    FreeText(padded);

    // A length of 0 gives an allocated empty text and not null, so it must be freed like the
    // others.
    char *empty = DuplicateText("anything", 0);
    EXPECT_STREQ(empty, "");
    FreeText(empty);
}

TEST(AllocatedTextTest, DuplicateTextUpperFoldsOnlyLowerCaseLetters)
{
    char *upper = DuplicateTextUpper("stbar_1 \xE9z");
    EXPECT_STREQ(upper, "STBAR_1 \xE9Z");
    FreeText(upper);
    FreeText(nullptr);  // ignored
}
}  // namespace

TEST(UpperCaseNameHashTest, IsFnv1OverTheUpperCasedBytes)
{
    struct Case
    {
        const char *name;
        uint32_t hash;
    };
    // FNV-1 multiplies before it mixes in the byte: 0x811C9DC5 times 0x01000193 is 0x050C5D1F in
    // 32 bits, and an exclusive or with 'A' (0x41) gives 0x050C5D5E. "a" is folded to 'A' first
    // and gives the same. The last two rows check that spellings differing in case agree.
    const Case cases[] = {
        {"", 0x811C9DC5u},  // the offset basis
        {"A", 0x050C5D5Eu},
        {"a", 0x050C5D5Eu},
        {"MAP01", UpperCaseNameHash("map01")},
        {"e1m1", UpperCaseNameHash("E1M1")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpperCaseNameHash(c.name), c.hash) << c.name;
    EXPECT_NE(UpperCaseNameHash("MAP01"), UpperCaseNameHash("MAP02"));
    EXPECT_NE(UpperCaseNameHash("A_B"), UpperCaseNameHash("AB"));  // nothing is skipped
}
