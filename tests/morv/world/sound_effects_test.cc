// Mixing channels and sound-effect starts on the program's own audio device (SDL's disk
// driver): the category limits, importance and stealing, same-origin rules, routing through
// the effect nodes, the stop operations, and the pitch and level of real Freedoom sounds.

#include "morv/world/sound_effects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <iterator>
#include <set>
#include <thread>

#include "ddf/flat.h"
#include "ddf/sound.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/script/lua_test_support.h"
#include "morv/sound/audio_graph.h"
#include "morv/sound/audio_test_support.h"
#include "morv/sound/sound_data.h"
#include "morv/test_support.h"
#include "morv/world/map_object.h"
#include "morv/world/reverb_update.h"

namespace
{
// A digitized lump of that many frames of a constant at 11025 Hz.
std::string DoomLump(int frames, char value = '\xC0')
{
    // Eight header bytes: format 3, the rate with its low byte first (11025 is 0x2B11, so 0x11
    // then 0x2B), and four zero bytes. The default value 0xC0 converts to about 0.5, a level well
    // away from silence.
    std::string bytes = {3, 0, static_cast<char>(11025 & 0xFF), static_cast<char>(11025 >> 8),
                         0, 0, 0, 0};
    return bytes + std::string(static_cast<size_t>(frames), value);
}

// A sound's source as StartSoundEffect takes it: a bare pointer to three floats. Channels are
// matched by that address, so an Origin must stay in place while its sound plays, and two with
// equal coordinates are still different sources.
struct Origin
{
    float x, y, z;
};

// Runs a statement that must end the program, with the audio device closed first: the fatal
// path's exit then runs no static destructor under a running device thread.
template <typename Statement>
void ExitAfterClosingDevice(Statement statement)
{
    audio_engine.Uninit();
    statement();
}

// Starts the real device with its output captured to disk, on a WAD made for the test and the
// listener at the origin. Sounds are started through the public calls and the outcome is read from
// the mixing channels.
class SoundEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        DDFSoundInit();
        saved_game_directory_ = game_directory;
        // Points the program at the test's own folder; TearDown puts the old directory back before
        // that folder is removed.
        game_directory = folder_.Path();
        pc_speaker_mode = false;
        dynamic_reverb.SetText("0");
        sector_reverb = vacuum_sound_effects = submerged_sound_effects = false;
        // DSLONG lasts four seconds, long enough to be still playing when a test looks. DSSHORT's
        // 64 frames are over in about 6 ms.
        ProcessFile(new DataFile(WriteWad(folder_.Join("sounds.wad"), "PWAD",
                                          {{"DSLONG", DoomLump(11025 * 4)}, {"DSSHORT", DoomLump(64)}}),
                                 kDataFilePWad));
        capture_ = std::make_unique<DiskCapture>(paced_);
        capture_->Start();
        // With sound off StartSoundEffect returns at once and each check below would fail for the
        // wrong reason.
        ASSERT_FALSE(no_sound);
        StartupSound();
        UpdateMixChannels(nullptr, 0);  // the listener at the origin
    }
    void TearDown() override
    {
        // Channels are silenced and freed before the cache is flushed, because a channel holds
        // sound data while it plays.
        SilenceAllChannels();
        FreeMixChannels();
        FlushSoundCache();
        DDFSoundInit();
        ResetDataFileState();
        game_directory = saved_game_directory_;
        pc_speaker_mode = false;
        dynamic_reverb.SetText("0");
        sector_reverb = vacuum_sound_effects = submerged_sound_effects = false;
    }

    // A definition of the long lump (unless told), returned with its group.
    const SoundEffect *Sound(const std::string &name, int priority = 64, const char *lump = "DSLONG")
    {
        // Adds a definition that plays one lump. The group returned lies inside that definition,
        // so it is good only while ddf_sounds holds it.
        SoundEffectDefinition *definition = ddf_sounds.Append(name);
        definition->lump_name_ = lump;
        definition->priority_ = priority;
        return &definition->normal_;
    }
    // A group names its sounds by index into ddf_sounds; the groups made by Sound have their own
    // definition first.
    SoundEffectDefinition *DefinitionOf(const SoundEffect *sfx) { return ddf_sounds.At(sfx->sounds[0]); }

    // A sound that has ended still counts until UpdateMixChannels frees its channel, as the state
    // is what is looked at here.
    int PlayingIn(int category) const
    {
        int count = 0;
        for (int i = 0; i < MixChannelCount(); i++)
        {
            if (MixChannelAt(i)->state == kMixChannelPlaying && MixChannelAt(i)->category == category)
                count++;
        }
        return count;
    }
    // Finds the first channel playing this definition from exactly this origin pointer, or -1. A
    // null origin matches sounds started without one.
    int ChannelPlaying(const SoundEffect *sfx, const void *origin) const
    {
        for (int i = 0; i < MixChannelCount(); i++)
        {
            const MixChannel *channel = MixChannelAt(i);
            if (channel->state == kMixChannelPlaying &&
                channel->definition == ddf_sounds.At(sfx->sounds[0]) && channel->position == origin)
                return i;
        }
        return -1;
    }

    TemporaryFolder folder_;
    // SetUp reads this, so a derived fixture has to set it in its constructor.
    bool paced_ = false;  // real-time pacing keeps long captures small
    // Declared after folder_, so it is destroyed before the folder is.
    std::unique_ptr<DiskCapture> capture_;
    std::string saved_game_directory_;
};

