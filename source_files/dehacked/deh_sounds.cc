// The sound and music tables, their working copies and the sounds and playlists writers.

#include "dehacked/deh_sounds.h"

#include <cstdlib>
#include <cstring>

#include "dehacked/deh_output.h"
#include "dehacked/deh_patch.h"
#include "ddf/kinds.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

// Tracks the sounds and music tracks a patch touches and writes them out as DDF text. Values sit
// in three layers: this patch's working copies, the copies carried over from earlier patches, and
// the constant tables. Marking a number copies its starting values from the carried layer, or else
// from the tables, and the field and name setters then edit that working copy. The writers walk
// the working copies alone, so whatever is to be written must be marked before they run.
// KeepSoundAndMusicChanges has to come before ClearSoundsAndMusic, or the patch's changes never
// reach the next patch.
std::map<int32_t, SoundWorkingCopy> sound_working_copies;
// Keyed by music number, which is not the playlist number: music 1 (e1m1) is playlist 33, and
// music 33 (runnin) is playlist 1.
std::map<int32_t, MusicWorkingCopy> music_working_copies;

namespace
{
// A row's index is its sound number, so rows can't be reordered or inserted without changing what
// patches refer to. Row 0 doubles as the starting values for numbers that have no row: no name, no
// singular, priority 127.
struct SoundRow
{
    const char *name;
    int32_t singular;
    int32_t priority;
};

// clang-format off
const SoundRow kSoundTable[] = {
    {"",       0,  127},
    {"pistol", 0,  64},  {"shotgn", 0,  64},  {"sgcock", 0,  64},  {"dshtgn", 0,  64},
    {"dbopn",  0,  64},  {"dbcls",  0,  64},  {"dbload", 0,  64},  {"plasma", 0,  64},
    {"bfg",    0,  64},  {"sawup",  2,  64},  {"sawidl", 2,  118}, {"sawful", 2,  64},
    {"sawhit", 2,  64},  {"rlaunc", 0,  64},  {"rxplod", 0,  70},  {"firsht", 0,  70},
    {"firxpl", 0,  70},  {"pstart", 18, 100}, {"pstop",  18, 100}, {"doropn", 0,  100},
    {"dorcls", 0,  100}, {"stnmov", 18, 119}, {"swtchn", 0,  78},  {"swtchx", 0,  78},
    {"plpain", 0,  96},  {"dmpain", 0,  96},  {"popain", 0,  96},  {"vipain", 0,  96},
    {"mnpain", 0,  96},  {"pepain", 0,  96},  {"slop",   0,  78},  {"itemup", 20, 78},
    {"wpnup",  21, 78},  {"oof",    0,  96},  {"telept", 0,  32},  {"posit1", 3,  98},
    {"posit2", 3,  98},  {"posit3", 3,  98},  {"bgsit1", 4,  98},  {"bgsit2", 4,  98},
    {"sgtsit", 5,  98},  {"cacsit", 6,  98},  {"brssit", 7,  94},  {"cybsit", 8,  92},
    {"spisit", 9,  90},  {"bspsit", 10, 90},  {"kntsit", 11, 90},  {"vilsit", 12, 90},
    {"mansit", 13, 90},  {"pesit",  14, 90},  {"sklatk", 0,  70},  {"sgtatk", 0,  70},
    {"skepch", 0,  70},  {"vilatk", 0,  70},  {"claw",   0,  70},  {"skeswg", 0,  70},
    {"pldeth", 0,  32},  {"pdiehi", 0,  32},  {"podth1", 0,  70},  {"podth2", 0,  70},
    {"podth3", 0,  70},  {"bgdth1", 0,  70},  {"bgdth2", 0,  70},  {"sgtdth", 0,  70},
    {"cacdth", 0,  70},  {"skldth", 0,  70},  {"brsdth", 0,  32},  {"cybdth", 0,  32},
    {"spidth", 0,  32},  {"bspdth", 0,  32},  {"vildth", 0,  32},  {"kntdth", 0,  32},
    {"pedth",  0,  32},  {"skedth", 0,  32},  {"posact", 3,  120}, {"bgact",  4,  120},
    {"dmact",  15, 120}, {"bspact", 10, 100}, {"bspwlk", 16, 100}, {"vilact", 12, 100},
    {"noway",  0,  78},  {"barexp", 0,  60},  {"punch",  0,  64},  {"hoof",   0,  70},
    {"metal",  0,  70},  {"chgun",  0,  64},  {"tink",   0,  60},  {"bdopn",  0,  100},
    {"bdcls",  0,  100}, {"itmbk",  0,  100}, {"flame",  0,  32},  {"flamst", 0,  32},
    {"getpow", 0,  60},  {"bospit", 0,  70},  {"boscub", 0,  70},  {"bossit", 0,  70},
    {"bospn",  0,  70},  {"bosdth", 0,  70},  {"manatk", 0,  70},  {"mandth", 0,  70},
    {"sssit",  0,  70},  {"ssdth",  0,  70},  {"keenpn", 0,  70},  {"keendt", 0,  70},
    {"skeact", 0,  70},  {"skesit", 0,  70},  {"skeatk", 0,  70},  {"radio",  0,  60},
    {"dgsit",  0,  98},  {"dgatk",  0,  70},  {"dgact",  0,  120}, {"dgdth",  0,  70},
    {"dgpain", 0,  96},  {"secret", 0,  60},  {"gibdth", 0,  60},  {"scrsht", 0,  0},
};
// clang-format on

constexpr int32_t kLastServedSound = 116;
constexpr int32_t kFirstExtraSound = 500;
constexpr int32_t kLastExtraSound = 699;
constexpr int32_t kPistolSound = 1;
constexpr int32_t kChaingunSound = 86;
constexpr int32_t kStoneMoveSound = 22;  // the one looping sound
// Catches an added or dropped row, which would shift the later sound numbers: 116 sounds and the
// empty row 0 make 117 rows. It can't catch two rows that were swapped.
static_assert(sizeof(kSoundTable) / sizeof(kSoundTable[0]) == kLastServedSound + 1,
              "the sound table runs from 0 to 116");

// The index is the music number. The playlist number is kept apart because it becomes the entry
// number WritePlaylists puts in brackets.
struct MusicRow
{
    const char *name;
    int32_t playlist;
};

// The first game's maps (playlists 33 to 59), its other tracks, the second game's maps
// (playlists 1 to 32) and its other tracks.
// clang-format off
const MusicRow kMusicTable[] = {
    {"",       -1},
    {"e1m1",   33}, {"e1m2",   34}, {"e1m3",   35}, {"e1m4",   36}, {"e1m5",   37},
    {"e1m6",   38}, {"e1m7",   39}, {"e1m8",   40}, {"e1m9",   41},
    {"e2m1",   42}, {"e2m2",   43}, {"e2m3",   44}, {"e2m4",   45}, {"e2m5",   46},
    {"e2m6",   47}, {"e2m7",   48}, {"e2m8",   49}, {"e2m9",   50},
    {"e3m1",   51}, {"e3m2",   52}, {"e3m3",   53}, {"e3m4",   54}, {"e3m5",   55},
    {"e3m6",   56}, {"e3m7",   57}, {"e3m8",   58}, {"e3m9",   59},
    {"inter",  63}, {"intro",  62}, {"bunny",  67}, {"victor", 61}, {"introa", 68},
    {"runnin", 1},  {"stalks", 2},  {"countd", 3},  {"betwee", 4},  {"doom",   5},
    {"the_da", 6},  {"shawn",  7},  {"ddtblu", 8},  {"in_cit", 9},  {"dead",   10},
    {"stlks2", 11}, {"theda2", 12}, {"doom2",  13}, {"ddtbl2", 14}, {"runni2", 15},
    {"dead2",  16}, {"stlks3", 17}, {"romero", 18}, {"shawn2", 19}, {"messag", 20},
    {"count2", 21}, {"ddtbl3", 22}, {"ampie",  23}, {"theda3", 24}, {"adrian", 25},
    {"messg2", 26}, {"romer2", 27}, {"tense",  28}, {"shawn3", 29}, {"openin", 30},
    {"evil",   31}, {"ultima", 32},
    {"read_m", 60}, {"dm2ttl", 65}, {"dm2int", 64},
};
// clang-format on

constexpr int32_t kLastMusic = 67;
static_assert(sizeof(kMusicTable) / sizeof(kMusicTable[0]) == kLastMusic + 1,
              "the music table runs from 0 to 67");

// The sounds and music as the patches converted earlier in this start-up left them: a
// patch's working copies start from these.
std::map<int32_t, SoundWorkingCopy> sound_carried_copies;
// Holds whole copies, so a playlist number made up for a music number without a row is carried
// along with its name.
std::map<int32_t, MusicWorkingCopy> music_carried_copies;

// This patch's copy of the sound, else the one an earlier patch left; null when neither.
const SoundWorkingCopy *FindSoundCopy(int32_t number)
{
    const auto copy = sound_working_copies.find(number);
    if (copy != sound_working_copies.end())
        return &copy->second;
    const auto carried = sound_carried_copies.find(number);
    return carried != sound_carried_copies.end() ? &carried->second : nullptr;
}

bool HasSoundRow(int32_t number)
{
    // Both ranges are inclusive; 0 and the gap from 117 to 499 have no row.
    return (number >= 1 && number <= kLastServedSound) ||
           (number >= kFirstExtraSound && number <= kLastExtraSound);
}

std::string UpperCased(std::string text)
{
    MakeUpperCase(text);
    return text;
}

bool HasNameLength(const char *name)
{
    const size_t length = std::strlen(name);
    // Six is the limit because the writers put "DS" or "D_" in front, and a WAD lump name holds at
    // most eight characters.
    return length >= 1 && length <= 6;
}

// How the [SOUNDS] and [MUSIC] lines differ.
struct NameLineKind
{
    // The three formats are not interchangeable: this one takes just the name, while the other two
    // take the line number first and then the text.
    const char *length_warning;
    const char *number_warning;
    const char *unknown_warning;
    // The three functions must all belong to the same table, sounds or music. SetNameFromLine
    // calls mark before set_name, while rename does its own marking.
    void (*mark)(int32_t number);
    bool (*rename)(const std::string &old_name, const std::string &new_name);
    void (*set_name)(int32_t number, const char *new_name);
};

void SetSoundCopyName(int32_t number, const char *new_name)
{
    // Expects the number to be marked already. On a missing key the brackets would create a copy
    // with priority 0 instead of the row's value.
    sound_working_copies[number].name = new_name;
}

void SetMusicCopyName(int32_t number, const char *new_name)
{
    // Needs MarkMusic first as well, since a copy created here would get playlist 0.
    music_working_copies[number].name = new_name;
}

const NameLineKind kSoundLines = {
    "Dehacked: Warning - Bad length for sound name '%s'.\n",
    "Dehacked: Warning - Line %d: illegal sound number '%s'.\n",
    "Dehacked: Warning - Line %d: unknown sound name '%s'.\n",
    MarkSound, RenameSound, SetSoundCopyName};

const NameLineKind kMusicLines = {
    "Dehacked: Warning - Bad length for music name '%s'.\n",
    "Dehacked: Warning - Line %d: illegal music entry '%s'.\n",
    "Dehacked: Warning - Line %d: unknown music name '%s'.\n",
    MarkMusic, RenameMusic, SetMusicCopyName};

void SetNameFromLine(const NameLineKind &kind, const char *field_name, const char *new_name)
{
    if (!HasNameLength(new_name))
    {
        PrintDebug(kind.length_warning, new_name);
        return;
    }
    // A leading digit decides that the field is a number, so an old name that starts with a digit
    // can't be given by name. For example, "1" goes to sound 1, while "pistol" is looked up in the
    // table and reaches the same sound.
    if (field_name[0] >= '0' && field_name[0] <= '9')
    {
        const long number = std::strtol(field_name, nullptr, 10);
        // Zero has to be refused here: marking skips it, but set_name would still create a copy
        // numbered 0, and WriteSoundEntry would then reach its error exit because sound 0 has no
        // DDF name.
        if (number <= 0 || number > INT32_MAX)
        {
            PrintDebug(kind.number_warning, PatchLineNumber(), field_name);
            return;
        }
        kind.mark(static_cast<int32_t>(number));
        kind.set_name(static_cast<int32_t>(number), new_name);
        return;
    }
    // Checked only for names; a number is not bound by the six characters.
    if (!HasNameLength(field_name))
    {
        PrintDebug(kind.length_warning, field_name);
        return;
    }
    if (!kind.rename(field_name, new_name))
        PrintDebug(kind.unknown_warning, PatchLineNumber(), field_name);
}

void WriteSoundEntry(int32_t number, const SoundWorkingCopy &copy)
{
    const std::string ddf_name = GetSoundDdfName(number);
    // WriteSounds passes only copies that have a name, and a named copy of any number but 0 gets a
    // DDF name, so this guards against a copy numbered 0.
    if (ddf_name.empty())
        ExitWithError("Dehacked: Error - No DDF name for sound %d ??\n", number);
    WAD_Printf("[%s]\n", ddf_name.c_str());
    std::string lump = copy.name;
    // Sound 86's own name is passed over here. If the patch renames pistol to "newgun", the entry
    // [CHGUN] gets the lump DSNEWGUN; with no pistol copy, or a nameless one, it gets DSPISTOL.
    // Priority and singular still come from the chaingun's own copy.
    if (number == kChaingunSound)
    {
        // The chaingun shares the pistol's sound.
        const SoundWorkingCopy *pistol = FindSoundCopy(kPistolSound);
        lump = pistol != nullptr && !pistol->name.empty() ? pistol->name
                                                          : SoundTableName(kPistolSound);
    }
    WAD_Printf("LUMP_NAME = \"DS%s\";\n", UpperCased(lump).c_str());
    WAD_Printf("DEH_SOUND_ID = %d;\n", number);
    WAD_Printf("PRIORITY = %d;\n", copy.priority);
    if (copy.singular != 0)
        WAD_Printf("SINGULAR = %d;\n", copy.singular);
    if (number == kStoneMoveSound)
        WAD_Printf("LOOP = TRUE;\n");
    WAD_Printf("\n");
}
}  // namespace

