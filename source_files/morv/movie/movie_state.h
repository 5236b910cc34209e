// The state of movie playback that other subsystems read: while a movie plays, music
// players start paused and the sound listener is not updated. The movie player sets and
// clears the flag.

#pragma once

extern bool playing_movie;
