// The S3M pattern conversion of the S3M loader: an S3M packed pattern becomes 64 rows of the
// IT model in IT packed form, its notes, instruments, volumes and commands converted to their
// IT meaning, so the replayer reads S3M and IT patterns alike.

#pragma once

#include <cstddef>
#include <cstdint>

#include "kxp/it_song.h"

namespace kxp
{
constexpr int kS3mPatternRows = 64;

// Converts the packed bytes behind an S3M pattern's length word into `pattern` (64 rows).
// Data that ends before 64 rows leaves the rest empty and is never read past. False when the
// IT packing cannot be held (over 65535 bytes), `pattern` then untouched.
bool ConvertS3mPattern(const uint8_t *data, size_t size, ItPattern *pattern);
}  // namespace kxp
