// Kinds, the source queue, the reading order, the converted-source strict rule and the name hash.

#include "ddf/sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddf/language.h"
#include "ddf/name_hash.h"
#include "ddf/playlist.h"
#include "ddf_test_support.h"
#include "kri/message.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// The queue, the list of RTS reads and the languages are globals that outlive a test, so this
// fixture empties them both before and after it. Without that, a source queued by one test would
// be parsed again by the next.
class SourcesTest : public DDFTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and, in TearDown, taken down last, so this fixture's
        // own steps run inside its lifetime.
        DDFTest::SetUp();
        ddf_sources.clear();
        rts_reads.clear();
        // With this reader set, RTS texts end up in rts_reads, where a test can compare them.
        DDFSetRtsReader(RecordRts);
        DDFStartup();
        ddf_languages.Clear();
    }
    void TearDown() override
    {
        DDFSetRtsReader(nullptr);
        ddf_sources.clear();
        ddf_languages.Clear();
        DDFStartup();
        DDFTest::TearDown();
    }
    // Queues one source text. DDFQueueSource needs a string variable because it takes the text
    // over and leaves the caller's string empty, which is checked on each call.
    static void Queue(DDFKind kind, const char *text, const char *source)
    {
        std::string owned = text;
        DDFQueueSource(kind, owned, source);
        EXPECT_TRUE(owned.empty());
    }

    // Static because the reader is a plain function without an object. It therefore keeps its
    // contents from test to test until SetUp clears it.
    static std::vector<std::string> rts_reads;
    static void RecordRts(const std::string &text, const std::string &source)
    {
        rts_reads.push_back(source + ":" + text);
    }
};
std::vector<std::string> SourcesTest::rts_reads;

// The "Parsing" lines in the order they were printed.
std::vector<std::string> ParsingLines(const std::string &console)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Each round resumes at the newline that ended the last match. If the final line has no
    // newline, end is npos: substr then takes the rest of the text, and the next find from npos
    // fails and ends the loop.
    while ((start = console.find("Parsing ", start)) != std::string::npos)
    {
        const size_t end = console.find('\n', start);
        lines.push_back(console.substr(start, end - start));
        start = end;
    }
    return lines;
}

TEST_F(SourcesTest, KindsTableOrderAndNames)
{
    // The position in ddf_kinds is the reading order, so moving a row changes which kinds are
    // parsed first. Languages lead and RadTrig closes the 20 rows.
    EXPECT_EQ(ddf_kinds[0].kind, kDDFKindLanguages);
    EXPECT_EQ(ddf_kinds[1].kind, kDDFKindSounds);
    EXPECT_EQ(ddf_kinds[8].kind, kDDFKindThings);
    EXPECT_EQ(ddf_kinds[9].kind, kDDFKindPlaylists);
    EXPECT_EQ(ddf_kinds[19].kind, kDDFKindRadTrig);
    // Every kind appears exactly once.
    for (int kind = 0; kind < kTotalDDFKinds; kind++)
        EXPECT_EQ(DDFKindRow(static_cast<DDFKind>(kind)).kind, kind);
}

TEST_F(SourcesTest, KindFromLumpAndFileName)
{
    struct Case
    {
        const char *name;
        bool is_file;
        DDFKind expected;
    };
    // Lump names must match in full, so DDFTHINGS with its extra S is no kind. File names lose
    // their folder and may use either the kind's file name or its lump name with another
    // extension, such as ddfthing.lmp. Case does not matter in either form.
    const Case cases[] = {
        {"DDFTHING", false, kDDFKindThings},
        {"ddfthing", false, kDDFKindThings},
        {"RSCRIPT", false, kDDFKindRadTrig},
        {"DDFTHINGS", false, kDDFKindNone},
        {"WADFIXES", false, kDDFKindNone},
        {"things.ddf", true, kDDFKindThings},
        {"THINGS.DDF", true, kDDFKindThings},
        {"DDFTHING.txt", true, kDDFKindThings},
        {"any/folder/ddfthing.lmp", true, kDDFKindThings},
        {"scripts/map01.RTS", true, kDDFKindRadTrig},
        {"language.ldf", true, kDDFKindLanguages},
        {"switch.ddf", true, kDDFKindSwitches},
        {"mystuff.ddf", true, kDDFKindNone},
    };
    for (const Case &c : cases)
    {
        const DDFKind kind = c.is_file ? DDFKindFromFileName(c.name) : DDFKindFromLumpName(c.name);
        EXPECT_EQ(kind, c.expected) << c.name;
    }
}

