// The rows of the quit screen, the 80 x 25 text-mode picture (ENDOOM) that the console can
// show and the quit question draws when show_endoom is on.
//
// Each row is a ConsoleLine holding 160 bytes: 80 pairs of a code page 437 character and an
// attribute (bits 0-3 colour, bits 4-6 background, bit 7 blink). The quit screen's loader
// (program/quit_screen.h) fills them at start-up. Main thread only.

#pragma once

#include <memory>

#include "morv/core/console.h"

constexpr int kQuitScreenRows = 25;
constexpr int kQuitScreenColumns = 80;
constexpr int kQuitScreenBytes = kQuitScreenRows * kEndoomRowBytes;  // 4000

// One row each from the top; all null without a usable quit screen.
extern std::unique_ptr<ConsoleLine> quit_lines[kQuitScreenRows];

// Empties quit_lines (tests, and a second start-up).
void ClearQuitScreen();
