// Tokenizer: token kinds and texts, values, look-ahead, step back, line skipping, annotations
// and the line and column of every token.

#include "kri/tokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
// Checks the tokenizer from single tokens up to its position counters and error texts. A Tokenizer
// is driven by ReadToken, AcceptToken and ExpectToken, and the tests look at its current_ and
// previous_ after each step. ReadAll gathers a whole input for the table tests, while
// ExpectPositions reads token by token and compares line and column. Both advance the tokenizer,
// so the order of calls within a test matters.
constexpr TokenKind kChar(char c)
{
    return CharacterTokenKind(c);
}

// The kind decides which number of the scanned token is compared with value. For kinds that carry
// none, such as identifiers and operators, the default of 0 is not looked at.
struct ExpectedToken
{
    TokenKind kind;
    std::string text;
    double value = 0;  // number of an integer, decimal of a float, 1 or 0 for a boolean
};

struct ScanCase
{
    std::string input;
    std::vector<ExpectedToken> tokens;
};

std::vector<TokenState> ReadAll(std::string_view input)
{
    Tokenizer tokenizer(input);
    std::vector<TokenState> tokens;
    // ReadToken overwrites current_, so each token is copied before the next read.
    while (tokenizer.ReadToken(true))
        tokens.push_back(tokenizer.current_);
    // Running out of input must clear the kind, so that a caller does not mistake the last token
    // for a new one.
    EXPECT_EQ(tokenizer.current_.kind, kTokenNone) << "after the last token of \"" << input << '"';
    EXPECT_FALSE(tokenizer.HasMoreInput());
    return tokens;
}

