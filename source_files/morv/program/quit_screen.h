// The quit screen: the 80 x 25 text-mode picture (ENDOOM) that the console can show and the
// quit question draws when show_endoom is on.
//
// CreateQuitScreen loads it once at start-up from the first of ENDOOM, ENDTEXT, ENDBOOM and
// ENDSTRF that exists (a lump, or a package file of that stem with the extension ".bin"); a
// missing or malformed one is reported in the console and simply absent afterwards. Each row
// is a ConsoleLine holding 160 bytes: 80 pairs of a code page 437 character and an attribute
// (bits 0-3 colour, bits 4-6 background, bit 7 blink). Main thread only.

#pragma once

#include "morv/core/console.h"

constexpr int kQuitScreenRows = 25;
constexpr int kQuitScreenColumns = 80;
constexpr int kQuitScreenBytes = kQuitScreenRows * kEndoomRowBytes;  // 4000

// One row each from the top; all null without a usable quit screen.
extern std::unique_ptr<ConsoleLine> quit_lines[kQuitScreenRows];

void CreateQuitScreen();
// Empties quit_lines (tests, and a second start-up).
void ClearQuitScreen();
