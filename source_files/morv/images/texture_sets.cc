// Reading PNAMES and TEXTURE1/TEXTURE2 into texture sets, and the standalone and
// high-resolution textures.

#include "morv/images/texture_sets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/directories.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_creation.h"
#include "morv/images/package_resources.h"

std::vector<TextureSetRecord *> texture_sets;

namespace
{
constexpr int kPatchNameSize = 8;

// The two record layouts of TEXTURE1/TEXTURE2: the Strife one lacks the column directory
// and the last two fields of each patch.
struct TextureRecordLayout
{
    int patch_count_offset;  // of the 16-bit patch count
    int header_size;         // bytes before the first patch
    int patch_size;          // bytes per patch
};
constexpr TextureRecordLayout kDoomLayout = {20, 22, 10};
constexpr TextureRecordLayout kStrifeLayout = {16, 18, 6};

int32_t Little32(const uint8_t *bytes)
{
    return ReadLittleInt32(bytes);
}

int16_t Little16(const uint8_t *bytes)
{
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

struct LumpBytes
{
    std::unique_ptr<uint8_t[]> data;
    int length = 0;
};

LumpBytes ReadWholeLump(int lump)
{
    LumpBytes bytes;
    bytes.data.reset(W_ReadLump(lump, &bytes.length));
    return bytes;
}

// How many of a counted list fit in the lump after its 4-byte count.
int BoundedCount(const LumpBytes &lump, int entry_size)
{
    if (lump.length < 4)
        return 0;
    const int32_t count = Little32(lump.data.get());
    const int room = (lump.length - 4) / entry_size;
    return count < 0 ? 0 : std::min<int32_t>(count, room);
}

// The PNAMES names with the patch lump each resolves to.
struct PatchNames
{
    std::vector<std::string> names;
    std::vector<int> lumps;
};

PatchNames ReadPatchNames(int pnames_lump)
{
    const LumpBytes lump = ReadWholeLump(pnames_lump);
    const int count = BoundedCount(lump, kPatchNameSize);
    PatchNames result;
    for (int i = 0; i < count; i++)
    {
        const char *bytes =
            reinterpret_cast<const char *>(lump.data.get() + 4 + i * kPatchNameSize);
        std::string name(bytes, strnlen(bytes, kPatchNameSize));
        result.lumps.push_back(CheckPatchLumpNumberForName(name));
        result.names.push_back(std::move(name));
    }
    return result;
}

bool IsSkyName(const char *name)
{
    return CompareTextNoCaseN(name, "SKY", 3) == 0;
}

// The largest texture area the pixel code takes: every buffer made of a texture, at up to
// four bytes a pixel and twice the size each way (hq2x scaling), keeps its byte offsets
// within an int. 32767 x 32767 is far past it.
constexpr int64_t kMaximumTextureArea = INT32_MAX / 16;

// Sides outside 1..32767 (a negative 16-bit field) or an area the pixel code cannot hold.
// A width of 0 is not judged here: it stops the program, as it always has.
bool IsDrawableSize(int width, int height)
{
    return width >= 1 && height >= 1 &&
           static_cast<int64_t>(width) * height <= kMaximumTextureArea;
}

// The longest side of a composed texture: what the renderer's textures take (larger ones are
// shrunk on upload anyway), while composing one of 32767 pixels a side would cost seconds
// and gigabytes first.
constexpr int kLongestTextureSide = 8192;

bool FitsRenderer(int width, int height)
{
    return width <= kLongestTextureSide && height <= kLongestTextureSide;
}

// The lump a texture record is read from, for the messages: its name and its file.
struct TextureLumpSource
{
    const LumpBytes &bytes;
    std::string name;  // "TEXTURE1 in file.wad"
};

// One record of a TEXTURE lump, checked to lie wholly inside it; null (after a warning) for
// a directory entry that points outside the lump or a record that runs past its end.
TextureDefinition *ReadTextureRecord(const TextureLumpSource &source, int entry, int offset,
                                     const TextureRecordLayout &layout, const PatchNames &patches,
                                     int file, int palette_lump, bool doom_layout)
{
    const LumpBytes &lump = source.bytes;
    const bool inside = offset >= 0 && offset <= lump.length - layout.header_size;
    const uint8_t *record = inside ? lump.data.get() + offset : nullptr;
    const int patch_count = inside ? Little16(record + layout.patch_count_offset) : -1;
    if (patch_count < 0 ||
        layout.header_size + patch_count * layout.patch_size > lump.length - offset)
    {
        PrintWarning("InitializeTextures: bad texture directory entry %d in %s\n", entry,
                     source.name.c_str());
        return nullptr;
    }

    auto *texture = new TextureDefinition;
    std::memcpy(texture->name_, record, 8);
    texture->name_[8] = 0;
    for (char *c = texture->name_; *c != 0; c++)
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    texture->scale_x_ = record[10];
    texture->scale_y_ = record[11];
    texture->width_ = Little16(record + 12);
    texture->height_ = Little16(record + 14);
    texture->file_ = static_cast<int16_t>(file);
    texture->palette_lump_ = palette_lump;

    if (patch_count == 0)
        PrintWarning("InitializeTextures: Texture '%.8s' has no patches\n", texture->name_);
    if (texture->width_ == 0)
        ExitWithError("InitializeTextures: Texture '%.8s' has zero width", texture->name_);
    if (!IsDrawableSize(texture->width_, texture->height_))
    {
        // Missing as a texture with a missing patch is: named in the set, without image.
        PrintWarning("InitializeTextures: Texture '%.8s' in %s has a bad size (%d x %d)\n",
                     texture->name_, source.name.c_str(), texture->width_, texture->height_);
        return texture;
    }
    if (!FitsRenderer(texture->width_, texture->height_))
    {
        PrintWarning(
            "InitializeTextures: Texture '%.8s' in %s is too large (%d x %d, at most %d "
            "a side)\n",
            texture->name_, source.name.c_str(), texture->width_, texture->height_,
            kLongestTextureSide);
        return texture;
    }
    texture->columns_.assign(static_cast<size_t>(texture->width_) * 3, 0);

    const bool clamp_sky_origin = doom_layout && IsSkyName(texture->name_);
    for (int i = 0; i < patch_count; i++)
    {
        const uint8_t *entry = record + layout.header_size + i * layout.patch_size;
        TexturePatch patch;
        patch.origin_x_ = Little16(entry);
        patch.origin_y_ = Little16(entry + 2);
        const int index = Little16(entry + 4);
        // An index outside PNAMES names no patch at all: a missing patch like any other.
        const bool listed = index >= 0 && index < static_cast<int>(patches.lumps.size());
        patch.patch_lump_ = listed ? patches.lumps[index] : -1;
        if (patch.patch_lump_ < 0)
        {
            const std::string name = listed ? patches.names[index] : std::to_string(index);
            PrintWarning("Missing patch '%.8s' in texture '%.8s'\n", name.c_str(), texture->name_);
            texture->patches_.clear();
            break;
        }
        if (clamp_sky_origin && patch.origin_y_ < 0)
            patch.origin_y_ = 0;
        texture->patches_.push_back(patch);
    }
    texture->patch_count_ = static_cast<int16_t>(texture->patches_.size());
    return texture;
}

// The definitions of one TEXTURE lump appended to the set.
void ReadTextureLump(int texture_lump, const PatchNames &patches, int file, int palette_lump,
                     TextureSetRecord *set)
{
    const bool doom_layout = game_base != "strife";
    const TextureRecordLayout &layout = doom_layout ? kDoomLayout : kStrifeLayout;
    const LumpBytes lump = ReadWholeLump(texture_lump);
    const TextureLumpSource source = {lump, LumpSourceName(texture_lump, data_files[file])};
    const int count = BoundedCount(lump, 4);
    if (lump.length >= 4 && Little32(lump.data.get()) != count)
        PrintWarning("InitializeTextures: %s counts %d textures, but its directory holds %d\n",
                     source.name.c_str(), Little32(lump.data.get()), count);
    for (int i = 0; i < count; i++)
    {
        const int offset = Little32(lump.data.get() + 4 + 4 * i);
        set->textures_.push_back(ReadTextureRecord(source, i, offset, layout, patches, file,
                                                   palette_lump, doom_layout));
    }
}

void ReadTextureSet(int file)
{
    WadTextureLumps lumps;
    GetTextureLumpsForWad(file, &lumps);
    if (lumps.pnames < 0 || (lumps.texture1 < 0 && lumps.texture2 < 0))
        return;
    if (lumps.texture1 < 0)
    {
        lumps.texture1 = lumps.texture2;
        lumps.texture2 = -1;
    }
    const PatchNames patches = ReadPatchNames(lumps.pnames);
    const int palette_lump = FindPaletteLumpForLump(lumps.texture1);

    auto *set = new TextureSetRecord;
    texture_sets.push_back(set);
    ReadTextureLump(lumps.texture1, patches, file, palette_lump, set);
    if (lumps.texture2 >= 0)
        ReadTextureLump(lumps.texture2, patches, file, palette_lump, set);
    set->total_textures_ = static_cast<int>(set->textures_.size());
}

// Every usable definition, the newest of each name only. The sort is stable, so of two
// definitions of one name in one WAD the one read later wins.
std::vector<TextureDefinition *> NewestTextureDefinitions()
{
    std::vector<TextureDefinition *> list;
    for (const TextureSetRecord *set : texture_sets)
        for (TextureDefinition *texture : set->textures_)
            if (texture != nullptr && texture->patch_count_ > 0)
                list.push_back(texture);
    std::stable_sort(list.begin(), list.end(),
                     [](const TextureDefinition *a, const TextureDefinition *b)
                     {
                         const int order = std::strcmp(a->name_, b->name_);
                         return order != 0 ? order < 0 : a->file_ < b->file_;
                     });
    std::vector<TextureDefinition *> newest;
    for (size_t i = 0; i < list.size(); i++)
        if (i + 1 == list.size() || std::strcmp(list[i]->name_, list[i + 1]->name_) != 0)
            newest.push_back(list[i]);
    return newest;
}
}  // namespace

void GetTextureLumpsForWad(int file, WadTextureLumps *lumps)
{
    KRI_ASSERT(0 <= file && file < (int)data_files.size());
    KRI_ASSERT(lumps);
    const WadInfo *wad = data_files[file]->wad_;
    if (wad == nullptr)
        return;
    lumps->palette = wad->palette_lump_;
    lumps->pnames = wad->pnames_lump_;
    lumps->texture1 = wad->texture1_lump_;
    lumps->texture2 = wad->texture2_lump_;
    if ((lumps->texture1 < 0 && lumps->texture2 < 0) || file == 0)
        return;
    for (int earlier = file - 1; earlier >= 1 && lumps->pnames < 0; earlier--)
        if (data_files[earlier]->wad_ != nullptr)
            lumps->pnames = data_files[earlier]->wad_->pnames_lump_;
    for (int earlier = file - 1; earlier >= 1 && lumps->palette < 0; earlier--)
        if (data_files[earlier]->wad_ != nullptr)
            lumps->palette = data_files[earlier]->wad_->palette_lump_;
}

void InitializeTextures()
{
    KRI_ASSERT(texture_sets.empty());
    PrintMessage("Initializing Textures...\n");
    for (int file = 0; file < GetTotalDataFiles(); file++)
        ReadTextureSet(file);

    if (texture_sets.empty())
    {
        PrintWarning("No textures found! Generating fallback texture!\n");
        AddFallbackTextureImage();
        return;
    }
    std::vector<TextureDefinition *> newest = NewestTextureDefinitions();
    if (!newest.empty())  // sets whose textures all lack patches give no list at all
        AddComposedTextureImages(newest.data(), static_cast<int>(newest.size()));
}

int FindTextureSequence(const char *start, const char *end, int *start_offset, int *end_offset)
{
    for (int index = static_cast<int>(texture_sets.size()) - 1; index >= 0; index--)
    {
        const TextureSetRecord *set = texture_sets[index];
        if (set == nullptr)
            continue;
        int first = 0;
        while (first < set->total_textures_ &&
               (set->textures_[first] == nullptr ||
                CompareTextNoCase(start, set->textures_[first]->name_) != 0))
            first++;
        if (first == set->total_textures_)
            continue;
        for (int last = first + 1; last < set->total_textures_; last++)
        {
            if (set->textures_[last] != nullptr &&
                CompareTextNoCase(end, set->textures_[last]->name_) == 0)
            {
                *start_offset = first;
                *end_offset = last;
                return index;
            }
        }
    }
    return -1;
}

const char *GetTextureNameInSet(int set, int offset)
{
    KRI_ASSERT(0 <= set && set < (int)texture_sets.size());
    KRI_ASSERT(texture_sets[set] != nullptr);
    KRI_ASSERT(0 <= offset && offset < texture_sets[set]->total_textures_);
    // The slot of a directory entry that was refused names no texture.
    const TextureDefinition *texture = texture_sets[set]->textures_[offset];
    return texture != nullptr ? texture->name_ : "";
}

void FreeTextureSets()
{
    for (TextureSetRecord *&set : texture_sets)
    {
        if (set == nullptr)
            continue;
        for (TextureDefinition *texture : set->textures_)
            delete texture;
        delete set;
        set = nullptr;
    }
}

void AddStandaloneAndHiresTextures()
{
    AddStartupMessage("Adding standalone textures...");
    for (int file = 0; file < GetTotalDataFiles(); file++)
    {
        const WadInfo *wad = data_files[file]->wad_;
        if (wad == nullptr)
            continue;
        for (const int lump : wad->tx_lumps_)
            AddHiresOrTxImage(lump, GetLumpNameForNumber(lump), false);
    }
    AddStartupMessage("Adding high-resolution textures...");
    for (int file = 0; file < GetTotalDataFiles(); file++)
    {
        const DataFile *df = data_files[file];
        if (df->wad_ != nullptr)
        {
            for (const int lump : df->wad_->hires_lumps_)
                AddHiresOrTxImage(lump, GetLumpNameForNumber(lump), true);
        }
        else if (df->pack_ != nullptr)
        {
            AddPackHiresImages(df->pack_, file);
        }
    }
}
