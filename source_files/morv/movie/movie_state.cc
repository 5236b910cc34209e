/*
 * Plays one MPEG movie at a time from state held at file level. PlayMovie loads the data and
 * prepares decoder, sound and texture; MovieTicker then advances the decoder, whose callbacks fill
 * the texture and the ring buffer, and MovieDrawer shows the latest picture with its fades. Once
 * the decoder has ended, the drawer times the closing fade and the ticker waits for it before
 * cleaning up. A player that exists while playing_movie is false is left over, and the next tick
 * releases it.
 */
#include "morv/movie/movie_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ddf/movie.h"
#include "kri/file.h"
#include "kri/message.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/input_responders.h"
#include "morv/core/settings.h"
#include "morv/core/test_plan_flag.h"
#include "morv/core/window.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/images/hud_draw_state.h"
#include "morv/render/screen_wipe.h"
#include "morv/render/shape_drawing.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/kit/pcm_ring_buffer.h"
#include "morv/sound/music_player.h"
#include "morv/sound/music_switch.h"
#include "mpeg/mpeg_player.h"

namespace
{
// MovieDrawer's fade sums contain this length as a factor of 4 and as 0.25f, so they must be
// changed along with it.
constexpr double kFadeSeconds = 0.25;
constexpr int kTicRate = 35;  // tics a second
// Limits how far one tick moves the movie: after a stall of half a second it goes on by 1/30 s
// instead of jumping ahead.
constexpr double kLongestStep = 1.0 / 30;
constexpr float kSkipHoldSeconds = 1.0f;
// Less than the hold time, so the bar is seen full just before the skip happens.
constexpr float kSkipBarFullSeconds = 0.9f;
// About a tenth of a second at 44100 Hz (4608 / 44100 = 0.104).
constexpr uint32_t kRingFrames = 4608;
constexpr uint32_t kRingChannels = 2;
constexpr double kAudioLeadSamples = 1024;
constexpr int kDataLimit = 2147483647;
constexpr PackedColour kOpaqueWhite = 0xFFFFFFFF;
constexpr PackedColour kOpaqueBlack = 0x000000FF;
constexpr GLint kTextureModulate = GL_MODULATE;  // 0x2100

// Lets one picture through to the texture for each drawn frame; further pictures decoded before
// the next draw are not converted or uploaded.
bool movie_upload_allowed = false;
mpeg::MpegPlayer *movie_player = nullptr;
// The decoder reads straight from this memory, so it has to live as long as movie_player.
uint8_t *movie_data = nullptr;
uint8_t *movie_pixels = nullptr;
GLuint movie_texture = 0;
MovieQuad movie_quad = {0, 0, 0, 0};
// Clock time of the last decoding tick. It stands still once the decoder has ended, and so marks
// the start of the closing fade.
double movie_last_time = 0;
double movie_step = 0;
// Written by MovieDrawer and read by MovieTicker, so without drawing an ended movie would never be
// closed.
double movie_end_elapsed = 0;
bool skip_key_held = false;
float skip_hold_time = 0;
audio_kit::PcmRingBuffer movie_ring_buffer;
audio_kit::Sound movie_sound;
bool movie_has_sound = false;
// The music is resumed at the end unless someone else had paused it before the movie.
MusicPlayer *music_paused_before = nullptr;

// Movie ticks counted for a test plan's clock.
int plan_clock_tics = 0;

// The wall clock; under a test plan the plan's own clock instead, 1/35 s a tic as its paced
// sound capture runs, so that a plan plays a movie alike however fast its passes go.
double WallClockSeconds()
{
    if (test_plan_active)
        return plan_clock_tics / static_cast<double>(kTicRate);
    return GetTimeInMilliseconds() / 1000.0;
}

void ReleaseMovieSound()
{
    if (!movie_has_sound)
        return;
    movie_sound.Stop();
    movie_sound.Uninit();  // returns once the device thread no longer reads the ring
    movie_ring_buffer.Uninit();
    movie_has_sound = false;
}

// The decoder and the movie file it reads.
void DropMoviePlayer()
{
    // The decoder goes first, because it still refers to movie_data.
    mpeg::MpegPlayer::Destroy(movie_player);
    movie_player = nullptr;
    delete[] movie_data;
    movie_data = nullptr;
}

// Releases all that PlayMovie set up but leaves playing_movie alone; the callers have already made
// it false.
void EndMovie()
{
    DropMoviePlayer();
    delete[] movie_pixels;
    movie_pixels = nullptr;
    render_state->DeleteTexture(&movie_texture);
    movie_texture = 0;
    ReleaseMovieSound();
    // What the movie paused, or what started paused while it played, goes on; music that was
    // already paused before it stays paused.
    if (CurrentMusicPlayer() != music_paused_before)
        ResumeCurrentMusic();
    music_paused_before = nullptr;
}

// The whole movie file, or null with its length 0.
uint8_t *LoadMovieData(const MovieDefinition &movie, int *length)
{
    *length = 0;
    if (movie.type_ == kMovieDataLump)
    {
        // A missing lump would stop the program in the lump reader.
        if (CheckLumpNumberForName(movie.info_) < 0)
            return nullptr;
        return W_ReadLumpByName(movie.info_, length);
    }
    File *file = OpenPackedFile(movie.info_);
    if (file == nullptr)
        return nullptr;
    // The buffer passes to the caller and is freed with delete[] in DropMoviePlayer. The length
    // has to be asked for before the file object goes.
    uint8_t *data = file->LoadIntoMemory(kDataLimit);
    if (data != nullptr)
        *length = file->Size();
    delete file;
    return data;
}

// A player with the program-stream headers and a video stream of a real size; anything less
// would never decode or end, or could not be placed.
bool IsPlayableMovie(mpeg::MpegPlayer *player)
{
    return player->GetNumVideoStreams() > 0 && player->GetWidth() > 0 && player->GetHeight() > 0;
}

// The movie's sound; false when the ring buffer or the sound could not be made.
bool SetUpMovieSound(int rate)
{
    // movie_has_sound becomes true only after every step has worked. A failure on the way undoes
    // the ring buffer here, so ReleaseMovieSound has nothing left to do.
    if (movie_ring_buffer.Init(audio_kit::kSampleFormatFloat32, kRingChannels, kRingFrames,
                               static_cast<uint32_t>(rate)) != audio_kit::kSuccess)
        return false;
    const uint32_t flags = audio_kit::kSoundFlagStream | audio_kit::kSoundFlagNoPitch |
                           audio_kit::kSoundFlagNoSpatialization |
                           audio_kit::kSoundFlagUnknownLength;
    if (movie_sound.InitFromDataSource(&audio_engine, &movie_ring_buffer, flags, nullptr) !=
        audio_kit::kSuccess)
    {
        movie_ring_buffer.Uninit();
        return false;
    }
    // In seconds: 1024 samples at 44100 Hz are about 0.023 s.
    movie_player->SetAudioLeadTime(kAudioLeadSamples / rate);
    // Without a music group (music switched off) the sound stays on the endpoint.
    if (music_group.IsInitialised())
        movie_sound.AttachOutputBus(0, &music_group, 0);
    movie_sound.SetLooping(true);
    movie_sound.Start();
    movie_has_sound = true;
    // Reached only when the movie has sound of its own; a silent movie leaves the music playing.
    PauseCurrentMusic();
    // The movie is heard through the music group, so the music volume setting governs it.
    if (music_group.IsInitialised())
        music_group.SetVolume(music_volume.float_value_);
    return true;
}

void WarnUnreadableSound(const MovieDefinition &movie)
{
    mpeg::MpegAudioFormat format;
    const std::string kind = movie_player->GetRefusedAudioFormat(&format)
                                 ? mpeg::DescribeMpegAudioFormat(format)
                                 : std::string("no MPEG audio frames");
    PrintWarning("PlayMovie: Cannot play the sound of %s (%s); it plays silently.\n",
                 movie.name_.c_str(), kind.c_str());
}

// Only the name and the filters are made here; the texture gets its size and image from the first
// upload in MovieVideoCallback.
void MakeMovieTexture()
{
    render_state->DeleteTexture(&movie_texture);
    movie_texture = 0;
    render_state->GenTextures(1, &movie_texture);
    render_state->BindTexture(movie_texture);
    render_state->TextureMinFilter(GL_LINEAR);
    render_state->TextureMagFilter(GL_LINEAR);
}

// One quad of the movie's batch: the picture (texture set) or the fade overlay.
void DrawMovieQuad(GLuint texture, PackedColour colour)
{
    // The picture covers what lies below it, while the untextured overlay needs its alpha to
    // darken the picture.
    const int blending = texture != 0 ? kBlendingNone : kBlendingAlpha;
    UnitVertex *v =
        BeginRenderUnit(GL_QUADS, 4, texture != 0 ? kTextureModulate : kTextureEnvironmentDisable,
                        texture, kTextureEnvironmentDisable, 0, 0, blending, kPackedColourNone, 0);
    // Each row is x, y, u, v. The first row of the decoded picture is uploaded at v 0, so v 0
    // belongs to y2.
    const float corners[4][4] = {
        {movie_quad.x1, movie_quad.y1, 0, 1},
        {movie_quad.x2, movie_quad.y1, 1, 1},
        {movie_quad.x2, movie_quad.y2, 1, 0},
        {movie_quad.x1, movie_quad.y2, 0, 0},
    };
    for (int i = 0; i < 4; i++)
    {
        v[i] = {};
        v[i].rgba = colour;
        v[i].position[0] = corners[i][0];
        v[i].position[1] = corners[i][1];
        v[i].texture_coordinates[0][0] = corners[i][2];
        v[i].texture_coordinates[0][1] = corners[i][3];
    }
    EndRenderUnit(4);
}

void DrawFadeOverlay(int alpha)
{
    // The alpha fills the low byte and the colour bytes stay 0, giving black of that strength. The
    // clamp matters, as a value above 255 would spill into the blue byte.
    DrawMovieQuad(0, static_cast<PackedColour>(std::clamp(alpha, 0, 255)));
}

void DrawSkipBar()
{
    const HudDrawState &state = hud_draw_state;
    DrawSolidBox(state.x_left_, 196, state.x_right_, 200, kOpaqueBlack);
    // The white part grows with the hold: 0.45 s of 0.9 s reaches half of x_right_.
    DrawSolidBox(state.x_left_, 197, (skip_hold_time / kSkipBarFullSeconds) * state.x_right_, 199,
                 kOpaqueWhite);
}
}  // namespace

