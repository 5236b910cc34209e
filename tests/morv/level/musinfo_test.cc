// MUSINFO: each map's numbered tracks read into playlist entries, the reading stopping at
// the next map or at the first token that does not fit, and a level read no more once its
// things were placed.

#include "morv/level/musinfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ddf/level.h"
#include "ddf/playlist.h"
#include "morv/core/game_settings.h"
#include "morv/data/data_files.h"
#include "morv/level/thing_test_support.h"

namespace
{
// The tests write MUSINFO text into a WAD, make a level current and let ReadMusinfoForLevel parse
// it. The result lands in two global tables: musinfo_levels, which maps a level's track numbers to
// playlist numbers, and ddf_playlists, which holds the entries with the music names. TrackNames
// follows that path backwards, so a test can compare plain names. Both tables outlive a single
// reading, so a test that reads several texts clears them in between.
const char kTwoMaps[] = "MAP01\n1 D_RUNNIN\n2 D_STALKS\nMAP02\n1 D_COUNTD\n";

class MusinfoTest : public LevelStartTest
{
protected:
    // The base set-up has to run first: it resets the level-start tables, then adds MAP01 and
    // makes it current. MAP02 is added afterwards, so the reader knows two level names.
    void SetUp() override
    {
        LevelStartTest::SetUp();
        map02_ = AddTestLevelDefinition("MAP02");
    }

    // Reads the text as the MUSINFO lump for the level.
    void Read(const std::string &text, const LevelDefinition *level)
    {
        // Each call processes one more WAD and leaves the earlier ones in place, so a test that
        // calls this repeatedly relies on the newest MUSINFO lump being the one read.
        ProcessWad({{"MUSINFO", text}});
        current_map = level;
        ReadMusinfoForLevel();
    }

    // The level's tracks as track number to the music name of their playlist entry.
    static std::map<int, std::string> TrackNames(const LevelDefinition *level)
    {
        std::map<int, std::string> names;
        // A level without a record and a level whose record has no tracks both give an empty map,
        // so an empty result alone does not tell them apart.
        const auto found = musinfo_levels.find(MusinfoLevelKey(*level));
        if (found == musinfo_levels.end())
            return names;
        for (const auto &[track, number] : found->second.tracks)
        {
            // The tracks hold playlist numbers, not names. A number without an entry shows up as
            // "(no entry)" in the comparison instead of being dereferenced.
            const PlaylistEntry *const entry = ddf_playlists.FindByNumber(number);
            names[track] = entry != nullptr ? entry->info_ : "(no entry)";
        }
        return names;
    }

