// Files: windows, memory blocks, stdio streams, seeking and whole-file loading.

#include "kri/file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "address_space_limit.h"
#include "kri/message.h"

namespace
{
// Each character shows its own offset: '0' to '9' are bytes 0 to 9 and 'A' to 'J' are 10 to 19. An
// expected string therefore tells which parent bytes were read.
const uint8_t kDigits[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                           'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};

// The string is cut to the count that ReadBytes reports, so a short read shows as a shorter string
// and a read at the end as an empty one.
std::string Read(File &file, unsigned int count)
{
    std::string bytes(count, '\0');
    bytes.resize(file.ReadBytes(bytes.data(), count));
    return bytes;
}

FILE *OpenTemporaryStream(const std::string &contents)
{
    FILE *stream = std::tmpfile();
    std::fwrite(contents.data(), 1, contents.size(), stream);
    // The stream was just written, so it has to be repositioned before it may be read, and the
    // tests expect to start at byte 0.
    std::rewind(stream);
    return stream;
}

// A file that promises more bytes than it delivers, as a truncated or failing stream does.
class ShortFile : public File
{
public:
    int Size() const override { return 10; }
    int Tell() const override { return 0; }
    // No position is kept, so each call hands out up to 4 bytes again. A request for 10 comes back
    // short, while one for 4 or fewer is met in full.
    unsigned int ReadBytes(void *dest, unsigned int count) override
    {
        const unsigned int given = count < 4 ? count : 4;
        std::memset(dest, 'x', given);
        return given;
    }
    unsigned int Write(const void *, unsigned int) override { return 0; }
    bool Seek(int, int) override { return true; }
};

TEST(SubFileTest, ReadsItsWindowAndStopsAtItsEnd)
{
    MemFile parent(kDigits, sizeof(kDigits));
    // The window covers parent bytes 5 to 14, '5' to 'E'. Its position 8 is parent byte 13, 'D',
    // so the later read of 5 gets only the two bytes left.
    SubFile window(&parent, 5, 10);
    EXPECT_EQ(window.Size(), 10);
    EXPECT_EQ(Read(window, 3), "567");
    EXPECT_EQ(window.Tell(), 3);

    ASSERT_TRUE(window.Seek(8, kSeekpointStart));
    EXPECT_EQ(Read(window, 5), "DE");
    EXPECT_EQ(window.Tell(), 10);

    // At the end a read returns 0 without touching the parent.
    ASSERT_TRUE(parent.Seek(3, kSeekpointStart));
    EXPECT_EQ(Read(window, 5), "");
    EXPECT_EQ(parent.Tell(), 3);
}

TEST(SubFileTest, WindowsSharingOneParentInterleave)
{
    MemFile parent(kDigits, sizeof(kDigits));
    // Both windows move the one parent position, so each must keep its own and put the parent back
    // there before reading. Without that, the second read of the first window would continue after
    // "AB".
    SubFile first(&parent, 0, 5);
    SubFile second(&parent, 10, 5);
    EXPECT_EQ(Read(first, 2), "01");
    EXPECT_EQ(Read(second, 2), "AB");
    EXPECT_EQ(Read(first, 2), "23");
    EXPECT_EQ(Read(second, 9), "CDE");
}

TEST(SubFileTest, WindowBeyondParentEndReadsNothingRatherThanStaleBytes)
{
    MemFile parent(kDigits, 4);
    // Leaves the parent on a readable byte. If the window ignored that its start at 10 can't be
    // reached, the read would return "123" from here.
    ASSERT_TRUE(parent.Seek(1, kSeekpointStart));
    SubFile outside(&parent, 10, 5);
    EXPECT_EQ(Read(outside, 5), "");
    EXPECT_EQ(outside.Tell(), 0);

    // Starts inside the 4-byte parent and runs past its end. The position advances by the 2 bytes
    // delivered, not by the 5 requested.
    SubFile overlapping(&parent, 2, 5);
    EXPECT_EQ(Read(overlapping, 5), "23");
    EXPECT_EQ(overlapping.Tell(), 2);
}

// Seeks on the windowed files, from position 4 of a 10-byte file.
struct SeekCase
{
    int offset;
    int seekpoint;
    bool succeeds;
    int position_after;
};

// Position 10, just past the last byte, is a valid target; 11 and -1 are not. The INT_MAX rows
// would overflow an int if the offset were simply added to 4 or 10. Seekpoints 3 and -1 name no
// origin. A refused seek must leave the position at 4.
const SeekCase kSeekCases[] = {
    {0, kSeekpointEnd, true, 10},
    {1, kSeekpointEnd, false, 4},
    {-10, kSeekpointEnd, true, 0},
    {-11, kSeekpointEnd, false, 4},
    {-1, kSeekpointStart, false, 4},
    {10, kSeekpointStart, true, 10},
    {11, kSeekpointStart, false, 4},
    {-4, kSeekpointCurrent, true, 0},
    {-5, kSeekpointCurrent, false, 4},
    {6, kSeekpointCurrent, true, 10},
    {7, kSeekpointCurrent, false, 4},
    {INT_MAX, kSeekpointCurrent, false, 4},
    {INT_MAX, kSeekpointEnd, false, 4},
    {INT_MIN, kSeekpointCurrent, false, 4},
    {0, 3, false, 4},
    {0, -1, false, 4},
};

// The file passed in must be exactly 10 bytes long, since the table's results depend on that size.
void ExpectSeeks(File &file)
{
    for (const SeekCase &c : kSeekCases)
    {
        // Each case starts from 4 again, so its result doesn't depend on where the previous one
        // ended.
        ASSERT_TRUE(file.Seek(4, kSeekpointStart));
        EXPECT_EQ(file.Seek(c.offset, c.seekpoint), c.succeeds)
            << "offset " << c.offset << " seekpoint " << c.seekpoint;
        EXPECT_EQ(file.Tell(), c.position_after)
            << "offset " << c.offset << " seekpoint " << c.seekpoint;
    }
}

TEST(SeekTest, SubFileSeeksStayWithinTheWindow)
{
    // The parent is longer than the window: window position 11 would be parent byte 14, which
    // exists. The refusals therefore have to come from the window's own bounds.
    MemFile parent(kDigits, sizeof(kDigits));
    SubFile window(&parent, 3, 10);
    ExpectSeeks(window);
}

TEST(SeekTest, MemFileSeeksStayWithinTheBlock)
{
    MemFile block(kDigits, 10);
    ExpectSeeks(block);
}

TEST(MemFileTest, EmptyBlockNeverReadsWhateverTheCopyFlag)
{
    for (const bool copy : {false, true})
    {
        // The block pointer is valid and only the length is 0, so bytes coming back would mean the
        // length was ignored. Position 0 is both start and end here, which is why seeking to the
        // end succeeds.
        MemFile empty(kDigits, 0, copy);
        EXPECT_EQ(empty.Size(), 0);
        EXPECT_EQ(Read(empty, 4), "");
        EXPECT_TRUE(empty.Seek(0, kSeekpointEnd));
        EXPECT_FALSE(empty.Seek(1, kSeekpointStart));
    }
}

TEST(MemFileTest, ReferenceSeesLaterChangesAndCopyDoesNot)
{
    uint8_t block[] = {'a', 'b', 'c'};
    MemFile reference(block, 3, false);
    MemFile copy(block, 3, true);
    // Changed after both files were built and before either is read, so only the file that still
    // refers to the block can see it.
    block[0] = 'z';
    EXPECT_EQ(Read(reference, 3), "zbc");
    EXPECT_EQ(Read(copy, 3), "abc");
    EXPECT_EQ(Read(copy, 3), "");
}

TEST(ANSIFileTest, WritesReadsAndReportsSizeWithoutMoving)
{
    ANSIFile file(std::tmpfile());
    EXPECT_EQ(file.Write("hello world", 11), 11u);
    // Besides setting the position, this seek is what C stdio requires between writing to a stream
    // and reading from it.
    ASSERT_TRUE(file.Seek(6, kSeekpointStart));
    // Size is asked for in mid-file, and the Tell that follows shows the position was still 6
    // afterwards.
    EXPECT_EQ(file.Size(), 11);
    EXPECT_EQ(file.Tell(), 6);
    EXPECT_EQ(Read(file, 20), "world");

    // 11 - 5 is 6, the 'w'. Reading two bytes moves to 8, and going back 2 returns to the same
    // letter.
    ASSERT_TRUE(file.Seek(-5, kSeekpointEnd));
    EXPECT_EQ(Read(file, 2), "wo");
    ASSERT_TRUE(file.Seek(-2, kSeekpointCurrent));
    EXPECT_EQ(Read(file, 1), "w");
    // Seeking past the end is left to stdio, where it succeeds.
    EXPECT_TRUE(file.Seek(5, kSeekpointEnd));
    EXPECT_EQ(file.Tell(), 16);
}

TEST(LoadIntoMemoryTest, ReadsFromThePositionAndAddsANul)
{
    MemFile file(kDigits, sizeof(kDigits));
    ASSERT_TRUE(file.Seek(15, kSeekpointStart));
    // With no limit given, the load takes what lies between the position and the end: 20 - 15 = 5
    // bytes, followed by the NUL that lets them be compared as a C string.
    std::unique_ptr<uint8_t[]> rest(file.LoadIntoMemory());
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(rest.get()), "FGHIJ");

    ASSERT_TRUE(file.Seek(2, kSeekpointStart));
    // The limit caps the load, and the position moves on by just the bytes loaded, from 2 to 5;
    // the added NUL doesn't count.
    std::unique_ptr<uint8_t[]> three(file.LoadIntoMemory(3));
    EXPECT_STREQ(reinterpret_cast<const char *>(three.get()), "234");
    EXPECT_EQ(file.Tell(), 5);
}

TEST(LoadIntoMemoryTest, ZeroBytesGiveALoneNul)
{
    MemFile file(kDigits, sizeof(kDigits));
    std::unique_ptr<uint8_t[]> nothing(file.LoadIntoMemory(0));
    // An empty result is still an allocated buffer, which keeps it distinct from the null that a
    // failed load returns.
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing[0], 0);
    EXPECT_EQ(file.Tell(), 0);