// Works out the movie's rectangle, centred on the screen. A 640x480 movie on a 1920x1080 screen is
// 1440 wide at full height, so auto and zoom put it from x 240 to 1680, while stretch fills the
// screen. The height must not be 0, which IsPlayableMovie has checked for PlayMovie.
MovieQuad PlaceMovie(int scaling, int width, int height, int screen_width, int screen_height)
{
    const int sw = screen_width;
    const int sh = screen_height;
    const double aspect = static_cast<double>(width) / height;
    const int full_height_width = static_cast<int>(std::roundf(static_cast<float>(aspect * sh)));
    int dw = sw;
    int dh = sh;
    switch (scaling)
    {
        case kMovieScalingAuto:
        {
            const double screen_aspect = static_cast<double>(sw) / sh;
            // When the shapes differ by at most a tenth, the movie is stretched over the whole
            // screen: a 1.85 movie on a 1.778 screen gives a ratio of 0.96.
            dw = std::fabs(screen_aspect / aspect - 1) <= 0.1 ? sw : full_height_width;
            break;
        }
        case kMovieScalingNone:
            dw = width;
            dh = height;
            break;
        case kMovieScalingZoom:
            // A movie wider than the screen runs over both sides: at 2.35 on 1920x1080 it is 2538
            // wide and starts at x -309.
            dw = full_height_width;
            break;
        default:  // kMovieScalingStretch and anything else
            break;
    }
    // Whole-number halves keep the rectangle centred, but an odd size loses a pixel: 641 becomes
    // 320 on each side.
    return {static_cast<float>(sw / 2 - dw / 2), static_cast<float>(sh / 2 - dh / 2),
            static_cast<float>(sw / 2 + dw / 2), static_cast<float>(sh / 2 + dh / 2)};
}

