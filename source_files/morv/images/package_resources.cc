// The media folders of packages: images, sounds, music, colourmaps, hires and sprites.

#include "morv/images/package_resources.h"

#include <iterator>
#include <memory>

#include "ddf/colourmap.h"
#include "ddf/image.h"
#include "ddf/playlist.h"
#include "ddf/sound.h"
#include "ddf/sources.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"

namespace
{
// Entries must be lower case and include the dot, because IsPackImageExtension lowers the file's
// extension and then compares exactly.
const char *const kImageExtensions[] = {".png", ".tga", ".jpg", ".jpeg", ".lmp", ".raw"};

// Where the files of each folder of pack_image_folders go, in its order; the sprites folder
// adds nothing here (the sprite set-up takes its files).
struct PackImageTarget
{
    int container;  // PackImageType, -1 for none
    int source_type;
};
// Rows pair with pack_image_folders by position alone. The assertion below catches a differing
// count but not a differing order, so both tables must be reordered together.
const PackImageTarget kPackImageTargets[] = {
    {kPackImageFlat, kImageSourceGraphic},               // flats
    {kPackImageGraphic, kImageSourceGraphic},            // graphics
    {kPackImageSprite, kImageSourceSprite},              // skins
    {kPackImageTexture, kImageSourceStandaloneTexture},  // textures
    {-1, 0},                                             // sprites
};
static_assert(sizeof(kPackImageTargets) / sizeof(kPackImageTargets[0]) ==
                  sizeof(pack_image_folders) / sizeof(pack_image_folders[0]),
              "one target per image folder");

// Returns the first folder whose name matches in any case, or null, which callers treat as nothing
// to do. The pointer leads into the package's own list and is valid only while that list is
// unchanged.
const PackDirectory *FindDirectory(const PackFile *pack, const char *name)
{
    for (const PackDirectory &directory : pack->directories_)
        if (CompareTextNoCase(directory.name_, name) == 0)
            return &directory;
    return nullptr;
}

std::string LumpNameOf(const PackEntry &entry)
{
    std::string name;
    ConvertToLumpName(name, PathStem(entry.name_));
    return name;
}

// A lump of that name exists and comes from a data file after the package.
bool LumpIsNewer(const std::string &name, int index)
{
    // With the package at index 3, a lump from file 5 is newer and hides the package file, while
    // one from file 2 is older and gives way to it. An equal index is neither newer nor older.
    return CheckFileIndexForLumpName(name) > index;
}

bool LumpIsOlder(const std::string &name, int index)
{
    return CheckFileIndexForLumpName(name) < index;
}

// Image definitions reading the lump of that name now read the package file instead.
bool RetargetImageDefinitions(const std::string &lump_name, const PackEntry &entry, int index)
{
    if (!LumpIsOlder(lump_name, index))
        return false;
    bool switched = false;
    // Goes through the whole list without stopping at a match, since several definitions may read
    // the same lump.
    for (int i = 0; i < image_definitions.Count(); i++)
    {
        ImageDefinition *definition = image_definitions.At(i);
        if (definition->type_ == kImageDataLump &&
            CompareTextNoCase(definition->info_, lump_name) == 0)
        {
            // Type and info change together, because info now holds a package path instead of a
            // lump name. The new type also keeps later files of the same stem from matching this
            // definition again.
            definition->type_ = kImageDataPackage;
            definition->info_ = entry.pack_path_;
            switched = true;
        }
    }
    return switched;
}

// Each file takes one of three ways: it feeds existing image definitions, it is dropped in favour
// of a newer lump, or it becomes an image of its own in the folder's container.
void AddPackImages(const PackFile *pack, int index)
{
    for (size_t index_of_folder = 0; index_of_folder < std::size(kPackImageTargets);
         index_of_folder++)
    {
        const PackImageTarget &folder = kPackImageTargets[index_of_folder];
        const PackDirectory *directory = FindDirectory(pack, pack_image_folders[index_of_folder]);
        if (directory == nullptr)
            continue;
        for (const PackEntry &entry : directory->entries_)
        {
            if (!IsPackImageExtension(entry.name_, true))
            {
                PrintWarning("Unknown image type in MPK: %s\n", entry.name_.c_str());
                continue;
            }
            const std::string lump_name = LumpNameOf(entry);
            // The definition now supplies the picture, so adding the file as well would make a
            // second image from it.
            if (RetargetImageDefinitions(lump_name, entry, index))
                continue;
            if (LumpIsNewer(lump_name, index))
                continue;
            PrintDebug("- Adding image file in MPK: %s\n", entry.pack_path_.c_str());
            // Files of the sprites folder come this far only for the retargeting above; their
            // container is -1, and GetPackSpriteFiles lists them for the sprite set-up.
            if (folder.container >= 0)
                AddPackImageSmart(lump_name, folder.source_type, entry.pack_path_, folder.container,
                                  nullptr);
        }
    }
}

void RetargetSounds(const PackFile *pack, int index)
{
    const PackDirectory *directory = FindDirectory(pack, "sounds");
    if (directory == nullptr)
        return;
    for (const PackEntry &entry : directory->entries_)
    {
        const std::string stem = PathStem(entry.name_);
        for (int i = 0; i < ddf_sounds.Count(); i++)
        {
            SoundEffectDefinition *sound = ddf_sounds.At(i);
            // An empty lump name means the sound does not read a lump, or was already switched by
            // an earlier file. With "boom.ogg" listed before "boom.wav", the first one is taken
            // and the second finds nothing left to match.
            if (sound->lump_name_.empty() || CompareTextNoCase(sound->lump_name_, stem) != 0 ||
                !LumpIsOlder(sound->lump_name_, index))
                continue;
            sound->pack_name_ = entry.pack_path_;
            sound->lump_name_.clear();
        }
    }
}

void RetargetMusic(const PackFile *pack, int index)
{
    const PackDirectory *directory = FindDirectory(pack, "music");
    if (directory == nullptr)
        return;
    for (const PackEntry &entry : directory->entries_)
    {
        const std::string stem = PathStem(entry.name_);
        for (int i = 0; i < ddf_playlists.Count(); i++)
        {
            PlaylistEntry *music = ddf_playlists.At(i);
            // Only entries that name a lump qualify. An info text with an extension is taken as a
            // file name and left alone, even if its stem would match.
            if (music->info_type_ != kMusicInfoLump || !PathExtension(music->info_).empty() ||
                CompareTextNoCase(music->info_, stem) != 0 || !LumpIsOlder(music->info_, index))
                continue;
            music->info_ = entry.pack_path_;
            // Without the new type the path would still be treated as a lump name, here and by the
            // next package's pass.
            music->info_type_ = kMusicInfoPack;
        }
    }
}

// The size of a package file; a folder file that cannot be opened is fatal.
int PackEntrySize(PackFile *pack, const PackEntry &entry)
{
    // The file is opened only to ask its size; the smart pointer deletes the file object on
    // return, for folder and zip packages alike.
    std::unique_ptr<File> file;
    if (pack->is_folder_)
    {
        file.reset(OpenFileObject(entry.full_path_, kFileAccessRead | kFileAccessBinary));
        if (file == nullptr)
            ExitWithError("Failed to open file: %s\n", entry.full_path_.c_str());
    }
    else
    {
        file.reset(new ZIPFile(pack, entry.zip_index_));
    }
    return file->Size();
}

// A file either replaces the lump of the colourmaps that name it, or, when none does, becomes a
// colourmap of its own. One file can serve several colourmaps, so the search does not stop at the
// first.
void AddPackColourmaps(PackFile *pack, int index)
{
    const PackDirectory *directory = FindDirectory(pack, "colormaps");
    if (directory == nullptr)
        return;
    for (const PackEntry &entry : directory->entries_)
    {
        const std::string stem = PathStem(entry.name_);
        bool taken = false;
        for (int i = 0; i < colourmaps.Count(); i++)
        {
            Colourmap *colourmap = colourmaps.At(i);
            if (colourmap->lump_.empty() || CompareTextNoCase(colourmap->lump_, stem) != 0 ||
                !LumpIsOlder(colourmap->lump_, index))
                continue;
            // Emptying the lump name moves the colourmap to the package file and makes the test
            // above skip it for later files.
            colourmap->lump_.clear();
            colourmap->pack_name_ = entry.pack_path_;
            taken = true;
        }
        if (taken)
            continue;
        const int size = PackEntrySize(pack, entry);
        // The colourmap is named after the file's stem. It is only queued as text at this point,
        // so a caller of ProcessPackageResources alone must still have the new sources parsed, as
        // ProcessAllPackageResources does.
        DDFTranslateColourmapLump(stem, size, entry.pack_path_.c_str(), -1);
    }
}
}  // namespace

