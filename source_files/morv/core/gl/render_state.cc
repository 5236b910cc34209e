// The render-state cache.

#include "morv/core/gl/render_state.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

#include "kri/message.h"
#include "morv/core/gl/render_units.h"

// Entries are matched to the table's members by position, so a new member needs its entry at the
// same place. The two null slots are active_texture and multi_tex_coord_2fv, which
// GetOpenGLEntryPoints fills in the live copy.
const GLFunctionTable kSystemGLFunctions = {
    glEnable,         glDisable,       glDepthMask,   glDepthFunc, glColorMask,     glCullFace,
    glAlphaFunc,      nullptr,         glBindTexture, glClipPlane, glPolygonOffset, glClear,
    glClearColor,     glFogi,          glFogf,        glFogfv,     glColor4ub,      glBlendFunc,
    glTexEnvi,        glTexParameteri, glTexCoord2fv, nullptr,     glHint,          glLineWidth,
    glDeleteTextures, glFrontFace,     glShadeModel,  glScissor,   glGenTextures,   glTexImage2D,
    glPixelStorei,    glReadPixels,    glPixelZoom,   glFlush,     glBegin,         glEnd,
    glVertex3fv,
};

GLFunctionTable gl_functions = kSystemGLFunctions;

namespace
{
RenderState the_render_state;

constexpr int kUnitCount = 2;

float ByteToUnit(uint32_t byte)
{
    return static_cast<float>(byte & 0xFF) / 255.0f;
}

// Stores the value in the cached member; true when it differs, so that GL must hear of it.
template <typename Cached, typename Value>
bool StoreIfChanged(Cached &cached, Value value)
{
    // The new value is converted to the cached type before the comparison, so both sides compare
    // alike. Floats are compared exactly here, without the tolerance of AlmostEqualFloats.
    if (cached == static_cast<Cached>(value))
        return false;
    cached = static_cast<Cached>(value);
    return true;
}

// A float's bit pattern on a scale that grows with the value: negative values below
// positive ones, so that neighbouring floats differ by one.
uint32_t MonotonicBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // 1.0 (0x3F800000) becomes 0xBF800000 and -1.0 (0xBF800000) becomes 0x40800000, so the order
    // is kept. Both +0 and -0 become 0x80000000 and therefore compare equal.
    return (bits & 0x80000000u) ? ~bits + 1u : bits | 0x80000000u;
}
}  // namespace

RenderState *render_state = &the_render_state;

bool AlmostEqualFloats(float a, float b)
{
    // A NaN equals nothing, so a cached NaN never suppresses a GL call in the setters that use
    // this test.
    if (std::isnan(a) || std::isnan(b))
        return false;
    const uint32_t x = MonotonicBits(a), y = MonotonicBits(b);
    // The smaller is taken from the larger because the unsigned subtraction would otherwise wrap.
    // Up to four representable steps count as equal; just above 1.0 that is less than 0.0000005.
    return (x > y ? x - y : y - x) <= 4;
}

// Needs a current GL context and has to run before ActiveTexture changes the unit or MultiTexCoord
// takes its multitexture path, since both call through these slots.
void GetOpenGLEntryPoints()
{
    gl_functions.active_texture =
        reinterpret_cast<void (*)(GLenum)>(SDL_GL_GetProcAddress("glActiveTexture"));
    gl_functions.multi_tex_coord_2fv = reinterpret_cast<void (*)(GLenum, const GLfloat *)>(
        SDL_GL_GetProcAddress("glMultiTexCoord2fv"));
    if (gl_functions.active_texture == nullptr || gl_functions.multi_tex_coord_2fv == nullptr)
        ExitWithError("OpenGL 1.3 entry points unavailable");
}

