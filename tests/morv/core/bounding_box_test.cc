// Bounding boxes: the empty box and widening it point by point.

#include "morv/core/bounding_box.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{
// An empty box holds inverted limits, so the first point passes all four sides and sets them, with
// no special case for an empty box. After that a point moves just the sides it lies beyond. The
// first coordinate feeds left and right, the second bottom and top, with top as the larger value.
TEST(BoundingBoxTest, ResetBoxIsEmptyAtTheFloatLimits)
{
    float box[4] = {1, 2, 3, 4};
    ResetBoundingBox(box);
    EXPECT_EQ(box[kBoundingBoxTop], -FLT_MAX);
    EXPECT_EQ(box[kBoundingBoxBottom], FLT_MAX);
    EXPECT_EQ(box[kBoundingBoxLeft], FLT_MAX);
    EXPECT_EQ(box[kBoundingBoxRight], -FLT_MAX);
}

TEST(BoundingBoxTest, FirstPointSetsAllFourSides)
{
    float box[4];
    ResetBoundingBox(box);
    GrowBoundingBox(box, 3, -2);
    EXPECT_EQ(box[kBoundingBoxTop], -2);
    EXPECT_EQ(box[kBoundingBoxBottom], -2);
    EXPECT_EQ(box[kBoundingBoxLeft], 3);
    EXPECT_EQ(box[kBoundingBoxRight], 3);
}

TEST(BoundingBoxTest, LaterPointsWidenOnlyTheSidesTheyPass)
{
    float box[4];
    ResetBoundingBox(box);
    GrowBoundingBox(box, 3, -2);
    GrowBoundingBox(box, -5, 10);
    GrowBoundingBox(box, 0, 0);  // inside: changes nothing
    // Only the right side moves, from 3 to 7, because 1 already lies between -2 and 10.
    GrowBoundingBox(box, 7, 1);
    EXPECT_EQ(box[kBoundingBoxTop], 10);
    EXPECT_EQ(box[kBoundingBoxBottom], -2);
    EXPECT_EQ(box[kBoundingBoxLeft], -5);
    EXPECT_EQ(box[kBoundingBoxRight], 7);
}
}  // namespace