bool IsPackImageExtension(const std::string &name, bool allow_raw)
{
    std::string extension = PathExtension(name);
    MakeLowerCase(extension);
    // For "WALL.RAW" the extension becomes ".raw", which is found in the list but accepted only
    // with allow_raw; an extension outside the list is refused either way.
    for (const char *known : kImageExtensions)
        if (extension == known)
            return allow_raw || extension != ".raw";
    return false;
}

// The index decides between package file and lump in all four steps, so a wrong one would let
// older data win or newer data lose. A package lacking one of the folders just skips that step.
void ProcessPackageResources(PackFile *pack, int index)
{
    AddPackImages(pack, index);
    RetargetSounds(pack, index);
    RetargetMusic(pack, index);
    AddPackColourmaps(pack, index);
}

void ProcessAllPackageResources()
{
    // Taken before the loop so that only the text added by packages is parsed. With 12 sources
    // already read and two more queued by colourmaps, parsing starts at position 12 and the first
    // 12 are not read twice.
    const size_t first_new_source = ddf_sources.size();
    for (int index = 0; index < GetTotalDataFiles(); index++)
        if (data_files[index]->pack_ != nullptr)
            ProcessPackageResources(data_files[index]->pack_, index);
    // A package's raw colourmaps arrive as colmap text after the queue has been read; read
    // it now, before the definitions are finished, or those colourmaps would be lost.
    DDFParseSourcesFrom(first_new_source);
}

