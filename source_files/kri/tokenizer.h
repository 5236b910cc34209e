// Tokenizer: the platform library's text scanner for small C-like languages.
//
// Used by the configuration reader, the UDMF TEXTMAP reader, the MUSINFO reader, the node builder
// and the UMAPINFO reader. It splits a text into identifiers, string, integer, float and boolean
// constants, multi-character operators and single characters, keeps one token of look-ahead and
// one of history, and counts lines and columns for messages. Blanks, "//" comments, "/* */"
// comments (whose lines are counted; an unclosed one runs to the end of the text) and a
// leading UTF-8 byte-order mark are skipped. A line that starts with "/*meta:NAME:LINE*/"
// renames the script to NAME and continues counting at line LINE.
//
// Rules a caller must know:
// - The text is not copied: it must outlive the tokenizer.
// - After each successful read the current token is in `current_`; callers read its fields
//   directly. `previous_` holds the token before it.
// - A single character is a token whose kind is its own character code; AcceptToken and
//   ExpectToken take such a character directly.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kri/message.h"

enum TokenKind : uint8_t
{
    kTokenIdentifier = 0,           // letters, digits, '_'
    kTokenStringConstant = 1,       // "...", text without quotes and with escapes resolved
    kTokenIntegerConstant = 2,      // 12, -3, 017 (octal), 0x1F
    kTokenFloatConstant = 3,        // 1.5, .5, 2e10
    kTokenBooleanConstant = 4,      // true, false in any case
    kTokenLogicalAnd = 5,           // &&
    kTokenLogicalOr = 6,            // ||
    kTokenEquals = 7,               // ==
    kTokenNotEquals = 8,            // !=
    kTokenGreaterThanOrEquals = 9,  // >=
    kTokenLessThanOrEquals = 10,    // <=
    kTokenLeftShift = 11,           // <<
    kTokenRightShift = 12,          // >>
    kTokenIncrement = 13,           // ++
    kTokenDecrement = 14,           // --
    kTokenPointerMember = 15,       // ->
    kTokenScopeResolution = 16,     // ::
    kTokenMacroConcatenation = 17,  // ##
    kTokenAssignSum = 18,           // +=
    kTokenAssignDifference = 19,    // never produced: "-=" is '-' followed by '='
    kTokenAssignProduct = 20,       // *=
    kTokenAssignQuotient = 21,      // /=
    kTokenAssignModulus = 22,       // %=
    kTokenAssignLeftShift = 23,     // <<=
    kTokenAssignRightShift = 24,    // >>=
    kTokenAssignBitwiseAnd = 25,    // &=
    kTokenAssignBitwiseOr = 26,     // |=
    kTokenAssignExclusiveOr = 27,   // ^=
    kTokenEllipsis = 28,            // ...
    kTokenAnnotationStart = 29,     // never produced: "/*" starts a comment
    kTokenAnnotationEnd = 30,       // */
    kTokenNone = 255,               // no token: end of input
};

// The kind that a single character stands for.
constexpr TokenKind CharacterTokenKind(char character)
{
    return static_cast<TokenKind>(static_cast<uint8_t>(character));
}

// One scanned token.
struct TokenState
{
    std::string text;      // the token's characters (a string constant without quotes, unescaped)
    int number = 0;        // integer and float constants
    double decimal = 0;    // integer and float constants
    bool boolean = false;  // integer, float and boolean constants (numbers: not 0)
    TokenKind kind = kTokenNone;
    int line = 0;    // line on which the token starts, from 1
    int column = 0;  // offset from the start of its line, from 0
    int end = 0;     // position right after the token's last character
};

// Report levels.
constexpr int kTokenizerError = 0;    // fatal
constexpr int kTokenizerWarning = 1;  // PrintWarning
constexpr int kTokenizerNotice = 2;   // PrintMessage (any other level too)

class Tokenizer
{
public:
    // Scans text up to `end` (the whole text when end is 0); leading blanks and comments are
    // skipped at once.
    explicit Tokenizer(std::string_view text, int end = 0);
    ~Tokenizer();

    Tokenizer(const Tokenizer &) = delete;
    Tokenizer &operator=(const Tokenizer &) = delete;

    // Scans the next token; with expand set (as readers always pass) it becomes current_.
    // False at the end of the range, where current_ then has kind kTokenNone.
    bool ReadToken(bool expand = true);

    // Consumes the next token when it is of the wanted kind (an integer also counts as a float);
    // otherwise leaves it pending for the next read and returns false.
    bool AcceptToken(TokenKind kind);
    bool AcceptToken(char character) { return AcceptToken(CharacterTokenKind(character)); }

    // As AcceptToken, but a mismatch is fatal with the offending token's position.
    void ExpectToken(TokenKind kind);
    void ExpectToken(char character) { ExpectToken(CharacterTokenKind(character)); }

    // Undoes one advance: the current token becomes pending again. Only one step back is possible.
    void StepBack();

    // Resumes scanning at the first token after the line on which the current token ends.
    void SkipRestOfLine();

    // True while the scan position is before the end (a pending look-ahead is not considered).
    bool HasMoreInput() const { return scan_pos_ < end_; }

    // "NAME:LINE:COLUMN:Error|Warning|Notice: message\n" at the current token's position.
    void Report(int level, const char *format, ...) KRI_PRINTF_FORMAT(3, 4);

    TokenState current_;
    TokenState previous_;

private:
    // A scan position with the line counters that belong to it.
    struct LinePosition
    {
        int position = 0;
        int line = 1;
        int line_start = 0;
    };

    void Advance();
    void SkipBlanksAndComments();
    void SkipBlockComment();
    bool SeesPair(char first, char second) const;  // the two characters at the scan position
    void PassLineBreak();
    void ReadAnnotation();
    void ScanToken();
    void ScanIdentifier();
    int ScanNumber(int start, int base);
    bool TakeExponent();
    int ScanString();
    void ScanOperator(char first);
    void FinishToken(int text_start, int text_end, int base);
    LinePosition CurrentLinePosition() const;
    void RestoreLinePosition(const LinePosition &where);

    std::string_view text_;
    int end_ = 0;
    int scan_pos_ = 0;
    int line_ = 1;
    int line_start_ = 0;
    LinePosition token_end_;     // where current_ ends, with its line counters
    LinePosition previous_end_;  // the same for previous_
    LinePosition next_end_;      // the same for next_
    bool need_next_ = true;
    TokenState next_;
    std::string script_name_;
};
