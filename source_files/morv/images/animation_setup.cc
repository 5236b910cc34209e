// Linking the animation definitions into image rings.

#include "morv/images/animation_setup.h"

#include <vector>

#include "ddf/animation.h"
#include "ddf/command_table.h"
#include "ddf/image.h"
#include "kri/message.h"
#include "morv/data/wad_directory.h"
#include "morv/images/flat_lists.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_sets.h"

namespace
{
// Collects the images of each animation definition in order and hands the list with its speed to
// LinkImageAnimation. SetupImageAnimations chooses the way: a definition with named pictures goes
// to AnimateSequence, otherwise the texture and flat types go to their range functions. Both of
// these turn to AnimateStandaloneRange when no texture set or flat list holds the range.
// LookupKindOf treats every type other than flat and texture as a graphic, and such a definition
// without pictures links nothing.
int LookupKindOf(int animation_type)
{
    switch (animation_type)
    {
        case kAnimTypeFlat:
            return kImageKindFlat;
        case kAnimTypeTexture:
            return kImageKindTexture;
        default:
            return kImageKindGraphic;
    }
}

// The list may contain null entries, because the lookups here ask for null when an image is
// missing.
void LinkImages(std::vector<Image *> &images, int speed)
{
    LinkImageAnimation(images.data(), static_cast<int>(images.size()), speed);
}

void AnimateSequence(const AnimationDefinition &definition, int kind)
{
    // A single picture has nothing to change to, so no ring is made.
    if (definition.pics.size() < 2)
        return;
    std::vector<Image *> images;
    for (const std::string &name : definition.pics)
        images.push_back(
            ImageLookup(name.c_str(), kind, kLookupNullIfMissing | kLookupOnlyOwnContainer));
    LinkImages(images, definition.speed);
}

void AnimateTextureRange(const AnimationDefinition &definition)
{
    int first = 0;
    int last = 0;
    // On success, first and last are offsets within the one set returned, and both ends belong to
    // the animation: offsets 4 to 7 give four images.
    const int set = FindTextureSequence(definition.start_name.c_str(), definition.end_name.c_str(),
                                        &first, &last);
    if (set < 0)
    {
        AnimateStandaloneRange(definition, kImageKindTexture);
        return;
    }
    std::vector<Image *> images;
    for (int offset = first; offset <= last; offset++)
        images.push_back(
            ImageLookup(GetTextureNameInSet(set, offset), kImageKindTexture,
                        kLookupNullIfMissing | kLookupOnlyOwnContainer | kLookupNoLumps));
    LinkImages(images, definition.speed);
}

void AnimateFlatRange(const AnimationDefinition &definition)
{
    // Names that are no lumps at all are quietly no flat range.
    if (CheckLumpNumberForName(definition.start_name) < 0 ||
        CheckLumpNumberForName(definition.end_name) < 0)
        return;
    int first = 0;
    int last = 0;
    // A result below 0 means that both names exist as lumps but no single file has them as a flat
    // range. That earns a warning, and the standalone names are still tried.
    const int file =
        FindFlatSequence(definition.start_name.c_str(), definition.end_name.c_str(), &first, &last);
    if (file < 0)
    {
        PrintWarning("Missing flat animation: %s-%s not in any wad.\n",
                     definition.start_name.c_str(), definition.end_name.c_str());
        AnimateStandaloneRange(definition, kImageKindFlat);
        return;
    }
    // The offsets found above index this file's own list, which yields the lump number, and the
    // lump number yields the name to look up.
    const std::vector<int> &flats = *GetFlatLumpsOfFile(file);
    std::vector<Image *> images;
    for (int offset = first; offset <= last; offset++)
        images.push_back(
            ImageLookup(GetLumpNameForNumber(flats[offset]), kImageKindFlat,
                        kLookupNullIfMissing | kLookupOnlyOwnContainer | kLookupNoLumps));
    LinkImages(images, definition.speed);
}
}  // namespace

// Finds both names by position in standalone_texture_names and takes everything between them. With
// the names A, B, C, D and a range from B to D, first is 1 and last is 3, giving three images.
void AnimateStandaloneRange(const AnimationDefinition &definition, int kind)
{
    const std::vector<std::string> &names = standalone_texture_names;
    if (names.size() < 2)
        return;
    const char *start = definition.start_name.c_str();
    const char *end = definition.end_name.c_str();
    int first = -1;
    int last = -1;
    for (int i = 0; i < static_cast<int>(names.size()); i++)
    {
        const bool is_start = DDFLooseCompare(names[i].c_str(), start) == 0;
        const bool is_end = DDFLooseCompare(names[i].c_str(), end) == 0;
        // Start and end name the same entry, so the range would be one image long and is dropped.
        if (is_start && is_end)
            return;
        if (is_start && first < 0)
            first = i;
        if (is_end && last < 0)
            last = i;
        // Once the start is known, the first end after it ends the search.
        if (first >= 0 && is_end && i > first)
        {
            last = i;
            break;
        }
        if (first >= 0 && last >= 0)
            break;
    }
    // Catches a missing start, a missing end (last is still -1) and an end that does not lie after
    // the start.
    if (first < 0 || last <= first)
        return;
    std::vector<Image *> images;
    for (int i = first; i <= last; i++)
        images.push_back(ImageLookup(names[i].c_str(), kind, kLookupNullIfMissing));
    LinkImages(images, definition.speed);
}

void SetupImageAnimations()
{
    for (int index = animdefs.Count() - 1; index >= 0; index--)
    {
        const AnimationDefinition &definition = *animdefs.At(index);
        const int kind = LookupKindOf(definition.type);
        // Named pictures are tested before the type, so they take precedence over a start and end
        // name in the same definition.
        if (!definition.pics.empty())
            AnimateSequence(definition, kind);
        else if (definition.type == kAnimTypeTexture)
            AnimateTextureRange(definition);
        else if (definition.type == kAnimTypeFlat)
            AnimateFlatRange(definition);
    }
}
