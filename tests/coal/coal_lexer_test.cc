// The COAL lexer: every token form in one table, lines and first-on-line, and every error.

#include "coal/coal_lexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using coal::Lexer;

// Turns the current token into one string, so that a whole text can be compared as a list. The
// immediate fields are read only when the kind is none of the three named ones, and whatever is
// neither a string nor a vector prints as a float.
std::string Describe(const Lexer &lexer)
{
    char text[4200];
    switch (lexer.token_kind)
    {
        case coal::kTokenEndOfText:
            return std::string("eof ") + lexer.token_text;
        case coal::kTokenName:
            return std::string("name ") + lexer.token_text;
        case coal::kTokenPunctuation:
            return std::string("punct ") + lexer.token_text;
        default:
            break;
    }
    if (lexer.immediate_type == &coal::kTypeString)
        return std::string("string ") + lexer.immediate_text;
    if (lexer.immediate_type == &coal::kTypeVector)
    {
        // Seventeen significant digits tell any two doubles apart, yet whole values stay short:
        // 1.0 prints as "1".
        std::snprintf(text, sizeof(text), "vector %.17g %.17g %.17g", lexer.immediate_value[0],
                      lexer.immediate_value[1], lexer.immediate_value[2]);
        return text;
    }
    std::snprintf(text, sizeof(text), "float %.17g", lexer.immediate_value[0]);
    return text;
}

std::vector<std::string> Tokens(const std::string &text)
{
    Lexer lexer;
    lexer.Start(text.c_str(), "lex.coal");
    std::vector<std::string> tokens;
    // The end token is stored before the condition is tested, so a complete list ends in "eof
    // (EOF)". The limit of 100 stops a lexer that never reaches the end; the longest list in the
    // table, the punctuation, has 34 entries.
    do
    {
        lexer.Lex();
        tokens.push_back(Describe(lexer));
    } while (lexer.token_kind != coal::kTokenEndOfText && tokens.size() < 100);
    return tokens;
}

std::string FloatText(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "float %.17g", value);
    return text;
}

struct LexCase
{
    std::string text;
    std::vector<std::string> tokens;
};