TEST(SoundEffectLimitsTest, LimitsAndImportance)
{
    // Filled anew by each ComputeCategoryLimits call.
    int limits[kTotalCategories];
    ComputeCategoryLimits(128, limits);
    const int expected[kTotalCategories] = {8, 8, 12, 12, 48, 24, 16};
    int sum = 0;
    for (int c = 0; c < kTotalCategories; c++)
    {
        EXPECT_EQ(limits[c], expected[c]) << c;
        sum += limits[c];
    }
    // The shares use up the channels exactly, none left over.
    EXPECT_EQ(sum, 128);
    ComputeCategoryLimits(32, limits);
    EXPECT_EQ(limits[kCategoryMonster], 12);  // a = 1 below 64 channels
    // The two monster figures differ by 12300, which is what the distance of 1234.5 costs; with
    // the flag set the distance no longer counts.
    EXPECT_EQ(SoundImportance(kCategoryMonster, 64, false, 1234.5f), 87536);
    EXPECT_EQ(SoundImportance(kCategoryMonster, 64, true, 1234.5f), 99836);
    EXPECT_EQ(SoundImportance(kCategoryInterface, 64, false, 0.0f), 136);
}

TEST_F(SoundEffectsTest, StartupMakesTheChannelsWithTheirLimits)
{
    EXPECT_EQ(MixChannelCount(), 128);
    const int expected[kTotalCategories] = {8, 8, 12, 12, 48, 24, 16};
    for (int c = 0; c < kTotalCategories; c++)
        EXPECT_EQ(CategoryLimit(c), expected[c]);
}

// The audio graph's shutdown sits below the channels: it releases them through the seam
// StartupSound binds, playing ones included, before the engine goes.
TEST_F(SoundEffectsTest, TheSoundShutdownReleasesTheChannelsStartupMade)
{
    StartSoundEffect(Sound("long"), kCategoryInterface, nullptr, 0);
    ASSERT_EQ(PlayingIn(kCategoryInterface), 1);
    ShutdownAudio();
    // TearDown still runs after this and repeats the release calls with no channels left.
    EXPECT_EQ(MixChannelCount(), 0);
    EXPECT_FALSE(audio_engine.IsInitialised());
}

