// The normals of model vertices: the MD2 format's table of 162 unit vectors, which MD2, MD3
// and MDL vertices index, and the grid that maps an MD3 vertex's two normal angles onto it.
//
// The table is closed under sign changes: with (x, y, z) it holds every (+-x, +-y, +-z). The
// grid is built on first use and kept for the run. Main thread only.

#pragma once

#include <cstdint>

constexpr int kModelNormalCount = 162;

extern const float kModelNormals[kModelNormalCount][3];

// The index of the table normal nearest the direction an MD3 vertex encodes with its two
// normal bytes (each halved to 0..127 before the lookup).
int MD3NormalIndex(uint8_t first_byte, uint8_t second_byte);
