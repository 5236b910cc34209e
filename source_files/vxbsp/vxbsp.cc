// VXBSP entry points: settings, the source WAD and the node file around the level builds.

#include "vxbsp/vxbsp.h"

#include "vxbsp/bsp_misc.h"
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
}
