// The start-up messages: the latest progress lines that the start-up screen shows while data
// loads. Main thread only.

#pragma once

#include <list>
#include <string>

constexpr int kStartupMessageLines = 15;

extern std::list<std::string> startup_messages;  // oldest first

// Adds a line (the oldest goes beyond 15) and redraws the start-up screen at once, through
// the program's draw_startup_screen seam (core/program_seams.h).
void AddStartupMessage(const std::string &text);
