// Mixing channels, sound-effect starts and the listener.

#include "morv/world/sound_effects.h"

#include <algorithm>
#include <cmath>

#include "ddf/sound.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/level_clock.h"
#include "morv/core/movie_flag.h"
#include "morv/core/random.h"
#include "morv/core/settings.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/sound_data.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/player_record.h"
#include "morv/world/reverb_update.h"

// Plays sounds on a fixed pool of channels, where a channel goes from free to playing to finished
// and back to free. A start picks a definition, drops it when too far away, then looks in turn for
// a channel of the same origin to renew or replace, a free channel, and a victim to steal from.
// The tic update moves the listener, refreshes the voices' positions and frees channels that have
// ended. Starts measure distance from the listener position the last update stored, and until
// StartupSound has made the channels they do nothing.
bool vacuum_sound_effects = false;
bool submerged_sound_effects = false;

namespace
{
// Fading begins at a voice's minimum distance, so the larger value keeps a visible source louder
// than a hidden one equally far away.
constexpr float kSeenMinimumDistance = 160.0f;
constexpr float kUnseenMinimumDistance = 80.0f;
constexpr float kSpatialMaximumDistance = 4000.0f;
// 2 pi / 2^32 with pi in single precision.
constexpr double kBamToRadians = 1.462918079601944e-9;
constexpr uint32_t kHalfTurn = 0x80000000u;

// Entries below num_mix_channels are non-null, and the loops here rely on that. With the count at
// 0, before start-up and after release, they do nothing.
MixChannel *mix_channels[kMixChannelCount] = {};
int num_mix_channels = 0;
int category_limits[kTotalCategories] = {};
// Scratch for StartSoundEffect, which recounts the playing channels from nothing at a start.
// Killing or starting a channel therefore leaves it alone, and it is stale between starts.
int category_counts[kTotalCategories] = {};
float listener_x = 0.0f;
float listener_y = 0.0f;
float listener_z = 0.0f;

// ---- The channel sample source ----------------------------------------------------------

// Seeking to frame 0 is the kit's rewind of a looping sound: clearing the flag there makes
// the pass after it the last, so a looping sound lasts only as long as it is renewed.
audio_kit::Result SeekChannelSource(audio_kit::DataSource *source, uint64_t frame_index)
{
    if (frame_index == 0)
        source->SetLooping(false);
    return audio_kit::SeekAudioBuffer(source, frame_index);
}

// The plain audio buffer's operations, with the seek replaced so that a rewind can end the
// looping.
const audio_kit::DataSourceOperations kChannelSourceOperations = {
    audio_kit::ReadAudioBuffer, SeekChannelSource, audio_kit::GetAudioBufferFormat,
    audio_kit::GetAudioBufferCursor, audio_kit::GetAudioBufferLength,
};

// ---- Helpers ----------------------------------------------------------------------------

float DistanceFromListener(const float *position)
{
    return EstimateDistance3D(listener_x - position[0], listener_y - position[1],
                              listener_z - position[2]);
}

// The minimum distance of a spatial voice: 160 when the listener can see the origin point,
// else 80.
float MinimumDistanceFor(const MapObject *listener, const float *position)
{
    // The sight check walks the level: only while one is played.
    if (listener != nullptr && game_state == kGameStateLevel &&
        HasLineOfSightToPoint(listener, position[0], position[1], position[2]))
        return kSeenMinimumDistance;
    // No listener, no level in play and a blocked view all end here.
    return kUnseenMinimumDistance;
}

// Null for an index out of range or an empty player slot. MinimumDistanceFor accepts the null;
// UpdateSoundListener treats it as fatal.
const MapObject *ConsolePlayerObject()
{
    if (console_player < 0 || console_player >= kMaximumPlayers || players[console_player] == nullptr)
        return nullptr;
    return players[console_player]->map_object_;
}

// Returns a channel to the free state; killing a free one does nothing. The category and volume
// flag stay behind, as the next start overwrites them.
void KillMixChannel(int index)
{
    MixChannel *channel = mix_channels[index];
    if (channel->state == kMixChannelFree)
        return;
    channel->data = nullptr;
    channel->definition = nullptr;
    channel->position = nullptr;
    channel->state = kMixChannelFree;
    if (channel->sound_made)
    {
        // The voice reads from the buffer, so it must be gone before the buffer is released.
        channel->sound.Stop();
        channel->sound.Uninit();  // returns once the device thread no longer reads it
        channel->buffer.Uninit();
        channel->sound_made = false;
    }
}

// Uses the distance as it is now, not as it was at the start, so a sound whose origin has moved
// away becomes easier to steal. The channel must hold a definition, so it can't be a free one.
int ChannelImportance(const MixChannel &channel)
{
    const float distance = channel.position != nullptr ? DistanceFromListener(channel.position) : 0.0f;
    return SoundImportance(channel.category, channel.definition->priority_, channel.full_volume,
                           distance);
}

// The internal checks of a start quote the conditions as the sound code has always
// written them.
void CheckSoundCondition(bool holds, const char *condition)
{
    if (!holds)
        ExitWithError("Assertion '%s' failed (%s:%d).\n", condition, __FILE__, __LINE__);
}

const SoundEffectDefinition *ChooseDefinition(const SoundEffect *s)
{
    KRI_ASSERT(s->num >= 1);
    int num = s->sounds[0];
    // A group of one draws no random number. With three members, a byte of 200 picks member 200 %
    // 3 = 2.
    if (s->num > 1)
        num = s->sounds[NonGameRandomByte() % s->num];
    CheckSoundCondition(0 <= num && num < ddf_sounds.Count(),
                        "0 <= num && (size_t)num < sfxdefs.size()");
    const SoundEffectDefinition *def = ddf_sounds.At(num);
    KRI_ASSERT(def);
    return def;
}

// Where a voice goes: the effect node the listener's surroundings call for, else the group.
audio_kit::Node *EffectRoute()
{
    // The first condition that holds wins: vacuum before submerged before reverb, so a voice gets
    // one effect at most. The route is chosen at the start of a voice and the tic update doesn't
    // change it.
    if (vacuum_sound_effects)
        return SoundEffectRoute(&vacuum_lowpass_node);
    if (submerged_sound_effects)
        return SoundEffectRoute(&submerged_delay_node);
    if (sector_reverb || dynamic_reverb.value_ != 0)
        return SoundEffectRoute(&reverb_node);
    return &sound_effect_group;
}

// The channel must be free: callers kill its old sound first, since the voice and buffer are
// initialised in place. A failure leaves it finished rather than free, with nothing left
// initialised.
void StartMixChannel(int index, const SoundEffectDefinition *definition, int category,
                     const float *position, int flags, SoundData *data)
{
    MixChannel *channel = mix_channels[index];
    channel->position = position;
    channel->definition = definition;
    channel->state = kMixChannelPlaying;
    channel->data = data;
    channel->category = category;
    channel->full_volume = (flags & kSoundFlagFullVolume) != 0;

    // The buffer works on the cached samples, two floats per frame, so the cached data must stay
    // alive as long as the channel plays.
    channel->buffer_config = audio_kit::MakeAudioBufferConfig(
        audio_kit::kSampleFormatFloat32, 2, static_cast<uint64_t>(data->frame_count_),
        data->samples_, static_cast<uint32_t>(data->sample_rate_));
    if (channel->buffer.InitInPlace(channel->buffer_config) != audio_kit::kSuccess)
    {
        // sound_made is still false here, so the later kill clears the record without touching a
        // voice or buffer.
        channel->state = kMixChannelFinished;  // nothing to play; freed by the next update
        return;
    }
    // Set before the voice is built on the buffer, so the voice's rewinds go through
    // SeekChannelSource.
    channel->buffer.SetOperations(&kChannelSourceOperations);

    // An origin alone doesn't make a voice spatial. Below kCategoryOtherPlayer it is kept for
    // finding the channel again, as in StopObjectSounds, but the sound is not placed in space.
    const bool spatial = !channel->full_volume && position != nullptr && category >= kCategoryOtherPlayer;
    uint32_t kit_flags = audio_kit::kSoundFlagNoPitch;
    if (!spatial)
        kit_flags |= audio_kit::kSoundFlagNoSpatialization;
    if (channel->sound.InitFromDataSource(&audio_engine, &channel->buffer, kit_flags, nullptr) !=
        audio_kit::kSuccess)
    {
        // The buffer must be released here: KillMixChannel does so only when sound_made is set,
        // and that takes both parts.
        channel->buffer.Uninit();
        channel->state = kMixChannelFinished;
        return;
    }
    channel->sound_made = true;
    audio_kit::Node *route = nullptr;
    if (spatial)
    {
        channel->sound.SetAttenuationModel(audio_kit::kAttenuationExponential);
        channel->sound.SetMinDistance(MinimumDistanceFor(ConsolePlayerObject(), position));
        channel->sound.SetMaxDistance(kSpatialMaximumDistance);
        // Map height z becomes the kit's y, and map y becomes its negative z: a source at (100,
        // 200, 50) is placed at (100, 50, -200). The listener uses the same mapping, and the two
        // must agree.
        channel->sound.SetPosition(position[0], position[2], -position[1]);
        route = pc_speaker_mode ? &sound_effect_group : EffectRoute();
    }
    else
    {
        // Without an origin in use there is no distance to fade by. Interface sounds also skip the
        // effects, so menus sound the same wherever the player stands.
        channel->sound.SetAttenuationModel(audio_kit::kAttenuationNone);
        route = (pc_speaker_mode || category == kCategoryInterface) ? &sound_effect_group
                                                                     : EffectRoute();
    }
    channel->sound.AttachOutputBus(0, route, 0);
    channel->sound.SetVolume(channel->full_volume ? 1.0f : definition->volume_);
    // The first rewind clears this flag, so a looping sound that is not renewed plays two passes
    // and ends.
    channel->sound.SetLooping(definition->looping_);
    channel->sound.Start();
}

// Step 11 of a start: the category to steal from.
int VictimCategory(int category)
{
    // A category at or over its limit pays for its own new sound, whatever the others hold.
    if (category_counts[category] >= category_limits[category])
        return category;
    // Here the category is below its limit while all channels are playing. As the limits add up to
    // no more than the channels, some other category must be over its own. On equal excess the
    // lower category is taken.
    int biggest_hog = -1;
    int biggest_excess = 0;
    for (int c = 0; c < kTotalCategories; c++)
    {
        if (c == category)
            continue;
        const int excess = category_counts[c] - category_limits[c];
        if (excess > biggest_excess)
        {
            biggest_excess = excess;
            biggest_hog = c;
        }
    }
    KRI_ASSERT(biggest_hog >= 0);
    return biggest_hog;
}
}  // namespace

