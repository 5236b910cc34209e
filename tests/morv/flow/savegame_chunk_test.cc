// The savegame chunk file: the bytes it writes, the encodings of its values, the verifier's
// answers to damaged files, and the safety of files being written (temporary names, write
// errors, a writer killed mid-write).

#include "morv/flow/savegame_chunk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "morv/flow/savegame_structures.h"
#include "morv/flow/savegame_test_support.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace
{
// Checks the savegame chunk file from outside and from inside: the bytes are taken apart with
// little-endian helpers and zlib itself, then read back through the SV_ reader. A file is a
// 16-byte header, chunks with a 12-byte header each, and a 16-byte trailer ending in an Adler-32
// sum. Tests of single values go through WriteOneChunk, EnterOneChunk and LeaveOneChunk, which
// share one.msv; tests of whole files save the global toy_world and damage copies of the result.
// The SV_ calls work on one current file, so opens, pushes, pops and closes must pair up in order.
// The last tests fork children that fail or die while writing.
uint32_t ReadU32(const std::string &bytes, size_t offset)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data()) + offset;
    return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// Writes the lowest byte first, so 0x12345678 becomes 78 56 34 12. The four bytes must already
// exist, because the string is not grown.
void StoreU32(std::string &bytes, size_t offset, uint32_t value)
{
    for (int index = 0; index < 4; index++)
        bytes[offset + index] = static_cast<char>(value >> (8 * index));
}

// One top-level chunk as the file stores it, and its content as the test inflates it.
struct StoredChunk
{
    std::string id;
    size_t offset = 0;  // of the id
    // Counts the payload as stored, without the 12 bytes of id and lengths.
    uint32_t file_len = 0;
    // The size after inflating; equal to file_len when the payload is stored raw.
    uint32_t orig_len = 0;
    std::string content;
};

// Walks the top-level chunks from offset 16 to the trailer with zlib's own inflater.
std::vector<StoredChunk> ReadStoredChunks(const std::string &bytes)
{
    std::vector<StoredChunk> chunks;
    size_t offset = 16;
    // The trailer's marker is what ends the walk, so this is for whole files, not for cut ones.
    while (bytes.compare(offset, 4, "ENDE") != 0)
    {
        StoredChunk chunk;
        chunk.id = bytes.substr(offset, 4);
        chunk.offset = offset;
        chunk.file_len = ReadU32(bytes, offset + 4);
        chunk.orig_len = ReadU32(bytes, offset + 8);
        const std::string stored = bytes.substr(offset + 12, chunk.file_len);
        // Equal lengths are the format's sign for a raw payload; there is no separate flag.
        if (chunk.file_len == chunk.orig_len)
        {
            chunk.content = stored;
        }
        else
        {
            chunk.content.resize(chunk.orig_len);
            // Goes in as the room available and comes out as the bytes produced, so the check
            // below catches a stream shorter than orig_len claims.
            uLongf length = chunk.orig_len;
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(&chunk.content[0]), &length,
                                 reinterpret_cast<const Bytef *>(stored.data()), stored.size()),
                      Z_OK);
            EXPECT_EQ(length, chunk.orig_len);
        }
        chunks.push_back(chunk);
        offset += 12 + chunk.file_len;
    }
    return chunks;
}

// The encoding of a string that is not null: a marker byte, a 16-bit length with the low byte
// first, then the text without a terminator. "GAME" gives AA 04 00 47 41 4D 45, 7 bytes. The text
// must not exceed 65535 bytes.
std::string StringBytes(const std::string &text)
{
    std::string bytes = "\xAA";
    bytes += static_cast<char>(text.size() & 0xFF);
    bytes += static_cast<char>(text.size() >> 8);
    return bytes + text;
}

