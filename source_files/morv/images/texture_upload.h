// Texture upload: every texture the program makes from a picture is made here.
//
// UploadImageAsTexture shrinks an RGB or RGBA picture to what the GL implementation and the
// pixel budget allow, chooses wrap mode and filters, and uploads it with its mipmap levels
// when asked. Callers: the texture cache, overlays and crosshairs, screen wipes, colourmap
// lighting tables and model skins. Every GL call goes through render_state; the buffer is
// shrunk and thresholded in place and stays the caller's. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

class ImageBuffer;

enum TextureFlags : int
{
    kTextureSmooth = 1,  // linear filtering
    kTextureClamp = 2,   // clamp at the borders instead of repeating
    kTextureMipmap = 4,  // build mipmap levels
    kTextureMasked = 8,  // alpha is all or nothing; shrunk levels are thresholded
};

// The new GL texture name. A buffer that is not RGB or RGBA is an internal error.
GLuint UploadImageAsTexture(ImageBuffer *img, int flags, int pixel_budget);
