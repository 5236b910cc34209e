// The COAL lexer: blanks and comments, string, vector and number literals, names and the
// punctuation list.

#include "coal/coal_lexer.h"

#include <cstdlib>
#include <cstring>

namespace coal
{
namespace
{
// Cuts COAL source text into tokens, one per call of Lex. Lex skips blanks and comments, picks a
// reader from the next character (and the one after it for a minus sign), and the reader fills the
// token fields and leaves parse_p just past the token. Start must come before the first Lex.
// Errors do not return, so the readers go on after a check without handling failure.
constexpr int kCompileMessageBytes = 1024;

// Tried in this order, so that the longer forms win.
const char *const kPunctuation[] = {
    "&&", "||", "<=", ">=", "==", "!=", "++", "--", "...", "..", ":", ";", ",", "!", "*", "/", "%",
    "^",  "(",  ")",  "-",  "+",  "=",  "[",  "]",  "{",   "}",  ".", "<", ">", "#", "&", "|",
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameCharacter(char c)
{
    return IsNameStart(c) || IsDigit(c);
}
bool IsNumberCharacter(char c)
{
    return IsDigit(c) || c == '.';
}
// Every byte at most 32 as a signed char: control characters, the blank and bytes 128 to 255.
bool IsBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}
// What may stand between the components of a vector literal.
bool IsVectorSeparator(char c)
{
    return c == ' ' || (c >= 9 && c <= 13 && c != '\n');
}
}  // namespace

void StopWithCompileError(const char *source_name, int line, const char *format, va_list values)
{
    char message[kCompileMessageBytes];
    FormatMessageText(message, kCompileMessageBytes, format, values);
    ExitWithError("%s:%i: %s", source_name != nullptr ? source_name : "(none)", line, message);
}

void Lexer::Error(const char *format, ...) const
{
    va_list values;
    va_start(values, format);
    StopWithCompileError(source_name, line, format, values);
}

// Only the pointers are kept, so the text and the name must outlive the reading. The kind stays
// end of text until the first Lex.
void Lexer::Start(const char *text, const char *name)
{
    parse_p = text;
    source_name = name;
    line = 1;
    tokens_on_line = 0;
    token_kind = kTokenEndOfText;
    token_length = 0;
    token_text[0] = 0;
}

bool Lexer::Is(const char *text) const
{
    // The kind is tested because a string literal holding ")" has the same token_text as the
    // punctuation.
    return (token_kind == kTokenName || token_kind == kTokenPunctuation) &&
           std::strcmp(token_text, text) == 0;
}

void Lexer::AppendTokenCharacter(char c)
{
    // One byte is kept for the NUL: the longest token has 2047 characters, with the NUL at index
    // 2047.
    if (token_length >= kTokenTextBytes - 1)
        Error("token too long\n");
    token_text[token_length++] = c;
    token_text[token_length] = 0;
}

void Lexer::SkipBlanksAndComments()
{
    for (;;)
    {
        const char c = *parse_p;
        if (c == 0)
            return;
        // Tested before IsBlank, which also accepts a newline (10) and would pass over it without
        // counting the line.
        if (c == '\n')
        {
            line++;
            tokens_on_line = 0;
            parse_p++;
        }
        else if (IsBlank(c))
            parse_p++;
        else if (c == '/' && parse_p[1] == '/')
        {
            // Stops on the newline rather than after it, so that the outer loop counts it.
            while (*parse_p != 0 && *parse_p != '\n')
                parse_p++;
        }
        else if (c == '/' && parse_p[1] == '*')
        {
            // The end is searched from the opening star, so "/*/" is a whole comment.
            parse_p++;
            while (*parse_p != 0 && !(parse_p[0] == '*' && parse_p[1] == '/'))
            {
                if (*parse_p == '\n')
                {
                    line++;
                    tokens_on_line = 0;
                }
                parse_p++;
            }
            // A comment still open at the end of the text ends there without an error; parse_p
            // stays on the NUL, and the outer loop returns.
            if (*parse_p != 0)
                parse_p += 2;
        }
        else
            return;
    }
}

void Lexer::Lex()
{
    if (parse_p == nullptr)
        ExitWithError("Assertion '%s' failed (%s:%d).\n", "comp_.parse_p", "coal/coal_lexer",
                      __LINE__);
    token_length = 0;
    token_text[0] = 0;
    SkipBlanksAndComments();
    // Read after the skipping, which sets tokens_on_line back to 0 at each newline it passes,
    // those in block comments included.
    first_on_line = tokens_on_line == 0;
    tokens_on_line++;

    // A minus sign directly before a digit belongs to the number: "a-1" gives the name a and the
    // number -1, while "a - 1" gives three tokens. At the end of the text parse_p does not move,
    // so further calls give end of text again.
    const char c = *parse_p;
    if (c == 0)
    {
        token_kind = kTokenEndOfText;
        std::strcpy(token_text, "(EOF)");
        token_length = 5;
    }
    else if (c == '"')
        ReadString();
    else if (c == '\'')
        ReadVector();
    else if (IsDigit(c) || (c == '-' && IsDigit(parse_p[1])))
        ReadNumber();
    else if (IsNameStart(c))
        ReadName();
    else
        ReadPunctuation();
}

void Lexer::ReadString()
{
    token_kind = kTokenImmediate;
    immediate_type = &kTypeString;
    parse_p++;
    for (;;)
    {
        char c = *parse_p;
        if (c == '"')
            break;
        if (c == 0 || c == '\n')
            Error("unfinished string\n");
        // The closing quote was tested above, so an escaped quote is stored and does not end the
        // string. Only \n and \" are accepted.
        if (c == '\\')
        {
            parse_p++;
            c = *parse_p;
            // Also catches a NUL after the backslash, before parse_p could step past the end, and
            // keeps unprintable bytes out of the message below.
            if (c < 32 || c > 126)
                Error("bad escape in string\n");
            if (c == 'n')
                c = '\n';
            else if (c != '"')
                Error("unknown escape char: %c\n", c);
        }
        AppendTokenCharacter(c);
        parse_p++;
    }
    parse_p++;
    // The copy outlives the next Lex, which clears token_text; it stands until another string is
    // read.
    std::memcpy(immediate_text, token_text, token_length + 1);
}

double Lexer::ReadNumberText(char *text, int &length, int capacity)
{
    const char *start = parse_p;
    // The first character is taken whatever it is (a digit, a minus sign or, in a vector
    // literal, anything but the end of the text), then every digit and point.
    parse_p++;
    // Points are not counted: "1.2.3" is one token, and strtod stops at the second point, giving
    // 1.2.
    while (IsNumberCharacter(*parse_p))
        parse_p++;
    const int count = static_cast<int>(parse_p - start);
    if (length + count >= capacity)
        Error("token too long\n");
    // Conversion starts at the part just added, not at the start of the buffer: in "1 2 3" the
    // second component is read from index 2.
    char *number = text + length;
    std::memcpy(number, start, count);
    length += count;
    text[length] = 0;
    // Numbers are single precision, held as doubles.
    return static_cast<float>(std::strtod(number, nullptr));
}

void Lexer::ReadNumber()
{
    token_kind = kTokenImmediate;
    immediate_type = &kTypeFloat;
    immediate_value[0] = ReadNumberText(token_text, token_length, kTokenTextBytes);
}

void Lexer::ReadVector()
{
    token_kind = kTokenImmediate;
    immediate_type = &kTypeVector;
    parse_p++;
    for (int component = 0; component < 3; component++)
    {
        if (component > 0)
        {
            while (IsVectorSeparator(*parse_p))
                parse_p++;
            // One blank stands for any run of separators, so '1   2 3' has the token text "1 2 3".
            AppendTokenCharacter(' ');
        }
        // ReadNumberText takes its first character unseen and would step over the NUL.
        if (*parse_p == 0)
            Error("bad vector\n");
        immediate_value[component] = ReadNumberText(token_text, token_length, kTokenTextBytes);
    }
    if (*parse_p != '\'')
        Error("bad vector\n");
    parse_p++;
}

void Lexer::ReadName()
{
    token_kind = kTokenName;
    while (IsNameCharacter(*parse_p))
        AppendTokenCharacter(*parse_p++);
}

void Lexer::ReadPunctuation()
{
    token_kind = kTokenPunctuation;
    for (const char *punctuation : kPunctuation)
    {
        if (punctuation[0] != *parse_p)
            continue;
        const size_t length = std::strlen(punctuation);
        // The comparison stops at a NUL in the source, so a form longer than the remaining text
        // fails without reading past the end.
        if (std::strncmp(parse_p, punctuation, length) == 0)
        {
            std::memcpy(token_text, punctuation, length + 1);
            token_length = static_cast<int>(length);
            parse_p += length;
            return;
        }
    }
    Error("unknown punctuation: %c\n", *parse_p);
}
}  // namespace coal