class SavegameChunkTest : public SavegameTest
{
protected:
    // A file holding one top-level chunk "Test" filled by `fill`; returns its stored chunk.
    StoredChunk WriteOneChunk(const std::function<void()> &fill)
    {
        const std::string path = Path("one.msv");
        EXPECT_TRUE(SV_OpenWriteFile(path, kSavegameVersion));
        SV_PushWriteChunk("Test");
        fill();
        SV_PopWriteChunk();
        EXPECT_TRUE(SV_CloseWriteFile());
        const std::vector<StoredChunk> chunks = ReadStoredChunks(ReadBinaryFile(path));
        EXPECT_EQ(chunks.size(), 1u);
        // The size check above does not stop the function, so an empty result is returned here to
        // avoid indexing an empty vector.
        return chunks.empty() ? StoredChunk() : chunks[0];
    }

    // Opens the file of WriteOneChunk and enters its chunk, for reading values back.
    void EnterOneChunk()
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(OpenAndVerify(Path("one.msv")));
        // Four letters and the terminator that the string comparison needs.
        char id[5];
        ASSERT_TRUE(SV_GetMarker(id));
        ASSERT_STREQ(id, "Test");
        SV_PushReadChunk(id);
    }

    void LeaveOneChunk()
    {
        // The chunk is left before its file is closed, the reverse of the order in EnterOneChunk.
        SV_PopReadChunk();
        SV_CloseReadFile();
    }

    // A good toy savegame with some records, for the damage cases.
    std::string WriteGoodFile()
    {
        // The three counts differ, so a test can tell from a stored count which array it is
        // looking at.
        toy_world.players.resize(2);
        toy_world.players[0].health = 100;
        toy_world.sliders.resize(3);
        toy_world.planes.resize(1);
        EXPECT_TRUE(WriteToySavegame(Path("good.msv")));
        return ReadBinaryFile(Path("good.msv"));
    }
};

TEST_F(SavegameChunkTest, ToySavegameBytesHoldHeaderChunksAndChecksummedTrailer)
{
    const std::string bytes = WriteGoodFile();
    // Header and trailer take 16 bytes each, so a file with content is longer than 32.
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 8), "MorvSave");
    // The length is given because the last byte is a zero, which would end the literal early.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x1A\x0D\x0A\x00", 4));
    EXPECT_EQ(ReadU32(bytes, 12), 236u);

    const std::vector<StoredChunk> chunks = ReadStoredChunks(bytes);
    std::vector<std::string> ids;
    for (const StoredChunk &chunk : chunks)
    {
        ids.push_back(chunk.id);
        // Holds for the size before compression; file_len may be any number up to orig_len.
        EXPECT_EQ(chunk.orig_len % 4, 0u) << chunk.id;
        EXPECT_EQ(chunk.content.size(), chunk.orig_len) << chunk.id;
        EXPECT_LE(chunk.file_len, chunk.orig_len) << chunk.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"Glob", "Stru", "Stru", "Stru", "Stru", "Arry", "Arry",
                                             "Arry", "Data", "Data", "Data"}));
    // The globals start with GAME's "Vari" chunk; the first struct is the first linked.
    EXPECT_EQ(chunks[0].content.substr(0, 4), "Vari");
    // A chunk inside another has an 8-byte header, the id and one length, so the string starts at
    // offset 8.
    EXPECT_EQ(chunks[0].content.substr(8, 7), StringBytes("GAME"));
    // The first 4 bytes are the field count. The two strings take 3 + 13 = 16 and 3 + 4 = 7 bytes,
    // and the rest is compared with itself, so this checks just the names.
    EXPECT_EQ(chunks[1].content.substr(4), StringBytes("slider_move_t") + StringBytes("pmov") +
                                               chunks[1].content.substr(4 + 16 + 7));
    EXPECT_EQ(ReadU32(chunks[1].content, 0), 2u);  // tag and speed
    // One "Glob" and four "Stru" chunks come first, so index 5 is the first "Arry"; the three
    // "Arry" chunks put its "Data" at index 8.
    EXPECT_EQ(ReadU32(chunks[5].content, 0), 3u);  // three sliders
    EXPECT_EQ(chunks[8].content.substr(0, 10), StringBytes("sliders"));
    EXPECT_EQ(chunks[8].content.substr(10, 4), "pmov");
    // Each slider element: its tag (4 bytes) and speed (6 bytes), padded to 12.
    EXPECT_EQ(ReadU32(chunks[8].content, 14), 12u);

    const size_t trailer = bytes.size() - 16;
    EXPECT_EQ(bytes.substr(trailer, 12), "ENDEMorvSave");
    // Adler-32 starts from the value zlib returns for a null buffer. The sum covers everything but
    // its own four bytes, including the trailer's marker and magic.
    const uint32_t expected_sum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.data()),
                static_cast<uInt>(bytes.size() - 4));
    EXPECT_EQ(ReadU32(bytes, bytes.size() - 4), expected_sum);

    ASSERT_TRUE(OpenAndVerify(Path("good.msv")));
    char id[5];
    EXPECT_TRUE(SV_GetMarker(id));  // positioned at offset 16
    EXPECT_STREQ(id, "Glob");
    SV_SkipReadChunk(id);
    SV_CloseReadFile();
}