// ---- Start-up and shutdown ------------------------------------------------------------------

void ComputeCategoryLimits(int channels, int *limits)
{
    static constexpr int kShares[kTotalCategories] = {2, 2, 3, 3, 12, 6, 4};
    // The shares add up to 32. With 128 channels a is 4 and the limits are 8, 8, 12, 12, 48, 24
    // and 16, which is 128 again. VictimCategory needs a sum no greater than the number of
    // channels.
    const int a = channels < 64 ? 1 : channels / 32;
    for (int c = 0; c < kTotalCategories; c++)
        limits[c] = kShares[c] * a;
}

// The scales differ between categories, which does no harm because StartSoundEffect compares
// values within one category.
int SoundImportance(int category, int priority, bool full_volume, float distance)
{
    if (category < kCategoryOtherPlayer)
        return 200 - priority;
    if (full_volume)
        return 99900 - priority;
    // Distance counts before priority: one step of 10 units weighs 100. At 400 units with priority
    // 50 the result is (999 - 40) x 100 - 50 = 95850.
    return (999 - static_cast<int>(std::trunc(distance / 10.0))) * 100 - priority;
}

void StartupSound()
{
    if (no_sound)
        return;
    // The start-up screen shows "Initializing sound device..." here, with the start-up
    // progress display.
    PrintMessage("StartupSound: Init %d mixing channels\n", kMixChannelCount);
    audio_graph_seams.free_sound_effect_channels = FreeMixChannels;
    for (int i = 0; i < kMixChannelCount; i++)
    {
        // Records that already exist are kept, so a repeated call neither leaks them nor cuts off
        // their sounds.
        if (mix_channels[i] == nullptr)
            mix_channels[i] = new MixChannel();
    }
    num_mix_channels = kMixChannelCount;
    ComputeCategoryLimits(num_mix_channels, category_limits);
    for (int &count : category_counts)
        count = 0;
}

