// The node cache driver: makes sure every WAD with levels has its file of GL nodes (a node
// cache WAD, ".xwa", in the cache folder, named after the WAD's stem and directory MD5),
// building it with the node builder when it is missing, and adds each as a data file so
// that the level loader finds the node lumps (the XG_ namespace).
//
// The start-up sequence calls BuildNodesForAllWads once, after every data file has been
// processed and the definitions version checked. An existing cache file is reused as it is;
// a new one is written under a temporary name and renamed only once complete, so a build cut
// short (a crash, a kill, a fatal error) never leaves a file that later starts would reuse.
// Main thread only.

#pragma once

#include <string>

class DataFile;

// The temporary name a cache file is built under.
constexpr const char *kNodeCacheTemporarySuffix = ".tmp";

// For every IWAD, PWAD and WAD inside a package (also those appended meanwhile): its cache
// file, processed at once as a data file of the node cache kind.
void BuildNodesForAllWads();

// The full path of df's cache file, built when missing; empty when df has no levels.
std::string VX_BuildNodes(DataFile *df);