TEST_F(SavegameChunkTest, DamagedFilesAreRefusedWithAMessage)
{
    const std::string good = WriteGoodFile();
    const std::vector<StoredChunk> chunks = ReadStoredChunks(good);
    // Offsets from here reach the chunk's fields: the id at 0, file_len at 4, orig_len at 8 and
    // the payload at 12.
    const size_t first = chunks[0].offset;
    struct Case
    {
        const char *what;
        std::function<void(std::string &)> damage;
        const char *message;  // a regular expression
    };
    // Each edit also spoils the checksum, yet bad markers, sizes and trailers are reported by
    // their own messages. So the verifier has to check the structure before it compares the sum,
    // and the plain "Bad CRC" is left for damage that keeps the structure intact.
    const Case cases[] = {
        {"flipped payload byte", [&](std::string &b) { b[first + 12 + 3] ^= 0x40; },
         "LOADGAME: Verify failed: Bad CRC: [0-9A-F]{8} != [0-9A-F]{8}"},
        {"bad start marker", [&](std::string &b) { b[first] = 0x01; },
         "LOADGAME: Verify failed: Invalid start marker: 01 6C 6F 62"},
        {"orig_len not a multiple of 4",
         [&](std::string &b) { StoreU32(b, first + 8, chunks[0].orig_len + 1); },
         "LOADGAME: Verify failed: Chunk has bad size: \\(file=[0-9]+ orig=[0-9]+\\)"},
        {"file_len above the bound",
         [&](std::string &b) {
             // One byte more than the largest stored size allowed for this orig_len.
             StoreU32(b, first + 4,
                      static_cast<uint32_t>(SV_ChunkStoredBound(chunks[0].orig_len)) + 1);
         },
         "LOADGAME: Verify failed: Chunk has bad size"},
        {"bad magic", [](std::string &b) { b[0] = 'N'; }, "LOADGAME: Bad magic in savegame file"},
        {"bad trailer", [](std::string &b) { b[b.size() - 10] = 'x'; },
         "LOADGAME: Verify failed: Bad trailer\\."},
        {"bad stored sum", [](std::string &b) { b[b.size() - 1] ^= 1; },
         "LOADGAME: Verify failed: Bad CRC"},
    };
    for (const Case &c : cases)
    {
        std::string bytes = good;
        c.damage(bytes);
        WriteBinaryFile(Path("bad.msv"), bytes);
        // Without this, text left by an earlier case could satisfy the match below.
        messages.Clear();
        EXPECT_FALSE(OpenAndVerify(Path("bad.msv"))) << c.what;
        EXPECT_THAT(messages.Text(), ::testing::ContainsRegex(c.message)) << c.what;
        // Still -1, so the refusal came before a loader created players.
        EXPECT_EQ(toy_world.created_players, -1) << c.what;
    }
    EXPECT_FALSE(SV_OpenReadFile(Path("missing.msv")));
}

