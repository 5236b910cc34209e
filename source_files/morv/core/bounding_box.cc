// Two-dimensional bounding boxes.

#include "morv/core/bounding_box.h"

#include <cfloat>

void ResetBoundingBox(float *box)
{
    box[kBoundingBoxTop] = -FLT_MAX;
    box[kBoundingBoxBottom] = FLT_MAX;
    box[kBoundingBoxLeft] = FLT_MAX;
    box[kBoundingBoxRight] = -FLT_MAX;
}

// The four tests are independent (no else): an empty box is widened on every side at once.
void GrowBoundingBox(float *box, const float x, const float y)
{
    if (x < box[kBoundingBoxLeft])
        box[kBoundingBoxLeft] = x;
    if (x > box[kBoundingBoxRight])
        box[kBoundingBoxRight] = x;
    if (y < box[kBoundingBoxBottom])
        box[kBoundingBoxBottom] = y;
    if (y > box[kBoundingBoxTop])
        box[kBoundingBoxTop] = y;
}
