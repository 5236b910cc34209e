// Where the movie player puts a movie: a table of scaling modes, screen and movie sizes with
// the quad each gets (x1, y1 at the bottom left, x2, y2 at the top right, in pixels).

#include <gtest/gtest.h>

#include "ddf/movie.h"
#include "morv/core/input.h"
#include "morv/core/input_responders.h"
#include "morv/movie/movie_state.h"

namespace
{
TEST(MoviePlacement, ScalingModesPutTheQuadWhereTheTableSays)
{
    struct Case
    {
        int scaling;
        int width, height;                // the movie
        int screen_width, screen_height;  // the screen
        MovieQuad quad;
    };
    const Case cases[] = {
        // AUTO: within 10 % of the movie's aspect the screen is filled...
        {kMovieScalingAuto, 320, 240, 640, 480, {0, 0, 640, 480}},
        {kMovieScalingAuto, 320, 240, 640, 437, {0, 0, 640, 436}},  // 9.8 % wider
        {kMovieScalingAuto, 320, 240, 640, 528, {0, 0, 640, 528}},  // 9.1 % narrower
        // ...further off it is drawn at full height with its own aspect, centred.
        {kMovieScalingAuto, 320, 240, 640, 432, {32, 0, 608, 432}},  // 11.1 % wider
        {kMovieScalingAuto, 320, 240, 1280, 720, {160, 0, 1120, 720}},
        // A movie wider than the screen overflows left and right.
        {kMovieScalingAuto, 640, 240, 640, 480, {-320, 0, 960, 480}},
        // NONE: the movie's own size, centred; on a smaller screen its centre shows.
        {kMovieScalingNone, 320, 240, 640, 480, {160, 120, 480, 360}},
        {kMovieScalingNone, 640, 480, 320, 200, {-160, -140, 480, 340}},
        {kMovieScalingNone, 321, 241, 640, 480, {160, 120, 480, 360}},  // halves truncate
        // ZOOM fills the height at the movie's aspect.
        {kMovieScalingZoom, 320, 240, 640, 480, {0, 0, 640, 480}},
        {kMovieScalingZoom, 352, 240, 640, 400, {27, 0, 613, 400}},
        // STRETCH, and any other value, fills the screen.
        {kMovieScalingStretch, 352, 240, 1280, 720, {0, 0, 1280, 720}},
        {7, 352, 240, 800, 600, {0, 0, 800, 600}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "scaling " << c.scaling << ", movie " << c.width << "x" << c.height
                     << " on " << c.screen_width << "x" << c.screen_height);
        const MovieQuad quad =
            PlaceMovie(c.scaling, c.width, c.height, c.screen_width, c.screen_height);
        EXPECT_EQ(quad.x1, c.quad.x1);
        EXPECT_EQ(quad.y1, c.quad.y1);
        EXPECT_EQ(quad.x2, c.quad.x2);
        EXPECT_EQ(quad.y2, c.quad.y2);
    }
}

TEST(MovieResponder, WithoutAMovieNothingIsEaten)
{
    BindMovieResponder();
    ASSERT_FALSE(playing_movie);
    for (const int type : {kInputEventKeyDown, kInputEventKeyUp, kInputEventMouseMotion})
        EXPECT_FALSE(MovieResponder(InputEvent{type, 32, 0}));
    EXPECT_EQ(MovieSkipHoldTime(), 0);
}
}  // namespace