// Stores the Adler-32 of everything before it again, so damage passes verification.
void ResealChecksum(std::string &bytes)
{
    // Must run after the damage is done, since it sums the bytes as they then stand. It replaces
    // just the last four bytes, so the trailer's marker and magic stay.
    StoreU32(bytes, bytes.size() - 4,
             adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.data()),
                     static_cast<uInt>(bytes.size() - 4)));
}

// Does for a given path what EnterOneChunk does for one.msv, but without assertions. If
// verification fails it returns with no chunk entered.
void EnterFirstChunk(const std::string &path)
{
    if (!OpenAndVerify(path))
        return;
    char id[5];
    SV_GetMarker(id);
    SV_PushReadChunk(id);
}

// The payload's damage is reported as the file's corruption: the chunk is entered empty and
// every read gives zeros, so the loaders end and the program goes on.
TEST_F(SavegameChunkTest, DamageBehindAValidChecksumIsReportedOnceLoadingBegins)
{
    // Zeros compress well, which the test needs: a raw payload would not go through zlib, and
    // neither kind of damage would show.
    const StoredChunk packed = WriteOneChunk(
        []
        {
            for (int index = 0; index < 4096; index++)
                SV_PutByte(0);
        });
    ASSERT_LT(packed.file_len, packed.orig_len);
    const std::string good = ReadBinaryFile(Path("one.msv"));
    struct Case
    {
        const char *what;
        std::function<void(std::string &)> damage;
    };
    // The first case breaks the first payload byte, where the zlib stream begins. The second
    // claims 0x7FFFFFFC bytes, a multiple of 4 that passes the size check, while the stream holds
    // 4096.
    const Case cases[] = {
        {"broken zlib stream", [](std::string &b) { b[16 + 12] ^= 0xFF; }},
        {"size beyond what the stream can hold",
         [](std::string &b) { StoreU32(b, 16 + 8, 0x7FFFFFFC); }},
    };
    for (const Case &c : cases)
    {
        std::string bytes = good;
        c.damage(bytes);
        ResealChecksum(bytes);
        WriteBinaryFile(Path("sealed.msv"), bytes);
        // The whole text is compared, so a second message from the reads that follow would fail
        // the test.
        EXPECT_EQ(CorruptionReportedBy(
                      [this]
                      {
                          EnterFirstChunk(Path("sealed.msv"));
                          EXPECT_EQ(SV_RemainingChunkSize(), 0);
                          EXPECT_EQ(SV_GetInt(), 0u);
                          // The pop still has to work, because the failed chunk was entered and
                          // merely has no content.
                          SV_PopReadChunk();
                          SV_CloseReadFile();
                      }),
                  "LOADGAME: ReadChunk [Test] failed: ZLIB uncompress error.\n")
            << c.what;
    }
}

TEST_F(SavegameChunkTest, FileCutAnywhereFailsVerificationAndTheProgramGoesOn)
{
    const std::string good = WriteGoodFile();
    const std::vector<StoredChunk> chunks = ReadStoredChunks(good);
    // Inside the header, a chunk header, a payload and the trailer, then spread evenly.
    std::vector<size_t> cuts = {0,
                                5,
                                12,
                                16,
                                chunks[0].offset + 2,
                                chunks[0].offset + 9,
                                chunks[1].offset + 12 + chunks[1].file_len / 2,
                                good.size() - 16,
                                good.size() - 9,
                                good.size() - 1};
    // The ten cuts above make the loop start at 10/50 of the file, and it ends at 49/50. The size
    // of the list serves as the counter, so each push moves the next cut along.
    while (cuts.size() < 50)
        cuts.push_back(cuts.size() * good.size() / 50);
    for (const size_t cut : cuts)
    {
        WriteBinaryFile(Path("cut.msv"), good.substr(0, cut));
        messages.Clear();
        EXPECT_FALSE(OpenAndVerify(Path("cut.msv"))) << "cut at " << cut;
        EXPECT_THAT(messages.Text(), HasSubstr("LOADGAME:")) << "cut at " << cut;
    }
    // The uncut file still passes, so the refusals above come from the cuts.
    EXPECT_TRUE(OpenAndVerify(Path("good.msv")));
    SV_CloseReadFile();
}