// Number text is split by what the scanner can take in one go. "08" starts as octal, where 8 is no
// digit, and falls into 0 and 8. "0x1e5" ends up as a float because of its 'e', and its value is
// 1*256 + 14*16 + 5 = 485. A minus sign joins the digits or dot right after it, while a plus sign
// stays a token of its own. Integers too large for an int stop at INT_MAX or INT_MIN.
TEST(TokenizerTest, ScansEveryCaseOfTheTable)
{
    // The text of a number keeps its spelling, while the text of a string has lost its quotes and
    // resolved its escapes: backslash n, quote and double backslash are resolved, and backslash t
    // stays as two characters. The longest listed operator wins, but "-=" is not one of them and
    // gives '-' and '='. A string or block comment that is never closed runs to the end of the
    // text without an error.
    const ScanCase cases[] = {
        // Signs and numbers.
        {"-5", {{kTokenIntegerConstant, "-5", -5}}},
        {"- 5", {{kChar('-'), "-"}, {kTokenIntegerConstant, "5", 5}}},
        {"-.5", {{kTokenFloatConstant, "-.5", -0.5}}},
        {"--5", {{kTokenDecrement, "--"}, {kTokenIntegerConstant, "5", 5}}},
        {"+5", {{kChar('+'), "+"}, {kTokenIntegerConstant, "5", 5}}},
        {"-", {{kChar('-'), "-"}}},
        {"017", {{kTokenIntegerConstant, "017", 15}}},
        {"08", {{kTokenIntegerConstant, "0", 0}, {kTokenIntegerConstant, "8", 8}}},
        {"0x1F 0X1f", {{kTokenIntegerConstant, "0x1F", 31}, {kTokenIntegerConstant, "0X1f", 31}}},
        {"-0x10", {{kTokenIntegerConstant, "-0", 0}, {kTokenIdentifier, "x10"}}},
        {"-017", {{kTokenIntegerConstant, "-017", -17}}},  // a signed number is always decimal
        {"1e5", {{kTokenIntegerConstant, "1", 1}, {kTokenIdentifier, "e5"}}},
        {"12e5", {{kTokenFloatConstant, "12e5", 1.2e6}}},
        {"1.5e+3 2.5e-1",
         {{kTokenFloatConstant, "1.5e+3", 1500}, {kTokenFloatConstant, "2.5e-1", 0.25}}},
        {"1.5E3", {{kTokenFloatConstant, "1.5", 1.5}, {kTokenIdentifier, "E3"}}},
        {"1.2.3", {{kTokenFloatConstant, "1.2", 1.2}, {kTokenFloatConstant, ".3", 0.3}}},
        {"12e5.5", {{kTokenFloatConstant, "12e5", 1.2e6}, {kTokenFloatConstant, ".5", 0.5}}},
        {"0x1e5", {{kTokenFloatConstant, "0x1e5", 485}}},  // strtod reads the hexadecimal form
        {"12e", {{kTokenFloatConstant, "12e", 12}}},       // an 'e' at the end of the text is taken
        {"12ab", {{kTokenIntegerConstant, "12", 12}, {kTokenIdentifier, "ab"}}},
        {"99999999999 -99999999999",
         {{kTokenIntegerConstant, "99999999999", INT_MAX},
          {kTokenIntegerConstant, "-99999999999", INT_MIN}}},
        // Dots.
        {".", {{kChar('.'), "."}}},
        {".5", {{kTokenFloatConstant, ".5", 0.5}}},
        {"...", {{kTokenEllipsis, "..."}}},
        {".. ", {{kChar('.'), "."}, {kChar('.'), "."}}},
        {"..5", {{kChar('.'), "."}, {kTokenFloatConstant, ".5", 0.5}}},
        {"a.b", {{kTokenIdentifier, "a"}, {kChar('.'), "."}, {kTokenIdentifier, "b"}}},
        // Operators.
        {"a<<=b",
         {{kTokenIdentifier, "a"}, {kTokenAssignLeftShift, "<<="}, {kTokenIdentifier, "b"}}},
        {"a>>=b",
         {{kTokenIdentifier, "a"}, {kTokenAssignRightShift, ">>="}, {kTokenIdentifier, "b"}}},
        {"a-=b",
         {{kTokenIdentifier, "a"}, {kChar('-'), "-"}, {kChar('='), "="}, {kTokenIdentifier, "b"}}},
        {"&& || == != >= <= << >> ++ -> :: ## += *= /= %= &= |= ^= */",
         {{kTokenLogicalAnd, "&&"},
          {kTokenLogicalOr, "||"},
          {kTokenEquals, "=="},
          {kTokenNotEquals, "!="},
          {kTokenGreaterThanOrEquals, ">="},
          {kTokenLessThanOrEquals, "<="},
          {kTokenLeftShift, "<<"},
          {kTokenRightShift, ">>"},
          {kTokenIncrement, "++"},
          {kTokenPointerMember, "->"},
          {kTokenScopeResolution, "::"},
          {kTokenMacroConcatenation, "##"},
          {kTokenAssignSum, "+="},
          {kTokenAssignProduct, "*="},
          {kTokenAssignQuotient, "/="},
          {kTokenAssignModulus, "%="},
          {kTokenAssignBitwiseAnd, "&="},
          {kTokenAssignBitwiseOr, "|="},
          {kTokenAssignExclusiveOr, "^="},
          {kTokenAnnotationEnd, "*/"}}},
        {"{#}<", {{kChar('{'), "{"}, {kChar('#'), "#"}, {kChar('}'), "}"}, {kChar('<'), "<"}}},
        // Identifiers and booleans.
        {"_x1 Thing_2", {{kTokenIdentifier, "_x1"}, {kTokenIdentifier, "Thing_2"}}},
        {"TRUE False", {{kTokenBooleanConstant, "TRUE", 1}, {kTokenBooleanConstant, "False", 0}}},
        {"\"true\"", {{kTokenStringConstant, "true"}}},
        {"trueish", {{kTokenIdentifier, "trueish"}}},
        // Strings.
        {"\"\"", {{kTokenStringConstant, ""}}},
        {"\"a b\"c", {{kTokenStringConstant, "a b"}, {kTokenIdentifier, "c"}}},
        {"\"a\\\"b\\n\\t\"", {{kTokenStringConstant, "a\"b\n\\t"}}},
        // Each escape is resolved once: an escaped backslash before n stays a backslash.
        {"\"a\\\\nb\\\\\\\"\"", {{kTokenStringConstant, "a\\nb\\\""}}},
        {"\"open", {{kTokenStringConstant, "open"}}},
        // Blanks, comments and control characters.
        {"x // comment\n\n   // only a comment\r\ny\t\0z"s,
         {{kTokenIdentifier, "x"}, {kTokenIdentifier, "y"}, {kTokenIdentifier, "z"}}},
        {"/* a */", {}},
        {"x /* a\n b // c */ y /*/ z */ w",
         {{kTokenIdentifier, "x"}, {kTokenIdentifier, "y"}, {kTokenIdentifier, "w"}}},
        // A line comment hides an opening; a closing alone is a token.
        {"x // a /* b\n*/ y",
         {{kTokenIdentifier, "x"}, {kTokenAnnotationEnd, "*/"}, {kTokenIdentifier, "y"}}},
        {"x /* never closed\n y", {{kTokenIdentifier, "x"}}},
        {"\"a /* b\" c", {{kTokenStringConstant, "a /* b"}, {kTokenIdentifier, "c"}}},
        // A UTF-8 byte-order mark is skipped at the start only.
        {"\xEF\xBB\xBFx", {{kTokenIdentifier, "x"}}},
        {"x\xEF", {{kTokenIdentifier, "x"}, {kChar('\xEF'), "\xEF"}}},
        {"\xEF\xBBx", {{kChar('\xEF'), "\xEF"}, {kChar('\xBB'), "\xBB"}, {kTokenIdentifier, "x"}}},
        {"a/b", {{kTokenIdentifier, "a"}, {kChar('/'), "/"}, {kTokenIdentifier, "b"}}},
        {"\f\x01", {{kChar('\f'), "\f"}, {kChar('\x01'), "\x01"}}},
        {"", {}},
        {"  // nothing but a comment", {}},
    };
    for (const ScanCase &c : cases)
    {
        // Adds the input to each failure reported inside this pass, since the messages below name
        // just the token index.
        SCOPED_TRACE("input \"" + c.input + '"');
        const std::vector<TokenState> tokens = ReadAll(c.input);
        // The loop below indexes both lists with the same counter, so their sizes must agree
        // first. A mismatch ends the whole test and leaves the later rows unchecked.
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i)
        {
            const ExpectedToken &expected = c.tokens[i];
            const TokenState &token = tokens[i];
            EXPECT_EQ(token.kind, expected.kind) << "token " << i;
            EXPECT_EQ(token.text, expected.text) << "token " << i;
            // The expected value is held as a double, which can store every int exactly, so
            // converting it back loses nothing.
            if (expected.kind == kTokenIntegerConstant)
            {
                EXPECT_EQ(token.number, static_cast<int>(expected.value)) << "token " << i;
            }
            else if (expected.kind == kTokenFloatConstant)
            {
                EXPECT_DOUBLE_EQ(token.decimal, expected.value) << "token " << i;
            }
            else if (expected.kind == kTokenBooleanConstant)
            {
                EXPECT_EQ(token.boolean, expected.value != 0) << "token " << i;
            }
        }
    }
}

