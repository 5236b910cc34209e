/*
 * Makes the smallest MD2, MD3 and MDL descriptions and turns a description into the bytes of a
 * file. A writer appends its fields to one string in file order through the Add helpers and never
 * goes back, so the MD2 and MD3 offsets, worked out beforehand, hold only while the sizes in those
 * sums match what is appended later. Numbers come out little-endian on any host. Counts are not
 * checked against the vectors they describe, so a caller that wants a sound file must keep them in
 * step.
 */
#include <cstring>

#include "morv/render/model_file_writer.h"

namespace
{

void AddInt32(std::string &bytes, int32_t value)
{
    // Shifting an unsigned copy sends the low byte first and keeps the bits of negative values: 68
    // becomes 44 00 00 00 in hex, -1 becomes FF FF FF FF.
    for (int i = 0; i < 4; i++)
        bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

void AddInt16(std::string &bytes, int16_t value)
{
    bytes += static_cast<char>(static_cast<uint16_t>(value) & 0xFF);
    bytes += static_cast<char>(static_cast<uint16_t>(value) >> 8);
}

void AddFloat(std::string &bytes, float value)
{
    AddInt32(bytes, FloatWord(value));
}

void AddName(std::string &bytes, const std::string &name, size_t length)
{
    // A long name is cut and then has no ending zero; a short one is filled up, so "stand1" in a
    // field of 16 is 6 letters and 10 zeros. The fixed length keeps the offsets right.
    std::string field = name.substr(0, length);
    field.resize(length, '\0');
    bytes += field;
}

}  // namespace

int32_t FloatWord(float value)
{
    int32_t word;
    // Copies the bits and does not convert the value: 1.0f gives 0x3F800000, not 1. memcpy avoids
    // the undefined behaviour of reading a float through an int pointer.
    std::memcpy(&word, &value, sizeof word);
    return word;
}

void PutInt32(std::string &bytes, size_t offset, int32_t value)
{
    // Replaces bytes in place and does not lengthen the string, so offset + 4 must not exceed its
    // size. In an MD2 file, for example, offset 4 holds the version, right after the four magic
    // letters.
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

MD2Fixture SmallMD2()
{
    MD2Fixture model;
    // A positive count opens a triangle strip in MD2 commands, where a negative one would open a
    // fan. The list is 1 + 3 x 3 + 1 = 11 words.
    model.commands = {3,
                      FloatWord(0.0f),
                      FloatWord(0.0f),
                      0,
                      FloatWord(1.0f),
                      FloatWord(0.0f),
                      1,
                      FloatWord(0.0f),
                      FloatWord(1.0f),
                      2,
                      0};
    MD2FixtureFrame first;
    first.name = "stand1";
    first.vertices = {{{0, 0, 0, 5}}, {{10, 0, 0, 5}}, {{0, 10, 0, 5}}};
    // The copy keeps scale and translate equal. The vertices then differ only in z (0 against 20)
    // and in the normal, so a blend shows up in height alone.
    MD2FixtureFrame second = first;
    second.name = "stand2";
    second.vertices = {{{0, 0, 20, 84}}, {{10, 0, 20, 84}}, {{0, 10, 20, 84}}};
    model.frames = {first, second};
    return model;
}

std::string WriteMD2Bytes(const MD2Fixture &model)
{
    // 40 bytes are 12 of scale, 12 of translate and 16 of name; with three vertices of 4 bytes a
    // frame takes 52.
    const int32_t frame_size = 40 + 4 * model.vertices_per_frame;
    // The header is 4 magic bytes and 16 words: 4 + 64 = 68. For SmallMD2 the commands then start
    // at 68 + 2 x 52 = 172 and the file ends at 172 + 44 = 216.
    const int32_t frames_at = 68;
    const int32_t commands_at = frames_at + frame_size * static_cast<int32_t>(model.frames.size());
    const int32_t end = commands_at + 4 * static_cast<int32_t>(model.commands.size());
    std::string bytes = "IDP2";
    // Skins, texture coordinates and triangles have a count of 0, so their offsets merely point to
    // the end of the header. The shape is carried by the GL commands.
    const int32_t header[16] = {model.version,
                                8,  // skin width
                                8,  // skin height
                                frame_size,
                                0,  // skins
                                model.vertices_per_frame,
                                0,  // texture coordinates
                                0,  // triangles
                                static_cast<int32_t>(model.commands.size()),
                                static_cast<int32_t>(model.frames.size()),
                                68,  // skin offset
                                68,  // texture coordinate offset
                                68,  // triangle offset
                                frames_at,
                                commands_at,
                                end};
    for (const int32_t value : header)
        AddInt32(bytes, value);
    for (const MD2FixtureFrame &frame : model.frames)
    {
        for (const float value : frame.scale)
            AddFloat(bytes, value);
        for (const float value : frame.translate)
            AddFloat(bytes, value);
        AddName(bytes, frame.name, 16);
        // Writes the vertices the frame really has. If their number differs from
        // vertices_per_frame, the data after them no longer lies at the offsets in the header.
        for (const auto &vertex : frame.vertices)
            for (const uint8_t value : vertex)
                bytes += static_cast<char>(value);
    }
    for (const int32_t word : model.commands)
        AddInt32(bytes, word);
    return bytes;
}

// Positions are in 1/64 units: 640 is 10 and 128 is 2, so the second frame is the first raised by
// 2.
MD3Fixture SmallMD3()
{
    MD3Fixture model;
    model.frame_names = {"idle1", "idle2"};
    model.triangles = {{{0, 1, 2}}};
    model.coordinates = {{{0.0f, 0.0f}}, {{1.0f, 0.0f}}, {{0.0f, 0.25f}}};
    // Normal bytes (0, 0) point straight up.
    model.vertices = {{{0, 0, 0, {0, 0}}, {640, 0, 0, {0, 0}}, {0, 640, 0, {0, 0}}},
                      {{0, 0, 128, {0, 0}}, {640, 0, 128, {0, 0}}, {0, 640, 128, {0, 0}}}};
    return model;
}

std::string WriteMD3Bytes(const MD3Fixture &model)
{
    const int32_t frames = static_cast<int32_t>(model.frame_names.size());
    const int32_t vertices = static_cast<int32_t>(model.coordinates.size());
    const int32_t triangles = static_cast<int32_t>(model.triangles.size());
    // 4 magic bytes, the version, a name of 64 and nine words make 108. A frame record is ten
    // floats and a name of 16, 56 bytes, so with two frames the surface starts at 220.
    const int32_t frames_at = 108;
    const int32_t surface_at = frames_at + 56 * frames;
    // Offsets inside the surface.
    const int32_t triangles_at = 108;
    // The surface header is also 108 bytes: magic, a name of 64 and ten words. With one triangle
    // and three vertices, coordinates start at 120, vertices at 144, and the surface ends at 144 +
    // 8 x 3 x 2 = 192.
    const int32_t coordinates_at = triangles_at + 12 * triangles;
    const int32_t vertices_at = coordinates_at + 8 * vertices;
    const int32_t surface_end = vertices_at + 8 * vertices * frames;

    std::string bytes = "IDP3";
    AddInt32(bytes, model.version);
    AddName(bytes, "fixture", 64);
    // There are no tags, so their offset is the same as that of the surface. The last word is the
    // end of the file, 220 + 192 = 412 for SmallMD3.
    const int32_t header[9] = {0,         frames,     0,          model.surfaces,          0,
                               frames_at, surface_at, surface_at, surface_at + surface_end};
    for (const int32_t value : header)
        AddInt32(bytes, value);
    for (const std::string &name : model.frame_names)
    {
        // The bounds, origin and radius of the frame, all left at zero.
        for (int i = 0; i < 10; i++)
            AddFloat(bytes, 0);
        AddName(bytes, name, 16);
    }
    bytes += "IDP3";
    AddName(bytes, "surface", 64);
    // These offsets count from the start of the surface, not of the file. No shaders are written,
    // so their offset is the surface's end.
    const int32_t surface[10] = {0,           frames,       0,           vertices,
                                 triangles,   triangles_at, surface_end, coordinates_at,
                                 vertices_at, surface_end};
    for (const int32_t value : surface)
        AddInt32(bytes, value);
    for (const auto &triangle : model.triangles)
        for (const int32_t index : triangle)
            AddInt32(bytes, index);
    for (const auto &coordinate : model.coordinates)
    {
        AddFloat(bytes, coordinate[0]);
        AddFloat(bytes, coordinate[1]);
    }
    // One frame's vertices follow another's whole. The count in the header comes from coordinates,
    // so each frame needs as many vertices as there are coordinates.
    for (const auto &frame : model.vertices)
        for (const MD3FixtureVertex &vertex : frame)
        {
            AddInt16(bytes, vertex.x);
            AddInt16(bytes, vertex.y);
            AddInt16(bytes, vertex.z);
            bytes += static_cast<char>(vertex.normal[0]);
            bytes += static_cast<char>(vertex.normal[1]);
        }
    return bytes;
}

MDLFixture SmallMDL()
{
    MDLFixture model;
    MDLFixtureSkin skin;
    // 8 indices fill the default skin of 4 x 2; a change of size needs a matching change here.
    skin.indices = {251, 251, 251, 251, 251, 251, 251, 251};  // red
    model.skins = {skin};
    model.coordinates = {{{0, 0, 0}}, {{1, 3, 0}}, {{0, 0, 1}}};
    model.triangles = {{{1, 0, 1, 2}}};
    MDLFixtureFrame first;
    first.name = "walk1";
    first.vertices = {{{0, 0, 0, 5}}, {{10, 0, 0, 5}}, {{0, 10, 0, 5}}};
    // Both frames keep the same vertices and differ in name alone, which is enough to tell which
    // frame a message means.
    MDLFixtureFrame second = first;
    second.name = "walk2";
    model.frames = {first, second};
    return model;
}

std::string WriteMDLBytes(const MDLFixture &model)
{
    std::string bytes = "IDPO";
    AddInt32(bytes, model.version);
    for (const float value : model.scale)
        AddFloat(bytes, value);
    for (const float value : model.translate)
        AddFloat(bytes, value);
    AddFloat(bytes, 10);  // bounding radius
    for (int i = 0; i < 3; i++)
        AddFloat(bytes, 0);  // eye position
    // The three closing zeros are the sync type, the flags and the size field of the MDL header.
    const int32_t counts[9] = {static_cast<int32_t>(model.skins.size()),
                               model.skin_width,
                               model.skin_height,
                               static_cast<int32_t>(model.coordinates.size()),
                               static_cast<int32_t>(model.triangles.size()),
                               static_cast<int32_t>(model.frames.size()),
                               0,
                               0,
                               0};
    for (const int32_t value : counts)
        AddInt32(bytes, value);
    // MDL has no offsets: a reader finds a part by reading through the ones before it, so the
    // order skins, coordinates, triangles, frames is fixed and a wrong length shifts all that
    // follows.
    for (const MDLFixtureSkin &skin : model.skins)
    {
        AddInt32(bytes, skin.group);
        for (const uint8_t index : skin.indices)
            bytes += static_cast<char>(index);
    }
    for (const auto &coordinate : model.coordinates)
        for (const int32_t value : coordinate)
            AddInt32(bytes, value);
    for (const auto &triangle : model.triangles)
        for (const int32_t value : triangle)
            AddInt32(bytes, value);
    for (const MDLFixtureFrame &frame : model.frames)
    {
        AddInt32(bytes, 0);  // a single frame
        // Two bounding vertices of 4 bytes each, written as whole words because they are zero.
        AddInt32(bytes, 0);  // bounds
        AddInt32(bytes, 0);
        AddName(bytes, frame.name, 16);
        for (const auto &vertex : frame.vertices)
            for (const uint8_t value : vertex)
                bytes += static_cast<char>(value);
    }
    return bytes;
}