// Steps that can fail come before playing_movie is set, so a failed start leaves no movie playing.
// An unknown name returns even earlier and does not disturb a movie already running.
void PlayMovie(const std::string &name)
{
    const MovieDefinition *movie = movie_definitions.FindByName(name.c_str());
    if (movie == nullptr)
    {
        PrintWarning("PlayMovie: Movie definition %s not found!\n", name.c_str());
        return;
    }

    playing_movie = false;
    skip_key_held = false;
    skip_hold_time = 0;
    // The old movie must be released before its pointers are overwritten below.
    if (movie_player != nullptr)
        EndMovie();

    int length = 0;
    movie_data = LoadMovieData(*movie, &length);
    if (movie_data == nullptr)
    {
        PrintWarning("PlayMovie: Could not open %s!\n", movie->info_.c_str());
        return;
    }

    // The data stays owned by this code, which deletes it after the player.
    movie_player =
        mpeg::MpegPlayer::CreateWithMemory(movie_data, static_cast<uint32_t>(length), false);
    if (movie_player == nullptr || !IsPlayableMovie(movie_player))
    {
        PrintWarning("PlayMovie: Could not open %s!\n", movie->name_.c_str());
        DropMoviePlayer();
        return;
    }

    // Must be noted before SetUpMovieSound pauses the music itself; otherwise that pause would
    // look like an earlier one and the music would stay silent afterwards.
    MusicPlayer *current_music = CurrentMusicPlayer();
    music_paused_before = current_music != nullptr && current_music->State() == kMusicStatePaused
                              ? current_music
                              : nullptr;
    bool sound_readable = true;
    if (!no_sound && (movie->special_ & kMovieSpecialMute) == 0 &&
        movie_player->GetNumAudioStreams() >= 1)
    {
        const int rate = movie_player->GetSampleRate();
        if (rate <= 0)
        {
            // Sound of a kind the decoder does not read (or announced and absent): the
            // pictures play on their own.
            WarnUnreadableSound(*movie);
            sound_readable = false;
        }
        else if (!SetUpMovieSound(rate))
        {
            PrintWarning("MovieSetupAudioStream: Failed to initialize the ring buffer.\n");
            // The texture is not made yet and the sound has undone itself, so only the decoder and
            // its data need dropping.
            DropMoviePlayer();
            return;
        }
    }

    MakeMovieTexture();

    delete[] movie_pixels;
    movie_pixels = nullptr;
    const int width = movie_player->GetWidth();
    const int height = movie_player->GetHeight();
    movie_quad = PlaceMovie(movie->scaling_, width, height, screenwidth, screenheight);
    const size_t pixel_bytes = static_cast<size_t>(width) * height * 4;
    movie_pixels = new uint8_t[pixel_bytes];
    std::memset(movie_pixels, 0, pixel_bytes);

    movie_player->SetVideoDecodeCallback(MovieVideoCallback, nullptr);
    movie_player->SetAudioDecodeCallback(MovieAudioCallback, nullptr);
    if (!no_sound)
    {
        // Off only for sound the decoder cannot read. A muted movie still decodes its sound, and
        // MovieAudioCallback drops it because movie_has_sound is false.
        movie_player->SetAudioEnabled(sound_readable);
        movie_player->SetAudioStream(0);
    }

    MakeBlankWipeTexture();

    // Taken after all the loading, so that time is not counted as part of the first step.
    movie_last_time = WallClockSeconds();
    movie_end_elapsed = 0;
    playing_movie = true;
    movie_upload_allowed = true;
}

