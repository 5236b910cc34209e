// Sound definitions (sounds.ddf) and the sound groups other definitions hold.
//
// Every sound effect is one SoundEffectDefinition; its sound number is its position in the
// container's list, kept for the whole run (a redefined entry is reset in place). Nothing
// outside this module holds a single definition: definitions, actions and scripts hold a
// SoundEffect, a group of one or more sound numbers from which the sound code picks one
// each time it plays.
//
// FindSound turns a name into a group. Only the first 8 characters count and '?' matches
// any one character, so POSIT? gives the group of POSIT1, POSIT2 and POSIT3 (newest first).
// A name matching one definition gives that definition's own group; groups of several
// sounds are made once per name and owned by the container until exit, so a pointer to any
// group stays valid for the whole run. FindSound is also used during play.

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A group of sounds: `num` sound numbers in `sounds`.
struct SoundEffect
{
    int32_t num = 0;
    std::vector<int32_t> sounds;
};

class SoundEffectDefinition
{
public:
    explicit SoundEffectDefinition(const std::string &name, int32_t number);

    // Everything but the name back to the defaults; the group is {1, number} again.
    void SetDefaults(int32_t number);

    std::string name_;
    std::string lump_name_;         // LUMP_NAME
    std::string file_name_;         // FILE_NAME
    std::string pack_name_;         // PACK_NAME
    std::string pc_speaker_sound_;  // PC_SPEAKER_LUMP / PC_SPEAKER_SOUND
    SoundEffect normal_;            // this definition alone
    int32_t singularity_ = 0;       // SINGULAR: sounds of one value share one channel
    int32_t priority_ = 999;
    float volume_ = 1.0f;
    bool looping_ = false;
    bool precious_ = false;
    float max_distance_ = 4000.0f;
    int32_t deh_sound_id_ = 0;  // the DeHackEd sound number this definition stands for
};

class SoundEffectDefinitionContainer
{
public:
    ~SoundEffectDefinitionContainer();

    // The group for a name, or null: null for a null, empty or NULL name. A name matching
    // nothing gives null and (with `error`, unless it is SECRET) the problem
    // "Unknown SFX"; without `error` an empty group (num 0).
    const SoundEffect *FindSound(const char *name, bool error);
    // The first definition in list order standing for a DeHackEd sound number; null if none.
    SoundEffectDefinition *FindByDehackedNumber(int32_t number) const;
    // The first definition whose name equals the name by DDFLooseCompare; null if none.
    SoundEffectDefinition *FindByName(const char *name) const;

    // Takes ownership; the definition's number is its position. Group cache is dropped
    // (the groups themselves stay), since a new definition may match cached names.
    SoundEffectDefinition *Append(const std::string &name);
    void Clear();  // deletes every definition; groups made earlier stay
    int Count() const { return static_cast<int>(definitions_.size()); }
    SoundEffectDefinition *At(int index) const { return definitions_[index]; }

private:
    const SoundEffect *MakeGroup(const char *name, int count);

    std::vector<SoundEffectDefinition *> definitions_;
    std::vector<SoundEffect *> groups_;  // every group FindSound made, freed at exit
    // Groups of several (or no) sounds by their search key (the name's first 8 characters,
    // upper-cased); emptied whenever the list of definitions changes.
    std::map<std::string, const SoundEffect *> group_cache_;
};

extern SoundEffectDefinitionContainer ddf_sounds;
extern SoundEffectDefinition *ddf_current_sound;

// The sounds.ddf reader and its start-up and finishing passes.
void DDFReadSounds(const std::string &text);
void DDFSoundInit();     // deletes every definition
void DDFSoundCleanUp();  // nothing to finish

// The value parser of every sound command of every kind: a `const SoundEffect *` member
// becomes FindSound(contents, error on).
void DDFMainLookupSound(const char *contents, void *storage);
