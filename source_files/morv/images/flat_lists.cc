// Flat images from the WADs' flat namespaces, and flat ranges for animations.

#include "morv/images/flat_lists.h"

#include <algorithm>
#include <cstring>

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_creation.h"

// Equal names become neighbours through the sort, so one pass can mark the older ones. The vector
// keeps its full length, and a reader of the result has to pass over the -1 entries.
std::vector<int> GatherNewestFlatLumps()
{
    std::vector<int> lumps;
    for (int file = 0; file < GetTotalDataFiles(); file++)
    {
        const std::vector<int> *flats = GetFlatLumpsOfFile(file);
        if (flats != nullptr)
            lumps.insert(lumps.end(), flats->begin(), flats->end());
    }
    std::sort(lumps.begin(), lumps.end(),
              [](int a, int b)
              {
                  const int order = std::strcmp(GetLumpNameForNumber(a), GetLumpNameForNumber(b));
                  // std::sort does not keep the order of equal elements, so the lump number must
                  // break ties for the newest lump to end up last in its run.
                  return order != 0 ? order < 0 : a < b;
              });
    // Only the last of each run of one name stays: the highest lump number is the newest WAD,
    // or the later lump of one WAD's directory.
    for (size_t i = 0; i + 1 < lumps.size(); i++)
    {
        // Only entry i is overwritten and the loop moves forward, so no -1 is ever looked up as a
        // lump number. Lumps 12, 40 and 77 of one name become -1, -1 and 77.
        if (std::strcmp(GetLumpNameForNumber(lumps[i]), GetLumpNameForNumber(lumps[i + 1])) == 0)
            lumps[i] = -1;
    }
    return lumps;
}

void InitializeFlats()
{
    PrintMessage("InitializeFlats...\n");
    const std::vector<int> lumps = GatherNewestFlatLumps();
    if (lumps.empty())
    {
        PrintWarning("No flats found! Generating fallback flat!\n");
        AddFallbackFlatImage();
        return;
    }
    AddFlatImages(lumps);
}

int FindFlatSequence(const char *start, const char *end, int *start_offset, int *end_offset)
{
    // Both names must come from one file. A file that holds the start but no later end is passed
    // over for the next older one.
    for (int file = GetTotalDataFiles() - 1; file >= 0; file--)
    {
        const std::vector<int> *flats = GetFlatLumpsOfFile(file);
        if (flats == nullptr)
            continue;
        const int count = static_cast<int>(flats->size());
        int first = 0;
        while (first < count &&
               CompareTextNoCaseN(start, GetLumpNameForNumber((*flats)[first]), 8) != 0)
            first++;
        if (first == count)
            continue;
        // The end is sought after the start, so equal names match only when a second lump of that
        // name follows. Both offsets stay unwritten when -1 is returned.
        for (int last = first + 1; last < count; last++)
        {
            if (CompareTextNoCaseN(end, GetLumpNameForNumber((*flats)[last]), 8) == 0)
            {
                *start_offset = first;
                *end_offset = last;
                return file;
            }
        }
    }
    return -1;
}