void MovieDrawer()
{
    if (!playing_movie)
        return;
    StartUnitBatch(false);
    if (!movie_player->HasEnded())
    {
        DrawMovieQuad(movie_texture, kOpaqueWhite);
        const double t = movie_player->GetTime();
        // Black fades away over the first quarter second: alpha 255 at 0 s, 127 at 0.125 s and 0
        // at 0.25 s.
        if (t <= kFadeSeconds)
            DrawFadeOverlay(static_cast<int>((kFadeSeconds - t) * 4 * 255));
        FinishUnitBatch();
        if (skip_key_held)
            DrawSkipBar();
    }
    else
    {
        movie_end_elapsed = WallClockSeconds() - movie_last_time;
        // After the fade the picture is multiplied by black, so it cannot show again before the
        // ticker closes the movie.
        DrawMovieQuad(movie_texture,
                      movie_end_elapsed <= kFadeSeconds ? kOpaqueWhite : kOpaqueBlack);
        const float e = static_cast<float>(movie_end_elapsed);
        // The opening fade reversed: 0 at the end of the movie, 127 after 0.125 s, 255 after 0.25
        // s and clamped beyond.
        DrawFadeOverlay(static_cast<int>(255 * (1 - (0.25f - e) * 4)));
        FinishUnitBatch();
    }
    movie_upload_allowed = true;
}