// StartSoundEffect asks the cache as well, so this moves the loading ahead of the first start.
void PrecacheSoundEffects()
{
    // The start-up screen shows "Precaching SFX..." here, with the start-up progress display.
    for (int i = 0; i < ddf_sounds.Count(); i++)
        CacheSoundData(ddf_sounds.At(i));
}

// Voices are stopped before their records are deleted, as the device thread may still be reading
// them. The count of 0 at the end turns later starts into no-ops.
void FreeMixChannels()
{
    for (int i = 0; i < num_mix_channels; i++)
    {
        MixChannel *channel = mix_channels[i];
        if (channel == nullptr)
            continue;
        if (channel->sound_made)
        {
            channel->sound.Stop();
            channel->sound.Uninit();
            channel->buffer.Uninit();
        }
        delete channel;
        mix_channels[i] = nullptr;
    }
    num_mix_channels = 0;
}

// ---- Starting and stopping ----------------------------------------------------------------

void StartSoundEffect(const SoundEffect *sfx, int category, const void *origin, int flags)
{
    if (no_sound || sfx == nullptr || hub_fast_forward)
        return;
    KRI_ASSERT(0 <= category && category < kTotalCategories);
    const float *position = static_cast<const float *>(origin);
    if (category >= kCategoryOtherPlayer && position == nullptr)
        ExitWithError("StartSoundEffect: position missing for category: %d\n", category);
    const SoundEffectDefinition *def = ChooseDefinition(sfx);

    const bool full_volume = (flags & kSoundFlagFullVolume) != 0;
    float distance = 0.0f;
    // A sound exactly at its maximum distance still starts. Rejecting here, before the cache is
    // asked, means a sound out of earshot is not loaded.
    if (category >= kCategoryOtherPlayer && !full_volume)
    {
        distance = DistanceFromListener(position);
        if (distance > def->max_distance_)
            return;
    }
    if (num_mix_channels == 0)
        return;  // no channels yet: a start before StartupSound
    const bool singular = def->singularity_ > 0;
    SoundData *data = CacheSoundData(def);

    for (int &count : category_counts)
        count = 0;
    for (int i = 0; i < num_mix_channels; i++)
    {
        // Finished channels are left out: they are freed below before any stealing is considered.
        if (mix_channels[i]->state == kMixChannelPlaying)
            category_counts[mix_channels[i]->category]++;
    }

    // The same origin already playing this sound or one of its singular group.
    for (int i = 0; i < num_mix_channels; i++)
    {
        MixChannel *channel = mix_channels[i];
        // Null origins compare equal, so sounds of one category without an origin count as coming
        // from the same place.
        if (channel->state != kMixChannelPlaying || channel->category != category ||
            channel->position != position)
            continue;
        const bool same = channel->definition == def;
        if (!same && !(singular && channel->definition->singularity_ == def->singularity_))
            continue;
        // Tested before singularity, so a looping sound that is also singular is prolonged instead
        // of being killed and begun again.
        if (def->looping_ && same)
        {
            channel->sound.SetLooping(true);  // goes on for one more pass, no restart
            return;
        }
        if (singular)
        {
            // A precious sound plays on and the new one is dropped; any other gives up its channel
            // to the new one.
            if (channel->definition->precious_)
                return;
            KillMixChannel(i);
            StartMixChannel(i, def, category, position, flags, data);
            return;
        }
        // Reached when the same sound is playing but is neither looping nor singular: copies may
        // overlap, so the new one takes another channel.
        break;
    }

    // Finished channels are reclaimed on the way without waiting for the update. If the loop runs
    // to its end, every channel is playing, as VictimCategory requires.
    for (int i = 0; i < num_mix_channels; i++)
    {
        if (mix_channels[i]->state == kMixChannelFinished)
            KillMixChannel(i);
        if (mix_channels[i]->state == kMixChannelFree)
        {
            StartMixChannel(i, def, category, position, flags, data);
            return;
        }
    }

    // Every channel is busy: steal from the category most over its share.
    const int importance = SoundImportance(category, def->priority_, full_volume, distance);
    const int kill_cat = VictimCategory(category);
    KRI_ASSERT(category_counts[kill_cat] >= category_limits[kill_cat]);
    int kill_idx = -1;
    int lowest = 0;
    for (int i = 0; i < num_mix_channels; i++)
    {
        const MixChannel &channel = *mix_channels[i];
        if (channel.state != kMixChannelPlaying || channel.category != kill_cat)
            continue;
        const int w = ChannelImportance(channel);
        // On equal importance the channel with the lower index is kept as the victim.
        if (kill_idx < 0 || w < lowest)
        {
            kill_idx = i;
            lowest = w;
        }
    }
    KRI_ASSERT(kill_idx >= 0);
    // Within its own category a weaker sound gives way: at 800 units and priority 50 it scores
    // 91850 and is dropped if the lowest playing scores 92850. A tie goes to the new sound. Taken
    // from another category, the channel is stolen whatever the scores, since this category is
    // still below its limit.
    if (kill_cat == category && importance < lowest)
        return;
    KillMixChannel(kill_idx);
    StartMixChannel(kill_idx, def, category, position, flags, data);
}

