// The bit buffer: big-endian bit reads, start codes at the end of the data, the code-tree
// walk, the growth of written buffers and the seeking rules of each mode.

#include "mpeg/mpeg_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "mpeg/mpeg_bits.h"

using mpeg::MpegBuffer;

namespace
{
// Drives the bit buffer in each of its modes: fixed memory, ring, appending and file. Each test
// creates its own buffer, moves it through reads, searches and seeks, and destroys it at the end,
// so nothing is shared. Where the buffer lies over a vector, the vector is a local that outlives
// it. Many expectations depend on the position the previous call left, so the order of calls
// within a test matters.
TEST(MpegBuffer, ReadsBitsMostSignificantFirstAndZerosPastTheEnd)
{
    std::vector<uint8_t> bytes = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
    MpegBuffer *buffer = BufferOver(bytes);
    EXPECT_EQ(buffer->Read(1), 1);
    // 0xA5 is 1010 0101: after the first 1 come 010, which is 2, then 0101 joined to 0011 of the
    // next byte, 0x53. The 20 bits after that end exactly at bit 32, leaving one byte.
    EXPECT_EQ(buffer->Read(3), 0x2);
    EXPECT_EQ(buffer->Read(8), 0x53);
    EXPECT_EQ(buffer->Read(20), 0xCFF01);
    EXPECT_EQ(buffer->Peek(8), 0x80);
    EXPECT_TRUE(buffer->Has(8));
    EXPECT_FALSE(buffer->Has(9));
    // The end is reported after the failed request for nine bits, although eight are still unread.
    EXPECT_TRUE(buffer->HasEnded());
    // Eight real bits followed by 17 zeros, hence the shift by 17.
    EXPECT_EQ(buffer->Read(25), 0x80 << 17);
    EXPECT_EQ(buffer->Read(16), 0);
    EXPECT_EQ(buffer->GetRemaining(), 0u);
    MpegBuffer::Destroy(buffer);
}

TEST(MpegBuffer, StartCodeNeedsOneByteAfterIt)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int first;
        int second;
    };
    const Case cases[] = {
        {{0x12, 0, 0, 1, 0xB3, 0x00}, 0xB3, -1},
        {{0x12, 0, 0, 1, 0xB3}, -1, -1},             // the code byte is the last byte
        {{0, 0, 1, 0xBA, 0x44, 0, 0, 1}, 0xBA, -1},  // 00 00 01 in the last three bytes
        {{0, 0, 1, 0xBA, 0, 0, 1, 0xE0, 0x0F}, 0xBA, 0xE0},
    };
    for (const Case &form : cases)
    {
        std::vector<uint8_t> bytes = form.bytes;
        MpegBuffer *buffer = BufferOver(bytes);
        EXPECT_EQ(buffer->NextStartCode(), form.first);
        EXPECT_EQ(buffer->NextStartCode(), form.second);
        // Only a failed search ends the buffer; in the last case the second code is found and a
        // byte remains.
        EXPECT_EQ(buffer->HasEnded(), form.second == -1);
        MpegBuffer::Destroy(buffer);
    }
}

TEST(MpegBuffer, HasStartCodeLooksAheadWithoutMoving)
{
    std::vector<uint8_t> bytes = {0x77, 0, 0, 1, 0x00, 0x11, 0, 0, 1, 0xB3, 0x22};
    MpegBuffer *buffer = BufferOver(bytes);
    // Leaves the position inside a byte, so the look-ahead must restore the exact bit and not just
    // the byte.
    buffer->Read(3);
    EXPECT_TRUE(buffer->HasStartCode(0xB3));
    EXPECT_FALSE(buffer->HasStartCode(0xB8));
    EXPECT_EQ(buffer->bit_index(), 3u);
    // The search passes over the start code 0x00 at byte 1. The wanted one fills bytes 6 to 9, so
    // the position after it is 10.
    EXPECT_EQ(buffer->FindStartCode(0xB3), 0xB3);
    EXPECT_EQ(buffer->Tell(), 10u);
    MpegBuffer::Destroy(buffer);
}

TEST(MpegBuffer, SkipBytesAlignsAndCounts)
{
    std::vector<uint8_t> bytes = {0x80, 0xFF, 0xFF, 0xFF, 0x42};
    MpegBuffer *buffer = BufferOver(bytes);
    buffer->Read(1);
    // The seven bits left in the first byte are dropped by the alignment and not counted.
    EXPECT_EQ(buffer->SkipBytes(0xFF), 3);
    EXPECT_EQ(buffer->Read(8), 0x42);
    EXPECT_EQ(buffer->SkipBytes(0xFF), 0);
    MpegBuffer::Destroy(buffer);
}

