// The intermission's pictures: the statistics of the three game modes, the finished and the
// entering captions, the world map with its animations, marks and pointer. The display calls
// IntermissionDraw once per frame in the intermission game state; nothing here changes the
// intermission's state but the pointer of the leaving phase.
//
// Every caption and label has a picture (WIF, WIENTER, WIOSTK, ...) and a text fallback: the
// picture is drawn only when an add-on supplies it, so the base game's stock pictures give
// way to styled text in the styles "STATS" and "NET STATS". Main thread only.

#pragma once

#include <string>

class Image;
struct WorldMapPosition;

void IntermissionDraw();
void DrawLevelFinished();
void DrawEnteringLevel();
void DrawMapPositions();
// Draws the first of the two pictures (either may be null) that fits inside 320 x 200 at
// the position; when neither fits, the level name goes to the debug file.
void PlacePatchOnLevel(const WorldMapPosition &position, Image *first, Image *second);
// Digits with WINUM pictures, '%' with WIPCNT; other characters are skipped.
void DrawPatchNumber(const char *text, float x, float y);
void DrawTime(int seconds, bool as_text, float x);
float MeasureTime(int seconds, bool as_text);

// The time text: "" for 0, ":42" below a minute, "05:07" below an hour, "Sucks" from an hour.
std::string IntermissionTimeText(int seconds);
