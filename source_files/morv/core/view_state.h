// The view the renderer draws from, and the renderer's settings of the frame.
//
// ViewState is one global record: the 3D view set-up writes it every frame and everything
// else in the renderer reads it (the backend's matrices, the render units' culling fog). It
// holds here what the matrix set-up reads; the view set-up fills it before every 3D frame.
// Main thread only.

#pragma once

#include <cstdint>

#include "kri/bam_angle.h"
#include "kri/colour.h"

class Colourmap;
class ConsoleVariable;
struct MapObject;
struct Subsector;
struct region_properties_t;

struct ViewWindow
{
    int x;  // screen pixels, y from the bottom of the screen
    int y;
    int width;
    int height;
};

struct ViewState
{
    ViewWindow view_window_;
    float x_, y_, z_;          // eye position
    BAMAngle angle_;           // view direction
    BAMAngle vertical_angle_;  // pitch: 0 level, small positive up, wrapping below zero
    float x_slope_;            // widen factor times the tangent of half the horizontal view
    float y_slope_;            // tangent of half the vertical view
    float forward_[3];         // unit vector of the view direction
    float sine_, cosine_;      // of angle_
    float swirl_time_;         // level time in tics / 100
    float swirl_sine_;         // sine-table value of the level time (liquid bob and swirl)

    // The view effects of the frame: the colourmap that replaces every sector colourmap (or
    // null), the light added to every surface (0..255) and the vertex colour multipliers.
    const Colourmap *view_colourmap_;
    int view_extra_light_;
    float light_red_ = 1.0f, light_green_ = 1.0f, light_blue_ = 1.0f;

    // The camera and what the view set-up derives from it.
    MapObject *camera_;
    float up_[3], right_[3];           // orientation: up and right of the view
    float pitch_half_tangent_;         // tan of minus half the pitch (sprites read it)
    Subsector *subsector_;             // the camera's
    region_properties_t *properties_;  // region properties at the eye
    int height_zone_;                  // 0 no height sector; 1 eye above it, 2 between, 3 below
    bool zoomed_;                      // the camera player's zoom_fov is positive
    float widen_;                      // the widening factor as passed
    // The angular clip window relative to angle_ (left positive); a scope of kBAMAngle180
    // means no angular clipping.
    BAMAngle clip_left_, clip_right_, clip_scope_;
    int frames_drawn_;  // 3D frames since ResetRenderFrameCount
};

extern ViewState view_state;

// The view roll in degrees, which the player code raises while the console player lies dead.
extern float view_roll;

// The sky code's average colour of the top of the sky (the culling fog's default colour).
extern PackedColour sky_top_colour;

extern ConsoleVariable renderer_near_clip;
extern ConsoleVariable renderer_far_clip;  // its float value is set every frame
extern ConsoleVariable draw_culling;       // distance culling with linear fog instead of unit fog
extern ConsoleVariable draw_culling_distance;  // 1000 to 16000
extern ConsoleVariable cull_fog_color;         // 0 sky, 1 light grey, 2 dark grey, 3 black
