// The node cache driver.

#include "morv/data/node_cache.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kri/checksum.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "vxbsp/vxbsp.h"

namespace
{
bool NeedsNodeCache(const DataFile *df)
{
    return df->kind_ == kDataFileIWad || df->kind_ == kDataFilePWad ||
           df->kind_ == kDataFilePackWad || df->kind_ == kDataFilePackIWad;
}

bool IsReadFromMemory(const DataFile *df)
{
    return df->kind_ == kDataFilePackWad || df->kind_ == kDataFilePackIWad;
}

// The lumps of a level the node builder reads; it looks for them among the lumps that follow
// the level's marker, at most kLevelLumpWindow of them.
constexpr const char *kBuilderLevelLumps[] = {"VERTEXES", "SECTORS", "SIDEDEFS", "LINEDEFS",
                                              "TEXTMAP"};
constexpr int kLevelLumpWindow = 20;

bool IsBuilderLevelLump(int lump)
{
    for (const char *name : kBuilderLevelLumps)
        if (IsLumpNamed(lump, name))
            return true;
    return false;
}

// A 128-bit digest of a lump's bytes in two independent 64-bit lanes, several times faster
// than MD5 (the level lumps of an IWAD are megabytes, read at every start). Each lane takes
// a word through steps that are one-to-one in the lane's state, so a change confined to one
// word always changes the digest; any other change does so but for a chance of 2^-128.
struct LumpDigest
{
    uint64_t lanes[2];
};

uint64_t RotateLeft(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// The final mix of a lane: every bit of the state reaches every bit of the result.
uint64_t MixLane(uint64_t value)
{
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

LumpDigest DigestBytes(const uint8_t *data, size_t length)
{
    uint64_t a = 0x9e3779b97f4a7c15ULL ^ length;
    uint64_t b = 0xc2b2ae3d27d4eb4fULL + length;
    const auto feed = [&a, &b](uint64_t word)
    {
        a = RotateLeft(a ^ (word * 0x87c37b91114253d5ULL), 31) * 0x4cf5ad432745937fULL;
        b = RotateLeft(b + (word ^ 0x52dce729da3ed7b5ULL), 27) * 0xff51afd7ed558ccdULL + 1;
    };
    size_t position = 0;
    for (; position + 8 <= length; position += 8)
    {
        uint64_t word;
        std::memcpy(&word, data + position, 8);
        feed(word);
    }
    if (position < length)
    {
        uint64_t word = 0;
        std::memcpy(&word, data + position, length - position);
        feed(word);
    }
    return {{MixLane(a), MixLane(b ^ a)}};
}

// Appends the digest of a lump's bytes.
void AppendLumpDigest(int lump, std::vector<uint8_t> *digests)
{
    int length = 0;
    std::unique_ptr<uint8_t[]> data(W_ReadLump(lump, &length));
    const LumpDigest digest = DigestBytes(data.get(), static_cast<size_t>(std::max(length, 0)));
    for (const uint64_t lane : digest.lanes)
        for (int i = 0; i < 8; i++)
            digests->push_back(static_cast<uint8_t>(lane >> (8 * i)));
}

// Runs the node builder over every level of df into the node file at `path`.
void BuildNodeFile(DataFile *df, const std::string &path)
{
    InitBuildSettings();
    if (IsReadFromMemory(df))
        OpenInputWadFromMemory(df->name_.c_str(), df->file_);
    else
        OpenInputWad(df->name_.c_str());
    CreateNodeCacheWad(path.c_str());
    const int levels = CountInputLevels();
    for (int level = 0; level < levels; level++)
        BuildLevelNodes(level);
    FinishNodeCacheWad();
    CloseNodeWads();
}
}  // namespace

std::string NodeCacheKey(const DataFile *df)
{
    const WadInfo *wad = df->wad_;
    // The directory's MD5, then one digest per lump the builder may read, each lump once and
    // in lump order; the key is the MD5 of them all.
    std::vector<uint8_t> digests(wad->md5_string_.begin(), wad->md5_string_.end());
    const int file = GetDataFileIndexForLump(wad->level_markers_.front());
    int next_unread = 0;
    std::vector<int> markers = wad->level_markers_;
    std::sort(markers.begin(), markers.end());
    for (const int marker : markers)
    {
        const int first = std::max(marker + 1, next_unread);
        const int last = marker + kLevelLumpWindow;
        for (int lump = first; lump <= last && IsLumpIndexValid(lump) &&
                               GetDataFileIndexForLump(lump) == file;
             lump++)
        {
            if (IsBuilderLevelLump(lump))
                AppendLumpDigest(lump, &digests);
            next_unread = lump + 1;
        }
    }
    Md5Digest key;
    key.Calculate(digests.data(), static_cast<uint32_t>(digests.size()));
    return key.ToHexString();
}

std::string VX_BuildNodes(DataFile *df)
{
    if (df->wad_ == nullptr || df->wad_->level_markers_.empty())
        return std::string();

    const std::string name = PathStem(df->name_) + "-" + NodeCacheKey(df) + ".xwa";
    const std::string path = PathJoin(cache_directory, name);
    PrintDebug("XWA filename: %s\n", path.c_str());

    if (PathIsReadable(path))
        return path;

    PrintMessage("Building XGL nodes for: %s\n", df->name_.c_str());
    PrintDebug("# source: '%s'\n", df->name_.c_str());
    PrintDebug("#   dest: '%s'\n", path.c_str());

    // Built under another name, so that only a complete file ever has the cache name.
    const std::string temporary = path + kNodeCacheTemporarySuffix;
    BuildNodeFile(df, temporary);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        RemoveFile(temporary);
        ExitWithError("VX_BuildNodes: Cannot rename '%s' to '%s'\n", temporary.c_str(),
                      path.c_str());
    }

    PrintDebug("VX_BuildNodes: FINISHED\n");
    CommitFileWrites();
    return path;
}

void BuildNodesForAllWads()
{
    // The builder's "Building nodes for" lines go to the start-up screen.
    SetNodeBuilderStartupMessageHook([](const char *text) { AddStartupMessage(text); });

    // Files appended meanwhile (the cache files themselves) are visited too, and skipped.
    for (size_t i = 0; i < data_files.size(); i++)
    {
        DataFile *df = data_files[i];
        if (!NeedsNodeCache(df))
            continue;
        const std::string path = VX_BuildNodes(df);
        if (path.empty())
            continue;
        DataFile *nodes = new DataFile(path, kDataFileXWad);
        nodes->nodes_of_ = static_cast<int>(i);
        ProcessFile(nodes);
    }
}
