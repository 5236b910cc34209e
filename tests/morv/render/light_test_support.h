// Shared fixtures of the lighting tests: a render backend that needs no context, and one
// light object standing in a sector, with its definition, state and shader.

#pragma once

#include <memory>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/light_shader.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// The texture uploads of a test ask the backend for its limit; this one answers without GL.
class FixedSizeBackend : public GLRenderBackend
{
public:
    int GetMaxTextureSize() const override { return 4096; }
};

// Puts render_backend back at the end of the test.
class BackendSwap
{
public:
    explicit BackendSwap(RenderBackend *backend) : saved_(render_backend)
    {
        render_backend = backend;
    }
    ~BackendSwap() { render_backend = saved_; }

private:
    RenderBackend *saved_;
};

// A light object of the given kind at (x, y, z), 16 high, in a sector with floor 0 and
// ceiling 128, state brightness 255 and colour white. The definition is not in any
// container; the image of its GRAPHIC must exist when the shader is made.
struct LightObject
{
    explicit LightObject(DynamicLightType type = kDynamicLightTypeModulate, float x = 0,
                         float y = 0, float z = 0)
    {
        definition.name_ = "TEST_LIGHT";
        definition.dlight_.type_ = type;
        state.bright = 255;
        sector.f_h = 0;
        sector.c_h = 128;
        sector.props.fog_color = kPackedColourNone;
        subsector.sector = &sector;
        mo.x = x;
        mo.y = y;
        mo.z = z;
        mo.height = 16;
        mo.radius = 8;
        mo.info_ = &definition;
        mo.state_ = &state;
        mo.subsector_ = &subsector;
        mo.dynamic_light_.dlight_color = 0xFFFFFFFF;
    }
    ~LightObject()
    {
        delete mo.dynamic_light_.shader;
        definition.dlight_.cache_ = nullptr;
    }
    LightShader *MakePointShader(float radius)
    {
        mo.dynamic_light_.shader = CreatePointLightShader(&mo, radius);
        return mo.dynamic_light_.shader;
    }

    MapObjectDefinition definition;
    State state;
    sector_t sector = {};
    Subsector subsector = {};
    MapObject mo;
};
