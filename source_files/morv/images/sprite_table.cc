// Building the sprite table from the states, the image definitions, WAD sprite lumps and
// package sprite files.

#include "morv/images/sprite_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ddf/image.h"
#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/startup_messages.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data/wad_directory.h"
#include "morv/images/image_creation.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/package_resources.h"

// Turns the DDF states into sized sprite records, hangs pictures on them by matching names, and
// answers frame lookups afterwards. InitializeSprites runs the phases in a fixed order: sizing
// from the states, filling from the three kinds of picture source, then two checking passes that
// settle which frames are usable. The three Fill functions differ in how they gather candidates,
// but all hand a PictureSource to InstallMatchingPicture, so the rules for names and slots sit in
// one place. ParseSpriteRotation keeps the rotation layout of a frame, which can widen while
// pictures arrive. The global vector owns the records; the sorted sprite_map merely shares the
// pointers during the filling.
std::vector<SpriteRecord *> sprites;
int sprite_count = 0;

namespace
{
constexpr float kWeaponScreenCentre = 160.0f;
constexpr float kWeaponScreenBottom = 168.0f;
constexpr int kPatchHeaderRead = 32;

// How a matched picture becomes an image once its slot is known to be free.
struct PictureSource
{
    // MakePicture tests the fields in this order: an existing image, then a lump, then the package
    // file. A source with neither of the first two must therefore have pack_path set, as it is
    // dereferenced unchecked.
    Image *existing = nullptr;  // an images.ddf sprite
    // Lump 0 counts as a valid number, so -1 stands for "no lump".
    int lump = -1;              // a WAD sprite lump
    const std::string *pack_path = nullptr;
    const PackFile *pack = nullptr;
};

// Frames run past Z through the five ASCII characters that follow it: 'A' gives 0, 'Z' 25, '[' 26
// and '_' 30. Any other character, lower case included, gives -1.
int FrameNumberOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= '[' && c <= '_')
        return 26 + (c - '[');
    return -1;
}

Image *MakePicture(const PictureSource &source, const char *name, bool weapon)
{
    if (source.existing != nullptr)
        return source.existing;
    if (source.lump >= 0)
        return AddSpriteImageFromLump(name, source.lump, weapon);
    return AddSpriteImageFromPack(*source.pack_path, source.pack, weapon);
}

// One frame-and-rotation pair of a picture name at `position`.
void InstallPicture(SpriteRecord *sprite, const char *name, int position, bool flip,
                    const PictureSource &source)
{
    const int frame_number = FrameNumberOf(name[position]);
    if (frame_number < 0)
    {
        PrintWarning("Sprite lump %s has illegal frame.\n", name);
        return;
    }
    // A picture for a frame that no counted state shows is passed over silently; the frames were
    // sized from the states, so there is no record to put it in.
    if (frame_number >= sprite->total_frames_)
        return;
    SpriteFrameRecord *frame = &sprite->frames_[frame_number];
    // A finished frame takes no more pictures. This also keeps ParseSpriteRotation from changing
    // the layout of a frame already completed by a rotation 0 picture.
    if (frame->finished_)
        return;
    // May change the rotation count and move pictures to other slots, so the slot is valid for the
    // layout as it stands after this call.
    const int slot = ParseSpriteRotation(frame, name, position + 1);
    if (slot < 0)
        return;
    if (source.existing == nullptr)
        KRI_ASSERT(0 <= slot && slot < 16);
    if (frame->images_[slot] != nullptr)
        return;  // the first picture found wins
    // The weapon mark must already be on the frame, because the image is created with it;
    // SizeSpritesFromStates sets it before any filling starts.
    frame->images_[slot] = MakePicture(source, name, frame->is_weapon_);
    frame->flip_[slot] = flip;
    // One picture for all directions completes the frame at once. Frames with 8 or 16 rotations
    // wait for CheckFrames, since later files may still fill their gaps.
    if (slot == 0 && frame->rotations_ == 1)
        frame->finished_ = true;
}

