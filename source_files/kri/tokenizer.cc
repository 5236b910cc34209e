// Tokenizer: the platform library's text scanner for small C-like languages.

#include "kri/tokenizer.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "kri/string_utilities.h"

// Names of the named kinds, for messages only.
static const char *const kTokenKindNames[kTokenAnnotationEnd + 1] = {
    "Identifier",
    "String Constant",
    "Integer Constant",
    "Float Constant",
    "Boolean Constant",
    "Logical And",
    "Logical Or",
    "Equals",
    "Not Equals",
    "Greater Than or Equals",
    "Less Than or Equals",
    "Left Shift",
    "Right Shift",
    "Increment",
    "Decrement",
    "Pointer Member",
    "Scope Resolution",
    "Macro Concatenation",
    "Assign Sum",
    "Assign Difference",
    "Assign Product",
    "Assign Quotient",
    "Assign Modulus",
    "Assign Left Shift",
    "Assign Right Shift",
    "Assign Bitwise And",
    "Assign Bitwise Or",
    "Assign Exclusive Or",
    "Ellipsis",
    "Annotation Start",
    "Annotation End",
};

// Two-character operators that end in '=', by their first character.
struct AssignmentOperator
{
    char first;
    TokenKind kind;
};

static constexpr AssignmentOperator kAssignmentOperators[] = {
    {'=', kTokenEquals},           {'!', kTokenNotEquals},         {'>', kTokenGreaterThanOrEquals},
    {'<', kTokenLessThanOrEquals}, {'+', kTokenAssignSum},         {'*', kTokenAssignProduct},
    {'/', kTokenAssignQuotient},   {'%', kTokenAssignModulus},     {'&', kTokenAssignBitwiseAnd},
    {'|', kTokenAssignBitwiseOr},  {'^', kTokenAssignExclusiveOr},
};

// Two-character operators made of one character twice (or "*/"), checked after the shifts.
struct PairOperator
{
    char first;
    char second;
    TokenKind kind;
};

static constexpr PairOperator kPairOperators[] = {
    {'&', '&', kTokenLogicalAnd},         {'|', '|', kTokenLogicalOr},
    {'#', '#', kTokenMacroConcatenation}, {':', ':', kTokenScopeResolution},
    {'+', '+', kTokenIncrement},          {'/', '*', kTokenAnnotationStart},
    {'*', '/', kTokenAnnotationEnd},
};

static constexpr std::string_view kAnnotationOpening = "/*meta:";
static constexpr std::string_view kAnnotationClosing = "*/";
static constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static bool IsIdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

static bool IsIdentifierCharacter(char c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}

static bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

static bool IsDigitOfBase(char c, int base)
{
    if (base == 8)
        return c >= '0' && c <= '7';
    if (base == 16)
        return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    return IsDigit(c);
}

// Values outside the int range saturate, as they do where long has 32 bits.
static int SaturateToInt(long value)
{
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

static int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Numbers are read the same way whatever locale the program runs in.
static double ReadCLocaleDouble(const std::string &text)
{
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (c_locale == static_cast<locale_t>(0))
        return std::strtod(text.c_str(), nullptr);
    return strtod_l(text.c_str(), nullptr, c_locale);
}

// One pass from the left: backslash backslash, backslash quote and backslash n stand for a
// backslash, a quote and a line feed; any other backslash stays as it is. Each escape is
// resolved once, so a written backslash followed by n reads back as those two characters.
static void Unescape(std::string &text)
{
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++)
    {
        const char next = (i + 1 < text.size()) ? text[i + 1] : 0;
        if (text[i] == '\\' && (next == '\\' || next == '"' || next == 'n'))
        {
            plain.push_back(next == 'n' ? '\n' : next);
            i++;
            continue;
        }
        plain.push_back(text[i]);
    }
    text.swap(plain);
}

static const char *KindName(TokenKind kind)
{
    return kTokenKindNames[kind];
}

static bool IsNamedKind(TokenKind kind)
{
    return kind <= kTokenAnnotationEnd;
}

// ---------------------------------------------------------------------------------------------

Tokenizer::Tokenizer(std::string_view text, int end) : text_(text)
{
    const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    // A range reaching past the text is cut to it: nothing outside the text is ever read.
    end_ = (end == 0 && size > 0) ? size : std::clamp(end, 0, size);
    // Editors that save UTF-8 may put a byte-order mark first; it is no part of the text.
    if (text_.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark &&
        end_ >= static_cast<int>(kUtf8ByteOrderMark.size()))
    {
        scan_pos_ = static_cast<int>(kUtf8ByteOrderMark.size());
        line_start_ = scan_pos_;
    }
    SkipBlanksAndComments();
    current_.end = scan_pos_;
    token_end_ = CurrentLinePosition();
    previous_end_ = token_end_;
    next_end_ = token_end_;
}

