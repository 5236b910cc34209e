// The wrap modes an upload must choose, shared by the recorded and the real-GL tests.

#pragma once

#include <SDL2/SDL_opengl.h>

#include "morv/images/texture_upload.h"

struct TextureWrapCase
{
    int flags;
    int dumb_clamp;  // renderer_dumb_clamp
    GLint want;
};

constexpr TextureWrapCase kTextureWrapCases[] = {
    {kTextureClamp, 0, GL_CLAMP_TO_EDGE},
    {kTextureClamp, 1, GL_CLAMP},
    {0, 1, GL_REPEAT},
};
