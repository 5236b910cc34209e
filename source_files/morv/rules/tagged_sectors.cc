/*
 * Scans the level's sectors from index 0 and returns the first tag match.
 */
#include "morv/rules/tagged_sectors.h"

#include "morv/level/level_records.h"

sector_t *FirstSectorWithTag(int tag)
{
    for (int i = 0; i < total_level_sectors; i++)
    {
        if (level_sectors[i].tag == tag)
            return &level_sectors[i];
    }
    return nullptr;
}
