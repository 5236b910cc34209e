// What the three model targets share: the loader run on the input as a file.

#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "kri/file.h"

// Runs the loader over the input and deletes what it made; refusals return to the target.
template <typename Loader>
void RunModelLoader(const uint8_t *data, size_t size, Loader loader)
{
    if (size > INT_MAX)
        return;
    MemFile file(data, static_cast<int>(size), true);
    RunReader(
        [&]
        {
            float radius = 0;
            delete loader(&file, &radius);
        });
}
