// The title sequence and the start-up screen.
//
// While data loads, the start-up screen shows a title picture with a black panel on which
// the latest 15 progress lines appear (AddStartupMessage redraws it at once). Without a game
// from the command line the title sequence cycles the title pictures of every game
// definition whose first map is loaded, each for the game's title_time_. The start-up picture,
// the menu backdrop and the title pages are chosen by one stepping rule: game definitions in
// order, each with its title_pictures_, games whose first map is missing skipped, at most 100
// steps. Main thread only.

#pragma once

#include <list>
#include <string>

class Image;

constexpr int kTitlePageRestart = 29999;  // the next step starts over with the next game
constexpr int kTitleSteps = 100;
constexpr int kStartupMessageLines = 15;

extern std::list<std::string> startup_messages;  // oldest first
extern Image *startup_title_image;
extern Image *menu_backdrop;  // a grey copy of a title picture, owned here; or null
extern Image *title_image;    // the title page shown now, or null
extern int title_page;
extern int title_game;
extern int title_countdown;

void AddStartupMessage(const std::string &text);
void DrawStartupScreen(const std::list<std::string> &lines);
// The text a start-up line shows: longer than 32 characters, its first 29 and "...".
std::string StartupLineText(const std::string &line);

void FindStartupTitlePicture();
void MakeMenuBackdrop();  // right after FindStartupTitlePicture
// Both of the above, the start-up step.
void FindStartupTitlePictures();
void BeginTitleSequence();
void TitleSequenceTicker();
void AdvanceTitlePage();

// The title picture (and with title_scaling its blurred copy over the borders) at the full
// virtual height; the start-up screen and the title screen both draw it.
void DrawTitlePicture(Image *image);