// Looks for the picture to replace among the records that exist at the time of the call, so the
// ordinary textures, flats and sprites have to be in their containers first.
void AddPackHiresImages(PackFile *pack, int index)
{
    const PackDirectory *directory = FindDirectory(pack, "hires");
    if (directory == nullptr)
        return;
    for (const PackEntry &entry : directory->entries_)
    {
        if (!IsPackImageExtension(entry.name_, true))
        {
            PrintWarning("Unknown image type in MPK: %s\n", entry.name_.c_str());
            continue;
        }
        const std::string lump_name = LumpNameOf(entry);
        if (LumpIsNewer(lump_name, index))
            continue;
        PrintDebug("- Adding Hires substitute from MPK: %s\n", entry.pack_path_.c_str());

        // The image to replace: textures, flats, sprites, then graphics; an images.ddf
        // image does not count.
        const int kSearchedContainers[] = {kPackImageTexture, kPackImageFlat, kPackImageSprite};
        const Image *found = nullptr;
        // Also the destination when nothing is found: the file is then still added, as a texture
        // with no image to replace.
        int found_container = kPackImageTexture;
        for (const int container : kSearchedContainers)
        {
            // kNoPreference returns just the newest record of the name. If that is a definition,
            // the search moves on to the next container.
            const Image *image = ImageContainerLookup(container, lump_name, kNoPreference);
            if (image != nullptr && image->source_type_ != kImageSourceDefinition)
            {
                found = image;
                found_container = container;
                break;
            }
        }
        if (found == nullptr)
        {
            // Graphics come last and go through ImageLookup, since a graphic's record may not
            // exist before its name is first looked up, while ImageContainerLookup finds only
            // records already inserted.
            const Image *graphic = ImageLookup(lump_name.c_str(), kImageKindGraphic,
                                               kLookupNullIfMissing | kLookupOnlyOwnContainer);
            if (graphic != nullptr && graphic->source_type_ != kImageSourceDefinition)
            {
                found = graphic;
                found_container = kPackImageGraphic;
            }
        }
        if (found == nullptr)
            PrintDebug("HIRES replacement '%s' has no counterpart.\n", lump_name.c_str());
        AddPackImageSmart(lump_name, kImageSourceStandaloneTexture, entry.pack_path_,
                          found_container, found);
    }
}

std::vector<std::string> GetPackSpriteFiles(PackFile *pack)
{
    std::vector<std::string> paths;
    const PackDirectory *directory = FindDirectory(pack, "sprites");
    if (directory == nullptr)
        return paths;
    for (const PackEntry &entry : directory->entries_)
    {
        if (!IsPackImageExtension(entry.name_, false))
            continue;
        const std::string lump_name = LumpNameOf(entry);
        bool defined = false;
        // Compares the definition's own name, unlike RetargetImageDefinitions, which compares the
        // lump it reads. A sprite defined under this name is left to its definition, so the file
        // is not listed as a second source for it.
        for (int i = 0; i < image_definitions.Count() && !defined; i++)
            defined = CompareTextNoCase(image_definitions.At(i)->name_, lump_name) == 0;
        if (!defined)
            paths.push_back(entry.pack_path_);
    }
    return paths;
}