std::string SoundTableName(int32_t number)
{
    if (number >= 0 && number <= kLastServedSound)
        return kSoundTable[number].name;
    // The offset from 500 is padded to three digits: 500 gives fre000, 512 gives fre012 and 699
    // gives fre199.
    if (number >= kFirstExtraSound && number <= kLastExtraSound)
        return FormatText("fre%03d", number - kFirstExtraSound);
    return std::string();
}

std::string MusicTableName(int32_t number)
{
    return number >= 0 && number <= kLastMusic ? kMusicTable[number].name : "";
}

int32_t MusicTablePlaylist(int32_t number)
{
    return number >= 0 && number <= kLastMusic ? kMusicTable[number].playlist : -1;
}

void MarkSound(int32_t number)
{
    // A copy that already exists is left alone, so marking a sound again doesn't undo what earlier
    // lines of the same patch set.
    if (number == 0 || sound_working_copies.count(number) != 0)
        return;
    const auto carried = sound_carried_copies.find(number);
    if (carried != sound_carried_copies.end())
    {
        sound_working_copies.emplace(number, carried->second);
        return;
    }
    // A number without a row, such as 150, starts from row 0 and stays nameless, and so unwritten,
    // until a [SOUNDS] line names it. Sounds 500 to 699 take row 0's priority 127 too, but get
    // their fre name just below.
    const SoundRow &row = number >= 1 && number <= kLastServedSound ? kSoundTable[number]
                                                                     : kSoundTable[0];
    SoundWorkingCopy copy{row.name, row.singular, row.priority};
    if (number >= kFirstExtraSound && number <= kLastExtraSound)
        copy.name = SoundTableName(number);
    sound_working_copies.emplace(number, copy);
}

