// Shared surfaces of the lighting tests: a wall strip and a floor or ceiling rectangle, each
// with its four vertices and its pass counter, as the walls and planes hand them over.

#pragma once

#include <cstring>

#include "morv/render/surface_lighting.h"

// A wall from (x1, y1) to (x2, y2), 0 to 128 high: texture s along the wall from (x1, y1),
// t over the height. The normal stays zero for the test to set.
struct WallStrip
{
    WallStrip(float x1, float y1, float x2, float y2, GLuint texture, int blending, int first_pass)
        : pass(first_pass)
    {
        const float corners[4][3] = {{x1, y1, 0}, {x1, y1, 128}, {x2, y2, 128}, {x2, y2, 0}};
        std::memcpy(vertices, corners, sizeof(vertices));
        surface.vertices = vertices;
        surface.vertex_count = 4;
        surface.shape = GL_POLYGON;
        surface.base_colour = 0xFFFFFFFF;
        surface.reference_x = x1;
        surface.reference_y = y1;
        surface.direction_x = x2 - x1;
        surface.direction_y = y2 - y1;
        surface.s_scale = 1;
        surface.t_scale = 1.0f / 128;
        surface.pass = SurfacePass{texture, 1.0f, blending, false, &pass};
    }
    float vertices[4][3];
    WallSurface surface = {};
    int pass;
};

// The rectangle from (x1, y1) to (x2, y2) at the given height, with the plane normal's z
// (1 a floor, -1 a ceiling) and the texture one unit a texel, 64 square.
struct PlaneRectangle
{
    PlaneRectangle(float x1, float y1, float x2, float y2, float height, float normal_z,
                   GLuint texture, int first_pass)
        : pass(first_pass)
    {
        const float corners[4][3] = {
            {x1, y1, height}, {x2, y1, height}, {x2, y2, height}, {x1, y2, height}};
        std::memcpy(vertices, corners, sizeof(vertices));
        surface.vertices = vertices;
        surface.vertex_count = 4;
        surface.shape = GL_POLYGON;
        surface.base_colour = 0xFFFFFFFF;
        surface.normal[2] = normal_z;
        surface.width = surface.height = 64;
        surface.matrix[0] = surface.matrix[3] = 1;
        surface.plane_height = height;
        surface.pass = SurfacePass{texture, 1.0f, 0, false, &pass};
    }
    float vertices[4][3];
    PlaneSurface surface = {};
    int pass;
};