// Whether a picture name belongs to the sprite: the sprite's name and one or two
// frame-and-rotation pairs, not a model skin name.
bool NameMatchesSprite(const SpriteRecord &sprite, const std::string &name)
{
    const size_t length = sprite.name_.size();
    const bool pair = name.size() == length + 2;
    // The length test comes first and guards the indexing behind it. For a sprite TROO, TROOA2A8
    // passes, while TROOSKN1 has the same length and is turned away as a skin.
    const bool two_pairs =
        name.size() == length + 4 &&
        !(name[length] == 'S' && name[length + 1] == 'K' && name[length + 2] == 'N');
    if (!pair && !two_pairs)
        return false;
    return CompareTextN(name, sprite.name_, static_cast<int>(length)) == 0;
}

// A second pair reuses the same picture mirrored. For sprite TROO the name TROOA2A8 gives frame A
// rotation 2 as drawn (position 4) and rotation 8 flipped (position 6), which are slots 1 and 7 in
// the 8-direction layout.
void InstallMatchingPicture(SpriteRecord *sprite, const std::string &name,
                            const PictureSource &source)
{
    if (!NameMatchesSprite(*sprite, name))
        return;
    const int length = static_cast<int>(sprite->name_.size());
    InstallPicture(sprite, name.c_str(), length, false, source);
    if (static_cast<int>(name.size()) == length + 4)
        InstallPicture(sprite, name.c_str(), length + 2, true, source);
}

// Looks at the whole sprite, so one weapon frame makes PlaceUserSpriteOffsets treat all the
// sprite's Doom-patch definition images as weapon pictures.
bool HasWeaponFrame(const SpriteRecord &sprite)
{
    for (const SpriteFrameRecord &frame : sprite.frames_)
        if (frame.is_weapon_)
            return true;
    return false;
}

// A Doom-patch images.ddf sprite takes its offsets from the patch header, placed for drawing.
void PlaceUserSpriteOffsets(Image *image, bool weapon)
{
    // The package path takes precedence over the lump number. With neither, the pointer stays null
    // and ends in the fatal error below, as does a source that gives no file.
    std::unique_ptr<File> file(!image->source_package_path_.empty()
                                   ? OpenPackedFile(image->source_package_path_)
                               : image->source_lump_ >= 0 ? OpenLumpAsFile(image->source_lump_)
                                                          : nullptr);
    if (file == nullptr)
        ExitWithError("FillSpriteFramesUser: Error loading %s!\n", image->name_.c_str());
    // Zeroed first, so that bytes a short file does not deliver count as an offset of 0.
    uint8_t header[kPatchHeaderRead] = {};
    file->ReadBytes(header, kPatchHeaderRead);
    // The offsets are little-endian signed 16-bit values, and the cast restores the sign: bytes F6
    // FF make 0xFFF6, which becomes -10.
    const float left = static_cast<int16_t>(header[4] | (header[5] << 8));
    const float top = static_cast<int16_t>(header[6] | (header[7] << 8));
    if (weapon)
    {
        // With left 10, top 20 and a picture 40 wide and 30 high, a weapon gets 10 + 160 - 20 =
        // 150 and 20 + 168 - 30 = 158. The same picture on a thing gets 10 - 20 = -10 and 20 - 30
        // = -10.
        image->offset_x_ = left + kWeaponScreenCentre - image->width_ * 0.5f;
        image->offset_y_ = top + kWeaponScreenBottom - image->height_;
    }
    else
    {
        image->offset_x_ = left - image->width_ * 0.5f;
        image->offset_y_ = top - image->height_;
    }
}

