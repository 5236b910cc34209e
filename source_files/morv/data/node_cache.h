// The node cache driver: makes sure every WAD with levels has its file of GL nodes (a node
// cache WAD, ".xwa", in the cache folder, named after the WAD's stem and its node key),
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

// The 32 lower-case hexadecimal digits that name df's cache file: an MD5 over the WAD's
// directory MD5 and a digest of the bytes of every level lump the node builder reads, so
// that a map edited in place (a vertex moved, a line re-flagged, every size kept) gets a new
// file while an unchanged WAD keeps finding its own. df must have level markers.
std::string NodeCacheKey(const DataFile *df);

// The full path of df's cache file, built when missing; empty when df has no levels.
std::string VX_BuildNodes(DataFile *df);
