// The title sequence and the start-up screen.
//
// While data loads, the start-up screen shows a title picture with a black panel on which
// the latest 15 progress lines appear (AddStartupMessage, core/startup_messages.h, redraws it
// at once through the draw_startup_screen seam). Without a game from the command line the
// title sequence cycles the title pictures of every game definition whose first map is
// loaded, each for the game's title_time_. The start-up picture, the menu backdrop
// (screens/title_picture.h) and the title pages are chosen by one stepping rule: game
// definitions in order, each with its title_pictures_, games whose first map is missing
// skipped, at most 100 steps. Main thread only.

#pragma once

#include <list>
#include <string>

class Image;

constexpr int kTitlePageRestart = 29999;  // the next step starts over with the next game
constexpr int kTitleSteps = 100;

extern Image *startup_title_image;
extern Image *title_image;  // the title page shown now, or null
extern int title_page;
extern int title_game;
extern int title_countdown;

void DrawStartupScreen(const std::list<std::string> &lines);
// The text a start-up line shows: longer than 32 characters, its first 29 and "...".
std::string StartupLineText(const std::string &line);

void MakeMenuBackdrop();  // right after the start-up picture is found
// The start-up picture (FindStartupTitlePicture) and the menu backdrop, the start-up step.
void FindStartupTitlePictures();
void AdvanceTitlePage();

// Binds the program's seams of the start-up screen and the title sequence
// (core/program_seams.h): draw_startup_screen to DrawStartupScreen, and
// FindStartupTitlePicture, BeginTitleSequence and TitleSequenceTicker.
void BindTitleSequenceSeams();
