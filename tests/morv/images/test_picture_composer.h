// The image tests' own composer: Doom patches and flats read from the public layouts, without
// the engine's code, as palette indices top row first.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where no post lands.
constexpr int kUncovered = -1;

using TestPicture = std::vector<std::vector<int>>;

// Draws the posts of the column at `offset` into column x, shifted down by y_origin; a source
// 247 becomes `black`. Posts stop at the end of the data.
void ComposePatchColumn(const std::string &patch, size_t offset, int x, int y_origin, int black,
                        TestPicture *picture);
// The whole patch at its header's size.
TestPicture ComposePatch(const std::string &patch, int black);
// The first side x side bytes of a flat.
TestPicture ComposeFlat(const std::string &flat, int side, int black);
// The little-endian 32-bit value at `at`.
uint32_t Offset32(const std::string &bytes, size_t at);
// The picture's pixels as RGBA through a palette of 256 RGB triples: uncovered pixels are
// (0, 0, 0, 0), every other pixel its colour with alpha 255. Rows bottom first, as GL holds
// them.
std::vector<uint8_t> ExpandTestPicture(const TestPicture &picture, const uint8_t *palette);