// Works like MarkSound, except that a number without a row gets a playlist number 100 higher, so
// music 70 becomes playlist 170. That keeps it clear of the table's own playlists, which end at
// 68.
void MarkMusic(int32_t number)
{
    if (number == 0 || music_working_copies.count(number) != 0)
        return;
    const auto carried = music_carried_copies.find(number);
    if (carried != music_carried_copies.end())
        music_working_copies.emplace(number, carried->second);
    else if (number >= 1 && number <= kLastMusic)
        music_working_copies.emplace(
            number, MusicWorkingCopy{kMusicTable[number].name, kMusicTable[number].playlist});
    else
        music_working_copies.emplace(number, MusicWorkingCopy{std::string(), number + 100});
}

// The entry name comes from the table and not from the working copy, so it stays the same when a
// patch renames the lump: sound 1 renamed to "newgun" is still PISTOL, and references to it keep
// working.
std::string GetSoundDdfName(int32_t number)
{
    static const char *const kDogSounds[] = {"DOG_SIGHT", "DOG_BITE", "DOG_LOOK", "DOG_DIE",
                                             "DOG_PAIN"};
    if (number == 0)
        return std::string();
    // The dog sounds are the one group whose entry names differ from their table names; the array
    // follows their order, so 109 (dgsit) is DOG_SIGHT and 113 (dgpain) is DOG_PAIN.
    if (number >= 109 && number <= 113)
        return kDogSounds[number - 109];
    if (HasSoundRow(number))
        return UpperCased(SoundTableName(number));
    // Numbers without a row have an entry name only once some patch has named them. Carried copies
    // count too, so sound 150 named by an earlier patch is still BEX_150 here.
    const SoundWorkingCopy *copy = FindSoundCopy(number);
    if (copy != nullptr && !copy->name.empty())
        return FormatText("BEX_%d", number);
    return std::string();
}