TEST(TokenizerTest, NumbersFillAllThreeValues)
{
    struct Case
    {
        const char *input;
        int number;
        double decimal;
        bool boolean;
    };
    // The whole number is the decimal cut toward zero, so -2.5 gives -2, and it stops at INT_MAX
    // for 1e300. The boolean follows the whole number and not the decimal: 0.5 gives 0 and is
    // therefore false.
    const Case cases[] = {
        {"2.75", 2, 2.75, true}, {"-2.5", -2, -2.5, true}, {"0.5", 0, 0.5, false},
        {"0", 0, 0, false},      {"0x10", 16, 16, true},   {"1.0e300", INT_MAX, 1e300, true},
        {"-7", -7, -7, true},
    };
    for (const Case &c : cases)
    {
        Tokenizer tokenizer(c.input);
        ASSERT_TRUE(tokenizer.ReadToken(true)) << c.input;
        EXPECT_EQ(tokenizer.current_.number, c.number) << c.input;
        EXPECT_DOUBLE_EQ(tokenizer.current_.decimal, c.decimal) << c.input;
        EXPECT_EQ(tokenizer.current_.boolean, c.boolean) << c.input;
    }
}

// Where a token starts: lines count from 1 and columns from 0.
struct Position
{
    std::string text;
    int line;
    int column;
};

