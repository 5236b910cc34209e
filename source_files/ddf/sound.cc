// Sound definitions: the container, the group lookup and the sounds.ddf reader.

#include "ddf/sound.h"

#include "ddf/command_table.h"
#include "ddf/reader.h"
#include "ddf/value_parsers.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Stores sound definitions and turns a sound name into a SoundEffect, a list of definition
// indexes. A name that matches one definition gives that definition's own normal_; a name that
// matches several gives a separate group, remembered in group_cache_ under its search key. Indexes
// are positions in definitions_, so definitions are only appended or all cleared together. The
// text reader fills ddf_current_sound between the start and the end of an entry.
SoundEffectDefinitionContainer ddf_sounds;
SoundEffectDefinition *ddf_current_sound = nullptr;

namespace
{
// Only this many characters of a sound name take part in a match.
constexpr int kSoundNameMatchLength = 8;

// Folds ASCII letters only, so the result doesn't depend on the locale.
char FoldToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The match of a search name against a definition name: the first 8 characters count and
// '?' in either matches any one character, or the end of the other name.
bool SoundNameMatches(const char *search, const char *definition)
{
    for (int i = 0;; i++)
    {
        // The ends are tested before the characters, so neither name is read past its terminator.
        // With '?' allowed to match an end, "POSIT?" matches "POSIT1", "POSIT2" and also "POSIT".
        if (definition[i] == 0)
            return search[i] == 0 || search[i] == '?' || i == kSoundNameMatchLength;
        if (search[i] == 0)
            return definition[i] == '?' || i == kSoundNameMatchLength;
        // Reached when both names have a ninth character: "PLAYERXX1" and "PLAYERXX2" match, since
        // their first eight agree.
        if (i == kSoundNameMatchLength)
            return true;
        if (FoldToUpper(search[i]) != FoldToUpper(definition[i]) && search[i] != '?' &&
            definition[i] != '?')
            return false;
    }
}

// The part of a name that decides what it matches.
std::string SoundSearchKey(const char *name)
{
    // Two search names with the same key match the same definitions, which is what lets
    // group_cache_ use it.
    std::string key;
    for (int i = 0; i < kSoundNameMatchLength && name[i] != 0; i++)
        key += FoldToUpper(name[i]);
    return key;
}

const DDFCommand kSoundCommands[] = {
    {"LUMP_NAME", DDFMainGetLumpName, DDF_MEMBER(SoundEffectDefinition, lump_name_), nullptr},
    {"PACK_NAME", DDFMainGetString, DDF_MEMBER(SoundEffectDefinition, pack_name_), nullptr},
    {"FILE_NAME", DDFMainGetString, DDF_MEMBER(SoundEffectDefinition, file_name_), nullptr},
    {"PC_SPEAKER_LUMP", DDFMainGetLumpName, DDF_MEMBER(SoundEffectDefinition, pc_speaker_sound_),
     nullptr},
    {"PC_SPEAKER_SOUND", DDFMainGetLumpName, DDF_MEMBER(SoundEffectDefinition, pc_speaker_sound_),
     nullptr},
    {"SINGULAR", DDFMainGetInteger, DDF_MEMBER(SoundEffectDefinition, singularity_), nullptr},
    {"PRIORITY", DDFMainGetInteger, DDF_MEMBER(SoundEffectDefinition, priority_), nullptr},
    {"VOLUME", DDFMainGetPercent, DDF_MEMBER(SoundEffectDefinition, volume_), nullptr},
    {"LOOP", DDFMainGetBoolean, DDF_MEMBER(SoundEffectDefinition, looping_), nullptr},
    {"PRECIOUS", DDFMainGetBoolean, DDF_MEMBER(SoundEffectDefinition, precious_), nullptr},
    {"MAX_DISTANCE", DDFMainGetFloat, DDF_MEMBER(SoundEffectDefinition, max_distance_), nullptr},
    {"DEH_SOUND_ID", DDFMainGetInteger, DDF_MEMBER(SoundEffectDefinition, deh_sound_id_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void DDFSoundStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
    {
        DDFReportProblem("New sound entry is missing a name!");
        // Nameless entries share this one name, so a second one resets the first instead of adding
        // a sound.
        name = "SOUND_WITH_NO_NAME";
    }

    // Compares whole names, not just eight characters, so two long names with the same beginning
    // stay separate definitions.
    ddf_current_sound = ddf_sounds.FindByName(name);
    if (ddf_current_sound != nullptr)
    {
        // sounds[0] of normal_ is the definition's own index. It has to be passed back in because
        // SetDefaults rebuilds that list.
        if (!extend)
            ddf_current_sound->SetDefaults(ddf_current_sound->normal_.sounds[0]);
        return;
    }
    if (extend)
        DDFError("Unknown sound to extend: %s\n", name);
    ddf_current_sound = ddf_sounds.Append(name);
}

void DDFSoundParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    // Old sample-format commands: the loaders find the format from the data.
    if (DDFLooseCompare(field, "BITS") == 0 || DDFLooseCompare(field, "STEREO") == 0)
        return;
    if (!DDFParseCommand(kSoundCommands, field, contents, ddf_current_sound))
        DDFReportProblem("Unknown sounds.ddf command: %s\n", field);
}

void DDFSoundFinishEntry()
{
    SoundEffectDefinition *sound = ddf_current_sound;
    // One of the three sources is enough, and an extended entry may still have it from before.
    if (sound->lump_name_.empty() && sound->file_name_.empty() && sound->pack_name_.empty())
        DDFError("Missing LUMP_NAME or PACK_NAME for sound.\n");

    // A converted DeHackEd sound that reuses a lump keeps that lump's PC-speaker sound.
    if (sound->deh_sound_id_ == 0)
        return;
    // Searches from the newest definition and includes the sound itself, so a newly added sound
    // with its own PC-speaker lump finds itself first and keeps it.
    for (int index = ddf_sounds.Count() - 1; index >= 0; index--)
    {
        const SoundEffectDefinition *other = ddf_sounds.At(index);
        if (!other->pc_speaker_sound_.empty() &&
            CompareTextNoCase(other->lump_name_, sound->lump_name_) == 0)
        {
            sound->pc_speaker_sound_ = other->pc_speaker_sound_;
            return;
        }
    }
}

void DDFSoundClearAll()
{
    // Keeping the definitions also keeps valid the pointers to their normal_ groups that FindSound
    // gave out.
    PrintWarning("Ignoring #CLEARALL in sounds.ddf\n");
}
}  // namespace

SoundEffectDefinition::SoundEffectDefinition(const std::string &name, int32_t number) : name_(name)
{
    // The name is set outside SetDefaults, so a reset keeps it.
    SetDefaults(number);
}

void SoundEffectDefinition::SetDefaults(int32_t number)
{
    lump_name_.clear();
    file_name_.clear();
    pack_name_.clear();
    pc_speaker_sound_.clear();
    normal_.num = 1;
    normal_.sounds.assign(1, number);
    singularity_ = 0;
    priority_ = 999;
    volume_ = 1.0f;
    looping_ = false;
    precious_ = false;
    max_distance_ = 4000.0f;
    deh_sound_id_ = 0;
}

SoundEffectDefinitionContainer::~SoundEffectDefinitionContainer()
{
    // Clear leaves the groups alone; they are freed only here.
    Clear();
    for (SoundEffect *group : groups_)
        delete group;
    groups_.clear();
}

// Null means no sound: an empty name, "NULL", or an unknown name when error is set. With error
// unset an unknown name gives an empty group instead, so callers must check num.
const SoundEffect *SoundEffectDefinitionContainer::FindSound(const char *name, bool error)
{
    if (name == nullptr || name[0] == 0 || DDFLooseCompare(name, "NULL") == 0)
        return nullptr;

    const std::string key = SoundSearchKey(name);
    const auto cached = group_cache_.find(key);
    // A cached empty group answers only lookups that want no message.
    if (cached != group_cache_.end() && (cached->second->num > 0 || !error))
        return cached->second;

    int count = 0;
    const SoundEffectDefinition *newest = nullptr;
    // Runs from the newest down, so the first hit is the newest match. Single matches are not
    // cached and are searched for again each time.
    for (int index = Count() - 1; index >= 0; index--)
    {
        if (SoundNameMatches(name, definitions_[index]->name_.c_str()))
        {
            if (count == 0)
                newest = definitions_[index];
            count++;
        }
    }

    if (count == 0)
    {
        // The empty group is cached, so asking again for the same unknown name without error skips
        // the search.
        if (!error)
            return MakeGroup(name, 0);
        // "SECRET" may be undefined without a message. The message prints eight characters because
        // only those took part in the match.
        if (DDFLooseCompare(name, "SECRET") != 0)
            DDFReportProblem("Unknown SFX: '%.8s'\n", name);
        return nullptr;
    }
    if (count == 1)
    {
        const SoundEffect *r = &newest->normal_;
        KRI_ASSERT(r->num == 1);
        return r;
    }
    return MakeGroup(name, count);
}

// Repeats the search of FindSound to collect the indexes, newest first: with POSIT1 at 4 and
// POSIT2 at 5, "POSIT?" gives 5, 4. The count must come from the same definitions, or the
// assertion fails.
const SoundEffect *SoundEffectDefinitionContainer::MakeGroup(const char *name, int count)
{
    SoundEffect *r = new SoundEffect;
    r->sounds.reserve(count);
    for (int index = Count() - 1; index >= 0; index--)
    {
        if (SoundNameMatches(name, definitions_[index]->name_.c_str()))
            r->sounds.push_back(index);
    }
    r->num = static_cast<int32_t>(r->sounds.size());
    KRI_ASSERT(r->num == count);
    // groups_ owns the group; the cache only points at it and can be emptied at will.
    groups_.push_back(r);
    group_cache_[SoundSearchKey(name)] = r;
    return r;
}

// Gives the oldest match. The default id is 0, so asking for 0 finds the first sound without an
// id.
SoundEffectDefinition *SoundEffectDefinitionContainer::FindByDehackedNumber(int32_t number) const
{
    for (SoundEffectDefinition *definition : definitions_)
    {
        if (definition->deh_sound_id_ == number)
            return definition;
    }
    return nullptr;
}

SoundEffectDefinition *SoundEffectDefinitionContainer::FindByName(const char *name) const
{
    for (SoundEffectDefinition *definition : definitions_)
    {
        if (DDFLooseCompare(definition->name_.c_str(), name) == 0)
            return definition;
    }
    return nullptr;
}

SoundEffectDefinition *SoundEffectDefinitionContainer::Append(const std::string &name)
{
    // Count() before the push is the position the definition is about to take, which makes its
    // number its index.
    SoundEffectDefinition *definition = new SoundEffectDefinition(name, Count());
    definitions_.push_back(definition);
    // A new definition may belong to a cached group: after POSIT3 is added, "POSIT?" must be
    // collected again. Groups already handed out stay alive but don't gain the new index.
    group_cache_.clear();
    return definition;
}

// Ends every normal_ pointer that FindSound returned and leaves the indexes in older groups
// without their definitions, so sounds must be looked up again afterwards.
void SoundEffectDefinitionContainer::Clear()
{
    for (SoundEffectDefinition *definition : definitions_)
        delete definition;
    definitions_.clear();
    group_cache_.clear();
    ddf_current_sound = nullptr;
}

void DDFReadSounds(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFSFX",         "SOUNDS", DDFSoundStartEntry, DDFSoundParseField, DDFSoundFinishEntry,
        DDFSoundClearAll,
    };
    DDFReadText(info, text);
}

void DDFSoundInit()
{
    ddf_sounds.Clear();
}

void DDFSoundCleanUp() {}

// Passes error as true, so an unknown name stores null and not an empty group. The sounds have to
// be read before this runs, because the stored group doesn't grow later.
void DDFMainLookupSound(const char *contents, void *storage)
{
    KRI_ASSERT(contents != nullptr);
    KRI_ASSERT(storage != nullptr);
    *static_cast<const SoundEffect **>(storage) = ddf_sounds.FindSound(contents, true);
}