std::string GetSoundReferenceName(int32_t number)
{
    if (number == 0)
        return "NULL";
    // The group members return before MarkSound, so referring to one doesn't by itself put it in
    // the sounds lump.
    if (number >= 36 && number <= 38)
        return "POSIT?";
    if (number == 39 || number == 40)
        return "BGSIT?";
    if (number >= 59 && number <= 61)
        return "PODTH?";
    if (number == 62 || number == 63)
        return "BGDTH?";
    // Marking makes WriteSounds write an entry for the sound even if the patch changed nothing in
    // it. References must therefore be made before WriteSounds runs.
    MarkSound(number);
    const std::string name = GetSoundDdfName(number);
    return name.empty() ? "NULL" : name;
}

void SetSoundField(int32_t number, const char *field_name, int value)
{
    if (ComparePrefixNoCase(field_name, "Zero") == 0 ||
        ComparePrefixNoCase(field_name, "Neg. One") == 0)
        return;  // "Zero/One" begins with "Zero" too
    if (CompareTextNoCase(field_name, "Offset") == 0)
    {
        PrintDebug("Dehacked: Warning - Line %d: raw sound Offset not supported.\n",
                   PatchLineNumber());
        return;
    }
    if (CompareTextNoCase(field_name, "Value") != 0)
    {
        PrintDebug("Dehacked: Warning - UNKNOWN SOUND FIELD: %s\n", field_name);
        return;
    }
    // A negative priority is reported and then stored as 0; the line is not dropped.
    if (value < 0)
    {
        PrintDebug("Dehacked: Warning - Line %d: bad sound priority value: %d.\n",
                   PatchLineNumber(), value);
        value = 0;
    }
    MarkSound(number);
    // MarkSound makes no copy for sound 0, so the lookup can fail. Using brackets here would
    // create the entry 0 that the writer can't name.
    const auto copy = sound_working_copies.find(number);
    if (copy != sound_working_copies.end())
        copy->second.priority = value;
}