TEST(CoalLexerTest, TextsGiveTheirTokens)
{
    // The spaces matter: they keep "..." and ".." apart, "/" and "*" from opening a comment, and
    // "-" from joining a number. The list below must keep the same order as this string.
    const std::string punctuation =
        "&& || <= >= == != ++ -- ... .. : ; , ! * / % ^ ( ) - + = [ ] { } . < > # & |";
    std::vector<std::string> punctuation_tokens;
    for (const char *p : {"&&", "||", "<=", ">=", "==", "!=", "++", "--", "...", "..", ":",
                          ";",  ",",  "!",  "*",  "/",  "%",  "^",  "(",  ")",   "-",  "+",
                          "=",  "[",  "]",  "{",  "}",  ".",  "<",  ">",  "#",   "&",  "|"})
        punctuation_tokens.push_back(std::string("punct ") + p);
    punctuation_tokens.push_back("eof (EOF)");

    // Keywords have no token kind of their own; the lexer hands them out as plain names.
    const std::string keywords =
        "function var constant module optional native return if else assert while repeat "
        "until for float vector string void";
    std::vector<std::string> keyword_tokens;
    for (const char *k :
         {"function", "var", "constant", "module", "optional", "native", "return", "if", "else",
          "assert", "while", "repeat", "until", "for", "float", "vector", "string", "void"})
        keyword_tokens.push_back(std::string("name ") + k);
    keyword_tokens.push_back("eof (EOF)");

    const LexCase cases[] = {
        {"", {"eof (EOF)"}},
        {"x -1", {"name x", "float -1", "eof (EOF)"}},
        {"x - 1", {"name x", "punct -", "float 1", "eof (EOF)"}},
        {"f(a)-2", {"name f", "punct (", "name a", "punct )", "float -2", "eof (EOF)"}},
        {"1.5.2", {"float 1.5", "eof (EOF)"}},
        {"1e5", {"float 1", "name e5", "eof (EOF)"}},
        {"0.1", {FloatText(static_cast<float>(0.1)), "eof (EOF)"}},
        {"'1\t2\t3'", {"vector 1 2 3", "eof (EOF)"}},
        {"'-1.5 \v2\r0.25'x", {"vector -1.5 2 0.25", "name x", "eof (EOF)"}},
        {"\"a\\nb\"", {"string a\nb", "eof (EOF)"}},
        {"\"say \\\"hi\\\"\"", {"string say \"hi\"", "eof (EOF)"}},
        {"\"\"", {"string ", "eof (EOF)"}},
        {"\"\x80\xff\"", {"string \x80\xff", "eof (EOF)"}},
        {"x // to the end", {"name x", "eof (EOF)"}},
        {"x // line\ny", {"name x", "name y", "eof (EOF)"}},
        {"x /* never closed", {"name x", "eof (EOF)"}},
        {"a/*/b", {"name a", "name b", "eof (EOF)"}},
        {"a/* x */b", {"name a", "name b", "eof (EOF)"}},
        {"a\x80\xff\x01 b", {"name a", "name b", "eof (EOF)"}},
        {"_Name_2 Case case", {"name _Name_2", "name Case", "name case", "eof (EOF)"}},
        {"a<=b....c",
         {"name a", "punct <=", "name b", "punct ...", "punct .", "name c", "eof (EOF)"}},
        {"v.x=1", {"name v", "punct .", "name x", "punct =", "float 1", "eof (EOF)"}},
        {punctuation, punctuation_tokens},
        {keywords, keyword_tokens},
    };
    for (const LexCase &c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
}

TEST(CoalLexerTest, LinesCountNewlinesAlsoInComments)
{
    Lexer lexer;
    // A token after a comment that spans lines is the first on its line too.
    lexer.Start("a b\n/* one\ntwo */ c // x\n\nd /*\n*/ e", "lex.coal");
    struct Seen
    {
        std::string token;
        int line;
        bool first;
    };
    const Seen expected[] = {{"a", 1, true}, {"b", 1, false}, {"c", 3, true},
                             {"d", 5, true}, {"e", 6, true},  {"(EOF)", 6, false}};
    for (const Seen &seen : expected)
    {
        lexer.Lex();
        EXPECT_EQ(lexer.token_text, seen.token);
        EXPECT_EQ(lexer.line, seen.line) << seen.token;
        EXPECT_EQ(lexer.first_on_line, seen.first) << seen.token;
    }
}

// Reads a text for its errors alone. A bad text ends the process inside Lex; a text that is
// accepted lets the function return, which EXPECT_EXIT reports as a failure.
void LexAll(const std::string &text)
{
    Lexer lexer;
    lexer.Start(text.c_str(), "lex.coal");
    do
        lexer.Lex();
    while (lexer.token_kind != coal::kTokenEndOfText);
}

TEST(CoalLexerTest, ErrorsNameTheSourceAndLine)
{
    // Set before the first case because the child process that runs each statement inherits the
    // environment.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    const std::string long_name(2100, 'n');
    struct ErrorCase
    {
        std::string text;
        const char *message;
    };
    // A newline inside a string ends it as unfinished, reported on the line before the newline is
    // counted. A backslash at the end of the text is a bad escape rather than an unfinished
    // string. Too many numbers, too few and a missing quote all give the same vector message. The
    // length limit holds for names, strings, numbers and the numbers inside a vector.
    const ErrorCase cases[] = {
        {"x \"abc\nd\"", "lex.coal:1: unfinished string\n"},
        {"\n\"abc", "lex.coal:2: unfinished string\n"},
        {"\"a\\\x01\"", "lex.coal:1: bad escape in string\n"},
        {"\"a\\", "lex.coal:1: bad escape in string\n"},
        {"\"a\\tb\"", "lex.coal:1: unknown escape char: t\n"},
        {"'1 2 3 4'", "lex.coal:1: bad vector\n"},
        {"'1 2 3", "lex.coal:1: bad vector\n"},
        {"'1 2", "lex.coal:1: bad vector\n"},
        {"'", "lex.coal:1: bad vector\n"},
        {"\n\n@", "lex.coal:3: unknown punctuation: @\n"},
        {"a $", "lex.coal:1: unknown punctuation: $\n"},
        {long_name, "lex.coal:1: token too long\n"},
        {"\"" + long_name + "\"", "lex.coal:1: token too long\n"},
        {std::string(2100, '1'), "lex.coal:1: token too long\n"},
        {"'1 2 " + std::string(2100, '3') + "'", "lex.coal:1: token too long\n"},
    };
    // The message is searched for in the child's stderr, so other output around it does no harm.
    // Cutting the text to 40 characters keeps the 2100-character cases readable in a failure.
    for (const ErrorCase &c : cases)
        EXPECT_EXIT(LexAll(c.text), ::testing::ExitedWithCode(1), ::testing::HasSubstr(c.message))
            << "text: " << c.text.substr(0, 40);
}

TEST(CoalLexerTest, TheLongestTokenThatFitsIsRead)
{
    // The accepted side of the limit: 2047 characters still make one token, where the error table
    // uses 2100 to be past it.
    const std::string name(2047, 'n');
    EXPECT_EQ(Tokens(name), (std::vector<std::string>{"name " + name, "eof (EOF)"}));
}
}  // namespace
