// The UDMF TEXTMAP reader of the level set-up: the walk every pass shares, the count pass,
// and the vertex, linedef and sidedef passes (the sector pass is udmf_sector_reader.h, the
// thing pass udmf_things.h).
//
// Every pass walks the whole of udmf_text (level_setup.h) from its start with a fresh
// Tokenizer, skips every block that is not its own and turns its own blocks, in text order,
// into level records. Block names and keys are matched by the shared name hash, without
// regard to case, in every pass. Bad text is fatal ("Malformed TEXTMAP lump..."); a vertex,
// sector or side number outside its array is fatal as "Bad WAD" or repaired with a warning,
// as the Doom-format reader does. Main thread only.

#pragma once

#include <cstdint>
#include <string>

#include "kri/tokenizer.h"

// Hashes of the block names and keys.
constexpr uint32_t UdmfNameHash(const char *name)
{
    uint32_t hash = 0x811C9DC5u;
    for (; *name != 0; name++)
    {
        const char c =
            (*name >= 'a' && *name <= 'z') ? static_cast<char>(*name - 'a' + 'A') : *name;
        hash = (hash * 16777619u) ^ static_cast<uint8_t>(c);
    }
    return hash;
}

// One pass of the walk: the hash of the block name it reads (0 for none) and what it does
// with a block's keys, its end, the global assignments and the names of all blocks.
struct UdmfPass
{
    uint32_t own_block = 0;
    void *user = nullptr;
    void (*begin_block)(void *user) = nullptr;
    void (*apply_key)(void *user, uint32_t key, const TokenState &value) = nullptr;
    void (*end_block)(void *user) = nullptr;
    void (*global_assignment)(void *user, const TokenState &value) = nullptr;
    void (*block_seen)(void *user, uint32_t block) = nullptr;
};

// Walks `text` once with the pass; malformed text is fatal.
void WalkTextmap(const std::string &text, const UdmfPass &pass);
// Walks the level's TEXTMAP once for the blocks of one kind: begin, each key, end (null
// where a reader needs none).
void WalkTextmapBlocks(uint32_t block, void *user, void (*begin_block)(void *user),
                       void (*apply_key)(void *user, uint32_t key, const TokenState &value),
                       void (*end_block)(void *user));

// The four kinds of key values.
float UdmfNumber(const TokenState &value);
int UdmfInteger(const TokenState &value);
bool UdmfFlag(const TokenState &value);
// A texture or flat name: its first 8 characters.
std::string UdmfTextureName(const TokenState &value);

// x / scale, or x / 1 when the scale is nearly zero.
float UdmfScaledOffset(float offset, float scale);

// The count pass: counts the vertex, sector, linedef and thing blocks into the level totals
// and takes the namespace (udmf_foreign_namespace, reset at each call; a map without one
// counts as foreign). With udmf_strict_namespace set, an unsupported namespace is warned.
void CountUDMFBlocks();

// The geometry of the map in udmf_text: the count pass, the level arrays allocated with its
// counts, then the vertex, sector, linedef and sidedef passes in that order.
void ReadUDMFMap();

void LoadUDMFVertexes();
void LoadUDMFLineDefs();
void LoadUDMFSideDefs();

// One float per line, the line's alpha; allocated by the level set-up, freed by the sidedef
// pass.
extern float *udmf_line_alphas;