// Maps a capability to the cache byte that Enable and IsEnabledInCache share. An unknown
// capability ends the program, so callers use the pointer without a null test.
uint8_t *RenderState::CapabilityFlag(GLenum capability)
{
    switch (capability)
    {
        case GL_LINE_SMOOTH:
            return &line_smooth_enabled_;
        case GL_POLYGON_SMOOTH:
            return &polygon_smooth_enabled_;
        case GL_CULL_FACE:
            return &cull_face_enabled_;
        case GL_LIGHTING:
            return &lighting_enabled_;
        case GL_COLOR_MATERIAL:
            return &colour_material_enabled_;
        case GL_FOG:
            return &fog_enabled_;
        case GL_DEPTH_TEST:
            return &depth_test_enabled_;
        case GL_STENCIL_TEST:
            return &stencil_test_enabled_;
        case GL_NORMALIZE:
            return &normalize_enabled_;
        case GL_ALPHA_TEST:
            return &alpha_test_enabled_;
        case GL_BLEND:
            return &blend_enabled_;
        case GL_SCISSOR_TEST:
            return &scissor_test_enabled_;
        case GL_TEXTURE_2D:
            // Texturing is switched per unit in GL, so the active unit picks the flag; select the
            // unit with ActiveTexture before enabling GL_TEXTURE_2D.
            return &texture_2d_enabled_[UnitIndex()];
        default:
            break;
    }
    // The clip plane names are consecutive numbers, so GL_CLIP_PLANE2 reaches element 2.
    if (capability >= GL_CLIP_PLANE0 && capability <= GL_CLIP_PLANE5)
        return &clip_plane_enabled_[capability - GL_CLIP_PLANE0];
    ExitWithError("Unknown GL State %i", static_cast<int>(capability));
}

// Puts the cache back to its freshly constructed values without a GL call; later setters then
// compare against those values, whatever GL holds at that moment.
void RenderState::ForgetCachedState()
{
    const RenderState fresh;
    *this = fresh;
}

bool RenderState::IsEnabledInCache(GLenum capability)
{
    return *CapabilityFlag(capability) != 0;
}

void RenderState::Enable(GLenum capability, bool enabled)
{
    uint8_t *flag = CapabilityFlag(capability);
    const uint8_t wanted = enabled ? 1 : 0;
    if (*flag == wanted)
        return;
    *flag = wanted;
    if (wanted)
        gl_functions.enable(capability);
    else
        gl_functions.disable(capability);
}

void RenderState::Disable(GLenum capability)
{
    Enable(capability, false);
}

void RenderState::DepthMask(bool enabled)
{
    const uint8_t wanted = enabled ? 1 : 0;
    if (StoreIfChanged(depth_mask_, wanted))
        gl_functions.depth_mask(wanted ? GL_TRUE : GL_FALSE);
}

void RenderState::DepthFunction(GLenum function)
{
    if (StoreIfChanged(depth_function_, function))
        gl_functions.depth_func(function);
}

void RenderState::ColorMask(bool red, bool green, bool blue, bool alpha)
{
    // Not cached: each call reaches GL.
    gl_functions.color_mask(red, green, blue, alpha);
}

void RenderState::CullFace(GLenum mode)
{
    if (StoreIfChanged(cull_face_mode_, mode))
        gl_functions.cull_face(mode);
}

void RenderState::AlphaFunction(GLenum function, float reference)
{
    // GL takes function and reference in one call, so a change of either sends and stores both. A
    // skipped reference is not stored, so small drifts cannot add up unnoticed.
    if (alpha_function_ == function && AlmostEqualFloats(alpha_reference_, reference))
        return;
    alpha_function_ = function;
    alpha_reference_ = reference;
    gl_functions.alpha_func(function, reference);
}

void RenderState::ActiveTexture(GLenum unit)
{
    // GL applies the per-unit settings (binding, environment) to the unit chosen here, so this
    // call must come before their setters.
    if (StoreIfChanged(active_texture_, unit))
        gl_functions.active_texture(unit);
}

void RenderState::BindTexture(GLuint texture)
{
    const int unit = UnitIndex();
    // The same texture may be bound on both units, so the comparison is made per unit.
    if (bound_texture_[unit] == texture)
        return;
    bound_texture_[unit] = texture;
    gl_functions.bind_texture(GL_TEXTURE_2D, texture);
}

void RenderState::ClipPlane(GLenum plane, const GLdouble *equation)
{
    gl_functions.clip_plane(plane, equation);
}

