// The level's sky in the map: the sky heights of sky-ceiling sectors and the sky transfer.

#include "morv/world/level_sky.h"

#include <vector>

#include "kri/message.h"
#include "morv/images/image_records.h"
#include "morv/world/level_records.h"

side_t *sky_transfer_side = nullptr;
bool sky_transfer_flipped = false;

namespace
{
constexpr float kSkyHeightAboveCeiling = 256;

bool IsSkyCeiling(const sector_t &sector)
{
    // The null test keeps a sector without a ceiling image from matching when the sky flat is null
    // as well.
    return sector.ceil.image != nullptr && sector.ceil.image == sky_flat_image;
}
}  // namespace

// Gives each connected area of sky ceilings one height, the highest in it. Every sky sector starts
// as its own group, and two-sided lines merge the groups they join: ceilings at 128 and 200 start
// at 384 and 456, and both end at 456.
void AssignSkyCeilingHeights()
{
    // Groups of sky sectors, each with its members; group_of: the group of each sector (-1:
    // no sky ceiling).
    struct SkyGroup
    {
        int id;
        float height;
        std::vector<int> members;
    };
    std::vector<SkyGroup> groups;
    std::vector<int> group_of(total_level_sectors, -1);
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (!IsSkyCeiling(level_sectors[i]))
            continue;
        group_of[i] = static_cast<int>(groups.size());
        groups.push_back({i + 1, level_sectors[i].c_h + kSkyHeightAboveCeiling, {i}});
    }
    for (int i = 0; i < total_level_lines; i++)
    {
        const line_t &line = level_lines[i];
        if (line.side[1] == nullptr)
            continue;
        const sector_t *const sec1 = line.front_sector;
        const sector_t *const sec2 = line.back_sector;
        KRI_ASSERT(sec1 && sec2);
        if (sec1 == sec2)
            continue;
        const int g1 = group_of[sec1 - level_sectors], g2 = group_of[sec2 - level_sectors];
        if (g1 < 0 || g2 < 0 || g1 == g2)
            continue;
        // On equal heights the front sector's group wins.
        const int winner = groups[g2].height > groups[g1].height ? g2 : g1;
        const int loser = winner == g1 ? g2 : g1;
        // Appending while looping works because the two groups differ, as tested above; the loser
        // stays in the vector, emptied, so that group indices remain valid.
        for (const int member : groups[loser].members)
        {
            group_of[member] = winner;
            groups[winner].members.push_back(member);
        }
        groups[loser].members.clear();
    }
    for (int i = 0; i < total_level_sectors; i++)
    {
        // Sectors without a sky ceiling keep the sky_height they had.
        if (group_of[i] >= 0)
            level_sectors[i].sky_height = groups[group_of[i]].height;
    }
}