TEST_F(SourcesTest, SourcesAreReadInKindOrderThenQueueOrder)
{
    // The queue order differs from the reading order on purpose: Things is queued first but read
    // third. The two playlist sources are kept apart by other kinds, yet must be read one after
    // the other in the order they were queued.
    Queue(kDDFKindThings, "<THINGS>", "things.ddf");
    Queue(kDDFKindPlaylists, "<PLAYLISTS>[5] MUSICINFO = MUS:LUMP:\"D_FIRST\";", "base playlist");
    Queue(kDDFKindRadTrig, "start_map 1", "map01.rts");
    Queue(kDDFKindLanguages, "<LANGUAGES>[ENGLISH] Hello = \"Hi\";", "language.ldf");
    Queue(kDDFKindSounds, "<SOUNDS>", "sounds.ddf");
    Queue(kDDFKindPlaylists, "<PLAYLISTS>[5] MUSICINFO = MUS:LUMP:\"D_SECOND\";", "later wad");

    ConsoleCapture console;
    DDFParseAllSources();
    EXPECT_THAT(
        ParsingLines(console.Text()),
        ElementsAre("Parsing Languages from: language.ldf", "Parsing Sounds from: sounds.ddf",
                    "Parsing Things from: things.ddf", "Parsing Playlists from: base playlist",
                    "Parsing Playlists from: later wad", "Parsing RadTrig from: map01.rts"));
    // The later source of one kind is read after the earlier one.
    ASSERT_NE(ddf_playlists.FindByNumber(5), nullptr);
    // Both playlist sources define entry 5, so the value left over tells which was read last.
    EXPECT_EQ(ddf_playlists.FindByNumber(5)->info_, "D_SECOND");
    EXPECT_THAT(rts_reads, ElementsAre("map01.rts:start_map 1"));
    // Texts are freed once read; the records stay.
    ASSERT_EQ(ddf_sources.size(), 6u);
    for (const DDFFile &file : ddf_sources)
        EXPECT_TRUE(file.text.empty());
}

TEST_F(SourcesTest, ConvertedSourcesShareOneName)
{
    std::vector<ConvertedDDF> list = {{kDDFKindPlaylists, "<PLAYLISTS>"},
                                      {kDDFKindLanguages, "<LANGUAGES>"}};
    // The list order is kept in the queue: Playlists stays at index 0 although Languages will be
    // read before it. Sorting by kind happens when parsing, not when queueing.
    DDFQueueConvertedSources(list, "DEHACKED in my.wad");
    ASSERT_EQ(ddf_sources.size(), 2u);
    EXPECT_EQ(ddf_sources[0].kind, kDDFKindPlaylists);
    EXPECT_EQ(ddf_sources[1].source, "DEHACKED in my.wad");
    EXPECT_EQ(ddf_sources[1].text, "<LANGUAGES>");
}

TEST_F(SourcesTest, ConvertedSourcesAreReadWithStrictOffWhateverTheirName)
{
    // With strict errors on, an unknown command ends the program, as the last check of this test
    // shows. Getting a warning instead proves that strict was off during the read.
    strict_errors = true;
    // Converter output of a lump, a ".deh" file and a package entry alike.
    for (const char *source : {"DEHACKED in patch.wad", "patch.deh", "fix.bex in mod.zip"})
    {
        std::vector<ConvertedDDF> list = {{kDDFKindPlaylists, "<PLAYLISTS>[1] BOGUS = 1;"}};
        DDFQueueConvertedSources(list, source);
        ConsoleCapture console;
        DDFParseAllSources();
        EXPECT_THAT(console.Text(), HasSubstr("WARNING: Unknown playlist.ddf command: BOGUS\n"))
            << source;
        // The setting must be back on after parsing, or the sources read next would be treated
        // leniently too.
        EXPECT_TRUE(strict_errors);
        // Records stay queued after they are read, so they are removed here to give the next round
        // just its own source.
        ddf_sources.clear();
    }

    // A source the user wrote stays strict, even under a converter-like name.
    Queue(kDDFKindPlaylists, "<PLAYLISTS>[1] BOGUS = 1;", "DEHACKED in patch.wad");
    // Text and name equal those of the first loop round, and only the way of queueing differs. So
    // the leniency belongs to the queued record and not to its name.
    EXPECT_EXIT(DDFParseAllSources(), ::testing::ExitedWithCode(1),
                HasSubstr("Unknown playlist.ddf command: BOGUS"));
}

