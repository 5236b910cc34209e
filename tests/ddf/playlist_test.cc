// Playlists: MUSICINFO forms, entry reset and extension, and the numbering lookups.

#include "ddf/playlist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf_test_support.h"

using ::testing::HasSubstr;

namespace
{
// Checks how playlist entries in DDF text become the numbered PlaylistEntry objects of
// ddf_playlists. The tests read text with DDFReadPlaylists and compare the music type, the kind of
// source and the source itself, then try the lookups by number and by source. The list is global,
// so it is set up again before and after each test.
class PlaylistTest : public DDFTest
{
protected:
    void SetUp() override
    {
        DDFTest::SetUp();
        DDFPlaylistInit();
    }
    void TearDown() override
    {
        DDFPlaylistInit();
        DDFTest::TearDown();
    }
};

TEST_F(PlaylistTest, MusicInfoForms)
{
    struct Case
    {
        const char *info;
        int32_t type;
        int32_t info_type;
        const char *where;
    };
    // The full form is type:kind:source. With only two parts the type is left out and stays
    // unknown, as in LUMP:D_E1M1. Keywords match in any case, and a colon inside quotes belongs to
    // the source, so "a:b.imf" stays whole.
    const Case cases[] = {
        {"MUS:LUMP:\"D_RUNNIN\"", kMusicTypeMus, kMusicInfoLump, "D_RUNNIN"},
        {"MUS:LUMP:D_RUNNIN", kMusicTypeMus, kMusicInfoLump, "D_RUNNIN"},
        {"LUMP:D_E1M1", kMusicTypeUnknown, kMusicInfoLump, "D_E1M1"},
        {"OGG:PACK:\"music/Title.ogg\"", kMusicTypeOgg, kMusicInfoPack, "music/Title.ogg"},
        {"imf700:file:\"a:b.imf\"", kMusicTypeImf700, kMusicInfoFile, "a:b.imf"},
        {"MIDI:\"UNKNOWN\":X", kMusicTypeMidi, kMusicInfoUnknown, "X"},
    };
    for (const Case &c : cases)
    {
        // Every case redefines entry 1, which resets it in place; the count after the loop is
        // therefore still 1.
        DDFReadPlaylists(std::string("<PLAYLISTS>[1] MUSICINFO = ") + c.info + ";");
        const PlaylistEntry *entry = ddf_playlists.FindByNumber(1);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->type_, c.type) << c.info;
        EXPECT_EQ(entry->info_type_, c.info_type) << c.info;
        EXPECT_EQ(entry->info_, c.where) << c.info;
    }
    EXPECT_EQ(ddf_playlists.Count(), 1);
}

TEST_F(PlaylistTest, UnknownWordsWarnAndKeepTheMember)
{
    ConsoleCapture console;
    // An unknown word is only a warning: its member keeps the default and parsing goes on to the
    // next part, so the source X is still stored.
    DDFReadPlaylists("<PLAYLISTS>[2] MUSICINFO = WAV:DISK:X; SPEED = 3;");
    const PlaylistEntry *entry = ddf_playlists.FindByNumber(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type_, kMusicTypeUnknown);
    EXPECT_EQ(entry->info_type_, kMusicInfoUnknown);
    EXPECT_EQ(entry->info_, "X");
    EXPECT_THAT(console.Text(), HasSubstr("DDFMusicParseInfo: Unknown music type: 'WAV'"));
    EXPECT_THAT(console.Text(), HasSubstr("DDFMusicParseInfo: Unknown music info: 'DISK'"));
    EXPECT_THAT(console.Text(), HasSubstr("Unknown playlist.ddf command: SPEED"));
}

TEST_F(PlaylistTest, ExtendKeepsAndRedefinitionResets)
{
    DDFReadPlaylists("<PLAYLISTS>[7] MUSICINFO = MP3:FILE:a.mp3;");
    // An extension without commands changes nothing, whereas the plain [7] further down empties
    // the entry.
    DDFReadPlaylists("<PLAYLISTS>[++7]");
    EXPECT_EQ(ddf_playlists.FindByNumber(7)->type_, kMusicTypeMp3);
    // The file name had no quotes, so it was turned into upper case.
    EXPECT_EQ(ddf_playlists.FindByNumber(7)->info_, "A.MP3");
    DDFReadPlaylists("<PLAYLISTS>[7]");
    EXPECT_EQ(ddf_playlists.FindByNumber(7)->type_, kMusicTypeUnknown);
    EXPECT_EQ(ddf_playlists.FindByNumber(7)->info_, "");
    EXPECT_EQ(ddf_playlists.Count(), 1);
}

TEST_F(PlaylistTest, BadEntriesAreFatal)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    // A MUSICINFO that ends before its source is fatal, unlike an unknown word, and so is a number
    // that is zero or not a number.
    const Case cases[] = {
        {"<PLAYLISTS>[0]", "Bad music number in playlist.ddf: 0"},
        {"<PLAYLISTS>[X]", "Bad music number in playlist.ddf: X"},
        {"<PLAYLISTS>[++99]", "Unknown playlist to extend: 99"},
        {"<PLAYLISTS>[1] MUSICINFO = MUS;", "DDFMusicParseInfo: Premature end of music info"},
        {"<PLAYLISTS>[1] MUSICINFO = MUS:LUMP;", "DDFMusicParseInfo: Premature end of music info"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(DDFReadPlaylists(c.text), ::testing::ExitedWithCode(1), HasSubstr(c.message))
            << c.text;
    // A word of 255 letters is already over the limit, and the length is checked before the word
    // is looked up.
    const std::string long_word(255, 'A');
    EXPECT_EXIT(DDFReadPlaylists("<PLAYLISTS>[1] MUSICINFO = " + long_word + ":LUMP:X;"),
                ::testing::ExitedWithCode(1), HasSubstr("DDFMusicParseInfo: Music info too big"));
}

TEST_F(PlaylistTest, NumberingLookups)
{
    EXPECT_EQ(ddf_playlists.NextFreeNumber(), 1);
    DDFReadPlaylists(
        "<PLAYLISTS>[1] MUSICINFO = LUMP:D_ONE; [5] MUSICINFO = LUMP:\"d_two\";"
        "[3] MUSICINFO = LUMP:\"D_TWO\";");
    // The next number is one above the highest in use: 5 + 1 = 6. The gaps at 2 and 4 are not
    // filled, and reading entry 3 last makes no difference.
    EXPECT_EQ(ddf_playlists.NextFreeNumber(), 6);
    // Entries 5 and 3 both match because case is ignored.
    EXPECT_EQ(ddf_playlists.FindNumberByInfo("d_two"), 3);  // the newest match
    EXPECT_EQ(ddf_playlists.FindNumberByInfo("D_ONE"), 1);
    EXPECT_EQ(ddf_playlists.FindNumberByInfo("D_NONE"), -1);
    EXPECT_EQ(ddf_playlists.FindByNumber(4), nullptr);

    DDFReadPlaylists("<PLAYLISTS>\n#CLEARALL\n");
    EXPECT_EQ(ddf_playlists.Count(), 0);
}
}  // namespace