void FillSpriteFramesUser(const std::vector<SpriteRecord *> &sprite_map)
{
    int count = 0;
    // Frees the array of pointers when done, not the images it points to.
    std::unique_ptr<Image *[]> images(GetUserSprites(&count));
    for (SpriteRecord *sprite : sprite_map)
    {
        for (int i = 0; i < count; i++)
        {
            Image *image = images[i];
            if (!NameMatchesSprite(*sprite, image->name_))
                continue;
            // Done before the picture is installed and whether or not it wins a slot; the offsets
            // are computed afresh from the header, so repeating this does not add them up.
            if (image->is_patch_)
                PlaceUserSpriteOffsets(image, HasWeaponFrame(*sprite));
            PictureSource source;
            source.existing = image;
            InstallMatchingPicture(sprite, image->name_, source);
        }
    }
}

void FillSpriteFramesWad(const std::vector<SpriteRecord *> &sprite_map, int file)
{
    // Each sprite still takes its lumps in the file's order, but only those that can be its
    // own: a lump of a name of n + 2 or n + 4 characters is filed under its first n.
    const std::vector<int> &lumps = *GetSpriteLumpsOfFile(file);
    std::vector<std::string> names;
    names.reserve(lumps.size());
    // Maps a possible sprite name to positions in `lumps`, which spares comparing every sprite
    // with every lump. TROOA2A8 is filed under both TROOA2 and TROO, because its length alone
    // cannot tell which is the sprite; InstallMatchingPicture makes the final check.
    std::unordered_map<std::string, std::vector<size_t>> lumps_by_sprite_name;
    for (size_t index = 0; index < lumps.size(); index++)
    {
        names.emplace_back(GetLumpNameForNumber(lumps[index]));
        const std::string &name = names.back();
        for (const size_t frame_characters : {size_t{2}, size_t{4}})
        {
            // A name must be longer than the part cut off, which keeps the subtraction from
            // wrapping and leaves at least one character as the key.
            if (name.size() > frame_characters)
                lumps_by_sprite_name[name.substr(0, name.size() - frame_characters)].push_back(
                    index);
        }
    }
    for (SpriteRecord *sprite : sprite_map)
    {
        const auto candidates = lumps_by_sprite_name.find(sprite->name_);
        if (candidates == lumps_by_sprite_name.end())
            continue;
        for (const size_t index : candidates->second)
        {
            PictureSource source;
            source.lump = lumps[index];
            InstallMatchingPicture(sprite, names[index], source);
        }
    }
}

void FillSpriteFramesPack(const std::vector<SpriteRecord *> &sprite_map, PackFile *pack)
{
    std::vector<std::string> paths = GetPackSpriteFiles(pack);
    // Sorting makes the winner of a contested slot depend on the path and not on the order in
    // which the package lists its files.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> names;
    for (const std::string &path : paths)
    {
        std::string name;
        ConvertToLumpName(name, PathStem(path));
        names.push_back(std::move(name));
    }
    for (SpriteRecord *sprite : sprite_map)
    {
        for (size_t i = 0; i < paths.size(); i++)
        {
            PictureSource source;
            // Points into `paths`, so that vector must not change while pictures are being
            // installed; names[i] belongs to paths[i].
            source.pack_path = &paths[i];
            source.pack = pack;
            InstallMatchingPicture(sprite, names[i], source);
        }
    }
}

// Settles the frames that the filling left open. A frame with no picture at all stays unfinished
// for DropMissingFrames, while a partly filled one counts as usable with a warning: 5 pictures of
// 8 report 3 missing.
void CheckFrames(const std::vector<SpriteRecord *> &sprite_map)
{
    for (SpriteRecord *sprite : sprite_map)
    {
        for (int number = 0; number < sprite->total_frames_; number++)
        {
            SpriteFrameRecord &frame = sprite->frames_[number];
            if (frame.finished_ || frame.rotations_ == 0)
                continue;
            if (frame.rotations_ == 1)
            {
                frame.finished_ = frame.images_[0] != nullptr;
                continue;
            }
            int filled = 0;
            for (int slot = 0; slot < frame.rotations_; slot++)
                if (frame.images_[slot] != nullptr)
                    filled++;
            if (filled == 0)
                continue;
            frame.finished_ = true;
            if (filled < frame.rotations_)
                PrintWarning("Sprite %s:%c is missing rotations (%d of %d).\n",
                             sprite->name_.c_str(), 'A' + number, frame.rotations_ - filled,
                             frame.rotations_);
            // A lone picture of a thing serves every direction; a weapon is seen from one.
            if (filled == 1 && !frame.is_weapon_)
                frame.rotations_ = 1;
        }
    }
}