void RenderState::PolygonOffset(float factor, float units)
{
    if (factor == polygon_offset_factor_ && units == polygon_offset_units_)
        return;
    polygon_offset_factor_ = factor;
    polygon_offset_units_ = units;
    gl_functions.polygon_offset(factor, units);
}

void RenderState::Clear(GLbitfield mask)
{
    // glClear leaves the depth buffer alone while depth writes are off. Writes stay on afterwards,
    // and the cache knows it because the change goes through DepthMask.
    if (mask & GL_DEPTH_BUFFER_BIT)
        DepthMask(true);
    gl_functions.clear(mask);
}

void RenderState::ClearColor(PackedColour colour)
{
    // Red is the top byte and alpha the lowest: 0xFF8000FF gives 1, about 0.502, 0 and 1.
    if (StoreIfChanged(clear_colour_, colour))
        gl_functions.clear_color(ByteToUnit(colour >> 24), ByteToUnit(colour >> 16),
                                 ByteToUnit(colour >> 8), ByteToUnit(colour));
}

void RenderState::FogMode(GLint mode)
{
    if (StoreIfChanged(fog_mode_, mode))
        gl_functions.fog_i(GL_FOG_MODE, mode);
}

void RenderState::FogColor(PackedColour colour)
{
    if (!StoreIfChanged(fog_colour_, colour))
        return;
    const GLfloat values[4] = {ByteToUnit(colour >> 24), ByteToUnit(colour >> 16),
                               ByteToUnit(colour >> 8), ByteToUnit(colour)};
    gl_functions.fog_fv(GL_FOG_COLOR, values);
}

void RenderState::FogStart(float start)
{
    if (StoreIfChanged(fog_start_, start))
        gl_functions.fog_f(GL_FOG_START, start);
}

void RenderState::FogEnd(float end)
{
    if (StoreIfChanged(fog_end_, end))
        gl_functions.fog_f(GL_FOG_END, end);
}

void RenderState::FogDensity(float density)
{
    if (StoreIfChanged(fog_density_, density))
        gl_functions.fog_f(GL_FOG_DENSITY, density);
}

void RenderState::Color(PackedColour colour)
{
    if (StoreIfChanged(current_colour_, colour))
        gl_functions.color_4ub(GetPackedRed(colour), GetPackedGreen(colour), GetPackedBlue(colour),
                               GetPackedAlpha(colour));
}

void RenderState::BlendFunction(GLenum source, GLenum destination)
{
    if (blend_source_ == source && blend_destination_ == destination)
        return;
    blend_source_ = source;
    blend_destination_ = destination;
    gl_functions.blend_func(source, destination);
}

