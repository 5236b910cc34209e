// Shared pieces of the model tests: a model read from bytes in memory, and a light that
// lights a model by the direction of each normal.

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kri/file.h"
#include "morv/render/light_shader.h"

// The loader's model for the bytes. The file copies them, so that a read past them cannot
// see the test's own string.
template <typename Model, typename Loader>
std::unique_ptr<Model> LoadModelFromBytes(Loader loader, const std::string &bytes,
                                          float *radius = nullptr)
{
    MemFile file(reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<int>(bytes.size()),
                 true);
    float unused;
    return std::unique_ptr<Model>(loader(&file, radius != nullptr ? radius : &unused));
}

// A glow that adds a fixed light, by the direction it is asked along: `up` for a normal
// pointing up, `down` for any other.
class FixedLightShader : public LightShader
{
public:
    LightAccumulator up = {}, down = {};
    void SampleAtPoint(LightAccumulator *, float, float, float) override {}
    void SampleForObject(LightAccumulator *accumulator, float, float, float nz, const MapObject *,
                         bool) override
    {
        const LightAccumulator &add = nz > 0.5f ? up : down;
        accumulator->modulate_red += add.modulate_red;
        accumulator->modulate_green += add.modulate_green;
        accumulator->modulate_blue += add.modulate_blue;
        accumulator->add_red += add.add_red;
        accumulator->add_green += add.add_green;
        accumulator->add_blue += add.add_blue;
    }
    void EmitWorldUnits(GLenum, int, GLuint, float, int *, int, bool, void *,
                        ShaderVertexCallback) override
    {
    }
    void SetRadius(float) override {}
};
