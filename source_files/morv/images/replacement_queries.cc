// Whether stock pictures and resources are replaced by add-ons.

#include "morv/images/replacement_queries.h"

#include <string>

#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data/texture_definition.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"

namespace
{
// Answers whether a name comes from an add-on by finding the data file that supplies it. Image
// lookups catch pictures made by definitions, the lump directory gives the file of a lump, and the
// packs are searched by hashed stem. The queries change nothing, but they need the data files and
// image records to be set up.
bool IsAddOnWadKind(int kind)
{
    return kind == kDataFilePWad || kind == kDataFilePackWad;
}

bool DataFileIsAddOnWad(int file)
{
    // The range test comes first, so the -1 of a lump that was not found never indexes data_files.
    return file >= 0 && file < GetTotalDataFiles() && IsAddOnWadKind(data_files[file]->kind_);
}

bool PackHasStem(const DataFile *df, const char *name)
{
    // Data files without a pack hold null here, so that is tested before the stem is looked up.
    return df->pack_ != nullptr && PackStemMapCount(df->pack_, PackStemHash(name)) > 0;
}

int FileOfLumpNamed(const std::string &name)
{
    const int lump = CheckLumpNumberForName(name);
    return lump < 0 ? -1 : GetDataFileIndexForLump(lump);
}
}  // namespace

bool IsStockSkyboxOverridden(const char *sky)
{
    // The north face stands for the whole box: for SKY1 the name is SKY1_N.
    const std::string north = FormatText("%s_%c", sky, 'N');
    const Image *face = ImageLookup(north.c_str(), kImageKindTexture, kLookupNullIfMissing);
    if (face != nullptr && face->source_type_ == kImageSourceDefinition)
    {
        const int lump = CheckLumpNumberForName(face->name_);
        const int file = lump < 0 ? -1 : GetDataFileIndexForLump(lump);
        // A face defined over a lump of an add-on wad settles the answer before the plain sky is
        // looked at.
        if (DataFileIsAddOnWad(file))
        {
            PrintDebug("SKYBOX: Sky is: %s. Type:%d lumpnum:%d filenum:%d \n", face->name_.c_str(),
                       face->source_type_, lump, file);
            return false;
        }
    }

    const Image *image = ImageLookup(sky, kImageKindTexture, kLookupNullIfMissing);
    if (image == nullptr)
        return false;
    if (image->source_type_ == kImageSourceDefinition)
    {
        PrintDebug("SKYBOX: Sky is: %s. Type:%d  \n", image->name_.c_str(), image->source_type_);
        return true;
    }
    int lump = -1;
    // A composed sky belongs to the file of its first patch, since the texture itself has no lump.
    // Without patches the lump stays -1 and the answer is false.
    if (image->source_type_ == kImageSourceComposedTexture &&
        image->texture_definition_ != nullptr && !image->texture_definition_->patches_.empty())
        lump = image->texture_definition_->patches_[0].patch_lump_;
    else if (image->source_type_ != kImageSourceComposedTexture)
        lump = CheckLumpNumberForName(image->name_);
    const int file = lump < 0 ? -1 : GetDataFileIndexForLump(lump);
    PrintDebug("SKYBOX: Sky is: %s. Type:%d lumpnum:%d filenum:%d \n", image->name_.c_str(),
               image->source_type_, lump, file);
    return DataFileIsAddOnWad(file);
}

bool IsLumpFromPwadOrPack(const char *name)
{
    if (name == nullptr)
        return false;
    // A question about a name that may be missing: no complaint (nor a fatal one in -strict).
    const Image *image = ImageLookup(name, kImageKindGraphic, kLookupNullIfMissing);
    if (image != nullptr && image->source_type_ == kImageSourceDefinition)
        return true;
    const int file = FileOfLumpNamed(name);
    // Data files 0 and 1 never count as add-ons. The same test keeps a missing lump's -1 away from
    // the array.
    if (file > 1 && IsAddOnWadKind(data_files[file]->kind_))
        return true;
    for (int index = GetTotalDataFiles() - 1; index >= 2; index--)
    {
        const DataFile *df = data_files[index];
        // This is a range over the enum, so the order of the kinds between these two matters.
        if (df->kind_ >= kDataFileFolder && df->kind_ <= kDataFileBasePackage &&
            PackHasStem(df, name))
            return true;
    }
    return false;
}

bool LumpOrPackEntryExists(const char *name)
{
    if (name == nullptr)
        return false;
    // The lump directory is asked first, and the packs only when it has no such name.
    if (CheckLumpNumberForName(name) >= 0)
        return true;
    // The last data file is not searched.
    for (int index = 0; index + 1 < GetTotalDataFiles(); index++)
        if (IsPackageKind(data_files[index]->kind_) && PackHasStem(data_files[index], name))
            return true;
    return false;
}
