// The 2D drawing primitives: images (whole, stretched, tiled, scrolling), solid and gradient
// boxes, lines and outlines (shape_drawing.h), raw GL textures and the embedded views, all in
// the virtual coordinates of hud_draw_state.h unless said otherwise, with its alignment, scale
// and alpha; the start of a frame's 2D drawing and the scissor stack.
//
// Every picture ends in EmitImageQuad, which turns a screen-space rectangle into one render
// unit with its texture, colour, blending and the liquid effects. Each primitive opens and
// finishes its own unit batch, so primitives are drawn in call order. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <map>
#include <string>

#include "morv/core/screen_seams.h"
#include "morv/render/shape_drawing.h"

class Colourmap;
class Image;
struct MapObject;

// What EmitImageQuad draws: a rectangle in screen pixels, y upwards, (x1, y1) lower-left.
struct HudQuad
{
    float x1, y1, x2, y2;
    Image *image;  // null: a glyph of the current font's atlas
    // For an image ty1 belongs to the lower border, for a font glyph to the upper border.
    float tx1, ty1, tx2, ty2;
    float alpha;
    uint32_t colour;  // packed 0xRRGGBBAA; kHudTextColourNone for none
    float scroll_x, scroll_y;
    bool font_glyph;
};

void EmitImageQuad(HudQuad quad);
// The texture scroll of a quad at the live game tic.
void ApplyImageScroll(float scroll_x, float scroll_y, float *tx1, float *ty1, float *tx2,
                      float *ty2);
// The liquid swirl of a texture coordinate pair at a screen point (swirl layer and thick flag
// of the drawing state apply).
void ApplyLiquidSwirl(float *s, float *t, float x, float y);

void DrawImage(float x, float y, Image *image, const Colourmap *colourmap = nullptr);
void DrawImageWithoutOffsets(float x, float y, Image *image);
void DrawStretchedImage(float x, float y, float w, float h, Image *image, float scroll_x = 0,
                        float scroll_y = 0, const Colourmap *colourmap = nullptr);
void DrawStretchedImageWithoutOffsets(float x, float y, float w, float h, Image *image,
                                      float scroll_x = 0, float scroll_y = 0);
void DrawScrolledImage(float x, float y, Image *image, float scroll_x, float scroll_y);
void DrawScrolledImageWithoutOffsets(float x, float y, Image *image, float scroll_x,
                                     float scroll_y);
void DrawTiledImage(float x, float y, float w, float h, Image *image, float offset_x,
                    float offset_y);
void DrawImageFillHeight(Image *image);  // the full virtual height, centred on x 160
float GetImageDrawWidth(const Image *image);
float GetImageDrawHeight(const Image *image);

// Once per frame before anything is drawn: on the first call makes the font of the font
// definition "DOOM" the default font (fatal without it); then ResetDrawState and hud_tic_ =
// the game tic.
void BeginDrawFrame();

// Clips later drawing to the virtual rectangle intersected with the one on top of the stack.
// With expand set, a rectangle spanning the whole virtual width clips to the whole screen
// width. A full stack is an internal error.
void ScissorStackPush(float x1, float y1, float x2, float y2, bool expand);
// Restores the rectangle below, or switches clipping off; an empty stack is an internal error.
void ScissorStackPop();

// A GL texture over a rectangle in screen pixels, blended by the image rule for `opacity`.
void DrawScreenTexture(float x1, float y1, float x2, float y2, GLuint texture, int opacity,
                       float tx1, float ty1, float tx2, float ty2, float alpha);
void DrawVirtualTexture(float x, float y, float w, float h, GLuint texture, int opacity);

// hud.render_world and hud.render_automap; flags bit 0 keeps the frame to the virtual width.
void DrawWorldView(float x, float y, float w, float h, MapObject *camera, int flags);
void DrawAutomapView(float x, float y, float w, float h, MapObject *camera, int flags);
void GetCastModelPlacement(float *screen_x, float *screen_y, float *scale, float size);

// The blending bits of a picture of that opacity at that alpha.
int ImageBlending(int opacity, float alpha);

// Overlay name (a file stem) to GL texture; the first entry is "None" with texture 0.
extern std::map<std::string, GLuint> overlay_images;
void CollectOverlays();
// Binds FreeOverlayImages (screen_seams.h): deletes every overlay texture; only "None" stays.
void BindOverlaySeams();