TEST(MpegBuffer, ReadVlcWalksTheTree)
{
    // Codes: 1 -> 7, 01 -> -3, 001 -> 5, 000 -> invalid.
    const mpeg::MpegVlc table[] = {{2, 0}, {0, 7}, {4, 0}, {0, -3}, {-1, 0}, {0, 5}};
    // Entries come in pairs, and the bit read picks one of the pair. A positive first field is the
    // index of the next pair, 0 ends with the second field as value, and -1 is invalid. For 01,
    // bit 0 leads to index 2 and bit 1 picks entry 3, which is -3.
    std::vector<uint8_t> bytes = {0xA4, 0x00};  // 1 01 001 000 ...
    MpegBuffer *buffer = BufferOver(bytes);
    EXPECT_EQ(buffer->ReadVlc(table), 7);
    EXPECT_EQ(buffer->ReadVlc(table), -3);
    EXPECT_EQ(buffer->ReadVlc(table), 5);
    EXPECT_EQ(buffer->ReadVlc(table), 0);
    // 1 + 2 + 3 + 3 bits: the invalid code's bits are consumed as well.
    EXPECT_EQ(buffer->bit_index(), 9u);
    MpegBuffer::Destroy(buffer);
}

TEST(MpegBuffer, RingGrowsToTheDoublingThatFitsAndDropsReadBytes)
{
    MpegBuffer *buffer = MpegBuffer::CreateWithCapacity(4);
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(buffer->Write(bytes.data(), 3), 3u);
    EXPECT_EQ(buffer->Read(8), 1);
    // Two bytes held after the read one is dropped; 2 + 17 bytes fit only in 32.
    EXPECT_EQ(buffer->Write(bytes.data(), 17), 17u);
    EXPECT_EQ(buffer->GetSize(), 19u);
    // Dropping the read byte makes positions count from the first byte still held.
    EXPECT_EQ(buffer->Tell(), 0u);
    EXPECT_EQ(buffer->Read(8), 2);
    EXPECT_EQ(buffer->Read(8), 3);
    EXPECT_EQ(buffer->Read(8), 1);
    // A ring seeks only to 0; elsewhere it only clears the end.
    buffer->Has(1000);
    buffer->Seek(5);
    EXPECT_EQ(buffer->Tell(), 3u);
    buffer->Seek(0);
    EXPECT_EQ(buffer->GetSize(), 0u);
    MpegBuffer::Destroy(buffer);
}

TEST(MpegBuffer, FixedMemoryRefusesWritesAndAppendKeepsEverything)
{
    std::vector<uint8_t> bytes = {9, 8, 7};
    MpegBuffer *fixed = BufferOver(bytes);
    EXPECT_EQ(fixed->Write(bytes.data(), 3), 0u);
    fixed->Seek(2);
    EXPECT_EQ(fixed->Read(8), 7);
    fixed->Seek(3);  // outside the held data: nothing moves
    EXPECT_EQ(fixed->Tell(), 3u);
    MpegBuffer::Destroy(fixed);

    MpegBuffer *append = MpegBuffer::CreateForAppending(2);
    append->Write(bytes.data(), 3);
    append->Read(16);
    append->Write(bytes.data(), 3);
    // Unlike the ring, the two bytes already read stay, which is what makes seeking back to byte 1
    // possible.
    EXPECT_EQ(append->GetSize(), 6u);
    append->Seek(1);
    EXPECT_EQ(append->Read(8), 8);
    MpegBuffer::Destroy(append);
}

TEST(MpegBuffer, FileModeLoadsThroughItsCallback)
{
    std::FILE *file = std::tmpfile();
    std::vector<uint8_t> bytes(10000, 0x55);
    bytes[9000] = 0;
    bytes[9001] = 0;
    bytes[9002] = 1;
    bytes[9003] = 0xB7;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The stream stands at its end after writing, and C requires a reposition between writing and
    // reading.
    std::rewind(file);
    MpegBuffer *buffer = MpegBuffer::CreateWithFile(file, true);
    EXPECT_EQ(buffer->GetSize(), 10000u);
    EXPECT_EQ(buffer->NextStartCode(), 0xB7);
    EXPECT_EQ(buffer->Tell(), 9004u);
    EXPECT_EQ(buffer->NextStartCode(), -1);
    EXPECT_TRUE(buffer->HasEnded());
    // One byte before the start code, and after the end was reached: the seek has to clear the end
    // for the code to be found again.
    buffer->Seek(8999);
    EXPECT_FALSE(buffer->HasEnded());
    EXPECT_EQ(buffer->Tell(), 8999u);
    EXPECT_EQ(buffer->NextStartCode(), 0xB7);
    MpegBuffer::Destroy(buffer);
    EXPECT_EQ(MpegBuffer::CreateWithFilename("/nonexistent/clip.mpg"), nullptr);
}
}  // namespace