void ExpectPositions(Tokenizer &tokenizer, const std::vector<Position> &expected)
{
    for (const Position &position : expected)
    {
        // A failed ASSERT leaves this helper, not the test that called it, so the caller goes on
        // with the tokenizer where it stopped.
        ASSERT_TRUE(tokenizer.ReadToken(true)) << "before " << position.text;
        EXPECT_EQ(tokenizer.current_.text, position.text);
        EXPECT_EQ(tokenizer.current_.line, position.line) << position.text;
        EXPECT_EQ(tokenizer.current_.column, position.column) << position.text;
    }
}

TEST(TokenizerTest, LinesAndColumnsOfEveryLineEnding)
{
    // LF, CR LF as one break, a lone CR, a comment line and a blank line.
    const std::string text = "a\n  b\r\n\tc\rd // note\n\n  e \"two\nlines\" f";
    Tokenizer tokenizer(text);
    EXPECT_EQ(tokenizer.current_.line, 0);
    EXPECT_EQ(tokenizer.current_.column, 0);
    ExpectPositions(tokenizer, {{"a", 1, 0},
                                {"b", 2, 2},
                                {"c", 3, 1},
                                {"d", 4, 0},
                                {"e", 6, 2},
                                {"two\nlines", 6, 4},
                                // a line break inside a string still counts
                                {"f", 7, 7}});
    EXPECT_FALSE(tokenizer.ReadToken(true));
}

TEST(TokenizerTest, AnnotationRenamesTheScriptAndSetsTheLine)
{
    const std::string text = "first\n/*meta:maps.txt:100*/ x yy\nz";
    Tokenizer tokenizer(text);
    ExpectPositions(tokenizer, {{"first", 1, 0}, {"x", 100, 1}, {"yy", 100, 3}, {"z", 101, 0}});

    // The sink is a plain function pointer, so the lambda cannot capture anything; a static
    // variable can be used without a capture. It keeps its content between runs of the test, hence
    // the clear.
    static std::string console;
    console.clear();
    SetConsoleMessageSink([](const char *line) { console += line; });
    tokenizer.Report(kTokenizerNotice, "%s here", tokenizer.current_.text.c_str());
    // The sink is taken away before the compare so that later messages do not reach this test's
    // text.
    SetConsoleMessageSink(nullptr);
    EXPECT_EQ(console, "maps.txt:101:0:Notice: z here\n");
}

TEST(TokenizerTest, AnnotationIsOnlyReadAtTheStartOfALaterLine)
{
    struct Case
    {
        std::string input;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        // On the first line, or not at the start of a line, it is a block comment.
        {"/*meta:a.txt:5*/", {}},
        {"x\n /*meta:a.txt:5*/", {"x"}},
        // Without "*/" the rest of the text is passed over.
        {"x\n/*meta:abcdefgh y", {"x"}},
        // An empty line number leaves the counters alone but still passes the annotation.
        {"x\n/*meta:name:*/ y", {"x", "y"}},
    };
    for (const Case &c : cases)
    {
        std::vector<std::string> texts;
        for (const TokenState &token : ReadAll(c.input))
            texts.push_back(token.text);
        EXPECT_EQ(texts, c.texts) << c.input;
    }

    Tokenizer tokenizer("x\n/*meta:name:*/ y");
    ExpectPositions(tokenizer, {{"x", 1, 0}, {"y", 2, 15}});
    Tokenizer commented("x\n /*meta:a.txt:5*/ y");
    // The blank in front makes it a plain comment. The line stays 2 instead of becoming 5, and the
    // columns run on: 1 + 16 + 1 = 18.
    ExpectPositions(commented, {{"x", 1, 0}, {"y", 2, 18}});
}

TEST(TokenizerTest, LinesInsideBlockCommentsAreCountedAndAByteOrderMarkTakesNoColumn)
{
    Tokenizer comments("a /* one\r\ntwo\rthree\n */ b\n/* */c");
    ExpectPositions(comments, {{"a", 1, 0}, {"b", 4, 4}, {"c", 5, 5}});
    // The literal is in two parts because the 'f' of "first" is a hexadecimal digit and would
    // otherwise be read as part of the last escape.
    Tokenizer marked(
        "\xEF\xBB\xBF"
        "first\nsecond");
    ExpectPositions(marked, {{"first", 1, 0}, {"second", 2, 0}});
}