// The scripts' sounds: hud.play_sound and player.play_footstep start an interface sound
// without an origin, hud.kill_sound stops it everywhere; unknown names only warn.
TEST_F(SoundEffectsTest, ScriptsStartAndStopSoundsByName)
{
    // Defined in capitals but played as 'script_beep' below: the lookup ignores case.
    const SoundEffect *beep = Sound("SCRIPT_BEEP");
    const SoundEffect *step = Sound("SCRIPT_STEP");
    // A footstep is found through its flat: the script passes the flat's name, and the flat points
    // to the sound group.
    FlatDefinition *flat = new FlatDefinition;
    flat->name_ = "FLOOR_X";
    flat->footstep_ = step;
    flat_definitions.Add(flat);
    EXPECT_EQ(RunLua("return hud.play_sound('script_beep')"), "true");
    EXPECT_GE(ChannelPlaying(beep, nullptr), 0);
    EXPECT_EQ(MixChannelAt(ChannelPlaying(beep, nullptr))->category, kCategoryInterface);
    EXPECT_EQ(RunLua("return hud.kill_sound('SCRIPT_BEEP')"), "true");
    EXPECT_LT(ChannelPlaying(beep, nullptr), 0);
    EXPECT_EQ(RunLua("return player.play_footstep('FLOOR_X')"), "true");
    EXPECT_GE(ChannelPlaying(step, nullptr), 0);
    // Three unknown names in one script: each call returns false and the script runs on to its
    // end, which the joined text shows.
    EXPECT_EQ(RunLua("return tostring(player.play_footstep('NO_FLAT')) .. "
                     "tostring(hud.play_sound('NO_SOUND')) .. tostring(hud.kill_sound('NO_SOUND'))"),
              "falsefalsefalse");
    // TearDown has no step for flats, and this one points to a sound definition that TearDown
    // clears.
    flat_definitions.RemoveAllNamed("FLOOR_X");
}

TEST_F(SoundEffectsTest, MaximumDistanceCutsOffUnlessFullVolume)
{
    const SoundEffect *sfx = Sound("FAR");
    DefinitionOf(sfx)->max_distance_ = 1000.0f;
    // Twice the maximum distance set above, so the plain start is dropped without taking a
    // channel.
    const Origin far = {2000.0f, 0.0f, 0.0f};
    StartSoundEffect(sfx, kCategoryMonster, &far, 0);
    EXPECT_EQ(ChannelPlaying(sfx, &far), -1);
    StartSoundEffect(sfx, kCategoryMonster, &far, kSoundFlagFullVolume);
    const int index = ChannelPlaying(sfx, &far);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(MixChannelAt(index)->full_volume);
    // The flag lifts the cut-off and also the fading: at 2000 units the volume is still 1.
    EXPECT_FLOAT_EQ(MixChannelAt(index)->sound.Volume(), 1.0f);
}

TEST_F(SoundEffectsTest, ALoopingSoundRenewedFromItsOriginKeepsItsVoice)
{
    const SoundEffect *sfx = Sound("HUM");
    DefinitionOf(sfx)->looping_ = true;
    const Origin origin = {10.0f, 0.0f, 0.0f};
    StartSoundEffect(sfx, kCategoryLevel, &origin, 0);
    const int index = ChannelPlaying(sfx, &origin);
    ASSERT_GE(index, 0);
    const audio_kit::Sound *voice = &MixChannelAt(index)->sound;
    // The kit's rewind cleared the flag after the first pass; the renewal sets it again.
    const_cast<audio_kit::AudioBuffer &>(MixChannelAt(index)->buffer).SetLooping(false);
    StartSoundEffect(sfx, kCategoryLevel, &origin, 0);
    EXPECT_EQ(ChannelPlaying(sfx, &origin), index);
    EXPECT_EQ(&MixChannelAt(index)->sound, voice);
    EXPECT_TRUE(MixChannelAt(index)->sound.IsLooping());
    // The second start took up the running channel and did not add another beside it.
    EXPECT_EQ(PlayingIn(kCategoryLevel), 1);
}

