// Light shaders and light images.

#include "morv/render/light_shader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "ddf/states.h"
#include "ddf/thing_container.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_lookup.h"
#include "morv/images/texture_cache.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/mirrors.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Besides standing for no light, this exact value is what the samplers compare a curve colour with
// before they add it.
constexpr PackedColour kBlack = 0x000000FF;
constexpr float kCurveEnd = 30.99f;  // curve positions at or beyond it are black
// Exponent of the falloff exp(-5.44 x p x p), with p the distance as a fraction of the radius: p =
// 0.5 leaves about 0.257 of the light and p = 1 about 0.004.
constexpr float kFalloff = 5.44f;
// At this weight even a full channel vanishes: 255 / 256 is cut to 0 when converted to int, so
// smaller weights are not worth adding.
constexpr float kLeastWeight = 1.0f / 256.0f;
constexpr float kWeaponLightShift = 24;
constexpr int kFloorCeilingNormalRatio = 50;  // |nz| above (|nx| + |ny|) x 50: a plane

// Light images by graphic name with a..z folded to upper case: two names never share an
// entry, whatever their hashes.
std::unordered_map<std::string, LightImage *> light_images;

// Works on a copy, because the caller still needs the original spelling for the image lookup. Just
// the ASCII letters change, so the key does not depend on the locale: "Glow1" and "GLOW1" both
// become "GLOW1".
std::string FoldLightName(const std::string &name)
{
    std::string folded = name;
    for (char &c : folded)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

// Fills a grey ramp over 32 entries. Entry 0 is 255 in each channel, entry 16 is 59 (exp(-5.44 x
// 0.266) x 255, cut to an integer) and entry 30 is 1.
void FillLightCurve(PackedColour *curve)
{
    for (int i = 0; i < kLightCurveSize - 1; i++)
    {
        const float position = static_cast<float>(i) / (kLightCurveSize - 1);
        const float intensity = std::exp(-kFalloff * position * position);
        const int value = static_cast<int>(255 * intensity);
        // Multiplying by 0x01010100 copies the value into the three colour bytes, and adding 0xFF
        // fills the lowest byte: 59 (0x3B) gives 0x3B3B3BFF.
        curve[i] = static_cast<PackedColour>(value) * 0x01010100u + 0xFF;
    }
    // The last entry is set by hand, since the formula would still give 1 there. It is also the
    // far neighbour when the lookup interpolates from entry 30.
    curve[kLightCurveSize - 1] = kBlack;
}

// Every definition's cached light image, for when the images are freed.
void ClearLightImagePointers()
{
    for (int index = 0; index < mapobject_definitions.Size(); index++)
        mapobject_definitions.At(index)->dlight_.cache_ = nullptr;
    // Attack things are reached through a list of their own. A pointer left set in either list
    // would make GetLightImage return a deleted record.
    for (MapObjectDefinition *definition : mapobject_definitions.attack_things_)
        definition->dlight_.cache_ = nullptr;
}

// The light's brightness factor: 1 when forced fullbright, else its state's brightness.
float Brightness(const MapObject *mo)
{
    if (mo->info_->force_fullbright_)
        return 1.0f;
    return mo->state_ != nullptr ? mo->state_->bright / 255.0f : 0.0f;
}

bool IsForcedFullbright(const MapObject *mo)
{
    return mo->info_->force_fullbright_;
}

DynamicLightType LightType(const MapObject *mo)
{
    return mo->info_->dlight_.type_;
}

const sector_t *LightSector(const MapObject *mo)
{
    return mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
}

// Adds the colour with weight w (at most 1) to the additive triple of ADD lights, to the
// modulate triple of every other kind. Colours of weight that is no number add nothing.
void AddWeighted(LightAccumulator *accumulator, const MapObject *mo, PackedColour colour, float w)
{
    if (!(w == w))
        return;
    // Facing weights go up to 1.3 and the wall glow's logarithm higher still. The cap keeps one
    // light from adding more than its curve colour: channel 59 adds at most 59, and 29 at weight
    // 0.5.
    w = std::min(w, 1.0f);
    const int red = static_cast<int>(w * GetPackedRed(colour));
    const int green = static_cast<int>(w * GetPackedGreen(colour));
    const int blue = static_cast<int>(w * GetPackedBlue(colour));
    if (LightType(mo) == kDynamicLightTypeAdd)
    {
        accumulator->add_red += red;
        accumulator->add_green += green;
        accumulator->add_blue += blue;
        return;
    }
    accumulator->modulate_red += red;
    accumulator->modulate_green += green;
    accumulator->modulate_blue += blue;
}

// The sampling rule shared by every kind: nothing for black; unless forced fullbright,
// nothing at or below the least weight.
void AddSample(LightAccumulator *accumulator, const MapObject *mo, PackedColour colour, float w)
{
    if (colour == kBlack)
        return;
    if (!IsForcedFullbright(mo) && !(w > kLeastWeight))
        return;
    AddWeighted(accumulator, mo, colour, w);
}

// The weight of a face lit from a direction: 0.6 - 0.7 x the cosine term, scaled by the
// state brightness unless forced fullbright.
float FaceWeight(const MapObject *mo, float cosine)
{
    // The cosine is taken between the normal and the direction from the light to the target, so a
    // unit normal facing the light has -1 and gets 1.3, a side-on one gets 0.6, and one facing
    // away gets -0.1, which the callers drop.
    float w = 0.6f - 0.7f * cosine;
    if (!IsForcedFullbright(mo))
        w *= mo->state_ != nullptr ? mo->state_->bright / 255.0f : 0.0f;
    return w;
}

// Keeps the low eight bits and does not saturate: 300 comes out as 44. The test for a value that
// is no number comes first because converting one to int is undefined.
uint8_t LowByte(float value)
{
    if (!(value == value))
        return 0;
    return static_cast<uint8_t>(static_cast<int>(value) & 0xFF);
}

// The vertex colour of a light pass: the light colour times the factors, alpha from the
// surface.
PackedColour PassColour(PackedColour light, float red, float green, float blue, float alpha)
{
    return MakePackedColour(LowByte(GetPackedRed(light) * red),
                            LowByte(GetPackedGreen(light) * green),
                            LowByte(GetPackedBlue(light) * blue), LowByte(alpha * 255));
}

// Steps 1 to 3 of every light kind's emission: the texture set-up by light type and
// maskedness, the fog of the first pass only, and the unit's start.
UnitVertex *BeginLightUnit(const MapObject *mo, const LightImage *light_image, GLenum shape,
                           int vertex_count, GLuint texture, int pass, int blending, bool masked)
{
    // Lights other than ADD multiply the surface texture by the light image. An ADD light leaves
    // the surface colour out: a masked surface keeps its texture under the skip-RGB environment,
    // any other surface has unit 0 disabled and no texture.
    int env0 = GL_MODULATE;
    GLuint texture0 = texture;
    if (LightType(mo) == kDynamicLightTypeAdd)
    {
        if (masked)
            env0 = kTextureEnvironmentSkipRGB;
        else
        {
            env0 = kTextureEnvironmentDisable;
            texture0 = 0;
        }
    }
    const GLuint light_texture = light_image->image != nullptr
                                     ? GetImageTexture(light_image->image, false, nullptr, false)
                                     : 0;
    // An object without a sector gets no fog. With one, later passes still hand over the density
    // but no fog colour, which belongs to pass 0.
    const sector_t *sector = LightSector(mo);
    PackedColour fog_colour = kPackedColourNone;
    float fog_density = 0;
    if (sector != nullptr)
    {
        fog_density = sector->props.fog_density;
        if (pass == 0)
            fog_colour = sector->props.fog_color;
    }
    return BeginRenderUnit(shape, vertex_count, env0, texture0, GL_MODULATE, light_texture, pass,
                           blending, fog_colour, fog_density);
}

// The shared fields of the three light kinds. While a mirror's contents are drawn the radius
// grows with the draw-time mirror set's horizontal scales.
class DynamicLightShader : public LightShader
{
public:
    DynamicLightShader(MapObject *mo, float radius)
        : mo_(mo), light_image_(GetLightImage(mo->info_)), radius_(radius)
    {
    }

    // Stores the radius unscaled. The mirror scales are applied when Radius() is called, so one
    // shader serves both the plain view and a mirror's contents without being resized.
    void SetRadius(float radius) override { radius_ = radius; }

protected:
    bool IsOff() const { return LightType(mo_) == kDynamicLightTypeNone; }
    float Radius() const { return radius_ * draw_mirror_set.ProductOfXYScales(); }
    // Uses the object's dlight_color at the time of the call, so a colour change takes effect
    // without making a new shader.
    PackedColour Curve(float distance) const
    {
        return LookUpLightCurve(light_image_, distance, Radius(), mo_->dynamic_light_.dlight_color);
    }

    // The emission every light kind shares: the unit's start, each vertex from the callback
    // with set_light(vertex, lit position) filling its texture coordinate 1 and colour, the
    // unit's end and the next pass.
    template <typename SetLight>
    void EmitLightUnit(GLenum shape, int vertex_count, GLuint texture, int *pass, int blending,
                       bool masked, void *data, ShaderVertexCallback callback,
                       const SetLight &set_light) const
    {
        UnitVertex *vertices = BeginLightUnit(mo_, light_image_, shape, vertex_count, texture,
                                              *pass, blending, masked);
        for (int index = 0; index < vertex_count; index++)
        {
            UnitVertex *vertex = vertices + index;
            float lit[3];
            callback(data, index, vertex->position, &vertex->rgba, vertex->texture_coordinates[0],
                     vertex->normal, lit);
            // Must come after the callback: the setters read the normal and the lit position it
            // has just written, and they replace the vertex colour it supplied.
            set_light(vertex, lit);
        }
        // The pass number advances just for a unit that was sent. A light that is off returns
        // before this point, so the next light takes over the same pass number.
        EndRenderUnit(vertex_count);
        (*pass)++;
    }

    MapObject *mo_;
    LightImage *light_image_;
    float radius_;
};

class PointLightShader : public DynamicLightShader
{
public:
    using DynamicLightShader::DynamicLightShader;

    // A point has no facing, so the weight is the brightness alone. With radius 200, a white light
    // and state brightness 128, a point 100 units away reads 59 from the curve and gains 29 per
    // channel.
    void SampleAtPoint(LightAccumulator *accumulator, float x, float y, float z) override
    {
        if (IsOff())
            return;
        float centre[3];
        Centre(centre);
        const float dx = x - centre[0], dy = y - centre[1], dz = z - centre[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        AddSample(accumulator, mo_, Curve(distance), Brightness(mo_));
    }

    void SampleForObject(LightAccumulator *accumulator, float nx, float ny, float nz,
                         const MapObject *target, bool is_weapon) override
    {
        if (IsOff())
            return;
        float centre[3];
        Centre(centre);
        // For a weapon sprite the light is moved 24 units along the view's cosine and sine, which
        // changes both the distance and the facing term.
        if (is_weapon)
        {
            centre[0] += kWeaponLightShift * view_state.cosine_;
            centre[1] += kWeaponLightShift * view_state.sine_;
        }
        // The target's middle goes through the same mirror transforms as the light's centre. Both
        // must be in the same space, or the distance and direction between them would mean
        // nothing.
        float target_centre[3] = {target->x, target->y, target->z + target->height * 0.5f};
        draw_mirror_set.TransformCoordinate(&target_centre[0], &target_centre[1]);
        draw_mirror_set.TransformHeight(&target_centre[2]);
        const float target_radius = target->radius * draw_mirror_set.ProductOfXYScales();
        const float dx = target_centre[0] - centre[0], dy = target_centre[1] - centre[1];
        const float dz = target_centre[2] - centre[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A target at the very centre has no direction: nothing is added.
        if (!(distance > 0))
            return;
        // Dividing by the distance turns the offset into a unit direction, so the result stays
        // within -1 to 1 as long as the caller's normal has unit length.
        const float cosine = (dx * nx + dy * ny + dz * nz) / distance;
        const float w = FaceWeight(mo_, cosine);
        // The falloff is measured from the target's edge, not its middle: at distance 100 a target
        // of radius 16 is lit as at 84. The floor of 1 covers a light inside the target.
        const PackedColour colour = Curve(std::max(distance - target_radius, 1.0f));
        // Unlike AddSample, this holds forced fullbright lights to the least weight too, because a
        // face turned away has a negative weight and would otherwise take light out of the
        // accumulator.
        if (colour != kBlack && w > kLeastWeight)
            AddWeighted(accumulator, mo_, colour, w);
    }

    void EmitWorldUnits(GLenum shape, int vertex_count, GLuint texture, float alpha, int *pass,
                        int blending, bool masked, void *data,
                        ShaderVertexCallback callback) override
    {
        if (IsOff())
            return;
        float centre[3];
        Centre(centre);
        const float b = Brightness(mo_);
        const PackedColour light = mo_->dynamic_light_.dlight_color;
        // The light image covers the spread along the surface, while the vertex colour carries the
        // falloff across it. For a plane half a radius from the light, s is 0.5 and the colour is
        // scaled by about 0.257.
        const auto set_light = [&](UnitVertex *vertex, const float *lit)
        {
            const float d[3] = {lit[0] - centre[0], lit[1] - centre[1], lit[2] - centre[2]};
            // Also fills texture coordinate 1 of the vertex, so the call is needed for more than
            // the distance it returns.
            const float s = LightPosition(d, vertex->normal, vertex->texture_coordinates[1]);
            const float intensity = static_cast<float>(std::exp(-5.44 * double(s) * double(s)));
            vertex->rgba = PassColour(light, intensity * b, intensity * b, intensity * b, alpha);
        };
        EmitLightUnit(shape, vertex_count, texture, pass, blending, masked, data, callback,
                      set_light);
    }

private:
    // While a mirror's contents are drawn the centre (and a sampled target's centre) is
    // carried through the draw-time mirror set's transforms, innermost first.
    void Centre(float *centre) const
    {
        centre[0] = mo_->x;
        centre[1] = mo_->y;
        centre[2] = mo_->z + mo_->height * 0.5f;
        draw_mirror_set.TransformCoordinate(&centre[0], &centre[1]);
        draw_mirror_set.TransformHeight(&centre[2]);
    }

    // Texture coordinate 1 of a vertex at offset d from the centre with normal n, and the
    // distance term: planes map the light image flat, walls across their face.
    float LightPosition(const float *d, const float *n, float *light_coordinates) const
    {
        const float radius = Radius();
        // A flat floor with normal (0, 0, 1) passes, as 1 > 0. A slope with (0.6, 0, 0.8) does
        // not, as 0.8 is below 30, and is mapped as a wall. Since a purely vertical normal ends up
        // here, k below is not zero for a wall.
        if (std::fabs(n[2]) > (std::fabs(n[0]) + std::fabs(n[1])) * kFloorCeilingNormalRatio)
        {
            // The light's centre falls on 0.5 and one radius to either side on 0 and 1, so the
            // image spans the light's full width.
            light_coordinates[0] = (d[0] / radius + 1) * 0.5f;
            light_coordinates[1] = (d[1] / radius + 1) * 0.5f;
            return std::fabs(d[2]) / radius;
        }
        // The callback's normal need not have unit length, but it must not be zero, as its length
        // is a divisor here.
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float nx = n[0] / length, ny = n[1] / length, nz = n[2] / length;
        const float k = std::sqrt(nx * nx + ny * ny);
        // An upright wall has k = 1 and keeps the radius. A tilted one spreads the image: normal
        // (0.6, 0, 0.8) gives k = 0.6 and a radius 1.67 times as large.
        const float wall_radius = radius / k;
        // The horizontal coordinate is the offset along the wall's own direction, which is the
        // normal's horizontal part turned by a right angle. The vertical coordinate is plain
        // height.
        light_coordinates[0] = (1 + (d[1] * nx - d[0] * ny) / wall_radius) * 0.5f;
        light_coordinates[1] = (1 + d[2] / wall_radius) * 0.5f;
        return std::fabs(nx * d[0] + ny * d[1] + nz * d[2]) / wall_radius;
    }
};

class SectorGlowShader : public DynamicLightShader
{
public:
    using DynamicLightShader::DynamicLightShader;

    // Just the height counts: x and y are ignored, so points at the same height get the same light
    // wherever they lie.
    void SampleAtPoint(LightAccumulator *accumulator, float, float, float z) override
    {
        if (IsOff())
            return;
        AddSample(accumulator, mo_, Curve(std::fabs(PlaneHeight() - z)), Brightness(mo_));
    }

    void SampleForObject(LightAccumulator *accumulator, float, float, float nz,
                         const MapObject *target, bool is_weapon) override
    {
        if (IsOff())
            return;
        const float plane = PlaneHeight();
        // A weapon sprite is measured from the target's shot height instead of its feet or top: z
        // 0, height 56 and a shot height of 0.5 give 28.
        const float shot_z = target->z + target->info_->shot_height_ * target->height;
        float e, cosine;
        // A floor glow is measured to the target's feet and favours normals pointing down: nz = -1
        // weighs 1.3. A ceiling glow is measured to the top of the target and flips the sign, so
        // upward normals get the most.
        if (IsFloorGlow())
        {
            e = (is_weapon ? shot_z : target->z) - plane;
            cosine = nz;
        }
        else
        {
            e = plane - (is_weapon ? shot_z : target->z + target->height);
            cosine = -nz;
        }
        const float w = FaceWeight(mo_, cosine);
        const PackedColour colour = Curve(std::max(std::fabs(e), 1.0f));
        if (colour != kBlack && w > kLeastWeight)
            AddWeighted(accumulator, mo_, colour, w);
    }

    void EmitWorldUnits(GLenum shape, int vertex_count, GLuint texture, float alpha, int *pass,
                        int blending, bool masked, void *data,
                        ShaderVertexCallback callback) override
    {
        if (IsOff())
            return;
        const float plane = PlaneHeight();
        const float b = Brightness(mo_);
        const PackedColour light = mo_->dynamic_light_.dlight_color;
        // One image column is used, from its middle at the glowing plane to its edge one radius
        // away: plane 0, vertex height 64 and radius 128 give 0.75. The falloff comes from the
        // image, so the vertex colour carries brightness alone.
        const auto set_light = [&](UnitVertex *vertex, const float *lit)
        {
            vertex->texture_coordinates[1][0] = 0.5f;
            vertex->texture_coordinates[1][1] = 0.5f + std::fabs(plane - lit[2]) / Radius() * 0.5f;
            vertex->rgba = PassColour(light, b, b, b, alpha);
        };
        EmitLightUnit(shape, vertex_count, texture, pass, blending, masked, data, callback,
                      set_light);
    }

private:
    bool IsFloorGlow() const { return mo_->info_->glow_type_ == kGlowTypeFloor; }
    // Read afresh on each call, so the glow follows a moving floor or ceiling. Any glow type other
    // than floor uses the ceiling height; an object without a sector uses its own z.
    float PlaneHeight() const
    {
        const sector_t *sector = LightSector(mo_);
        if (sector == nullptr)
            return mo_->z;
        return IsFloorGlow() ? sector->f_h : sector->c_h;
    }
};

class WallGlowShader : public DynamicLightShader
{
public:
    // The line must be set before the shader is made. Its unit normal is computed once here, so
    // the line must keep its direction for as long as the shader lives.
    WallGlowShader(MapObject *mo, float radius) : DynamicLightShader(mo, radius)
    {
        KRI_ASSERT(mo->dynamic_light_.glow_wall);
        line_ = static_cast<const line_t *>(mo->dynamic_light_.glow_wall);
        const float x1 = line_->vert1->x, y1 = line_->vert1->y;
        const float x2 = line_->vert2->x, y2 = line_->vert2->y;
        const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
        // The normal is chosen so that Distance is positive on the line's right-hand side: from
        // (0, 0) to (64, 0) it is (0, 1), and a point at y = -10 has distance 10.
        normal_x_ = (y1 - y2) / length;
        normal_y_ = (x2 - x1) / length;
    }

    void SampleAtPoint(LightAccumulator *accumulator, float x, float y, float) override
    {
        Sample(accumulator, x, y);
    }

    void SampleForObject(LightAccumulator *accumulator, float, float, float,
                         const MapObject *target, bool) override
    {
        Sample(accumulator, target->x, target->y);
    }

    void EmitWorldUnits(GLenum shape, int vertex_count, GLuint texture, float alpha, int *pass,
                        int blending, bool masked, void *data,
                        ShaderVertexCallback callback) override
    {
        if (IsOff())
            return;
        const float b = Brightness(mo_);
        const PackedColour light = mo_->dynamic_light_.dlight_color;
        // The image runs from its middle at the wall to its edge one radius away. Unlike the other
        // two kinds, this one multiplies the view's light factors into the vertex colour.
        const auto set_light = [&](UnitVertex *vertex, const float *lit)
        {
            vertex->texture_coordinates[1][0] = 0.5f;
            vertex->texture_coordinates[1][1] = 0.5f + Distance(lit[0], lit[1]) / Radius() * 0.5f;
            vertex->rgba = PassColour(light, b * view_state.light_red_, b * view_state.light_green_,
                                      b * view_state.light_blue_, alpha);
        };
        EmitLightUnit(shape, vertex_count, texture, pass, blending, masked, data, callback,
                      set_light);
    }

private:
    // Signed distance in front of the glowing wall.
    float Distance(float x, float y) const
    {
        return (line_->vert1->x - x) * normal_x_ + (line_->vert1->y - y) * normal_y_;
    }

    void Sample(LightAccumulator *accumulator, float x, float y)
    {
        if (IsOff())
            return;
        const float a = Distance(x, y);
        // Points on the wall's line or behind it get nothing. The test also keeps the logarithm's
        // argument above 1.
        if (!(a > 0))
            return;
        // The weight climbs from 0 at the wall and, for a fullbright glow, meets the cap of 1 at
        // about 1.72 units; beyond that the curve alone decides the falloff.
        float w = std::log(1 + a);
        if (!IsForcedFullbright(mo_))
            w *= mo_->state_ != nullptr ? mo_->state_->bright / 255.0f : 0.0f;
        const PackedColour colour = Curve(a);
        if (colour != kBlack && w > kLeastWeight)
            AddWeighted(accumulator, mo_, colour, w);
    }

    const line_t *line_;
    float normal_x_, normal_y_;
};
}  // namespace

// Tries the definition's own pointer first, then the shared map, and loads the graphic last. The
// map owns the record and the definition merely borrows it.
LightImage *GetLightImage(const MapObjectDefinition *definition)
{
    // The definition arrives const, but its cache_ field is written here as a memo, so the cast
    // removes the const.
    DynamicLightDefinition &light = const_cast<DynamicLightDefinition &>(definition->dlight_);
    if (light.cache_ != nullptr)
        return static_cast<LightImage *>(light.cache_);
    const std::string &shape = light.shape_;
    KRI_ASSERT(!shape.empty());
    const std::string key = FoldLightName(shape);
    auto found = light_images.find(key);
    if (found == light_images.end())
    {
        Image *image = ImageLookup(shape.c_str(), kImageKindGraphic, kLookupNullIfMissing);
        if (image == nullptr)
            ExitWithError("Missing dynamic light graphic: %s\n", shape.c_str());
        // The record keeps the spelling of the first definition that asked. Definitions differing
        // just in letter case share it through the folded key.
        LightImage *record = new LightImage{shape, image, {}};
        FillLightCurve(record->curve);
        found = light_images.emplace(key, record).first;
    }
    light.cache_ = found->second;
    return found->second;
}

// The records are deleted before the map is emptied, because the map holds plain pointers and
// clearing it would not release them.
void FreeLightImages()
{
    for (auto &entry : light_images)
        delete entry.second;
    light_images.clear();
    // The definitions' cached pointers go with the records: the next use looks up again.
    ClearLightImagePointers();
}

PackedColour LookUpLightCurve(const LightImage *light_image, float distance, float radius,
                              PackedColour light_colour)
{
    // Rescales the distance to curve entries, with 32 for a full radius: distance 100 at radius
    // 200 gives 16.
    const float position = distance / radius * 32;
    // Written as a negated comparison so that a position that is no number, such as 0 / 0 for a
    // zero radius, also comes out black. The limit keeps i at 30 or less, so entry i + 1 exists.
    if (!(position < kCurveEnd))
        return kBlack;
    const float clamped = std::max(position, 0.0f);
    const int i = static_cast<int>(std::floor(clamped));
    // The fraction in 256ths. At position 16.5 it is 128, halfway between entries 59 and 49, which
    // gives 54; a light channel of 128 then scales that to 27.
    const int f = static_cast<int>((clamped - i) * 256);
    const PackedColour near = light_image->curve[i], far = light_image->curve[i + 1];
    const int red = ((GetPackedRed(near) * (256 - f) + GetPackedRed(far) * f) >> 8) *
                    GetPackedRed(light_colour) / 255;
    const int green = ((GetPackedGreen(near) * (256 - f) + GetPackedGreen(far) * f) >> 8) *
                      GetPackedGreen(light_colour) / 255;
    const int blue = ((GetPackedBlue(near) * (256 - f) + GetPackedBlue(far) * f) >> 8) *
                     GetPackedBlue(light_colour) / 255;
    return MakePackedColour(red, green, blue);
}

LightShader *CreatePointLightShader(MapObject *mo, float radius)
{
    return new PointLightShader(mo, radius);
}

LightShader *CreateSectorGlowShader(MapObject *mo, float radius)
{
    return new SectorGlowShader(mo, radius);
}

LightShader *CreateWallGlowShader(MapObject *mo, float radius)
{
    return new WallGlowShader(mo, radius);
}

// The clear colour has to be set before the clear, which fills the buffer with whatever colour is
// current.
void ClearScreenToBlack()
{
    render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    render_state->ClearColor(0);
    render_state->Clear(GL_COLOR_BUFFER_BIT);
}