void DropMissingFrames()
{
    for (int number = 1; number < sprite_count; number++)
    {
        SpriteRecord *sprite = sprites[number];
        int missing = 0;
        for (int frame = 0; frame < sprite->total_frames_; frame++)
        {
            if (sprite->frames_[frame].finished_)
                continue;
            PrintDebug("Frame %d/%d in sprite %s is not finished\n", frame + 1,
                       sprite->total_frames_, sprite->name_.c_str());
            missing++;
        }
        if (missing > 0 && missing < sprite->total_frames_)
            PrintWarning("Missing %d frames in sprite: %s\n", missing, sprite->name_.c_str());
        // A sprite without one usable frame is emptied. Its total of 0 makes LookupSpriteFrame
        // return null for every frame number, and the empty vector makes StateRangesHaveSprites
        // pass over it. A partly finished sprite keeps all its records, so frame numbers still
        // index correctly.
        if (missing == sprite->total_frames_)
        {
            sprite->frames_.clear();
            sprite->frames_.shrink_to_fit();
            sprite->total_frames_ = 0;
        }
    }
}

// Every sprite sized from the states that show it.
void SizeSpritesFromStates()
{
    for (int number = 1; number < sprite_count; number++)
    {
        sprites[number] = new SpriteRecord;
        sprites[number]->name_ = ddf_sprite_names.names[number];
    }
    for (size_t index = 1; index < ddf_states.size(); index++)
    {
        const State &state = ddf_states[index];
        if ((state.flags & kStateFlagModel) || state.sprite == 0 || state.sprite >= sprite_count)
            continue;
        SpriteRecord *sprite = sprites[state.sprite];
        // Frame numbers start at 0, so a highest frame of 3 means 4 records.
        sprite->total_frames_ = std::max(sprite->total_frames_, state.frame + 1);
    }
    for (int number = 1; number < sprite_count; number++)
    {
        SpriteRecord *def = sprites[number];
        KRI_ASSERT(def->total_frames_ > 0);
        def->frames_.assign(def->total_frames_, SpriteFrameRecord());
    }
    for (size_t index = 1; index < ddf_states.size(); index++)
    {
        const State &state = ddf_states[index];
        if ((state.flags & kStateFlagModel) || state.sprite == 0 || state.sprite >= sprite_count)
            continue;
        if (state.flags & kStateFlagWeapon)
            sprites[state.sprite]->frames_[state.frame].is_weapon_ = true;
    }
}
}  // namespace

int ParseSpriteRotation(SpriteFrameRecord *frame, const char *image_name, int position)
{
    const char c = image_name[position];
    if (frame->rotations_ != 0 && frame->rotations_ != 1 && frame->rotations_ != 8 &&
        frame->rotations_ != 16)
        ExitWithError("INTERNAL ERROR: frame->rotations_ = %d\n", frame->rotations_);

    if (c == '0')
    {
        if (frame->rotations_ == 8)
            return -1;
        if (frame->rotations_ == 16)
            return -2;
        frame->rotations_ = 1;
        return 0;
    }
    // In the 8-direction layout '1' to '8' give slots 0 to 7. Once the frame has 16 rotations they
    // give the even slots instead: '1' gives 0, '2' gives 2 and '8' gives 14.
    if (c >= '1' && c <= '8')
    {
        const int d = c - '0';
        if (frame->rotations_ == 16)
            return 2 * d - 2;
        frame->rotations_ = 8;
        return d - 1;
    }
    int value = -1;
    if (c == '9')
        value = 9;
    else if (c >= 'A' && c <= 'G')
        value = 10 + (c - 'A');
    if (value < 0)
    {
        PrintWarning("Sprite lump %s has illegal rotation.\n", image_name);
        return -1;
    }
    if (frame->rotations_ != 16)
    {
        // The 8-direction layout moves to the even slots of the 16-direction one.
        for (int k = 7; k >= 1; k--)
        {
            frame->images_[2 * k] = frame->images_[k];
            frame->flip_[2 * k] = frame->flip_[k];
            frame->images_[k] = nullptr;
            frame->flip_[k] = false;
        }
        for (int k = 1; k < 16; k += 2)
        {
            frame->images_[k] = nullptr;
            frame->flip_[k] = false;
        }
        frame->rotations_ = 16;
    }
    // The directions in between take the odd slots: '9' gives 1, 'A' (value 10) gives 3 and 'G'
    // (value 16) gives 15.
    return value == 9 ? 1 : 2 * value - 17;
}