void RenderState::TextureEnvironmentMode(GLint mode)
{
    GLint &cached = texture_environment_mode_[UnitIndex()];
    if (StoreIfChanged(cached, mode))
        gl_functions.tex_env_i(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

void RenderState::TextureEnvironmentCombine(GLint combine)
{
    GLint &cached = texture_environment_combine_[UnitIndex()];
    if (StoreIfChanged(cached, combine))
        gl_functions.tex_env_i(GL_TEXTURE_ENV, GL_COMBINE_RGB, combine);
}

void RenderState::TextureEnvironmentSource0(GLint source)
{
    GLint &cached = texture_environment_source0_[UnitIndex()];
    if (StoreIfChanged(cached, source))
        gl_functions.tex_env_i(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source);
}

void RenderState::TextureMinFilter(GLint filter)
{
    // Filters belong to the bound texture, not to the unit, so an equal recorded value does not
    // prove that this texture has it; the call is made each time. The magnification filter and the
    // wrap modes work alike.
    texture_min_filter_[UnitIndex()] = filter;
    gl_functions.tex_parameter_i(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void RenderState::TextureMagFilter(GLint filter)
{
    texture_mag_filter_[UnitIndex()] = filter;
    gl_functions.tex_parameter_i(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void RenderState::TextureWrapS(GLint wrap)
{
    texture_wrap_s_[UnitIndex()] = wrap;
    gl_functions.tex_parameter_i(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
}

void RenderState::TextureWrapT(GLint wrap)
{
    texture_wrap_t_[UnitIndex()] = wrap;
    gl_functions.tex_parameter_i(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void RenderState::MultiTexCoord(GLuint unit, const GLfloat *coordinates)
{
    const int index = static_cast<int>(unit - GL_TEXTURE0);
    // A unit with texturing off needs no coordinates. GL_TEXTURE1 gives index 1.
    if (texture_2d_enabled_[index] == 0)
        return;
    // With unit 1 off the plain call is enough, as glTexCoord2fv sets the coordinates of unit 0.
    if (unit == GL_TEXTURE0 && texture_2d_enabled_[1] == 0)
        gl_functions.tex_coord_2fv(coordinates);
    else
        gl_functions.multi_tex_coord_2fv(unit, coordinates);
}

void RenderState::Hint(GLenum target, GLenum mode)
{
    gl_functions.hint(target, mode);
}

void RenderState::LineWidth(float width)
{
    if (AlmostEqualFloats(line_width_, width))
        return;
    line_width_ = width;
    gl_functions.line_width(width);
}

float RenderState::GetLineWidth()
{
    // This is the cached width; a request within four float steps of it was dropped and does not
    // show.
    return line_width_;
}

void RenderState::DeleteTexture(const GLuint *texture)
{
    if (texture == nullptr || *texture == 0)
        return;
    // GL may hand out a deleted number again, and the new texture must not inherit the old wrap
    // entries.
    texture_wrap_s_table.erase(*texture);
    texture_wrap_t_table.erase(*texture);
    gl_functions.delete_textures(1, texture);
    // If 7 is deleted and then generated again, a cached 7 would make BindTexture skip the bind;
    // clearing both units lets the next bind of a nonzero texture through.
    for (int unit = 0; unit < kUnitCount; unit++)
        bound_texture_[unit] = 0;
}

void RenderState::FrontFace(GLenum mode)
{
    if (StoreIfChanged(front_face_, mode))
        gl_functions.front_face(mode);
}

void RenderState::ShadeModel(GLenum mode)
{
    if (StoreIfChanged(shade_model_, mode))
        gl_functions.shade_model(mode);
}

void RenderState::Scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    gl_functions.scissor(x, y, width, height);
}

void RenderState::GenTextures(GLsizei count, GLuint *textures)
{
    gl_functions.gen_textures(count, textures);
}

void RenderState::FinishTextures() {}

void RenderState::TexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const GLvoid *pixels)
{
    gl_functions.tex_image_2d(target, level, internal_format, width, height, border, format, type,
                              pixels);
}

void RenderState::PixelStore(GLenum name, GLint value)
{
    gl_functions.pixel_store_i(name, value);
}

void RenderState::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                             GLenum type, GLvoid *pixels)
{
    gl_functions.read_pixels(x, y, width, height, format, type, pixels);
}

void RenderState::PixelZoom(float x, float y)
{
    gl_functions.pixel_zoom(x, y);
}

void RenderState::Flush()
{
    gl_functions.flush();
}

// Works through the cached setters, so only values that differ from the cache reach GL. The result
// therefore relies on the cache matching what GL holds when this is called.
void RenderState::Reset()
{
    Disable(GL_BLEND);
    BlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Disable(GL_ALPHA_TEST);
    DepthMask(true);
    CullFace(GL_BACK);
    Disable(GL_CULL_FACE);
    Disable(GL_FOG);
    PolygonOffset(0, 0);
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1})
    {
        // The unit comes first, since the bind and the index below refer to it; GL_TEXTURE1 is the
        // active unit when the loop ends.
        ActiveTexture(unit);
        BindTexture(0);
        const int index = UnitIndex();
        bound_texture_[index] = 0;
        // Zero is no valid environment mode, combine or source, so the next setter call with a
        // real value reaches GL. These stores make no GL call themselves, and GL keeps its old
        // modes until then.
        texture_environment_mode_[index] = 0;
        texture_environment_combine_[index] = 0;
        texture_environment_source0_[index] = 0;
        texture_wrap_t_[index] = 0;
    }
}
