#include "morv/movie/movie_state.h"

bool playing_movie = false;