TEST_F(SavegameChunkTest, ValuesHaveTheirEncodings)
{
    struct Case
    {
        const char *what;
        std::function<void()> write;
        std::string bytes;  // the chunk's content before padding
    };
    // A float is a 16-bit exponent plus 256, then a 32-bit mantissa scaled by 2^30. For 1.0 that
    // is 0.5 * 2^1: exponent 257 (01 01) and mantissa 0x20000000. For -0.75 the exponent is 256
    // (00 01) and the mantissa -0x30000000, stored as 0xD0000000. NaN and the infinities are
    // written as plain zero. Strings with zero bytes need their length spelled out, or the literal
    // would stop at the first one.
    const Case cases[] = {
        {"1.0", [] { SV_PutFloat(1.0f); }, std::string("\x01\x01\x00\x00\x00\x20", 6)},
        {"-0.75", [] { SV_PutFloat(-0.75f); }, std::string("\x00\x01\x00\x00\x00\xD0", 6)},
        {"0", [] { SV_PutFloat(0.0f); }, std::string("\x00\x01\x00\x00\x00\x00", 6)},
        // Read as 0 by a reader that does not know the sign.
        {"-0", [] { SV_PutFloat(-0.0f); }, std::string("\x00\x00\x00\x00\x00\x00", 6)},
        {"NaN", [] { SV_PutFloat(std::nanf("")); }, std::string("\x00\x01\x00\x00\x00\x00", 6)},
        {"infinity", [] { SV_PutFloat(std::numeric_limits<float>::infinity()); },
         std::string("\x00\x01\x00\x00\x00\x00", 6)},
        {"-infinity", [] { SV_PutFloat(-std::numeric_limits<float>::infinity()); },
         std::string("\x00\x01\x00\x00\x00\x00", 6)},
        {"empty string", [] { SV_PutString(""); }, std::string("\xAA\x00\x00", 3)},
        {"null string", [] { SV_PutString(nullptr); }, "\xDE"},
        {"short and int",
         []
         {
             SV_PutShort(0x1234);
             SV_PutInt(0xA1B2C3D4);
         },
         "\x34\x12\xD4\xC3\xB2\xA1"},
        {"nested chunk",
         []
         {
             // The nested chunk stores one length, 4, which counts its padding: 8 bytes of header
             // and 4 of content make 12.
             SV_PushWriteChunk("Nest");
             SV_PutByte(7);
             SV_PopWriteChunk();
         },
         std::string("Nest\x04\x00\x00\x00\x07\x00\x00\x00", 12)},
    };
    for (const Case &c : cases)
    {
        const StoredChunk chunk = WriteOneChunk(c.write);
        EXPECT_EQ(chunk.content.substr(0, c.bytes.size()), c.bytes) << c.what;
        // Rounds up to a multiple of 4: 6 bytes become 8, and 12 stay 12.
        EXPECT_EQ(chunk.orig_len, (c.bytes.size() + 3) / 4 * 4) << c.what;
        EXPECT_EQ(chunk.content.substr(c.bytes.size()),
                  std::string(chunk.orig_len - c.bytes.size(), '\0'))
            << c.what;
    }
}

