// Shared by the OPL library's tests: the spectral peak of a rendered signal, found by the
// tests' own transform (a radix-2 FFT for the coarse bin, then a fine scan of the windowed
// spectrum around it), and the rendering of a chip into one channel's samples.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opl/opl3_chip.h"

// The frequency in Hz of the strongest component of `samples` (at `rate`) between `low` and
// `high` Hz, to a small fraction of a bin.
double SpectralPeak(const std::vector<double> &samples, double rate, double low, double high);

// `frames` frames of the chip's output: the left side, and the right into `right` when given.
std::vector<double> RenderChip(opl::Opl3Chip *chip, int frames, std::vector<double> *right = nullptr);

// The last lump named `name` of the WAD file at `path`, by the tests' own directory walk;
// empty when the file or the lump is missing.
std::vector<uint8_t> ReadWadLump(const std::string &path, const std::string &name);
// The path of an installed Freedoom IWAD ("freedoom2.wad").
std::string FreedoomWadPath(const std::string &file);