// A null position matches the channels that were started without an origin.
void StopObjectSounds(const void *position)
{
    if (no_sound)
        return;
    // A finished channel still holds its origin until the next update frees it, so it goes
    // too: the origin may be freed right after this call.
    for (int i = 0; i < num_mix_channels; i++)
    {
        if (mix_channels[i]->state != kMixChannelFree && mix_channels[i]->position == position)
            KillMixChannel(i);
    }
}

void ReleaseSoundOrigin(const void *position)
{
    // Channels without an origin hold null too, and there would be nothing to copy for them.
    if (no_sound || position == nullptr)
        return;
    for (int i = 0; i < num_mix_channels; i++)
    {
        MixChannel *channel = mix_channels[i];
        if (channel->state == kMixChannelFree || channel->position != position)
            continue;
        // Copied before the pointer is switched, while the origin is still readable. From then on
        // the channel no longer matches the old address, so a new object at that address can't
        // stop or replace its sound.
        std::copy(channel->position, channel->position + 3, channel->kept_position);
        channel->position = channel->kept_position;
    }
}

void StopSoundEffectGlobally(const SoundEffect *sfx)
{
    if (no_sound || sfx == nullptr)
        return;
    // Every member of the group: callers (the script natives) expect the sound to stop,
    // whichever member happens to play.
    for (int i = 0; i < num_mix_channels; i++)
    {
        const MixChannel *channel = mix_channels[i];
        if (channel->state != kMixChannelPlaying)
            continue;
        // Compares definitions, not the group that started the sound, so a channel started through
        // another group sharing a member is stopped too.
        for (int member = 0; member < sfx->num && member < static_cast<int>(sfx->sounds.size()); member++)
        {
            const int num = sfx->sounds[member];
            if (num >= 0 && num < ddf_sounds.Count() && ddf_sounds.At(num) == channel->definition)
            {
                KillMixChannel(i);
                break;
            }
        }
    }
}

