// Movie definitions: MPEG movies stored in a lump or a package file, found by name.
//
// movies.ddf texts (kind Movies, lump DDFMOVIE) name each movie's data as LUMP:NAME or
// PACK:PATH, with a scaling mode and keywords. The movie player plays a movie it finds with
// movie_definitions.FindByName.
//
// Definitions live for the run and never move in memory.

#pragma once

#include <cstdint>
#include <string>

#include "ddf/definition_list.h"

enum MovieDataType : int32_t
{
    kMovieDataNone = 0,  // no MOVIE_DATA read yet
    kMovieDataLump = 1,
    kMovieDataPackage = 2,
};

enum MovieScaling : int32_t
{
    kMovieScalingAuto = 0,
    kMovieScalingNone = 1,
    kMovieScalingZoom = 2,
    kMovieScalingStretch = 3,
};

enum MovieSpecial : int32_t
{
    kMovieSpecialMute = 1,  // the movie's own audio is not played
};

class MovieDefinition
{
public:
    void Default();
    void CopyDetail(const MovieDefinition &source);

    std::string name_;
    int32_t type_ = kMovieDataNone;
    std::string info_;  // the lump name or the package file name
    int32_t scaling_ = kMovieScalingAuto;
    int32_t special_ = 0;  // MovieSpecial bits
};

class MovieDefinitionContainer : public DDFDefinitionList<MovieDefinition>
{
public:
    // The first definition of that name; null for a null or empty name or none.
    MovieDefinition *FindByName(const char *name) const { return FindOldest(name); }
};

extern MovieDefinitionContainer movie_definitions;

void DDFReadMovies(const std::string &text);
void DDFMovieInit();     // deletes every definition
void DDFMovieCleanUp();  // nothing to finish

// Value parsers of the movie commands (storage: the MovieDefinition for MOVIE_DATA, which
// sets both type and info; int32_t for the others).
void DDFMovieGetType(const char *contents, void *storage);
void DDFMovieGetScaling(const char *contents, void *storage);
void DDFMovieGetSpecials(const char *contents, void *storage);