void InitializeSprites()
{
    sprite_count = static_cast<int>(ddf_sprite_names.names.size());
    if (sprite_count <= 1)
        ExitWithError("Missing sprite definitions !!\n");
    AddStartupMessage("Finding sprite patches...");
    PrintMessage("InitializeSprites: Finding sprite patches\n");

    FreeSprites();
    // Set again because FreeSprites has just reset it to 0, and SizeSpritesFromStates loops up to
    // it.
    sprite_count = static_cast<int>(ddf_sprite_names.names.size());
    sprites.assign(sprite_count, nullptr);
    SizeSpritesFromStates();

    // Leaves out slot 0, whose null pointer the sort would dereference. Only this copy is sorted;
    // `sprites` must keep the order of the sprite numbers.
    std::vector<SpriteRecord *> sprite_map(sprites.begin() + 1, sprites.end());
    std::sort(sprite_map.begin(), sprite_map.end(),
              [](const SpriteRecord *a, const SpriteRecord *b)
              { return CompareText(a->name_, b->name_) < 0; });

    FillSpriteFramesUser(sprite_map);
    // Counting down lets a later file claim its slots first. An older file can still fill the
    // gaps: if an add-on brings only TROOA1, the older TROOA2A8 supplies slots 1 and 7, but an
    // older TROOA0 is refused.
    for (int file = GetTotalDataFiles() - 1; file >= 0; file--)
    {
        DataFile *df = data_files[file];
        if (df->wad_ != nullptr)
            FillSpriteFramesWad(sprite_map, file);
        else if (df->pack_ != nullptr)
            FillSpriteFramesPack(sprite_map, df->pack_);
    }
    CheckFrames(sprite_map);
    DropMissingFrames();
}

void FreeSprites()
{
    for (SpriteRecord *sprite : sprites)
        delete sprite;
    sprites.clear();
    sprite_count = 0;
}

const SpriteFrameRecord *LookupSpriteFrame(int sprite_number, int frame_number)
{
    KRI_ASSERT(sprite_number > 0);
    KRI_ASSERT(sprite_number < sprite_count);
    KRI_ASSERT(frame_number >= 0);
    const SpriteRecord *sprite = sprites[sprite_number];
    if (frame_number >= sprite->total_frames_)
        return nullptr;
    const SpriteFrameRecord *frame = &sprite->frames_[frame_number];
    return frame->finished_ ? frame : nullptr;
}

// Indices outside the state table, and state 0, are skipped rather than deciding the range. No
// frame number is checked, so a sprite with some finished frames counts even if the state's own
// frame is missing.
bool StateRangesHaveSprites(const StateGroup &group)
{
    for (const StateRange &range : group)
    {
        for (int index = range.first; index <= range.last; index++)
        {
            if (index <= 0 || index >= static_cast<int>(ddf_states.size()))
                continue;
            const State &state = ddf_states[index];
            if (state.sprite == 0)
                continue;
            if ((state.flags & kStateFlagModel) ||
                (state.sprite < sprite_count && !sprites[state.sprite]->frames_.empty()))
                return true;
            break;  // the first state with a sprite decides the range
        }
    }
    return false;
}