TEST_F(SoundEffectsTest, SingularSoundsReplaceTheirGroupUnlessPrecious)
{
    const SoundEffect *first = Sound("SING1");
    const SoundEffect *second = Sound("SING2");
    const SoundEffect *precious = Sound("SING3");
    // Three definitions share one singularity number, which makes them rivals when they start from
    // the same origin.
    DefinitionOf(first)->singularity_ = DefinitionOf(second)->singularity_ = 7;
    DefinitionOf(precious)->singularity_ = 7;
    DefinitionOf(precious)->precious_ = true;
    const Origin origin = {0.0f, 10.0f, 0.0f};
    StartSoundEffect(first, kCategoryThing, &origin, 0);
    // Remembered to show that the second sound takes over this very channel and not a free one,
    // although free ones abound.
    const int index = ChannelPlaying(first, &origin);
    StartSoundEffect(second, kCategoryThing, &origin, 0);
    EXPECT_EQ(ChannelPlaying(first, &origin), -1);
    EXPECT_EQ(ChannelPlaying(second, &origin), index);  // on the same channel
    SilenceAllChannels();
    // With the precious sound first, the later rival gives way and the playing one stays.
    StartSoundEffect(precious, kCategoryThing, &origin, 0);
    StartSoundEffect(first, kCategoryThing, &origin, 0);
    EXPECT_GE(ChannelPlaying(precious, &origin), 0);
    EXPECT_EQ(ChannelPlaying(first, &origin), -1);  // dropped
    // Not singular: a second start of the same sound plays beside the first.
    const SoundEffect *plain = Sound("PLAIN");
    StartSoundEffect(plain, kCategoryThing, &origin, 0);
    StartSoundEffect(plain, kCategoryThing, &origin, 0);
    // The precious sound is still playing beside the two plain ones.
    EXPECT_EQ(PlayingIn(kCategoryThing), 3);
}

// All channels busy: monsters 50 of 48 and things 24 of 24 (and the rest as below).
class FullChannelsTest : public SoundEffectsTest
{
protected:
    // Fills the 128 channels exactly. Categories are filled in order, and monsters can pass their
    // limit of 48 because free channels are still left then; the level category ends with 14 of
    // its 16.
    void FillChannels()
    {
        const int counts[kTotalCategories] = {8, 8, 12, 12, 50, 24, 14};
        filler_ = Sound("FILL", 64);
        near_ = Sound("NEAR", 64);
        for (int c = 0; c < kTotalCategories; c++)
        {
            for (int i = 0; i < counts[c]; i++)
            {
                // At distances 50, 100, ...: the last of each category is the least important.
                Origin &origin = origins_[c * 64 + i];
                origin = {50.0f * (i + 1), 0.0f, 0.0f};
                StartSoundEffect(filler_, c, &origin, 0);
            }
        }
        for (int c = 0; c < kTotalCategories; c++)
            ASSERT_EQ(PlayingIn(c), counts[c]) << c;
    }
    // The fiftieth monster sound, at 50 x 50 = 2500 units.
    const Origin *FarthestMonster() const { return &origins_[kCategoryMonster * 64 + 49]; }

    const SoundEffect *filler_ = nullptr;
    const SoundEffect *near_ = nullptr;
    Origin origins_[kTotalCategories * 64] = {};
};

TEST_F(FullChannelsTest, ALevelSoundStealsTheLeastImportantMonsterSound)
{
    FillChannels();
    // A level sound far away (less important than every monster sound) still steals, since
    // the monsters are over their share and the level is under its own.
    const SoundEffect *faint = Sound("FAINT", 250);
    const Origin far = {3500.0f, 0.0f, 0.0f};
    // Looked up before the start, since afterwards the channel belongs to the new sound and the
    // old one can't be found.
    const int victim = ChannelPlaying(filler_, FarthestMonster());
    ASSERT_GE(victim, 0);
    StartSoundEffect(faint, kCategoryLevel, &far, 0);
    EXPECT_EQ(ChannelPlaying(faint, &far), victim);
    // One channel changed hands: monsters go from 50 to 49 and the level from 14 to 15.
    EXPECT_EQ(PlayingIn(kCategoryMonster), 49);
    EXPECT_EQ(PlayingIn(kCategoryLevel), 15);
}

TEST_F(FullChannelsTest, AFullOwnCategoryDropsALessImportantSoundAndTakesAnEqualOne)
{
    FillChannels();
    // Things are at their limit: a less important thing sound is dropped ...
    const Origin far = {3000.0f, 0.0f, 0.0f};
    // Weaker on both counts than the weakest thing sound: 3000 units against 1200, and priority
    // 200 against 64.
    const SoundEffect *weak = Sound("WEAK", 200);
    StartSoundEffect(weak, kCategoryThing, &far, 0);
    EXPECT_EQ(ChannelPlaying(weak, &far), -1);
    EXPECT_EQ(PlayingIn(kCategoryThing), 24);
    // ... and one as important as the least important thing sound (1200 away, priority 64)
    // replaces it.
    const Origin *weakest = &origins_[kCategoryThing * 64 + 23];
    const int victim = ChannelPlaying(filler_, weakest);
    ASSERT_GE(victim, 0);
    // Same distance and same priority give a tie, and a tie goes to the newcomer.
    const Origin equal = {1200.0f, 0.0f, 0.0f};
    StartSoundEffect(near_, kCategoryThing, &equal, 0);
    EXPECT_EQ(ChannelPlaying(near_, &equal), victim);
    EXPECT_EQ(PlayingIn(kCategoryThing), 24);
}

