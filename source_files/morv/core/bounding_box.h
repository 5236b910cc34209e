// Two-dimensional bounding boxes: four floats indexed by the sides below.
//
// Level set-up and the renderer keep boxes as plain float[4] arrays. A reset box is empty
// (its sides are the wrong way round at the float limits), so the first point it is grown by
// sets all four sides.

#pragma once

enum BoundingBoxSide
{
    kBoundingBoxTop = 0,     // largest y
    kBoundingBoxBottom = 1,  // smallest y
    kBoundingBoxLeft = 2,    // smallest x
    kBoundingBoxRight = 3,   // largest x
};

// Top and right to -FLT_MAX, bottom and left to FLT_MAX.
void ResetBoundingBox(float *box);

// Widens the box to hold the point (x, y).
void GrowBoundingBox(float *box, float x, float y);