Tokenizer::~Tokenizer() = default;

Tokenizer::LinePosition Tokenizer::CurrentLinePosition() const
{
    LinePosition where;
    where.position = scan_pos_;
    where.line = line_;
    where.line_start = line_start_;
    return where;
}

void Tokenizer::RestoreLinePosition(const LinePosition &where)
{
    scan_pos_ = where.position;
    line_ = where.line;
    line_start_ = where.line_start;
}

void Tokenizer::PassLineBreak()
{
    const char c = text_[scan_pos_++];
    if (c == '\r' && scan_pos_ < end_ && text_[scan_pos_] == '\n')
        ++scan_pos_;
    // An annotation may have set the counter to the largest line: it stays there.
    if (line_ < INT_MAX)
        ++line_;
    line_start_ = scan_pos_;
}

bool Tokenizer::SeesPair(char first, char second) const
{
    return scan_pos_ + 1 < end_ && text_[scan_pos_] == first && text_[scan_pos_ + 1] == second;
}

void Tokenizer::SkipBlanksAndComments()
{
    bool in_comment = false;
    while (scan_pos_ < end_)
    {
        const char c = text_[scan_pos_];
        if (IsLineBreak(c))
        {
            PassLineBreak();
            in_comment = false;
            ReadAnnotation();
        }
        else if (in_comment || c == 0 || c == ' ' || c == '\t')
            ++scan_pos_;
        else if (SeesPair('/', '/'))
        {
            in_comment = true;
            scan_pos_ += 2;
        }
        else if (SeesPair('/', '*'))
            SkipBlockComment();
        else
            return;
    }
}

// From "/*" past the next "*/", counting the lines inside; without one, to the end of the
// range. Annotations are not looked for inside.
void Tokenizer::SkipBlockComment()
{
    scan_pos_ += 2;
    while (scan_pos_ < end_)
    {
        if (IsLineBreak(text_[scan_pos_]))
            PassLineBreak();
        else if (SeesPair('*', '/'))
        {
            scan_pos_ += 2;
            return;
        }
        else
            ++scan_pos_;
    }
}

// At the start of a line: "/*meta:NAME:LINE*/" renames the script and sets the line counter.
void Tokenizer::ReadAnnotation()
{
    if (end_ - scan_pos_ <= 10 ||
        text_.substr(scan_pos_, kAnnotationOpening.size()) != kAnnotationOpening)
        return;

    const int content_start = scan_pos_ + static_cast<int>(kAnnotationOpening.size());
    const std::string_view rest = text_.substr(content_start, end_ - content_start);
    const size_t closing = rest.find(kAnnotationClosing);
    if (closing == std::string_view::npos)
    {
        scan_pos_ = end_;
        return;
    }
    scan_pos_ = content_start + static_cast<int>(closing + kAnnotationClosing.size());

    const std::string_view content = rest.substr(0, closing);
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = content.substr(0, colon);
    const std::string line_text(content.substr(colon + 1));
    if (name.empty() || line_text.empty())
        return;
    script_name_.assign(name);
    line_ = SaturateToInt(std::strtol(line_text.c_str(), nullptr, 10));
    line_start_ = scan_pos_;
}

void Tokenizer::Advance()
{
    RestoreLinePosition(next_end_);
    SkipBlanksAndComments();
    previous_ = std::move(current_);
    previous_end_ = token_end_;
    current_ = std::move(next_);
    token_end_ = next_end_;
}

bool Tokenizer::ReadToken(bool expand)
{
    if (!need_next_)
    {
        need_next_ = true;
        if (expand)
            Advance();
        return true;
    }

    next_ = TokenState();
    next_.line = line_;
    next_.column = scan_pos_ - line_start_;
    next_.end = scan_pos_;
    const bool scanned = scan_pos_ < end_;
    if (scanned)
        ScanToken();
    next_end_ = CurrentLinePosition();
    if (expand)
        Advance();
    return scanned;
}

