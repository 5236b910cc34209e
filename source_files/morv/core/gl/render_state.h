// The render-state cache: the one place through which the program changes OpenGL state.
//
// RenderState keeps a copy of the fixed-function state it last sent and forwards a change
// only when the new value differs, so that the render units, which re-state blending, fog
// and textures for every draw record, cost no redundant GL calls. It also wraps the few GL
// calls that need no cache (scissor, clip planes, pixel transfer) so that every drawing
// module goes through one interface. One instance lives for the whole run, reached through
// `render_state`; its operations are virtual so that another back end (or a test recorder)
// can stand in.
//
// Rules: main thread only. The cache starts at zero, not at GL's defaults, so the first
// request for a zero value is dropped: SetDefaultState of the render backend and Reset put
// GL and the cache into agreement before drawing. After a new GL context the screen-mode
// code re-sends the default state. Every batch of drawing ends in Reset.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>

#include "kri/colour.h"

// The GL functions the cache sends to. They start as the real GL 1.1 entry points; the two
// GL 1.3 ones are fetched through SDL by GetOpenGLEntryPoints. Tests swap in recorders to see
// exactly what reaches GL.
struct GLFunctionTable
{
    void (*enable)(GLenum capability);
    void (*disable)(GLenum capability);
    void (*depth_mask)(GLboolean flag);
    void (*depth_func)(GLenum function);
    void (*color_mask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
    void (*cull_face)(GLenum mode);
    void (*alpha_func)(GLenum function, GLclampf reference);
    void (*active_texture)(GLenum unit);  // GL 1.3, fetched
    void (*bind_texture)(GLenum target, GLuint texture);
    void (*clip_plane)(GLenum plane, const GLdouble *equation);
    void (*polygon_offset)(GLfloat factor, GLfloat units);
    void (*clear)(GLbitfield mask);
    void (*clear_color)(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha);
    void (*fog_i)(GLenum name, GLint value);
    void (*fog_f)(GLenum name, GLfloat value);
    void (*fog_fv)(GLenum name, const GLfloat *values);
    void (*color_4ub)(GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
    void (*blend_func)(GLenum source, GLenum destination);
    void (*tex_env_i)(GLenum target, GLenum name, GLint value);
    void (*tex_parameter_i)(GLenum target, GLenum name, GLint value);
    void (*tex_coord_2fv)(const GLfloat *coordinates);
    void (*multi_tex_coord_2fv)(GLenum unit, const GLfloat *coordinates);  // GL 1.3, fetched
    void (*hint)(GLenum target, GLenum mode);
    void (*line_width)(GLfloat width);
    void (*delete_textures)(GLsizei count, const GLuint *textures);
    void (*front_face)(GLenum mode);
    void (*shade_model)(GLenum mode);
    void (*scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*gen_textures)(GLsizei count, GLuint *textures);
    void (*tex_image_2d)(GLenum target, GLint level, GLint internal_format, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type,
                         const GLvoid *pixels);
    void (*pixel_store_i)(GLenum name, GLint value);
    void (*read_pixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        GLvoid *pixels);
    void (*pixel_zoom)(GLfloat x, GLfloat y);
    void (*flush)();
    // Immediate-mode drawing of the render units.
    void (*begin)(GLenum shape);
    void (*end)();
    void (*vertex_3fv)(const GLfloat *position);
};

extern GLFunctionTable gl_functions;
extern const GLFunctionTable kSystemGLFunctions;  // the GL 1.3 pointers are null in it

// Fetches glActiveTexture and glMultiTexCoord2fv through SDL into gl_functions; fatal
// "OpenGL 1.3 entry points unavailable" when either is missing. Needs a current context.
void GetOpenGLEntryPoints();

// Floats that the renderer caches or interpolates count as equal within 4 units in the last
// place; a NaN on either side is never equal.
bool AlmostEqualFloats(float a, float b);

class RenderState
{
public:
    // Capabilities: GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_CULL_FACE, GL_LIGHTING,
    // GL_COLOR_MATERIAL, GL_FOG, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_NORMALIZE, GL_ALPHA_TEST,
    // GL_BLEND, GL_SCISSOR_TEST, GL_TEXTURE_2D (of the active unit), GL_CLIP_PLANE0..5; any
    // other is fatal "Unknown GL State %i".
    virtual void Enable(GLenum capability, bool enabled = true);
    virtual void Disable(GLenum capability);
    virtual void DepthMask(bool enabled);
    virtual void DepthFunction(GLenum function);
    virtual void ColorMask(bool red, bool green, bool blue, bool alpha);  // not cached
    virtual void CullFace(GLenum mode);
    virtual void AlphaFunction(GLenum function, float reference);    // reference within 4 ULP
    virtual void ActiveTexture(GLenum unit);                         // GL_TEXTURE0 or GL_TEXTURE1
    virtual void BindTexture(GLuint texture);                        // per active unit
    virtual void ClipPlane(GLenum plane, const GLdouble *equation);  // not cached
    virtual void PolygonOffset(float factor, float units);
    virtual void Clear(GLbitfield mask);  // turns depth writes on first for the depth bit
    virtual void ClearColor(PackedColour colour);
    virtual void FogMode(GLint mode);
    virtual void FogColor(PackedColour colour);
    virtual void FogStart(float start);
    virtual void FogEnd(float end);
    virtual void FogDensity(float density);
    virtual void Color(PackedColour colour);
    virtual void BlendFunction(GLenum source, GLenum destination);
    virtual void TextureEnvironmentMode(GLint mode);  // per unit
    virtual void TextureEnvironmentCombine(GLint combine);
    virtual void TextureEnvironmentSource0(GLint source);
    // The texture parameters act on whatever texture is bound, so they always reach GL.
    virtual void TextureMinFilter(GLint filter);
    virtual void TextureMagFilter(GLint filter);
    virtual void TextureWrapS(GLint wrap);
    virtual void TextureWrapT(GLint wrap);
    // Nothing while texture 2D is off on that unit; plain glTexCoord2fv for unit 0 while unit
    // 1 is off, else the multi-texture call.
    virtual void MultiTexCoord(GLuint unit, const GLfloat *coordinates);
    virtual void Hint(GLenum target, GLenum mode);
    virtual void LineWidth(float width);  // within 4 ULP
    virtual float GetLineWidth();
    // Nothing for a null pointer or name 0; else the name leaves both wrap tables, the texture
    // is deleted and both units forget their binding.
    virtual void DeleteTexture(const GLuint *texture);
    virtual void FrontFace(GLenum mode);
    virtual void ShadeModel(GLenum mode);
    virtual void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    virtual void GenTextures(GLsizei count, GLuint *textures);
    virtual void FinishTextures();  // nothing: the font code calls it after its uploads
    virtual void TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                            GLsizei height, GLint border, GLenum format, GLenum type,
                            const GLvoid *pixels);
    virtual void PixelStore(GLenum name, GLint value);
    virtual void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                            GLenum type, GLvoid *pixels);
    virtual void PixelZoom(float x, float y);
    virtual void Flush();
    // Three operations that do nothing; other back ends keep their places.
    virtual void ReservedOperation42() {}
    virtual void ReservedOperation43() {}
    virtual void ReservedOperation44() {}
    // Blend off with the usual alpha function, alpha test off, depth writes on, back-face
    // culling chosen but off, fog off, no polygon offset; both units unbound with their
    // environment and T wrap forgotten. Leaves unit 1 active.
    virtual void Reset();