    LevelDefinition *map02_ = nullptr;
};

TEST_F(MusinfoTest, EachMapReadsOnlyItsOwnTracks)
{
    struct Case
    {
        const char *map;
        std::map<int, std::string> tracks;
    };
    const Case cases[] = {
        {"MAP01", {{1, "D_RUNNIN"}, {2, "D_STALKS"}}},
        {"MAP02", {{1, "D_COUNTD"}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.map);
        // With an empty playlist the numbering starts again at 1, so for either map entry 1
        // belongs to the first track read.
        ddf_playlists.Clear();
        musinfo_levels.clear();
        Read(kTwoMaps, level_definitions.FindByName(c.map));
        EXPECT_EQ(TrackNames(current_map), c.tracks);
        // Nothing of the other map was read: every playlist entry is one of this map's.
        EXPECT_EQ(ddf_playlists.Count(), static_cast<int>(c.tracks.size()));
        const PlaylistEntry *const first = ddf_playlists.FindByNumber(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->type_, kMusicTypeUnknown);
        EXPECT_EQ(first->info_type_, kMusicInfoLump);
    }
}

TEST_F(MusinfoTest, TheLevelKeyIgnoresCase)
{
    // Only the name is set here, while level_ also has a lump name; equal keys therefore show that
    // the name alone decides.
    LevelDefinition lower;
    lower.name_ = "map01";
    EXPECT_EQ(MusinfoLevelKey(lower), MusinfoLevelKey(*level_));
    EXPECT_NE(MusinfoLevelKey(*map02_), MusinfoLevelKey(*level_));
}

TEST_F(MusinfoTest, ReadingStopsWhereTheTextNoLongerFits)
{
    struct Case
    {
        const char *what;
        const char *text;
        std::map<int, std::string> tracks;
    };
    // Tracks read before the stopping point are kept, and nothing after it is read: the quoted "2"
    // ends the text after track 1, while the quoted music name of track 1 also loses track 2. The
    // tokens of one line are joined without spaces, so "music/my song" becomes "music/mysong".
    const Case cases[] = {
        {"header in another case", "map01\n1 D_RUNNIN\n", {{1, "D_RUNNIN"}}},
        {"a string before the header", "\"x\" MAP01\n1 D_RUNNIN\n", {}},
        {"no header for the level", "MAP03\n1 D_RUNNIN\n", {}},
        {"a quoted music name", "MAP01\n1 \"D_RUNNIN\"\n2 D_STALKS\n", {}},
        {"a string in place of a number", "MAP01\n1 D_RUNNIN\n\"2\" D_STALKS\n", {{1, "D_RUNNIN"}}},
        // A word that names no level where a number belongs gives no number: the end.
        {"a word in place of a number", "MAP01\n1 D_RUNNIN\nE9M9\n1 D_STALKS\n", {{1, "D_RUNNIN"}}},
        {"a music name that names a level", "MAP01\n1 MAP02\n2 D_STALKS\n", {}},
        {"the first line of a number wins", "MAP01\n3 D_RUNNIN\n3 D_STALKS\n", {{3, "D_RUNNIN"}}},
        {"a name in several tokens", "MAP01\n1 music/my song\n", {{1, "music/mysong"}}},
        {"a name ending the text", "MAP01\n1 D_RUNNIN", {{1, "D_RUNNIN"}}},
        {"comments", "// tracks\nMAP01 // here\n1 D_RUNNIN // first\n", {{1, "D_RUNNIN"}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases use the same level, so a track left from the case before could pass for one of
        // this case's own.
        musinfo_levels.clear();
        ddf_playlists.Clear();
        Read(c.text, level_);
        EXPECT_EQ(TrackNames(level_), c.tracks);
    }
}

TEST_F(MusinfoTest, AMusicNameReusesItsPlaylistEntryAndANewOneTakesTheNextNumber)
{
    // The numbers 5 and 9 leave gaps on purpose. Track 1 finds entry 5 although the case differs,
    // D_STALKS gets 9 + 1 = 10 rather than a free lower number, and track 3 reuses that 10. Two
    // entries put in here and one new one make the count of 3.
    for (const auto &[number, info] : {std::pair<int, const char *>{5, "D_RUNNIN"}, {9, "OTHER"}})
    {
        PlaylistEntry *const entry = new PlaylistEntry;
        entry->number_ = number;
        entry->info_ = info;
        ddf_playlists.Add(entry);
    }
    Read("MAP01\n1 d_runnin\n2 D_STALKS\n3 D_STALKS\n", level_);
    const MusinfoLevel &level = musinfo_levels.at(MusinfoLevelKey(*level_));
    EXPECT_EQ(level.tracks, (std::unordered_map<int, int>{{1, 5}, {2, 10}, {3, 10}}));
    EXPECT_EQ(ddf_playlists.Count(), 3);
}

TEST_F(MusinfoTest, AnEntryLostToAnEarlierLineStaysInThePlaylist)
{
    // The second line gets its playlist entry, number 2, even though track 3 already points at
    // entry 1 and stays there.
    Read("MAP01\n3 D_RUNNIN\n3 D_STALKS\n", level_);
    EXPECT_EQ(ddf_playlists.FindNumberByInfo("D_STALKS"), 2);
}

TEST_F(MusinfoTest, NothingIsReadWithoutMusinfoOrForAProcessedLevel)
{
    // No data file with a MUSINFO lump has been processed yet; the call must not even leave an
    // empty record for the level.
    ReadMusinfoForLevel();
    EXPECT_TRUE(musinfo_levels.empty());

    // Indexing creates the record, so the level counts as processed before any text was read for
    // it.
    musinfo_levels[MusinfoLevelKey(*level_)].processed = true;
    Read(kTwoMaps, level_);
    EXPECT_TRUE(TrackNames(level_).empty());
    EXPECT_EQ(ddf_playlists.Count(), 0);
}

TEST_F(MusinfoTest, ASecondSetUpAfterTheThingsWerePlacedReadsNothing)
{
    ProcessWad({{"MUSINFO", kTwoMaps}});
    ReadMusinfoForLevel();
    // Loading the things is what marks the level's record as processed, so it has to come after
    // the first reading.
    LoadThings({{64, 64, 0, 2014, 7}});
    ASSERT_TRUE(musinfo_levels.at(MusinfoLevelKey(*level_)).processed);

    // Both tables are emptied while the processed mark stays, so track 7 of the newer lump would
    // show at once if the text were read again.
    musinfo_levels.at(MusinfoLevelKey(*level_)).tracks.clear();
    ddf_playlists.Clear();
    ProcessWad({{"MUSINFO", "MAP01\n7 D_DM2TTL\n"}});
    ReadMusinfoForLevel();
    EXPECT_TRUE(TrackNames(level_).empty());
    EXPECT_EQ(ddf_playlists.Count(), 0);
}

TEST_F(MusinfoTest, APackageTextFileProcessedLaterWinsOverTheLump)
{
    // Both texts give track 1, so the name tells which was used. Were they read one after the
    // other, lump first, the first line of a number would win and D_FROMWAD would remain.
    ProcessWad({{"MUSINFO", "MAP01\n1 D_FROMWAD\n"}});
    const std::string package = folder_.Join("music.pk3");
    WriteZip(package, {{"musinfo.txt", "MAP01\n1 D_FROMPK3\n"}});
    ProcessFile(new DataFile(package, kDataFilePackage));
    ReadMusinfoForLevel();
    EXPECT_EQ(TrackNames(level_), (std::map<int, std::string>{{1, "D_FROMPK3"}}));
}
}  // namespace
