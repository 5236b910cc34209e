// The 2D drawing state of the screens: what the frame drawer latches for everything drawn in
// one frame.
//
// For now it holds the drawing tic alone: the game tic counter latched at the start of each
// frame, which the liquid swirl and the hall-of-mirrors placeholder read so that every
// picture of one frame shows the same moment. Main thread only.

#pragma once

#include <cstdint>

extern int32_t hud_tic_;
