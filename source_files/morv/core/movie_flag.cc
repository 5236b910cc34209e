// The flag of a playing movie.

#include "morv/core/movie_flag.h"

bool playing_movie = false;
