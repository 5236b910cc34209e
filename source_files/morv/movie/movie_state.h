// The movie player: shows one movies.ddf movie over the whole screen, decoded by an
// MpegPlayer at wall-clock speed, with a quarter-second fade from and to black, its sound
// played through the audio kit on the music group while the music is paused. It ends at the
// movie's end or when a key is held down for more than a second.
//
// The title sequence, the finale and the RTS action PLAY_MOVIE start it (PlayMovie). While
// playing_movie is set the display draws only MovieDrawer, MovieResponder eats every input
// event, the main loop calls MovieTicker once a tic after the game ticker, and nothing else
// ticks. A failure to start is a warning: playing_movie stays clear and the caller goes on as
// after a movie that ended at once. A movie whose sound the decoder cannot read (MP3, MPEG-2
// low-rate sound, or sound announced and absent) plays its pictures silently after one
// warning. At most one movie plays; all its state is this module's.
//
// Threads: everything runs on the main thread except the reading of the movie's PCM ring
// buffer, which the audio device thread does through the movie's sound. MovieAudioCallback
// is the ring's one writer; no lock is taken.

#pragma once

#include <string>

#include "morv/core/input.h"
#include "morv/core/movie_flag.h"

namespace mpeg
{
class MpegPlayer;
struct MpegFrame;
struct MpegSamples;
}  // namespace mpeg

// Starts the movie of that definition name; a warning and no movie on any failure.
void PlayMovie(const std::string &name);
// The frame of a playing movie; nothing otherwise.
void MovieDrawer();
// Binds the input queue's MovieResponder: true (eaten) for every event while a movie plays; a
// key press starts the skip hold, a release ends it.
void BindMovieResponder();
// Decodes the time since the last tic (at most 1/30 s), counts the skip hold, and releases
// the movie once it has faded out or was skipped.
void MovieTicker();

// The decoder's callbacks (user value unused).
void MovieVideoCallback(mpeg::MpegPlayer *player, mpeg::MpegFrame *frame, void *user);
void MovieAudioCallback(mpeg::MpegPlayer *player, mpeg::MpegSamples *samples, void *user);

// Where a movie of width x height is drawn on a screen of screen_width x screen_height for a
// movies.ddf scaling mode: x1, y1, x2, y2 in pixels.
struct MovieQuad
{
    float x1;
    float y1;
    float x2;
    float y2;
};
MovieQuad PlaceMovie(int scaling, int width, int height, int screen_width, int screen_height);

// What tests may ask of the playing movie: its quad, the decoder's time (-1 without a
// movie), the skip hold and whether it has sound.
MovieQuad CurrentMovieQuad();
double MovieTime();
float MovieSkipHoldTime();
bool MovieHasSound();