void Tokenizer::ScanToken()
{
    const int start = scan_pos_;
    const char first = text_[scan_pos_++];
    const bool is_last = scan_pos_ >= end_;
    const char second = is_last ? 0 : text_[scan_pos_];
    int text_start = start;
    int text_end = -1;  // where the text ends when not at the scan position
    int base = 10;

    if (IsIdentifierStart(first))
    {
        next_.kind = kTokenIdentifier;
        ScanIdentifier();
    }
    else if (IsDigit(first))
    {
        next_.kind = kTokenIntegerConstant;
        base = ScanNumber(start, first == '0' ? 8 : 10);
    }
    else if (first == '-' && !is_last && IsDigit(second))
    {
        next_.kind = kTokenIntegerConstant;
        base = ScanNumber(start, 10);
    }
    else if (first == '-' && !is_last && second == '.')
    {
        next_.kind = kTokenFloatConstant;
        ++scan_pos_;
        ScanNumber(start, 10);
    }
    else if (first == '.' && !is_last && second != '.')
    {
        next_.kind = kTokenFloatConstant;
        ScanNumber(start, 10);
    }
    else if (first == '"')
    {
        next_.kind = kTokenStringConstant;
        text_start = scan_pos_;
        text_end = ScanString();
    }
    else
        ScanOperator(first);

    FinishToken(text_start, text_end < 0 ? scan_pos_ : text_end, base);
}

void Tokenizer::ScanIdentifier()
{
    while (scan_pos_ < end_ && IsIdentifierCharacter(text_[scan_pos_]))
        ++scan_pos_;
}

// Extends an integer or float constant (next_.kind says which it is so far); returns the base.
int Tokenizer::ScanNumber(int start, int base)
{
    bool has_point = next_.kind == kTokenFloatConstant;
    bool has_exponent = false;
    while (scan_pos_ < end_)
    {
        const char c = text_[scan_pos_];
        if (next_.kind == kTokenIntegerConstant)
        {
            const int index = scan_pos_ - start;
            if (c == '.')
            {
                next_.kind = kTokenFloatConstant;
                has_point = true;
                ++scan_pos_;
            }
            else if ((c == 'x' || c == 'X') && index == 1)
            {
                base = 16;
                ++scan_pos_;
            }
            else if (c == 'e' && index != 1)
            {
                next_.kind = kTokenFloatConstant;
                if (!TakeExponent())
                    break;
                has_exponent = true;
            }
            else if (IsDigitOfBase(c, base))
                ++scan_pos_;
            else
                break;
        }
        else if (IsDigit(c))
            ++scan_pos_;
        else if (c == '.' && !has_point && !has_exponent)
        {
            has_point = true;
            ++scan_pos_;
        }
        else if (c == 'e' && !has_exponent)
        {
            if (!TakeExponent())
                break;
            has_exponent = true;
        }
        else
            break;
    }
    return base;
}

// At an 'e': takes it alone at the end of the range, or with a following digit or sign.
bool Tokenizer::TakeExponent()
{
    if (scan_pos_ + 1 >= end_)
    {
        ++scan_pos_;
        return true;
    }
    const char after = text_[scan_pos_ + 1];
    if (!IsDigit(after) && after != '+' && after != '-')
        return false;
    scan_pos_ += 2;
    return true;
}

// After the opening quote; returns where the text ends (before the closing quote).
int Tokenizer::ScanString()
{
    while (scan_pos_ < end_)
    {
        char c = text_[scan_pos_];
        if (c == '"')
        {
            ++scan_pos_;
            return scan_pos_ - 1;
        }
        if (c == '\\')
        {
            // The escaped character goes with the backslash, so \" does not end the string.
            ++scan_pos_;
            if (scan_pos_ >= end_)
                break;
            c = text_[scan_pos_];
        }
        // Line breaks inside a string still count, so later messages name the right line.
        if (IsLineBreak(c))
            PassLineBreak();
        else
            ++scan_pos_;
    }
    return end_;
}

// The operator rules; the scan position is after the first character.
void Tokenizer::ScanOperator(char first)
{
    next_.kind = CharacterTokenKind(first);
    if (scan_pos_ >= end_)
        return;
    const char second = text_[scan_pos_];
    const bool third_is_in_range = scan_pos_ + 1 < end_;
    const char third = third_is_in_range ? text_[scan_pos_ + 1] : 0;

    if ((first == '<' || first == '>') && second == first)
    {
        const bool assigns = third_is_in_range && third == '=';
        if (first == '<')
            next_.kind = assigns ? kTokenAssignLeftShift : kTokenLeftShift;
        else
            next_.kind = assigns ? kTokenAssignRightShift : kTokenRightShift;
        scan_pos_ += assigns ? 2 : 1;
        return;
    }
    for (const PairOperator &pair : kPairOperators)
    {
        if (pair.first == first && pair.second == second)
        {
            next_.kind = pair.kind;
            ++scan_pos_;
            return;
        }
    }
    if (first == '-')
    {
        // "-=" stays '-' followed by '='.
        if (second == '-' || second == '>')
        {
            next_.kind = second == '-' ? kTokenDecrement : kTokenPointerMember;
            ++scan_pos_;
        }
        return;
    }
    if (first == '.' && second == '.')
    {
        if (third_is_in_range && third == '.')
        {
            next_.kind = kTokenEllipsis;
            scan_pos_ += 2;
        }
        return;
    }
    if (second == '=')
    {
        for (const AssignmentOperator &assignment : kAssignmentOperators)
        {
            if (assignment.first == first)
            {
                next_.kind = assignment.kind;
                ++scan_pos_;
                return;
            }
        }
    }
}