TEST_F(SoundEffectsTest, RoutesFollowTheCategoryAndTheListenersSurroundings)
{
    const SoundEffect *sfx = Sound("ROUTE");
    const Origin origin = {50.0f, 0.0f, 0.0f};
    struct Case
    {
        const char *what;
        int category;
        bool vacuum, submerged, reverb, pc_speaker;
        audio_kit::Node *expected;
        bool spatial;
    };
    // Several flags are set at once to show their order: vacuum comes before submerged, and
    // submerged before reverb. PC speaker mode passes the effect nodes by whatever else is set.
    // Interface sounds stay on the plain group even in a vacuum, while the local player's do not.
    const Case cases[] = {
        {"interface, plain", kCategoryInterface, false, false, false, false, &sound_effect_group, false},
        {"interface, vacuum", kCategoryInterface, true, false, false, false, &sound_effect_group, false},
        {"local player, vacuum", kCategoryLocalPlayer, true, false, false, false, &vacuum_lowpass_node, false},
        {"monster, plain", kCategoryMonster, false, false, false, false, &sound_effect_group, true},
        {"monster, vacuum", kCategoryMonster, true, true, false, false, &vacuum_lowpass_node, true},
        {"monster, submerged", kCategoryMonster, false, true, true, false, &submerged_delay_node, true},
        {"monster, reverb", kCategoryMonster, false, false, true, false, &reverb_node, true},
        {"monster, PC speaker", kCategoryMonster, true, true, true, true, &sound_effect_group, true},
        {"weapon, PC speaker", kCategoryLocalWeapon, true, false, false, true, &sound_effect_group, false},
    };
    for (const Case &c : cases)
    {
        // The flags are set before the start, which is when the sound is attached to its node.
        vacuum_sound_effects = c.vacuum;
        submerged_sound_effects = c.submerged;
        sector_reverb = c.reverb;
        pc_speaker_mode = c.pc_speaker;
        StartSoundEffect(sfx, c.category, &origin, 0);
        const int index = ChannelPlaying(sfx, &origin);
        ASSERT_GE(index, 0) << c.what;
        const MixChannel *channel = MixChannelAt(index);
        EXPECT_EQ(channel->sound.AttachedTo(), c.expected) << c.what;
        float gains[2];
        channel->sound.ComputeChannelGains(gains);
        // A source 50 units to the east of a listener looking ahead (-z): panned when spatial.
        EXPECT_EQ(gains[0] != gains[1], c.spatial) << c.what;
        // Leaves no earlier channel with this sound and origin, which ChannelPlaying would find in
        // the next case.
        SilenceAllChannels();
    }
}

TEST_F(SoundEffectsTest, StopsFindTheirChannels)
{
    const SoundEffect *a = Sound("STOPA");
    const SoundEffect *b = Sound("STOPB");
    const Origin one = {1.0f, 0.0f, 0.0f};
    const Origin two = {2.0f, 0.0f, 0.0f};
    StartSoundEffect(a, kCategoryThing, &one, 0);
    StartSoundEffect(b, kCategoryThing, &one, 0);
    StartSoundEffect(a, kCategoryThing, &two, 0);
    // Stops by origin whatever the sound: both sounds at the first origin end, and the one at the
    // second plays on.
    StopObjectSounds(&one);
    EXPECT_EQ(ChannelPlaying(a, &one), -1);
    EXPECT_EQ(ChannelPlaying(b, &one), -1);
    EXPECT_GE(ChannelPlaying(a, &two), 0);
    // A group of both: every member stops, whichever the random choice would take.
    SoundEffect group;
    group.num = 2;
    group.sounds = {a->sounds[0], b->sounds[0]};
    StartSoundEffect(b, kCategoryThing, &two, 0);
    StartSoundEffect(a, kCategoryInterface, nullptr, 0);
    // Three sounds play by now, two from the second origin and one without any. The global stop
    // looks at the sound alone, so not one channel may stay busy.
    StopSoundEffectGlobally(&group);
    for (int i = 0; i < MixChannelCount(); i++)
        EXPECT_EQ(MixChannelAt(i)->state, kMixChannelFree) << i;
}