// A line number from an annotation at or beyond the largest int stays there over the line
// breaks that follow; it never wraps to a negative line.
TEST(TokenizerTest, AnnotatedLineCounterSaturatesAtTheLargestLine)
{
    // With 2147483646 the first break reaches INT_MAX and the other two leave it there. The last
    // number does not fit an int at all and is already cut to INT_MAX when the annotation is read.
    const struct
    {
        const char *number;
        int line_of_y;
    } cases[] = {
        {"2147483646", INT_MAX - 1},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
    };
    for (const auto &c : cases)
    {
        // Three more line breaks (LF, CR LF, LF) after the annotated line.
        const std::string text = "x\n/*meta:big:"s + c.number + "*/ y\n\r\n\nz";
        Tokenizer tokenizer(text);
        ExpectPositions(tokenizer, {{"x", 1, 0}, {"y", c.line_of_y, 1}, {"z", INT_MAX, 0}});
    }
}

TEST(TokenizerTest, AcceptTokenConsumesOnlyTheWantedKind)
{
    Tokenizer tokenizer("key = 5 ;");
    ASSERT_TRUE(tokenizer.ReadToken(true));
    // AcceptToken has to read the next token to judge it. When it refuses, that token stays
    // pending and the next call gets it, while current_ keeps the last consumed one.
    EXPECT_FALSE(tokenizer.AcceptToken('{'));
    EXPECT_EQ(tokenizer.current_.text, "key");  // a refused token is not consumed
    EXPECT_TRUE(tokenizer.AcceptToken('='));
    EXPECT_TRUE(tokenizer.AcceptToken(kTokenFloatConstant));  // an integer serves as a float
    EXPECT_EQ(tokenizer.current_.kind, kTokenIntegerConstant);
    EXPECT_DOUBLE_EQ(tokenizer.current_.decimal, 5);
    EXPECT_FALSE(tokenizer.AcceptToken(kTokenIdentifier));
    ASSERT_TRUE(tokenizer.ReadToken(true));  // the pending ';'
    EXPECT_EQ(tokenizer.current_.kind, kChar(';'));
    EXPECT_EQ(tokenizer.current_.column, 8);
    // previous_ is the token consumed before the current one; the refused attempt in between does
    // not disturb it.
    EXPECT_EQ(tokenizer.previous_.text, "5");
    // At the end of the input AcceptToken returns false like any refusal, and it reports no error.
    EXPECT_FALSE(tokenizer.AcceptToken(';'));
    EXPECT_FALSE(tokenizer.ReadToken(true));
    EXPECT_EQ(tokenizer.current_.kind, kTokenNone);
}

TEST(TokenizerTest, StepBackReturnsTheTokenOnceWithItsLine)
{
    Tokenizer tokenizer("a b\n\nc");
    ExpectPositions(tokenizer, {{"a", 1, 0}, {"b", 1, 2}});
    // The token before becomes current again and the one given up waits as pending input, so the
    // next read returns it with the position it had.
    tokenizer.StepBack();
    EXPECT_EQ(tokenizer.current_.text, "a");
    // A pending token counts as input.
    EXPECT_TRUE(tokenizer.HasMoreInput());
    // The line breaks after b are counted once, though they were skipped before the step back.
    ExpectPositions(tokenizer, {{"b", 1, 2}, {"c", 3, 0}});
    // Stepping back also works after the last token. c is delivered once more, and after that the
    // input is at its end again.
    tokenizer.StepBack();
    ExpectPositions(tokenizer, {{"c", 3, 0}});
    EXPECT_FALSE(tokenizer.HasMoreInput());
    EXPECT_FALSE(tokenizer.ReadToken(true));
}

TEST(TokenizerTest, SkipRestOfLineResumesOnTheNextLine)
{
    Tokenizer tokenizer("a b c\nd e\n\n  f g\nh");
    ExpectPositions(tokenizer, {{"a", 1, 0}});
    tokenizer.SkipRestOfLine();
    ExpectPositions(tokenizer, {{"d", 2, 0}, {"e", 2, 2}});
    // The blank skipping after e already reached f's line: nothing changes.
    tokenizer.SkipRestOfLine();
    ExpectPositions(tokenizer, {{"f", 4, 2}});
    // A pending look-ahead on the same line is dropped.
    EXPECT_FALSE(tokenizer.AcceptToken('='));
    tokenizer.SkipRestOfLine();
    ExpectPositions(tokenizer, {{"h", 5, 0}});
    // On the last line there is no next line to go to, so this leaves the tokenizer at the end of
    // the input.
    tokenizer.SkipRestOfLine();
    EXPECT_FALSE(tokenizer.ReadToken(true));
}