TEST_F(SavegameChunkTest, ValuesReadBackAsWritten)
{
    // Covers both signs, both zeros and very small and large exponents. Equality is exact because
    // a float's 24-bit mantissa fits the stored one.
    const float floats[] = {1.0f, -0.75f, 0.0f, -0.0f, 3.14159f, -1e-30f, 1e30f, 65536.5f};
    WriteOneChunk(
        [&]
        {
            for (const float value : floats)
                SV_PutFloat(value);
            SV_PutString("");
            SV_PutString(nullptr);
            SV_PutString("E1M1");
            SV_PutAngle(0xFEDCBA98);
        });
    EnterOneChunk();
    for (const float value : floats)
    {
        const float read = SV_GetFloat();
        EXPECT_EQ(read, value);
        // Needed for -0, which compares equal to 0 above.
        EXPECT_EQ(std::signbit(read), std::signbit(value)) << value;
    }
    // An empty string comes back as an allocated "", which the caller frees, while a null string
    // comes back as a null pointer. The two must stay distinct.
    char *empty = SV_GetString();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    SV_FreeString(empty);
    EXPECT_EQ(SV_GetString(), nullptr);
    char *name = SV_GetString();
    EXPECT_STREQ(name, "E1M1");
    SV_FreeString(name);
    EXPECT_EQ(SV_GetAngle(), 0xFEDCBA98u);
    EXPECT_LT(SV_RemainingChunkSize(), 4);  // the padding
    LeaveOneChunk();
}

TEST_F(SavegameChunkTest, OverlongStringIsCutWithAWarning)
{
    const std::string text(70000, 'q');
    const StoredChunk chunk = WriteOneChunk([&] { SV_PutString(text.c_str()); });
    // The length field has 16 bits, so the text is cut to 0xFFFF = 65535 characters and the last
    // 4465 are dropped.
    EXPECT_EQ(chunk.content.substr(0, 3), "\xAA\xFF\xFF");
    EXPECT_THAT(messages.Text(), HasSubstr("WARNING:"));
    EnterOneChunk();
    char *read = SV_GetString();
    EXPECT_EQ(std::string(read), std::string(65535, 'q'));
    SV_FreeString(read);
    LeaveOneChunk();
}

TEST_F(SavegameChunkTest, EmptyAndIncompressibleChunksAreStoredRaw)
{
    const StoredChunk empty = WriteOneChunk([] {});
    // Both lengths are zero and so equal, which makes a reader take the chunk as raw and leave
    // zlib out.
    EXPECT_EQ(empty.file_len, 0u);
    EXPECT_EQ(empty.orig_len, 0u);

    // The fixed seed gives the same noise on each run. Its 4096 bytes are a multiple of 4, so no
    // padding gets in the way of the comparison below.
    std::mt19937 random(7);
    std::string noise(4096, 0);
    for (char &byte : noise)
        byte = static_cast<char>(random());
    const StoredChunk raw = WriteOneChunk(
        [&]
        {
            for (const char byte : noise)
                SV_PutByte(static_cast<uint8_t>(byte));
        });
    // Noise does not shrink under zlib, so the writer keeps the original bytes.
    EXPECT_EQ(raw.file_len, raw.orig_len);
    EXPECT_EQ(raw.content, noise);

    const StoredChunk packed = WriteOneChunk(
        []
        {
            for (int index = 0; index < 4096; index++)
                SV_PutByte(0x55);
        });
    EXPECT_LT(packed.file_len, packed.orig_len);
    EXPECT_EQ(packed.content, std::string(4096, 0x55));
    EnterOneChunk();
    // Counts inflated bytes, not the fewer bytes that the file holds.
    EXPECT_EQ(SV_RemainingChunkSize(), 4096);
    LeaveOneChunk();
}

// The verifier refuses a file_len above this bound, so the bound has to leave room for the longest
// output zlib may give for a size.
TEST_F(SavegameChunkTest, StoredBoundLiesAboveZlibBound)
{
    for (const uint64_t size :
         {0ull, 1ull, 4ull, 100ull, 31743ull, 31744ull, 65536ull, 1000000ull, 123456789ull})
        EXPECT_GE(SV_ChunkStoredBound(size), compressBound(size)) << size;
}

