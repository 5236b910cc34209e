// VXBSP entry points: settings, the source WAD and the node file around the level builds.

#include "vxbsp/vxbsp.h"

#include "vxbsp/bsp_level.h"
#include "vxbsp/bsp_misc.h"
#include "vxbsp/bsp_node.h"
#include "vxbsp/bsp_node_lump.h"
#include "vxbsp/bsp_partition.h"
#include "vxbsp/bsp_wad.h"

using vxbsp::WadFile;

namespace
{
void AddEmptyLump(const char *name)
{
    vxbsp::xwa_wad->BeginWrite();
    vxbsp::xwa_wad->NewLump(name, -1)->Complete();
    vxbsp::xwa_wad->EndWrite();
}
}  // namespace

void InitBuildSettings()
{
    vxbsp::build_settings.compress_lumps = true;
    vxbsp::build_settings.split_cost_factor = 11;
}

void OpenInputWad(const char *path)
{
    vxbsp::cur_wad = WadFile::OpenPath(path, 'r');
    if (vxbsp::cur_wad == nullptr)
        ExitWithError("VXBSP: Cannot open file: %s\n", path);
}

void OpenInputWadFromMemory(const char *path, File *file)
{
    vxbsp::cur_wad = file != nullptr ? WadFile::OpenOverFile(path, file) : nullptr;
    if (vxbsp::cur_wad == nullptr)
        ExitWithError("VXBSP: Cannot open file from memory: %s\n", path);
}

void CreateNodeCacheWad(const char *path)
{
    vxbsp::xwa_wad = WadFile::OpenPath(path, 'w');
    if (vxbsp::xwa_wad == nullptr)
        ExitWithError("VXBSP: Cannot create file: %s\n", path);
    AddEmptyLump("XG_START");
}

int CountInputLevels()
{
    return vxbsp::cur_wad != nullptr ? vxbsp::cur_wad->LevelCount() : 0;
}

namespace
{
// A level whose data the builder cannot use gets no node lump. The level loader meets the
// same data and stops with its own message when the level is played; the file's other
// levels are built as usual.
int SkipBrokenLevel()
{
    using namespace vxbsp;
    PrintWarning("%s", LevelProblem().c_str());
    PrintWarning("VXBSP: Level %s in %s is skipped: no nodes are built for it.\n",
                 current_level_name.c_str(), cur_wad->Path().c_str());
    FreeBuilderLevel();
    return 1;
}
}  // namespace

int BuildLevelNodes(int level_number)
{
    using namespace vxbsp;

    LoadBuilderLevel(level_number);
    if (HasLevelProblem())
        return SkipBrokenLevel();

    BuilderNode *root_node = nullptr;
    BuilderSubsector *root_subsector = nullptr;
    int status = 0;
    if (sided_line_count >= 1)
    {
        int32_t bounds[4];
        status = BuildSubtree(CreateLevelSegs(), bounds, &root_node, &root_subsector);
    }

    if (status == 0 || sided_line_count == 0)
    {
        PrintDebug("    Built %zu NODES, %zu SSECTORS, %zu SEGS, %d VERTEXES\n",
                   builder_nodes.size(), builder_subsectors.size(), builder_segs.size(),
                   map_vertex_count + new_vertex_count);
        if (root_node != nullptr)
            PrintDebug("    Heights of subtrees: %d / %d\n",
                       SubtreeHeight(root_node->right_.child_node_),
                       SubtreeHeight(root_node->left_.child_node_));
        // Geometry that does not close would render and collide wrongly: the level's
        // build counts as failed, though its lump is still written.
        if (FinishSubsectors() > 0)
            status = 1;
        if (HasLevelProblem())
            return SkipBrokenLevel();
        if (xwa_wad == nullptr)
            ExitWithError("VXBSP: Cannot save nodes to XWA file!\n");
        SaveLevelNodeLump(root_node);
    }

    FreeBuilderLevel();
    return status;
}

void FinishNodeCacheWad()
{
    AddEmptyLump("XG_END");
}

void CloseNodeWads()
{
    for (WadFile **wad : {&vxbsp::cur_wad, &vxbsp::xwa_wad})
    {
        if (*wad == nullptr)
            continue;
        (*wad)->CloseFile();
        delete *wad;
        *wad = nullptr;
    }
    vxbsp::ReleaseBuilderMemory();
    vxbsp::ReleaseSpareSegBlocks();
}
