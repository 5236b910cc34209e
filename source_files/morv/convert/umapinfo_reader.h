// UMAPINFO reader: turns the text of one UMAPINFO lump or UMAPINFO.txt file into map entries.
//
// ParseUMAPINFOText fills umapinfo_entries with one UmapinfoEntry per map; the application
// (umapinfo_apply.h) turns them into changes of the level, playlist and language definitions
// and empties the list again with FreeUMAPINFOMaps. The `episode` key is the one key that acts
// while the text is read: it changes the game definitions at once. Every syntax error is fatal
// through ExitWithError, so nothing of a malformed text survives. Main thread only.

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int kUmapinfoNameSize = 9;  // eight characters and a NUL

// One boss-death action: when every thing of the editor number is dead, the line special
// runs with the tag.
struct UmapinfoBossAction
{
    int32_t thing_number = 0;
    int32_t line_special = 0;
    int32_t tag = 0;
};

// Counts of boss actions that are not a number of actions.
constexpr int32_t kUmapinfoBossActionsNone = 0;
constexpr int32_t kUmapinfoBossActionsCleared = -1;  // `bossaction = clear`

// One map entry of a UMAPINFO text; every field but the map name starts empty or zero.
struct UmapinfoEntry
{
    std::string map_name;                                 // as written after MAP
    std::optional<std::string> level_name;                // levelname
    std::optional<std::string> label;                     // label; "-" for clear
    std::optional<std::string> intermission_text;         // intertext, lines joined with "\n"
    std::optional<std::string> secret_intermission_text;  // intertextsecret
    std::optional<std::string> author;                    // author
    char level_picture[kUmapinfoNameSize] = {};           // levelpic
    char next_map[kUmapinfoNameSize] = {};                // next
    char secret_next_map[kUmapinfoNameSize] = {};         // nextsecret
    char music[kUmapinfoNameSize] = {};                   // music
    char sky_texture[kUmapinfoNameSize] = {};             // skytexture
    char end_picture[kUmapinfoNameSize] = {};             // endpic
    char exit_picture[kUmapinfoNameSize] = {};            // exitpic
    char enter_picture[kUmapinfoNameSize] = {};           // enterpic
    char intermission_backdrop[kUmapinfoNameSize] = {};   // interbackdrop
    char intermission_music[kUmapinfoNameSize] = {};      // intermusic
    int32_t par_time = 0;                                 // tics (seconds x 35)
    int32_t no_intermission = 0;
    int32_t boss_action_count = kUmapinfoBossActionsNone;  // or -1, or the number of actions
    int32_t end_cast = 0;
    int32_t end_bunny = 0;
    int32_t end_game = 0;
    std::vector<UmapinfoBossAction> boss_actions;
};

// The entries of the text read last, in the order their maps first appeared.
extern std::vector<UmapinfoEntry> umapinfo_entries;

// The longest level name, author and label kept, in bytes: far past any name a screen shows,
// and short enough that every screen drawing one stays quick. Longer ones are clipped (at a
// character boundary) with a warning naming the source and the key.
constexpr size_t kLongestUmapinfoName = 128;

// Reads a whole UMAPINFO text into umapinfo_entries (an entry for a map already held replaces
// it); fatal on syntax errors, whose messages end with "Error occurred near line %d of %s\n"
// and the source's name. `source` names the lump or file and the data file that holds it, in
// those messages and in warnings.
void ParseUMAPINFOText(std::string_view text, std::string_view source = "UMAPINFO");
// Empties umapinfo_entries.
void FreeUMAPINFOMaps();

// The 32-bit FNV-1 hash of a name with a to z folded to upper case, by which keys and thing
// names are matched.
uint32_t UmapinfoNameHash(std::string_view name);

// One actor name of the UMAPINFO thing list: its 1-based position (the DeHackEd thing number)
// and its editor number, -1 when it has none.
struct UmapinfoThingName
{
    const char *name;
    int32_t editor_number;
};
constexpr int kUmapinfoThingNameCount = 250;
// The list in its published order; element i has position i + 1.
const UmapinfoThingName *UmapinfoThingNameList();
// The packed value of umapinfo_thing_names for a name (low 16 bits the position, high 16
// bits the editor number or 0xFFFF); false when the name is not in the list.
bool LookUpUmapinfoThingName(std::string_view name, uint32_t *packed);