// The outer "Test" counts as a level, so the loop adds levels - 1 more. Nothing is popped, which
// suits a call expected to exit.
void PushNested(int levels)
{
    SV_PushWriteChunk("Test");
    for (int level = 1; level < levels; level++)
        SV_PushWriteChunk("Nest");
}

TEST_F(SavegameChunkTest, SixteenNestedChunksWorkAndSeventeenStop)
{
    const StoredChunk chunk = WriteOneChunk(
        []
        {
            // WriteOneChunk has already pushed "Test", so these 15 reach the limit of 16.
            for (int level = 1; level < 16; level++)
                SV_PushWriteChunk("Nest");
            SV_PutByte(1);
            for (int level = 1; level < 16; level++)
                SV_PopWriteChunk();
        });
    // Fifteen nested headers of 8 bytes and one byte padded to 4 give 124. The header of "Test"
    // itself is not part of its content.
    EXPECT_EQ(chunk.orig_len, 15u * 8 + 4);

    // Opened here so that the child process of each exit check inherits an open file. Pushes made
    // in a child do not reach this process, so the pop below finds no open chunk and the final
    // close still succeeds.
    ASSERT_TRUE(SV_OpenWriteFile(Path("deep.msv"), kSavegameVersion));
    EXPECT_EXIT(PushNested(17), ::testing::ExitedWithCode(1),
                "SV_PushWriteChunk: Too many Pushes \\(missing Pop somewhere\\)\\.");
    EXPECT_EXIT(SV_PopWriteChunk(), ::testing::ExitedWithCode(1),
                "SV_PopWriteChunk: Too many Pops \\(missing Push somewhere\\)\\.");
    EXPECT_TRUE(SV_CloseWriteFile());
}

TEST_F(SavegameChunkTest, SlopesRoundTripAndSteepSlopesAreClamped)
{
    // Angles divide the full circle into 2^32 steps, so one degree is about 11930465 of them.
    constexpr double kDegree = 4294967296.0 / 360.0;
    struct Case
    {
        double degrees;
        double expected;  // what reads back, in degrees
    };
    // A slope cannot tell an angle from its opposite, so just the range from 270 through 0 to 90
    // survives. Angles past 90 up to 180 are clamped to 90, so 135 reads back as 90; those between
    // 180 and 270 go to 270, as 200 does.
    const Case cases[] = {{0, 0},    {45, 45},  {89.9, 89.9}, {300, 300}, {90, 90},
                          {135, 90}, {180, 90}, {200, 270},   {270, 270}};
    std::vector<BAMAngle> angles;
    for (const Case &c : cases)
        angles.push_back(static_cast<BAMAngle>(c.degrees * kDegree));
    WriteOneChunk(
        [&]
        {
            for (size_t index = 0; index < angles.size(); index++)
                SR_PutAngleToSlope(angles.data(), static_cast<int>(index));
        });
    EnterOneChunk();
    std::vector<BAMAngle> read(angles.size());
    for (size_t index = 0; index < angles.size(); index++)
        SR_GetAngleFromSlope(read.data(), static_cast<int>(index));
    LeaveOneChunk();
    // The tolerance allows for what the trip through a slope loses in precision.
    for (size_t index = 0; index < angles.size(); index++)
        EXPECT_NEAR(read[index] / kDegree, cases[index].expected, 0.01) << cases[index].degrees;
}