    MemFile empty(kDigits, 0);
    std::unique_ptr<uint8_t[]> from_empty(empty.LoadIntoMemory());
    ASSERT_NE(from_empty, nullptr);
    EXPECT_EQ(from_empty[0], 0);
}

// Stands at namespace scope because the sink is a plain function and can't carry a string of its
// own. Text is appended, so a repeated message would show up in the comparison.
std::string debug_text;
void CaptureConsole(const char *text)
{
    debug_text += text;
}

TEST(LoadIntoMemoryTest, PositionBeyondTheEndWarnsOnceAndGivesALoneNul)
{
    debug_text.clear();
    SetConsoleMessageSink(CaptureConsole);
    // A stdio file is needed here: it lets the position go to 7 in a 3-byte stream, where the
    // windowed files would refuse the seek.
    ANSIFile file(OpenTemporaryStream("abc"));
    ASSERT_TRUE(file.Seek(7, kSeekpointStart));
    std::unique_ptr<uint8_t[]> nothing(file.LoadIntoMemory());
    // Taken out before the checks on the result, so a failing ASSERT_NE can't return with the sink
    // still installed.
    SetConsoleMessageSink(nullptr);

    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing[0], 0);
    EXPECT_EQ(debug_text, "WARNING: File::LoadIntoMemory : position > length.\n");
}