void SetSoundName(const char *field_name, const char *new_name)
{
    SetNameFromLine(kSoundLines, field_name, new_name);
}

void SetMusicName(const char *field_name, const char *new_name)
{
    SetNameFromLine(kMusicLines, field_name, new_name);
}

// Compares with the table names, not the current ones. After pistol has been renamed to "newgun",
// a second line must still say pistol, and its new name replaces the first; "newgun" is not found.
bool RenameSound(const std::string &old_name, const std::string &new_name)
{
    for (int32_t number = 1; number <= kLastExtraSound; number++)
    {
        // Jumps over the gap in the numbering: after 116 the search goes on at 500.
        if (number == kLastServedSound + 1)
            number = kFirstExtraSound;
        const std::string name = SoundTableName(number);
        if (!name.empty() && CompareTextNoCase(name, old_name) == 0)
        {
            MarkSound(number);
            sound_working_copies[number].name = new_name;
            return true;
        }
    }
    return false;
}

bool RenameMusic(const std::string &old_name, const std::string &new_name)
{
    // Starts at 1 because row 0 has an empty name, which an empty old name would match.
    for (int32_t number = 1; number <= kLastMusic; number++)
    {
        if (CompareTextNoCase(kMusicTable[number].name, old_name) == 0)
        {
            MarkMusic(number);
            music_working_copies[number].name = new_name;
            return true;
        }
    }
    return false;
}

