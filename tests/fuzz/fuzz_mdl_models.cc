// Fuzz target: an MDL model file read by MDL_LoadModel, its skins uploaded to no GL.

#include "fuzz_model_support.h"
#include "morv/core/gl/render_state.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/mdl_models.h"

namespace
{

// The skins ask the backend for its texture size limit; this one answers without GL.
class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return 4096; }
};

// Texture uploads reach no GL: names are counted out, pixels dropped.
void SilenceTextureUploads()
{
    static FixedSizeBackend backend;
    render_backend = &backend;
    gl_functions.enable = [](GLenum) {};
    gl_functions.disable = [](GLenum) {};
    gl_functions.active_texture = [](GLenum) {};
    gl_functions.bind_texture = [](GLenum, GLuint) {};
    gl_functions.tex_parameter_i = [](GLenum, GLenum, GLint) {};
    gl_functions.tex_env_i = [](GLenum, GLenum, GLint) {};
    gl_functions.pixel_store_i = [](GLenum, GLint) {};
    gl_functions.tex_image_2d = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                   const GLvoid *) {};
    gl_functions.gen_textures = [](GLsizei count, GLuint *textures)
    {
        static GLuint next = 1;
        for (GLsizei i = 0; i < count; i++)
            textures[i] = next++;
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (SilenceTextureUploads(), true);
    (void)silenced;
    RunModelLoader(data, size, MDL_LoadModel);
    return 0;
}
