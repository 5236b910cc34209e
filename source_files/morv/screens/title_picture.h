// The title picture as the screens draw it, and the menu backdrop made from one.
//
// The title sequence (program/title_sequence.h) chooses the pictures and makes the backdrop;
// the start-up screen, the title screen, the finale and the intermission draw a title picture
// with DrawTitlePicture, and the save and load pages draw the backdrop. Main thread only.

#pragma once

class Image;

// A grey copy of a title picture, made (and owned) by the title sequence; or null.
extern Image *menu_backdrop;

// The title picture (and with title_scaling its blurred copy over the borders) at the full
// virtual height.
void DrawTitlePicture(Image *image);
