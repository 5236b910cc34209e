// Movie definitions: the container and the movies.ddf reader.

#include "ddf/movie.h"

#include "ddf/command_table.h"
#include "ddf/keyword_bits.h"
#include "ddf/reader.h"
#include "kri/message.h"

// Turns movies.ddf text into MovieDefinition records kept in one container. DDFReadMovies hands
// the reader a set of callbacks: the start finds or makes a record, each field goes through
// kMovieCommands to its value parser, and the finish checks that a data source was given.
// current_movie carries the record between these calls, so a field needs a started entry.
MovieDefinitionContainer movie_definitions;

namespace
{
// The longest TYPE accepted before the ':' of MOVIE_DATA.
constexpr int kMaximumTypeLength = 15;

MovieDefinition *current_movie = nullptr;

// MOVIE_DATA sets two members, so its row locates the whole record.
void *LocateMovie(void *entry)
{
    return entry;
}

const DDFCommand kMovieCommands[] = {
    {"MOVIE_DATA", DDFMovieGetType, LocateMovie, nullptr},
    {"SPECIAL", DDFMovieGetSpecials, DDF_MEMBER(MovieDefinition, special_), nullptr},
    {"SCALING", DDFMovieGetScaling, DDF_MEMBER(MovieDefinition, scaling_), nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const DDFSpecialFlag kMovieSpecials[] = {
    {"MUTE", kMovieSpecialMute, false},
    {nullptr, 0, false},
};

const DDFSpecialFlag kScalingModes[] = {
    {"AUTO", kMovieScalingAuto, false},
    {"NONE", kMovieScalingNone, false},
    {"ZOOM", kMovieScalingZoom, false},
    {"STRETCH", kMovieScalingStretch, false},
    {nullptr, 0, false},
};

void DDFMovieStartEntry(const char *name, bool extend)
{
    if (name == nullptr || name[0] == 0)
        DDFError("New movie entry is missing a name!\n");
    current_movie = movie_definitions.FindByName(name);
    if (current_movie != nullptr)
    {
        // A known name keeps its record, so pointers to it stay valid. Without extend the old
        // values are cleared first; with it, members the new entry doesn't mention keep theirs.
        if (!extend)
            current_movie->Default();
        return;
    }
    if (extend)
        DDFError("Unknown movie to extend: %s\n", name);
    current_movie = new MovieDefinition;
    current_movie->name_ = name;
    // The record joins the container before its fields are read, so it can be found there while
    // still incomplete.
    movie_definitions.Add(current_movie);
}

void DDFMovieParseField(const char *field, const char *contents, int index, bool is_last)
{
    (void)index;
    (void)is_last;
    if (!DDFParseCommand(kMovieCommands, field, contents, current_movie))
        DDFError("Unknown movies.ddf command: %s\n", field);
}

void DDFMovieFinishEntry()
{
    // An extended entry may omit MOVIE_DATA because its earlier type_ survives, whereas a
    // redefined one was reset and must give it again.
    if (current_movie->type_ == kMovieDataNone)
        DDFError("No lump or packfile defined for %s!\n", current_movie->name_.c_str());
    current_movie = nullptr;
}

void DDFMovieClearAll()
{
    PrintWarning("Ignoring #CLEARALL in movies.ddf\n");
}
}  // namespace

// Leaves name_ alone, since the start callback resets records it has just found by that name.
void MovieDefinition::Default()
{
    type_ = kMovieDataNone;
    info_.clear();
    scaling_ = kMovieScalingAuto;
    special_ = 0;
}

// name_ is not copied, so the target keeps its own identity.
void MovieDefinition::CopyDetail(const MovieDefinition &source)
{
    type_ = source.type_;
    info_ = source.info_;
    scaling_ = source.scaling_;
    special_ = source.special_;
}

void DDFMovieGetType(const char *contents, void *storage)
{
    MovieDefinition *movie = static_cast<MovieDefinition *>(storage);
    const char *colon = DDFFindCharOutside(contents, ':', true);
    // Refuses a missing colon, an empty type, one over 15 characters, or nothing after the colon.
    // In LUMP:INTRO the colon is at offset 4, giving type LUMP and info_ INTRO.
    if (colon == nullptr || colon == contents || colon - contents > kMaximumTypeLength ||
        colon[1] == 0)
        DDFError("Malformed movie type spec: %s\n", contents);

    const std::string type(contents, colon);
    if (DDFLooseCompare(type.c_str(), "LUMP") == 0)
        movie->type_ = kMovieDataLump;
    else if (DDFLooseCompare(type.c_str(), "PACK") == 0)
        movie->type_ = kMovieDataPackage;
    else
        DDFError("Unknown movie type: %s\n", type.c_str());
    movie->info_ = colon + 1;
}

void DDFMovieGetScaling(const char *contents, void *storage)
{
    int32_t *scaling = static_cast<int32_t *>(storage);
    if (DDFLookupWord(contents, kScalingModes, scaling))
        return;
    // An unknown mode falls back to automatic scaling instead of keeping the value of an entry
    // being extended.
    DDFReportProblem("Unknown movie scaling mode: %s\n", contents);
    *scaling = kMovieScalingAuto;
}

void DDFMovieGetSpecials(const char *contents, void *storage)
{
    if (!DDFApplyKeywordBits(contents, kMovieSpecials, static_cast<int32_t *>(storage), false))
        DDFReportProblem("Unknown movie special: %s\n", contents);
}

void DDFReadMovies(const std::string &text)
{
    const DDFReadInfo info = {
        "DDFMOVIE",          "MOVIES",         DDFMovieStartEntry, DDFMovieParseField,
        DDFMovieFinishEntry, DDFMovieClearAll,
    };
    DDFReadText(info, text);
}

void DDFMovieInit()
{
    movie_definitions.Clear();
    // Clearing deletes the records, so a pointer kept here would dangle.
    current_movie = nullptr;
}

void DDFMovieCleanUp() {}