    // Back to the starting (all zero) cache, for a freshly made GL context.
    void ForgetCachedState();

    // Cached values, for the tests that compare the cache with what GL reports.
    bool IsEnabledInCache(GLenum capability);  // fatal for an unknown capability
    bool depth_mask() const { return depth_mask_ != 0; }
    GLenum active_texture() const { return active_texture_; }
    GLuint bound_texture(int unit) const { return bound_texture_[unit]; }
    GLint texture_environment_mode(int unit) const { return texture_environment_mode_[unit]; }
    GLenum blend_source() const { return blend_source_; }
    GLenum blend_destination() const { return blend_destination_; }
    GLenum cull_face_mode() const { return cull_face_mode_; }
    GLenum depth_function() const { return depth_function_; }
    GLenum alpha_function() const { return alpha_function_; }
    GLenum front_face() const { return front_face_; }
    GLenum shade_model() const { return shade_model_; }

private:
    uint8_t *CapabilityFlag(GLenum capability);
    int UnitIndex() const { return static_cast<int>(active_texture_ - GL_TEXTURE0); }

    uint8_t blend_enabled_ = 0;
    GLenum blend_source_ = 0;
    GLenum blend_destination_ = 0;
    uint8_t cull_face_enabled_ = 0;
    GLenum cull_face_mode_ = 0;
    GLenum front_face_ = 0;
    GLenum shade_model_ = 0;
    uint8_t scissor_test_enabled_ = 0;
    uint8_t clip_plane_enabled_[6] = {};
    PackedColour clear_colour_ = 0;
    uint8_t texture_2d_enabled_[2] = {};
    GLint texture_environment_mode_[2] = {};
    GLint texture_environment_combine_[2] = {};
    GLint texture_environment_source0_[2] = {};
    GLint texture_min_filter_[2] = {};
    GLint texture_mag_filter_[2] = {};
    GLint texture_wrap_s_[2] = {};
    GLint texture_wrap_t_[2] = {};
    GLuint bound_texture_[2] = {};
    GLenum active_texture_ = GL_TEXTURE0;
    uint8_t depth_test_enabled_ = 0;
    uint8_t depth_mask_ = 0;
    GLenum depth_function_ = 0;
    float polygon_offset_factor_ = 0;
    float polygon_offset_units_ = 0;
    uint8_t alpha_test_enabled_ = 0;
    GLenum alpha_function_ = 0;
    float alpha_reference_ = 0;
    uint8_t lighting_enabled_ = 0;
    uint8_t colour_material_enabled_ = 0;
    uint8_t stencil_test_enabled_ = 0;
    uint8_t line_smooth_enabled_ = 0;
    float line_width_ = 0;
    uint8_t normalize_enabled_ = 0;
    uint8_t polygon_smooth_enabled_ = 0;
    uint8_t fog_enabled_ = 0;
    GLint fog_mode_ = 0;
    float fog_start_ = 0;
    float fog_end_ = 0;
    float fog_density_ = 0;
    PackedColour fog_colour_ = 0;
    PackedColour current_colour_ = 0;
};

extern RenderState *render_state;  // the one instance; tests may point it at a recorder