void Tokenizer::FinishToken(int text_start, int text_end, int base)
{
    next_.text.assign(text_.substr(text_start, text_end - text_start));
    next_.end = scan_pos_;
    switch (next_.kind)
    {
        case kTokenFloatConstant:
            if (next_.text == ".")
            {
                next_.kind = CharacterTokenKind('.');
                break;
            }
            next_.decimal = ReadCLocaleDouble(next_.text);
            next_.number = TruncateToInt(next_.decimal);
            next_.boolean = next_.number != 0;
            break;
        case kTokenIntegerConstant:
            next_.number = SaturateToInt(std::strtol(next_.text.c_str(), nullptr, base));
            next_.decimal = next_.number;
            next_.boolean = next_.number != 0;
            break;
        case kTokenIdentifier:
            if (CompareTextNoCase(next_.text, "true") == 0 ||
                CompareTextNoCase(next_.text, "false") == 0)
            {
                next_.kind = kTokenBooleanConstant;
                next_.boolean = CompareTextNoCase(next_.text, "true") == 0;
            }
            break;
        case kTokenStringConstant:
            Unescape(next_.text);
            break;
        default:
            break;
    }
}

bool Tokenizer::AcceptToken(TokenKind kind)
{
    if (!ReadToken(false))
        return false;
    if (next_.kind == kind || (next_.kind == kTokenIntegerConstant && kind == kTokenFloatConstant))
    {
        Advance();
        return true;
    }
    need_next_ = false;
    return false;
}

void Tokenizer::ExpectToken(TokenKind kind)
{
    if (AcceptToken(kind))
        return;
    // The offending token (or the end of input) becomes current, so the message carries its place.
    ReadToken(true);
    const TokenKind got = current_.kind;
    if (got == kTokenNone)
        Report(kTokenizerError, "Unexpected end of script.");
    else if (IsNamedKind(kind) && IsNamedKind(got))
        Report(kTokenizerError, "Expected '%s' but got '%s' instead.", KindName(kind),
               KindName(got));
    else if (IsNamedKind(kind))
        Report(kTokenizerError, "Expected '%s' but got '%c' instead.", KindName(kind), got);
    else if (IsNamedKind(got))
        Report(kTokenizerError, "Expected '%c' but got '%s' instead.", kind, KindName(got));
    else
        Report(kTokenizerError, "Expected '%c' but got '%c' instead.", kind, got);
}

void Tokenizer::StepBack()
{
    next_ = std::move(current_);
    next_end_ = token_end_;
    current_ = previous_;
    token_end_ = previous_end_;
    // Scanning continues after the stepped-back token once it has been read again.
    RestoreLinePosition(token_end_);
    need_next_ = false;
}

void Tokenizer::SkipRestOfLine()
{
    need_next_ = true;
    RestoreLinePosition(token_end_);
    while (scan_pos_ < end_ && !IsLineBreak(text_[scan_pos_]))
        ++scan_pos_;
    if (scan_pos_ < end_)
    {
        PassLineBreak();
        ReadAnnotation();
    }
    SkipBlanksAndComments();
}

void Tokenizer::Report(int level, const char *format, ...)
{
    // The caller's message is formatted on its own, so a '%' in the script name is never read
    // as a conversion.
    char message[kMessageBufferSize];
    va_list values;
    va_start(values, format);
    FormatMessageText(message, kMessageBufferSize, format, values);
    va_end(values);

    const char *const level_word =
        level == kTokenizerError ? "Error" : (level == kTokenizerWarning ? "Warning" : "Notice");
    const std::string text = FormatText("%s:%d:%d:%s: %s\n", script_name_.c_str(), current_.line,
                                        current_.column, level_word, message);
    if (level == kTokenizerError)
        ExitWithError("%s", text.c_str());
    else if (level == kTokenizerWarning)
        PrintWarning("%s", text.c_str());
    else
        PrintMessage("%s", text.c_str());
}