TEST_F(SoundEffectsTest, FinishedChannelsAreFreedByTheTicUpdate)
{
    const SoundEffect *sfx = Sound("BLIP", 64, "DSSHORT");
    StartSoundEffect(sfx, kCategoryInterface, nullptr, 0);
    // Found even if the 64 frames have already run out, because the end of a sound does not free
    // its channel by itself.
    const int index = ChannelPlaying(sfx, nullptr);
    ASSERT_GE(index, 0);
    // Waits for the device to play the sound out, for about two seconds at the least before giving
    // up.
    for (int tries = 0; tries < 400 && !MixChannelAt(index)->sound.AtEnd(); tries++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UpdateMixChannels(nullptr, 0);
    EXPECT_EQ(MixChannelAt(index)->state, kMixChannelFree);
    EXPECT_EQ(MixChannelAt(index)->data, nullptr);
}

TEST_F(SoundEffectsTest, AFreedOriginStillPlayingIsCaught)
{
    // In this style the child process starts the test program anew and runs the test up to the
    // fatal statement, instead of forking with the device thread running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the device thread runs
    const SoundEffect *sfx = Sound("ORIGIN");
    Origin origins[4] = {};
    StartSoundEffect(sfx, kCategoryThing, &origins[2], 0);
    // The check takes an address range. Record 0 ends before record 2 begins, so the sound playing
    // there does not trip it.
    CheckNoSoundsFrom(&origins[0], sizeof(Origin));  // another record: fine
    // The four records together cover record 2. The exit happens in the child process, so in this
    // one the sound plays on and must be stopped below.
    EXPECT_EXIT(ExitAfterClosingDevice([&] { CheckNoSoundsFrom(origins, sizeof(origins)); }),
                ::testing::ExitedWithCode(1), "still plays from a freed origin");
    StopObjectSounds(&origins[2]);
    // The same range passes once the sound has stopped.
    CheckNoSoundsFrom(origins, sizeof(origins));
}

TEST_F(SoundEffectsTest, CallersMisuseIsFatalWithThePartsTexts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SoundEffect *sfx = Sound("MISUSE");
    struct Case
    {
        const SoundEffect *sfx;
        int category;
        const char *message;
    };
    // Left without a sound, which the check on num must refuse.
    SoundEffect empty;
    SoundEffect outside;
    outside.num = 1;
    // The count is one past the last valid index, the nearest value that is out of range.
    outside.sounds = {ddf_sounds.Count()};
    // The messages are matched as regular expressions, hence the escaped brackets. Each case has a
    // null origin, which matters only for category 3: the bad categories are refused before it is
    // looked at, and interface sounds need none.
    const Case cases[] = {
        {sfx, 7, "0 <= category && category < kTotalCategories"},
        {sfx, -1, "0 <= category && category < kTotalCategories"},
        {sfx, kCategoryOtherPlayer, "StartSoundEffect: position missing for category: 3"},
        {&empty, kCategoryInterface, "s->num >= 1"},
        {&outside, kCategoryInterface, "0 <= num && \\(size_t\\)num < sfxdefs.size\\(\\)"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EXIT(ExitAfterClosingDevice([&] { StartSoundEffect(c.sfx, c.category, nullptr, 0); }),
                    ::testing::ExitedWithCode(1), c.message);
    }
    // Quiet ends: no group, and sound off.
    StartSoundEffect(nullptr, kCategoryInterface, nullptr, 0);
    no_sound = true;
    // Category 9 would be fatal with sound on, so coming back from this call proves that the
    // switch is tested first.
    StartSoundEffect(sfx, 9, nullptr, 0);  // returns before any check
    // The next SetUp asserts that sound is on.
    no_sound = false;
}

TEST_F(SoundEffectsTest, MirroredLevelsExchangeLeftAndRight)
{
    const SoundEffect *sfx = Sound("SIDE");
    MapObject listener;
    listener.x = listener.y = listener.z = 0.0f;
    // A source to the listener's left at each of four headings.
    const struct
    {
        // A full turn is 2^32, so 0x40000000 is a quarter turn to the left.
        uint32_t angle;
        Origin left;
    } headings[] = {
        {0x00000000u, {0.0f, 100.0f, 0.0f}},    // east: left is north
        {0x40000000u, {-100.0f, 0.0f, 0.0f}},   // north: left is west
        {0x80000000u, {0.0f, -100.0f, 0.0f}},   // west: left is south
        {0xC0000000u, {100.0f, 0.0f, 0.0f}},    // south: left is east
    };
    for (int flip = 0; flip < 2; flip++)
    {
        fliplevels.SetInt(flip);
        for (const auto &heading : headings)
        {
            listener.angle = heading.angle;
            // The heading is given twice, in the listener and as an argument; both must agree with
            // the source placed for it.
            UpdateMixChannels(&listener, heading.angle);
            StartSoundEffect(sfx, kCategoryMonster, &heading.left, 0);
            const int index = ChannelPlaying(sfx, &heading.left);
            ASSERT_GE(index, 0);
            float gains[2];
            MixChannelAt(index)->sound.ComputeChannelGains(gains);
            // Gain 0 is the left channel. The source is on the listener's left, so it is louder
            // there in a plain level and on the right in a mirrored one.
            if (flip == 0)
                EXPECT_GT(gains[0], gains[1]) << heading.angle;
            else
                EXPECT_GT(gains[1], gains[0]) << heading.angle;
            SilenceAllChannels();
        }
    }
    // A setting that TearDown does not restore; left on, it would swap the sides in later tests.
    fliplevels.SetInt(0);
}

// ---- Freedoom sounds on the device -------------------------------------------------------

struct SoundLump
{
    std::string name;
    int rate;
    std::vector<float> samples;  // the lump's own, as the cache converts them
};

// DSPISTOL and the first lump of each of three other rates, read by the test's own reader.
std::vector<SoundLump> PickFreedoomLumps(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SoundLump> picked;
    // A WAD begins with 12 bytes: a mark of four, the number of lumps at 4 and the directory's
    // offset at 8.
    if (wad.size() < 12)
        return picked;
    // Reads a number stored with its low byte first, going from the highest byte down.
    auto u32 = [&wad](size_t at) {
        uint32_t value = 0;
        for (int b = 3; b >= 0; b--)
            value = value << 8 | static_cast<uint8_t>(wad[at + b]);
        return value;
    };
    // DSPISTOL is at 22050 Hz: then three lumps of the other rates.
    for (const int wanted_rate : {22050, 11025, 44100, 16000})
    {
        for (uint32_t i = 0; i < u32(4); i++)
        {
            // A directory entry has 16 bytes: the lump's offset, its size, and a name of eight
            // characters.
            const size_t entry = u32(8) + size_t{i} * 16;
            std::string name = wad.substr(entry + 8, 8);
            // Short names are padded with zero bytes. A name of full length has none, and find's
            // npos then keeps the whole of it.
            name = name.substr(0, name.find('\0'));
            const std::string bytes = wad.substr(u32(entry), u32(entry + 4));
            // Keeps digitized sounds (format 3) of a useful length.
            if (name.compare(0, 2, "DS") != 0 || bytes.size() < 2000 || bytes[0] != 3)
                continue;
            const int rate = static_cast<uint8_t>(bytes[2]) | static_cast<uint8_t>(bytes[3]) << 8;
            // While nothing is picked only DSPISTOL will do. If it is not found, the list stays
            // short and the test is skipped.
            if (rate != wanted_rate || (picked.empty() && name != "DSPISTOL"))
                continue;
            SoundLump lump{name, rate, {}};
            // Skips the eight header bytes and maps 0 to -1 and 255 to 1, so that the source can
            // be compared with the float output.
            for (size_t k = 8; k < bytes.size(); k++)
                lump.samples.push_back(static_cast<uint8_t>(bytes[k]) * 0.007843138f - 1.0f);
            picked.push_back(lump);
            break;
        }
    }
    return picked;
}

class FreedoomSoundsTest : public SoundEffectsTest
{
protected:
    FreedoomSoundsTest() { paced_ = true; }
};

TEST_F(FreedoomSoundsTest, KeepTheirPitchLengthAndLevel)
{
    const std::string path = std::string(MORV_TEST_IWAD_DIR) + "/freedoom2.wad";
    const std::vector<SoundLump> lumps = PickFreedoomLumps(path);
    if (lumps.size() < 4)
        GTEST_SKIP() << "freedoom2.wad is not installed";
    ProcessFile(new DataFile(path, kDataFilePWad));
    const uint32_t rate = static_cast<uint32_t>(engine_sample_rate);
    sound_effect_volume.SetText("0.15");
    UpdateMixChannels(nullptr, 0);
    for (const SoundLump &lump : lumps)
    {
        // Equal rates would need no resampling, and the pitch and length checks would then prove
        // little.
        ASSERT_NE(static_cast<uint32_t>(lump.rate), rate);
        const SoundEffect *sfx = Sound(lump.name, 64, lump.name.c_str());
        DefinitionOf(sfx)->volume_ = 0.8f;
        // The capture runs on across the lumps; this mark separates the sound's output from what
        // came before it.
        const uint64_t before = capture_->FramesCaptured();
        StartSoundEffect(sfx, kCategoryInterface, nullptr, 0);
        const int index = ChannelPlaying(sfx, nullptr);
        ASSERT_GE(index, 0) << lump.name;
        for (int tries = 0; tries < 4000 && !MixChannelAt(index)->sound.AtEnd(); tries++)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The sound's end is seen before its last frames are sure to be in the capture, so some
        // more are awaited.
        capture_->WaitForFrames(capture_->FramesCaptured() + 8192);
        UpdateMixChannels(nullptr, 0);
        const std::vector<float> left =
            Channel(capture_->Read(), 2, 0, static_cast<size_t>(before));
        // Length: the lump's audible run, stretched to the engine's rate.
        const float threshold = 0.02f;
        const long first = FirstAbove(lump.samples, threshold);
        const long last = LastAbove(lump.samples, threshold / 0.06f * 0.06f);
        // A run of 11025 samples at 11025 Hz, for instance, becomes 48000 frames if the engine
        // runs at 48000 Hz.
        const double source_length = static_cast<double>(last - first) * rate / lump.rate;
        // The threshold goes down by the same gain as the sound, 0.02 x 0.8 x 0.075 = 0.0012, so
        // both searches stop at matching points of the wave.
        const float scaled = threshold * 0.8f * 0.075f;
        const long played_first = FirstAbove(left, scaled);
        const long played_last = LastAbove(left, scaled);
        ASSERT_GE(played_first, 0) << lump.name;
        EXPECT_NEAR(static_cast<double>(played_last - played_first), source_length,
                    source_length * 0.01 + 2) << lump.name;
        // Level and spectrum over the same stretch.
        const std::vector<float> own(lump.samples.begin() + first, lump.samples.begin() + last);
        const std::vector<float> heard(left.begin() + played_first, left.begin() + played_last);
        // Within 1 dB: the linear resampling softens the highest partials of noisy sounds.
        EXPECT_NEAR(20.0 * std::log10(Rms(heard) / (Rms(own) * 0.8 * 0.15 * 0.5)), 0.0, 1.0)
            << lump.name;
        // Each signal is analysed at its own rate. Playing 22050 Hz samples unconverted at 48000
        // Hz would move the peak up by a factor of about 2.2, far outside the tolerance of 1% plus
        // 2 Hz.
        const double own_peak = PeakFrequency(own, static_cast<uint32_t>(lump.rate), 60.0, 3000.0, 2.0);
        const double heard_peak = PeakFrequency(heard, rate, 60.0, 3000.0, 2.0);
        EXPECT_NEAR(heard_peak, own_peak, own_peak * 0.01 + 2.0) << lump.name;
    }
}
}  // namespace
