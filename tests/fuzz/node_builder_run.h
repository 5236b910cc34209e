// The node builder driven as the data-file code drives it, shared by the two node builder
// fuzz targets: the source WAD over memory, a node file in the scratch folder, every level
// built, and everything closed again whether the build finished or was refused.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "kri/file.h"
#include "vxbsp/vxbsp.h"

inline void BuildEveryLevel(const uint8_t *data, size_t size)
{
    static const std::string node_file = FuzzScratchFolder() + "/nodes.xwa";
    MemFile source(data, static_cast<int>(size));
    RunReader(
        [&source]
        {
            InitBuildSettings();
            OpenInputWadFromMemory("fuzz.wad", &source);
            CreateNodeCacheWad(node_file.c_str());
            for (int level = 0; level < CountInputLevels(); ++level)
                BuildLevelNodes(level);
            FinishNodeCacheWad();
        });
    CloseNodeWads();
}
