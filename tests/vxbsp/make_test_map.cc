// make_test_map KIND SIZE OUT.wad: writes one generated map (tests/vxbsp/generated_maps.h) as
// MAP01 of a PWAD and prints its numbers of lines, sidedefs, vertices and sectors. Used by the
// node benchmark (bench/nodes) for maps of a given size: kind "lines" with the line count.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vxbsp/generated_maps.h"
#include "vxbsp/synthetic_wad.h"

int main(int argc, char **argv)
{
    synthetic::Level level;
    if (argc != 4 || !generated::MapOfKind(argv[1], std::atoi(argv[2]), &level))
    {
        std::fprintf(stderr, "usage: make_test_map KIND SIZE OUT.wad\n");
        return 2;
    }
    synthetic::WriteBytes(argv[3], synthetic::BuildWad(synthetic::LevelLumps(level)));
    std::printf("%zu %zu %zu %d\n", level.lines.size(), level.side_sectors.size(),
                level.vertices.size(), level.sector_count);
    return 0;
}