TEST(LoadIntoMemoryTest, ShortReadGivesNullAndAnEmptyString)
{
    ShortFile file;
    // The file declares 10 bytes and delivers 4, so the load fails as a whole instead of returning
    // a partial buffer. With a limit of 4, the same file loads.
    EXPECT_EQ(file.LoadIntoMemory(), nullptr);
    EXPECT_EQ(file.LoadAsString(), "");
    std::unique_ptr<uint8_t[]> within(file.LoadIntoMemory(4));
    EXPECT_STREQ(reinterpret_cast<const char *>(within.get()), "xxxx");
}

// The buffer grows with what arrives: a file larger than the first piece comes whole, and one
// that declares the largest size but holds a few bytes fails without mapping that size.
TEST(LoadIntoMemoryTest, BufferGrowsWithTheBytesThatArrive)
{
    std::string contents(300000, '\0');
    // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern as it goes on,
    // so a piece copied to the wrong place is likely to differ.
    for (size_t i = 0; i < contents.size(); i++)
        contents[i] = static_cast<char>((i * 7 + i / 251) & 255);
    MemFile block(reinterpret_cast<const uint8_t *>(contents.data()),
                  static_cast<int>(contents.size()));
    std::unique_ptr<uint8_t[]> whole(block.LoadIntoMemory());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(whole.get()), contents.size()), contents);
    EXPECT_EQ(whole[contents.size()], 0);

    class ClaimsTheLargestSize : public ShortFile
    {
    public:
        // Only the declared size changes; the inherited ReadBytes still gives at most 4 bytes a
        // call.
        int Size() const override { return INT_MAX; }
    };
    // The statement runs in a child process, so the address space limit ends with it. Exit code 0
    // reports the expected null, and 2 a load that wrongly succeeded.
    EXPECT_EXIT(
        {
            LimitAddressSpaceGrowth(64 << 20);
            ClaimsTheLargestSize file;
            std::exit(file.LoadIntoMemory() == nullptr ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LoadAsStringTest, KeepsNulBytesAndStartsFromTheBeginning)
{
    // The explicit length keeps the embedded NULs; built from the literal alone, the string would
    // end after 'a'.
    const std::string contents("a\0b\0\0c", 6);
    ANSIFile file(OpenTemporaryStream(contents));
    // LoadAsString must go back to the start by itself, unlike LoadIntoMemory, which loads from
    // the current position. Without that, only the last two bytes would come back.
    ASSERT_TRUE(file.Seek(4, kSeekpointStart));
    EXPECT_EQ(file.LoadAsString(), contents);

    MemFile block(reinterpret_cast<const uint8_t *>(contents.data()), 6);
    EXPECT_EQ(block.LoadAsString(), contents);
}

class FileDeathTest : public ::testing::Test
{
protected:
    // Set before each test of this fixture, so the child process that runs a death statement
    // inherits it.
    void SetUp() override { setenv("MORVANE_NO_ERROR_BOX", "1", 1); }
};

TEST_F(FileDeathTest, IllegalANSIFileSeekpointIsFatal)
{
    // The same two values that make Seek return false on the windowed files end the process here.
    for (const int seekpoint : {3, -1})
    {
        EXPECT_EXIT(
            {
                ANSIFile file(std::tmpfile());
                file.Seek(0, seekpoint);
            },
            ::testing::ExitedWithCode(1), "ANSIFile::Seek : illegal seekpoint value.");
    }
}

TEST_F(FileDeathTest, WritingToReadOnlyFilesIsFatal)
{
    EXPECT_EXIT(
        {
            MemFile block(kDigits, 4);
            block.Write("x", 1);
        },
        ::testing::ExitedWithCode(1), "MemFile::Write called.");
    // The window is valid and the write would fit in it, so the refusal is for writing at all, not
    // for range.
    EXPECT_EXIT(
        {
            MemFile parent(kDigits, 4);
            SubFile window(&parent, 0, 2);
            window.Write("x", 1);
        },
        ::testing::ExitedWithCode(1), "SubFile::Write called.");
}

TEST_F(FileDeathTest, BadConstructionIsAnAssertion)
{
    MemFile parent(kDigits, 4);
    // The quoted text is the failed condition itself, so each pattern pins down which check fired.
    // Each call breaks one argument and keeps the others valid, so no other check can fire first.
    EXPECT_EXIT(SubFile(&parent, -1, 2), ::testing::ExitedWithCode(1), "'start_ >= 0'");
    EXPECT_EXIT(SubFile(&parent, 0, -2), ::testing::ExitedWithCode(1), "'length_ >= 0'");
    EXPECT_EXIT(SubFile(nullptr, 0, 2), ::testing::ExitedWithCode(1), "'parent_ != nullptr'");
    EXPECT_EXIT(MemFile(nullptr, 2), ::testing::ExitedWithCode(1), "'block'");
    EXPECT_EXIT(MemFile(kDigits, -1), ::testing::ExitedWithCode(1), "'len >= 0'");
    // A negative limit is refused outright; it is not taken to mean the whole file.
    EXPECT_EXIT(parent.LoadIntoMemory(-1), ::testing::ExitedWithCode(1), "'max_size >= 0'");
}
}  // namespace
