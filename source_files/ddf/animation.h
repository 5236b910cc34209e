// Animation definitions: animated flats, textures and graphics.
//
// anims.ddf texts (kind Anims, lump DDFANIM) give either an explicit SEQUENCE of image names
// or a FIRST..LAST range that the image set-up looks up in the WAD flat lists, the texture
// sets or the standalone images. A Boom ANIMATED lump of a WAD becomes anims.ddf text through
// DDFTranslateAnimatedLump, which the data-file layer calls with the lump's bytes and which
// queues the text like any other source. The image set-up walks animdefs from the newest
// definition to the oldest.
//
// Definitions live for the run and never move in memory; #CLEARALL deletes them all.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ddf/definition_list.h"

enum AnimationType : int32_t
{
    kAnimTypeFlat = 0,
    kAnimTypeTexture = 1,
    kAnimTypeGraphic = 2,  // only as a SEQUENCE
};

constexpr int32_t kAnimationDefaultSpeed = 8;  // tics per step

class AnimationDefinition
{
public:
    void Default();  // every member but the name
    void CopyDetail(const AnimationDefinition &source);

    std::string name;
    int32_t type = kAnimTypeTexture;
    std::vector<std::string> pics;  // explicit sequence, in order
    std::string start_name;         // first image of a range
    std::string end_name;           // last image of a range
    int32_t speed = kAnimationDefaultSpeed;
};

class AnimationDefinitionContainer
    : public DDFDefinitionList<AnimationDefinition, &AnimationDefinition::name>
{
public:
    // The first definition of that name; null for a null or empty name or none.
    AnimationDefinition *Lookup(const char *name) const { return FindOldest(name); }
};

extern AnimationDefinitionContainer animdefs;

void DDFReadAnims(const std::string &text);
void DDFAnimInit();     // deletes every definition
void DDFAnimCleanUp();  // nothing to finish

// Value parsers of TYPE (int32_t) and SEQUENCE (the std::vector of names; one name a field).
void DDFAnimGetType(const char *contents, void *storage);
void DDFAnimGetSequence(const char *contents, void *storage);

// The size of one record of a Boom ANIMATED lump.
constexpr size_t kAnimatedRecordSize = 23;

// Turns the bytes of an ANIMATED lump into anims.ddf text; false (and no text) for a lump
// too small to hold one record.
bool DDFConvertAnimatedLump(const uint8_t *data, size_t size, std::string &text);
// Converts and queues the text as "Boom ANIMATED lump".
void DDFTranslateAnimatedLump(const uint8_t *data, size_t size);
