// The flag of a playing movie. The movie player sets it while a movie plays; the main loop,
// the game flow, the console, the sound effects and the music read it to stand still.
// Main thread only.

#pragma once

extern bool playing_movie;