void MovieTicker()
{
    // Counts without a movie too, so the test plan's clock never stands still between movies.
    plan_clock_tics++;
    if (!playing_movie)
    {
        // Cleans up after a skip, which only clears playing_movie and leaves the release to the
        // following tick.
        if (movie_player != nullptr)
            EndMovie();
        return;
    }
    if (movie_end_elapsed > kFadeSeconds)
    {
        playing_movie = false;
        EndMovie();
        return;
    }
    // Returns before movie_last_time is updated, since the closing fade is measured from it.
    if (movie_player->HasEnded())
        return;
    const double now = WallClockSeconds();
    movie_step = std::min(now - movie_last_time, kLongestStep);
    movie_last_time = now;
    movie_player->Decode(movie_step);
    if (skip_key_held)
    {
        // Adds the limited step rather than real time, so on very slow passes the key has to be
        // held longer than a second.
        skip_hold_time += static_cast<float>(movie_step);
        if (skip_hold_time > kSkipHoldSeconds)
            playing_movie = false;
    }
}

namespace
{
// Takes every event while a movie plays, so none is passed on. Any key starts the hold, and
// releasing any key sets it back to zero.
bool MovieResponderRoutine(const InputEvent &event)
{
    if (!playing_movie)
        return false;
    if (event.type == kInputEventKeyDown)
        skip_key_held = true;
    else if (event.type == kInputEventKeyUp)
    {
        skip_key_held = false;
        skip_hold_time = 0;
    }
    return true;
}
}  // namespace

void BindMovieResponder()
{
    input_responders.movie_responder = MovieResponderRoutine;
}

void MovieVideoCallback(mpeg::MpegPlayer *, mpeg::MpegFrame *frame, void *)
{
    if (!movie_upload_allowed)
        return;
    // The row length is the frame's width times 4 bytes. The buffer was sized from the player's
    // width and height, so a frame must not be larger than those.
    frame->ToRgba(movie_pixels, static_cast<int>(frame->width) * 4);
    render_state->BindTexture(movie_texture);
    render_state->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(frame->width),
                             static_cast<GLsizei>(frame->height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             movie_pixels);
    movie_upload_allowed = false;
}

void MovieAudioCallback(mpeg::MpegPlayer *, mpeg::MpegSamples *samples, void *)
{
    if (!movie_has_sound)
        return;
    // Frames that do not fit are lost; the decoder never waits for the device.
    uint32_t written = 0;
    const uint32_t count = static_cast<uint32_t>(samples->count);
    while (written < count)
    {
        // The ring may accept only part of the block at a time, hence the loop. The count is in
        // frames, so the position in the interleaved samples moves by two values for each frame
        // written.
        const uint32_t committed = movie_ring_buffer.Write(
            samples->interleaved + written * kRingChannels, count - written);
        if (committed == 0)
            break;
        written += committed;
    }
}

// Keeps the last movie's rectangle after it has ended; only the next PlayMovie changes it.
MovieQuad CurrentMovieQuad()
{
    return movie_quad;
}
double MovieTime()
{
    // -1 tells that no movie is loaded, as 0 is a real time at the start of one.
    return movie_player != nullptr ? movie_player->GetTime() : -1;
}
float MovieSkipHoldTime()
{
    return skip_hold_time;
}
bool MovieHasSound()
{
    return movie_has_sound;
}
