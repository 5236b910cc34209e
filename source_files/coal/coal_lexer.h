// The COAL lexer: turns a NUL-terminated source text into names, punctuation and
// immediates (number, vector and string literals), one token of look-ahead at a time.
//
// The compiler owns one Lexer in its state and reads the current token from its fields.
// Lexical errors end the program through the fatal path as "source:line: message" (Error),
// which the compiler uses for its own errors too, since the lexer knows the line. No token
// or literal text is ever written past its buffer: a longer one is "token too long".

#pragma once

#include <cstdarg>

#include "coal/coal_program.h"
#include "kri/message.h"

namespace coal
{
constexpr int kTokenTextBytes = 2048;
constexpr int kImmediateTextBytes = 2048;

enum TokenKind
{
    kTokenEndOfText = 0,  // text "(EOF)"
    kTokenName = 1,
    kTokenPunctuation = 2,
    kTokenImmediate = 3,  // immediate_type says float, vector or string
};

// Formats the message and ends the program with "source:line: message".
[[noreturn]] void StopWithCompileError(const char *source_name, int line, const char *format,
                                       va_list values);

struct Lexer
{
    // Starts at the beginning of a text: line 1, no token read yet.
    void Start(const char *text, const char *name);
    // Reads the next token into the fields below.
    void Lex();

    // The current token is this name or punctuation (never an immediate).
    bool Is(const char *text) const;
    [[noreturn]] void Error(const char *format, ...) const KRI_PRINTF_FORMAT(2, 3);

    const char *source_name = nullptr;
    const char *parse_p = nullptr;  // next character to read
    int line = 0;
    int tokens_on_line = 0;
    int token_kind = kTokenEndOfText;
    bool first_on_line = false;
    int token_length = 0;
    char token_text[kTokenTextBytes] = {};
    const TypeRecord *immediate_type = nullptr;
    double immediate_value[3] = {};
    char immediate_text[kImmediateTextBytes] = {};

private:
    void SkipBlanksAndComments();
    void AppendTokenCharacter(char c);
    void ReadString();
    void ReadVector();
    void ReadNumber();
    void ReadName();
    void ReadPunctuation();
    double ReadNumberText(char *text, int &length, int capacity);
};
}  // namespace coal