TEST_F(SavegameChunkTest, FileIsWrittenUnderATemporaryNameAndReplacesTheOldOne)
{
    const std::string path = Path("head.msv");
    toy_world.players.resize(1);
    ASSERT_TRUE(WriteToySavegame(path));
    const std::string first = ReadBinaryFile(path);

    ASSERT_TRUE(SV_OpenWriteFile(path, kSavegameVersion));
    EXPECT_TRUE(TestPathExists(path + ".tmp"));
    EXPECT_EQ(ReadBinaryFile(path), first);  // untouched while the new one is written
    SV_PushWriteChunk("Test");
    SV_PutInt(5);
    SV_PopWriteChunk();
    // The close is what puts the new file in place: after it the temporary name is gone and the
    // real name holds the new content.
    EXPECT_TRUE(SV_CloseWriteFile());
    EXPECT_FALSE(TestPathExists(path + ".tmp"));
    EXPECT_NE(ReadBinaryFile(path), first);
    EXPECT_TRUE(OpenAndVerify(path));
    SV_CloseReadFile();

    messages.Clear();
    // A folder that does not exist makes the open itself fail, with a message and a false result
    // instead of an exit.
    EXPECT_FALSE(SV_OpenWriteFile(Path("no/such/folder/head.msv"), kSavegameVersion));
    EXPECT_THAT(messages.Text(), HasSubstr("SAVEGAME: Couldn't open file: "));
}

// Fills the toy world with `players` players of varied data (about 1.5 KB each).
void FillLargeToyWorld(int players, uint32_t seed)
{
    toy_world.players.resize(players);
    // Random values compress poorly, so the file stays large; the seed makes the data repeatable.
    std::mt19937 random(seed);
    for (ToyPlayer &player : toy_world.players)
    {
        player.health = static_cast<int>(random());
        for (ToyWeapon &weapon : player.weapons)
            weapon.ammo = static_cast<int>(random());
    }
}

TEST_F(SavegameChunkTest, WriteErrorReportsFailureAndKeepsTheOldFile)
{
    const std::string path = Path("head.msv");
    toy_world.players.resize(1);
    ASSERT_TRUE(WriteToySavegame(path));
    const std::string old_file = ReadBinaryFile(path);

    // The size limit belongs to a process, so it is set in a child and cannot disturb the other
    // tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Going over the limit raises this signal, which would end the child. Ignored, it lets the
        // write return an error that the savegame code can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        // At about 1.5 KB a player, 200 players come to some 300 KB, far over the limit of 8192
        // bytes.
        FillLargeToyWorld(200, 1);
        // Leaves without running the exit handlers copied from the test program. The code 7 stands
        // for the expected failure.
        _exit(WriteToySavegame(path) ? 0 : 7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child must have ended by itself; after death by a signal there would be no exit status
    // to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);  // SV_CloseWriteFile returned false
    EXPECT_EQ(ReadBinaryFile(path), old_file);
    // A failed write also clears away its temporary file.
    EXPECT_FALSE(TestPathExists(path + ".tmp"));
}

TEST_F(SavegameChunkTest, WriterKilledMidWriteLeavesThePreviousFileWhole)
{
    const std::string path = Path("head.msv");
    toy_world.players.resize(1);
    ASSERT_TRUE(WriteToySavegame(path));
    std::mt19937 random(11);
    for (int round = 0; round < 12; round++)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Some 4.5 MB per save keeps the child busy writing for much of its life. The round as
            // seed gives each round different data.
            FillLargeToyWorld(3000, round);
            // Saves over and over until the kill, so the signal can land at any point, including
            // the moment the files are swapped.
            for (;;)
                WriteToySavegame(path);
        }
        // A delay below 0.4 seconds from a seeded generator varies where the kill lands.
        usleep(random() % 400000);
        kill(child, SIGKILL);
        // Waits until the writer is really gone, so the file cannot change while it is being
        // verified.
        waitpid(child, nullptr, 0);
        // Either the previous file or a complete newer one is acceptable, so the test verifies the
        // file instead of comparing its bytes. The path is kept between rounds, so the next writer
        // also has to cope with a temporary file left by a killed one.
        if (OpenAndVerify(path))
            SV_CloseReadFile();
        else
            ADD_FAILURE() << "round " << round << ": " << messages.Text();
    }
}
}  // namespace
