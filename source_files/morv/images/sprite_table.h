// The sprite table: every DDF sprite name with its frames and their rotation pictures.
//
// InitializeSprites builds the table once at start-up, after the image definitions and the
// package resources: each sprite is sized from the states that use it, then every frame and
// rotation is filled from the pictures whose names match, the first picture found for a slot
// winning. Pictures are searched in the images.ddf sprites first, then in the data files
// from the newest to the oldest. A sprite with no usable frame keeps no frames. The renderer
// asks LookupSpriteFrame, the weapon code StateRangesHaveSprites. The table is read, never
// changed, for the rest of the run; its images belong to the image system. Main thread only.

#pragma once

#include <string>
#include <vector>

#include "ddf/states.h"

class Image;

constexpr int kSpriteRotationSlots = 16;

struct SpriteFrameRecord
{
    bool finished_ = false;  // the frame is usable
    int rotations_ = 0;      // 0 (nothing found yet), 1, 8 or 16
    bool flip_[kSpriteRotationSlots] = {};
    // With 8 rotations slots 0..7 hold directions 1..8; with 16, slot 2k holds main direction
    // k + 1 and slot 2k + 1 the direction after it.
    Image *images_[kSpriteRotationSlots] = {};
    bool is_weapon_ = false;  // some weapon state shows this frame
};

struct SpriteRecord
{
    std::string name_;                       // the DDF sprite name
    int total_frames_ = 0;                   // 0 when no frame could be finished
    std::vector<SpriteFrameRecord> frames_;  // total_frames_ records; empty with none
};

// Indexed by the sprite numbers of the states; slot 0 (the placeholder name) stays null.
extern std::vector<SpriteRecord *> sprites;
extern int sprite_count;

// Fatal "Missing sprite definitions !!" when the states name no sprite.
void InitializeSprites();
// Frees the table (tests and a new start).
void FreeSprites();

// Null when the frame number is not below total_frames_ or the frame is not finished.
const SpriteFrameRecord *LookupSpriteFrame(int sprite_number, int frame_number);
// True when some range's first state with a sprite is a model frame or its sprite has frames.
bool StateRangesHaveSprites(const StateGroup &group);

// The slot a rotation character gives in the frame, or a negative value for a picture to
// ignore; may change the frame's rotation count (see the table of the sprite set-up).
int ParseSpriteRotation(SpriteFrameRecord *frame, const char *image_name, int position);
