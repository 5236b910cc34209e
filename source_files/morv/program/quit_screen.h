// The quit screen: the 80 x 25 text-mode picture (ENDOOM) that the console can show and the
// quit question draws when show_endoom is on.
//
// CreateQuitScreen loads it once at start-up from the first of ENDOOM, ENDTEXT, ENDBOOM and
// ENDSTRF that exists (a lump, or a package file of that stem with the extension ".bin"); a
// missing or malformed one is reported in the console and simply absent afterwards. Its rows
// are quit_lines (core/quit_lines.h). Main thread only.

#pragma once

void CreateQuitScreen();