TEST(TokenizerTest, SkipRestOfLineKeepsALookAheadFromTheNextLine)
{
    // b is the first token after a's line, so it must not be lost with the look-ahead.
    Tokenizer tokenizer("a\nb c");
    ExpectPositions(tokenizer, {{"a", 1, 0}});
    // The refusal is what makes b pending. Whether SkipRestOfLine drops a pending token depends on
    // that token's line: in the test above it was on the current line and was lost, here it is on
    // the next one.
    EXPECT_FALSE(tokenizer.AcceptToken('='));
    tokenizer.SkipRestOfLine();
    ExpectPositions(tokenizer, {{"b", 2, 0}, {"c", 2, 2}});
}

TEST(TokenizerTest, EndLimitsTheScanRange)
{
    struct Case
    {
        std::string text;
        int end;
        std::vector<std::string> texts;
    };
    // The scan does not look past the limit to finish a token: "a<<=" cut at 3 gives "<<", and the
    // string cut at 4 ends as "quo". An end of 0 stands for the whole text, while a negative one
    // gives an empty range.
    const Case cases[] = {
        {"abc def", 3, {"abc"}},  {"12345", 3, {"123"}}, {"\"quoted\"", 4, {"quo"}},
        {"a<<=", 3, {"a", "<<"}}, {"ab", 100, {"ab"}},  // a range past the text is cut to it
        {"ab", 0, {"ab"}},        {"ab", -4, {}},
    };
    for (const Case &c : cases)
    {
        Tokenizer tokenizer(c.text, c.end);
        std::vector<std::string> texts;
        while (tokenizer.ReadToken(true))
            texts.push_back(tokenizer.current_.text);
        EXPECT_EQ(texts, c.texts) << c.text << " to " << c.end;
    }
}

TEST(TokenizerDeathTest, ExpectTokenStopsWithTheOffendingTokensPosition)
{
    struct Case
    {
        const char *text;
        TokenKind wanted;
        const char *message;
    };
    // The position belongs to the token that did not fit, not to the last one consumed. The script
    // name comes from an annotation and is empty without one, which is why the other patterns
    // begin with a colon. At the end of the text the column lies after the blanks, 3 for "a  ".
    const Case cases[] = {
        {"x\n/*meta:lump:7*/ {", kTokenIdentifier,
         "lump:7:1:Error: Expected 'Identifier' but got '\\{' instead\\."},
        {"a\n  b", kTokenStringConstant,
         ":2:2:Error: Expected 'String Constant' but got 'Identifier' instead\\."},
        {"a ;", kChar('='), ":1:2:Error: Expected '=' but got ';' instead\\."},
        {"a 5", kChar('='), ":1:2:Error: Expected '=' but got 'Integer Constant' instead\\."},
        {"a  ", kTokenIdentifier, ":1:3:Error: Unexpected end of script\\."},
    };
    for (const Case &c : cases)
    {
        // The tokenizer is made inside the statement, so all of the scanning happens in the child
        // process. The first read consumes the leading token, and ExpectToken then meets the
        // second one.
        EXPECT_EXIT(
            {
                Tokenizer tokenizer(c.text);
                tokenizer.ReadToken(true);
                tokenizer.ExpectToken(c.wanted);
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.text;
    }
}

TEST(TokenizerTest, ExpectTokenConsumesAMatch)
{
    Tokenizer tokenizer("a = 1");
    // ExpectToken reads the next token itself, so no ReadToken is needed before it, and a match
    // becomes current_.
    tokenizer.ExpectToken(kTokenIdentifier);
    tokenizer.ExpectToken('=');
    tokenizer.ExpectToken(kTokenIntegerConstant);
    EXPECT_EQ(tokenizer.current_.number, 1);
}
}  // namespace