void WriteSounds()
{
    bool any = false;
    for (const auto &[number, copy] : sound_working_copies)
    {
        if (copy.name.empty())
            continue;
        // The lump is opened at the first copy that has a name, so a patch that leaves none gets
        // no sounds lump at all.
        if (!any)
        {
            WAD_NewLump(kDDFKindSounds);
            WAD_Printf("<SOUNDS>\n\n");
            any = true;
        }
        WriteSoundEntry(number, copy);
    }
    if (any)
        WAD_Printf("\n");
}

// Entries come out in order of music number, not playlist number. Renaming e1m1 to "mymus" writes
// [33] MUSICINFO = MUS:LUMP:"D_MYMUS".
void WritePlaylists()
{
    bool any = false;
    for (const auto &[number, copy] : music_working_copies)
    {
        if (!any)
        {
            WAD_NewLump(kDDFKindPlaylists);
            WAD_Printf("<PLAYLISTS>\n");
            any = true;
        }
        WAD_Printf("\n");
        WAD_Printf("[%02d] MUSICINFO = MUS:LUMP:\"D_%s\";\n", copy.playlist,
                   UpperCased(copy.name).c_str());
    }
    if (any)
        WAD_Printf("\n");
}

void ClearSoundsAndMusic()
{
    sound_working_copies.clear();
    music_working_copies.clear();
}

// Copies each working copy over the carried one of the same number; numbers this patch didn't mark
// keep what earlier patches left. Sounds that were marked but not changed are kept too, with the
// values they started from.
void KeepSoundAndMusicChanges()
{
    for (const auto &[number, copy] : sound_working_copies)
        sound_carried_copies[number] = copy;
    for (const auto &[number, copy] : music_working_copies)
        music_carried_copies[number] = copy;
}

// Drops only the carried copies; working copies that exist at this point stay until
// ClearSoundsAndMusic.
void ResetSoundAndMusicTables()
{
    sound_carried_copies.clear();
    music_carried_copies.clear();
}