TEST_F(SourcesTest, FinishingWithoutLanguagesIsFatal)
{
    // The fatal call runs in a child process. The test process carries on with its tables
    // untouched and can queue what the finishing passes need.
    EXPECT_EXIT(DDFFinishAll(), ::testing::ExitedWithCode(1), HasSubstr("Missing languages !"));
    Queue(kDDFKindLanguages, "<LANGUAGES>[ENGLISH] A = \"b\";", "language.ldf");
    // The fonts and styles passes need a font and a DEFAULT style.
    Queue(kDDFKindFonts, "<FONTS>[F] PATCHES = A(65);", "fonts.ddf");
    Queue(kDDFKindStyles, "<STYLES>[DEFAULT] TEXT.FONT = F;", "styles.ddf");
    // Likewise the games and levels passes need a game and a level.
    Queue(kDDFKindGames, "<GAMES>[G] FIRSTMAP = M;", "games.ddf");
    Queue(kDDFKindLevels, "<LEVELS>[M] EPISODE = G;", "levels.ddf");
    DDFParseAllSources();
    DDFFinishAll();
    EXPECT_EQ(ddf_languages.GetChoiceCount(), 1);
}

TEST_F(SourcesTest, DumpTextWritesEveryLineToTheDebugFile)
{
    // debug_file is a global used by other code, so the old value is put back once the temporary
    // file is closed.
    FILE *saved = debug_file;
    debug_file = std::tmpfile();
    DDFDumpText("<THINGS>\n[A]\nB = 1;");
    // A stream that was just written must be repositioned before it is read, and this also brings
    // the reading back to the start.
    std::rewind(debug_file);
    char buffer[128] = {};
    const size_t size = std::fread(buffer, 1, sizeof(buffer) - 1, debug_file);
    std::fclose(debug_file);
    debug_file = saved;
    // The dump puts a newline in front of the first line and none after the last, which makes 20
    // bytes here.
    EXPECT_EQ(std::string(buffer, size), "\n<THINGS>\n[A]\nB = 1;");
}

TEST(NameHashTest, FoldsCaseAndDropsBlanksAndUnderscores)
{
    // The empty name gives the hash's starting value. A name made up of dropped characters must
    // give the same one, as the 255 blanks below do.
    EXPECT_EQ(DDFCreateStringHash(""), 0x811C9DC5u);
    EXPECT_EQ(DDFCreateStringHash("abc"), 0x634CAFEBu);
    EXPECT_EQ(DDFCreateStringHash("ABC"), 0x634CAFEBu);
    EXPECT_EQ(DDFCreateStringHash("A_B C"), 0x634CAFEBu);
    EXPECT_EQ(DDFCreateStringHash("MAIN_NEW_GAME"), DDFCreateStringHash("MainNewGame"));
    EXPECT_NE(DDFCreateStringHash("abd"), 0x634CAFEBu);
    // 255 is the greatest length accepted. Length is counted before blanks are dropped: 256 blanks
    // would add nothing to the hash, yet they are refused.
    EXPECT_EQ(DDFCreateStringHash(std::string(255, ' ')), 0x811C9DC5u);
    // Set before the death test, because the child process inherits the environment as it is at
    // that moment.
    setenv("MORVANE_NO_ERROR_BOX", "1", 1);
    EXPECT_EXIT(DDFCreateStringHash(std::string(256, ' ')), ::testing::ExitedWithCode(1),
                HasSubstr("exceeds 255 character limit."));
}
}  // namespace