void SilenceAllChannels()
{
    if (no_sound)
        return;
    for (int i = 0; i < num_mix_channels; i++)
        KillMixChannel(i);
}

void PauseSoundEffects() {}

void ResumeSoundEffects() {}

// ---- The listener ---------------------------------------------------------------------------

void UpdateSoundListener()
{
    // During a movie ended voices are not noticed, so their channels count as playing until
    // updates resume.
    if (no_sound || playing_movie)
        return;
    if (game_state == kGameStateLevel)
    {
        KRI_ASSERT(::total_players > 0);
        // In a level the console player must have an object by the time this runs. Other game
        // states update the channels without a listener.
        const MapObject *pmo = ConsolePlayerObject();
        KRI_ASSERT(pmo);
        UpdateMixChannels(pmo, pmo->angle);
    }
    else
        UpdateMixChannels(nullptr, 0);
}

void UpdateMixChannels(const MapObject *listener, uint32_t angle)
{
    if (no_sound)
        return;
    // Set again at each update, so a changed volume setting also reaches sounds already playing.
    sound_effect_group.SetVolume(sound_effect_volume.float_value_ * kSoundEffectVolumeScale);
    if (listener != nullptr)
    {
        listener_x = listener->x;
        listener_y = listener->y;
        listener_z = listener->z;
        audio_engine.SetListenerPosition(0, listener_x, listener_z, -listener_y);
        // A quarter turn, 0x40000000, gives pi / 2 and the direction (0, tan p, -1): map north is
        // the kit's negative z, as for positions.
        const float t = static_cast<float>(angle * kBamToRadians);
        // The unsigned cast turns a downward angle into one just short of a full turn, and the
        // tangent still comes out negative: 45 degrees down is 0xE0000000, or 7/4 pi, with tangent
        // -1.
        const float p = static_cast<float>(static_cast<uint32_t>(listener->vertangle) * kBamToRadians);
        // Mirrored levels keep the direction and exchange left and right in the panner, so
        // a source on the left is heard on the right at every heading.
        audio_engine.SetListenerDirection(0, std::cos(t), std::tan(p), -std::sin(t));
        audio_engine.SetListenerWorldUp(0, 0.0f, fliplevels.value_ != 0 ? -1.0f : 1.0f, 0.0f);
    }
    else
    {
        // Without a listener, distances are measured from the map's origin until the next update
        // that has one.
        listener_x = listener_y = listener_z = 0.0f;
        audio_engine.SetListenerPosition(0, 0.0f, 0.0f, -0.0f);
        audio_engine.SetListenerDirection(0, 0.0f, 0.0f, 0.0f);
        audio_engine.SetListenerWorldUp(0, 0.0f, 1.0f, 0.0f);
    }
    for (int i = 0; i < num_mix_channels; i++)
    {
        MixChannel *channel = mix_channels[i];
        if (channel->state == kMixChannelPlaying)
        {
            if (channel->sound.AtEnd())
                channel->state = kMixChannelFinished;
            else if (channel->position != nullptr)
            {
                // Read anew from the origin, so the sound follows a moving object; for a released
                // origin this reads the kept copy.
                channel->sound.SetPosition(channel->position[0], channel->position[2],
                                           -channel->position[1]);
                // sound_made holds for every playing channel: a failed voice is finished.
                if (listener != nullptr && !channel->full_volume &&
                    channel->category >= kCategoryOtherPlayer)
                    channel->sound.SetMinDistance(MinimumDistanceFor(listener, channel->position));
            }
        }
        // Checked after the end test, so a voice that has just ended is freed in the same pass,
        // along with channels whose start failed.
        if (channel->state == kMixChannelFinished)
            KillMixChannel(i);
    }
}

// ---- Checks and queries -------------------------------------------------------------------

void CheckNoSoundsFrom(const void *start, size_t bytes)
{
    // The end is exclusive: for a block of 200 bytes an origin at offset 199 is fatal and one at
    // offset 200 is not. Finished channels count too, while a released origin passes because its
    // copy lies in the channel.
    const uint8_t *begin = static_cast<const uint8_t *>(start);
    for (int i = 0; i < num_mix_channels; i++)
    {
        const uint8_t *origin = reinterpret_cast<const uint8_t *>(mix_channels[i]->position);
        if (mix_channels[i]->state != kMixChannelFree && origin != nullptr && origin >= begin &&
            origin < begin + bytes)
            ExitWithError("CheckNoSoundsFrom: channel %d still plays from a freed origin\n", i);
    }
}

int MixChannelCount() { return num_mix_channels; }

// The index is not checked and must be below MixChannelCount().
const MixChannel *MixChannelAt(int index) { return mix_channels[index]; }

// Zero until StartupSound has worked out the limits.
int CategoryLimit(int category) { return category_limits[category]; }
