// Tiny MD2, MD3 and MDL files written from a few fields, for the model tests and the fuzz
// seeds. Each description starts as the smallest sound model of its format (one triangle,
// two frames) and the tests change what they examine; the writers lay the file out the way
// the format does, with every offset computed.

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MD2FixtureFrame
{
    std::string name;
    float scale[3] = {1, 1, 1};
    float translate[3] = {0, 0, 0};
    std::vector<std::array<uint8_t, 4>> vertices;  // x, y, z, normal index
};

struct MD2Fixture
{
    int32_t version = 8;
    int32_t vertices_per_frame = 3;
    // GL command words as written: counts, then s, t (floats as their bits) and vertex index.
    std::vector<int32_t> commands;
    std::vector<MD2FixtureFrame> frames;
};

// Word of a float, for the GL commands.
int32_t FloatWord(float value);
// One triangle strip over vertices 0, 1, 2 ended by 0; two frames "stand1" and "stand2".
MD2Fixture SmallMD2();
std::string WriteMD2Bytes(const MD2Fixture &model);

struct MD3FixtureVertex
{
    int16_t x, y, z;  // in 1/64 units
    uint8_t normal[2];
};

struct MD3Fixture
{
    int32_t version = 15;
    int32_t surfaces = 1;  // the count in the header; only one surface is written
    std::vector<std::string> frame_names;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<std::array<float, 2>> coordinates;        // per vertex
    std::vector<std::vector<MD3FixtureVertex>> vertices;  // per frame, per vertex
};

MD3Fixture SmallMD3();
std::string WriteMD3Bytes(const MD3Fixture &model);

struct MDLFixtureSkin
{
    int32_t group = 0;
    std::vector<uint8_t> indices;  // width x height palette indices
};

struct MDLFixtureFrame
{
    std::string name;
    std::vector<std::array<uint8_t, 4>> vertices;
};

struct MDLFixture
{
    int32_t version = 6;
    float scale[3] = {1, 1, 1};
    float translate[3] = {0, 0, 0};
    int32_t skin_width = 4;
    int32_t skin_height = 2;
    std::vector<MDLFixtureSkin> skins;
    std::vector<std::array<int32_t, 3>> coordinates;  // on-seam, s, t
    std::vector<std::array<int32_t, 4>> triangles;    // faces-front, three vertices
    std::vector<MDLFixtureFrame> frames;
};

MDLFixture SmallMDL();
std::string WriteMDLBytes(const MDLFixture &model);

// Overwrites the little-endian int32 at offset (to damage a written header).
void PutInt32(std::string &bytes, size_t offset, int32_t value);
