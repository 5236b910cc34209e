#include "morv/level/musinfo.h"

#include <string>

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "kri/string_utilities.h"
#include "kri/tokenizer.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"

std::unordered_map<uint32_t, MusinfoLevel> musinfo_levels;

namespace
{
constexpr int kNoTrackNumber = -1;

// Map names and track numbers are identifiers or integers; any other token ends the reading.
bool IsWordOrNumber(const TokenState &token)
{
    return token.kind == kTokenIdentifier || token.kind == kTokenIntegerConstant;
}

bool NamesLevel(const std::string &text)
{
    return level_definitions.FindByName(text.c_str()) != nullptr;
}

// Skips tokens up to the level's own name; false when the text ends first or a token that is
// no map name or number stops the search.
bool FindMapHeader(Tokenizer &tokenizer, const std::string &level_name)
{
    while (tokenizer.ReadToken())
    {
        if (!IsWordOrNumber(tokenizer.current_))
            return false;
        if (CompareTextNoCase(tokenizer.current_.text, level_name) == 0)
            return true;
    }
    return false;
}

// The music name: the current token and every later one on its line, joined without
// separators. The first token of the next line is stepped back to be read as a number.
std::string ReadMusicName(Tokenizer &tokenizer)
{
    std::string name = tokenizer.current_.text;
    const int line = tokenizer.current_.line;
    while (tokenizer.HasMoreInput() && tokenizer.ReadToken())
    {
        if (tokenizer.current_.line != line)
        {
            tokenizer.StepBack();
            break;
        }
        name += tokenizer.current_.text;
    }
    return name;
}

// The playlist number of the music, a new entry being made when none has that name.
int PlaylistNumberForMusic(const std::string &name)
{
    const int existing = ddf_playlists.FindNumberByInfo(name.c_str());
    if (existing != -1)
        return existing;
    PlaylistEntry *const entry = new PlaylistEntry;
    entry->number_ = ddf_playlists.NextFreeNumber();
    entry->type_ = kMusicTypeUnknown;  // decided when played
    entry->info_type_ = kMusicInfoLump;
    entry->info_ = name;
    ddf_playlists.Add(entry);
    return entry->number_;
}

// Track lines until the next map's header or a token that does not fit.
void ReadTrackList(Tokenizer &tokenizer, MusinfoLevel &level)
{
    int number = kNoTrackNumber;
    while (tokenizer.HasMoreInput())
    {
        if (!tokenizer.ReadToken() || !IsWordOrNumber(tokenizer.current_))
            return;
        if (number == kNoTrackNumber)
        {
            // An identifier here is the next map's header; one that names no level has no
            // number either, so it ends the map's tracks as well.
            if (tokenizer.current_.kind != kTokenIntegerConstant ||
                NamesLevel(tokenizer.current_.text))
                return;
            number = tokenizer.current_.number;
            continue;
        }
        const std::string name = ReadMusicName(tokenizer);
        if (NamesLevel(name))
            return;
        const int playlist_number = PlaylistNumberForMusic(name);
        level.tracks.emplace(number, playlist_number);  // the first line of a number wins
        number = kNoTrackNumber;
    }
}
}  // namespace

uint32_t MusinfoLevelKey(const LevelDefinition &level)
{
    return UpperCaseNameHash(level.name_);
}

MusinfoLevel &FindOrCreateMusinfoLevel(const LevelDefinition &level)
{
    return musinfo_levels[MusinfoLevelKey(level)];
}

void ReadMusinfoForLevel()
{
    if (current_map == nullptr)
        return;
    const uint32_t key = MusinfoLevelKey(*current_map);
    const auto found = musinfo_levels.find(key);
    if (found != musinfo_levels.end() && found->second.processed)
        return;

    int length = 0;
    uint8_t *const data = LoadLumpOrPackMatch("MUSINFO", {".txt"}, &length);
    if (data == nullptr)
        return;
    const std::string text(reinterpret_cast<const char *>(data), length);
    delete[] data;

    MusinfoLevel &level = musinfo_levels[key];
    Tokenizer tokenizer(text);
    if (FindMapHeader(tokenizer, current_map->name_))
        ReadTrackList(tokenizer, level);
}
