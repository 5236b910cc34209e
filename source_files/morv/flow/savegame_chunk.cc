// The savegame chunk file: header, compressed top-level chunks, nested chunks, trailer.

#include "morv/flow/savegame_chunk.h"

#include <zlib.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kri/checksum.h"
#include "kri/message.h"

namespace
{
constexpr char kMagic[] = "MorvSave";  // 8 bytes, written without the NUL
constexpr int kMagicLength = 8;
// The reader steps over these four bytes without comparing them, but they do count in the
// checksum.
constexpr uint8_t kHeaderTail[4] = {0x1A, 0x0D, 0x0A, 0x00};
// The sum of 8 magic bytes, 4 tail bytes and a 4-byte version. VerifyTrailer seeks to this offset,
// so it must change together with what SV_OpenWriteFile writes.
constexpr int kHeaderLength = 16;
constexpr int kInitialChunkBuffer = 1024;
constexpr int kMaximumStringLength = 65535;
constexpr uint8_t kStringNull = 0xDE;
constexpr uint8_t kStringPresent = 0xAA;
// frexp gives a finite nonzero float an exponent from -148 to 128, so the stored field runs from
// 108 to 384. That fits 16 bits and leaves 0 free for the negative zero.
constexpr int kFloatExponentBias = 256;
// A fraction below 1 scaled by 2^30 fits a signed 32-bit integer, with room for all 24 significant
// bits of a float.
constexpr int kFloatMantissaBits = 30;
// A zero's mantissa is 0 whatever its exponent, so this exponent field marks the negative
// zero (momentum often stops at -0) while every reader that does not know it reads 0.
constexpr uint16_t kNegativeZeroExponent = 0;
constexpr uint32_t kDeflateMaximumRatio = 1032;

// One level of the chunk stack. Writing uses only the id and the buffer; reading also uses the
// three pointers, with position moving from start towards end.
struct ChunkStackEntry
{
    // Four characters and a NUL, so the id can go straight into a %s message.
    char id[5] = {};
    // Writing: every level owns its growing content. Reading: the top level owns the
    // inflated payload, nested levels point into it.
    std::vector<uint8_t> buffer;
    // While reading, these point into the buffer of level 0, so that buffer must not be resized
    // until its chunk has been left.
    const uint8_t *start = nullptr;
    const uint8_t *end = nullptr;
    const uint8_t *position = nullptr;
};

// Everything known about the one open file. When writing, values gather in the innermost buffer,
// each closed chunk is copied into its parent, and a closed top-level chunk is compressed and sent
// to the file. When reading, a whole top-level payload is inflated at once and nested chunks are
// windows into it. The checksum follows only bytes that pass through WriteFileBlock and
// ReadFileBlock, so it covers the stored form, not the inflated one.
struct ChunkFileState
{
    FILE *file = nullptr;
    bool writing = false;
    bool verifying = false;  // reads past the end set the error instead of stopping
    std::string final_path;
    std::string temporary_path;
    Adler32Sum checksum;
    int last_error = kSaveErrorNone;
    std::string corruption;  // the first damage met while reading, with its newline
    // Also the index of the next free entry. At 0, values go directly to or from the file.
    int stack_size = 0;
    ChunkStackEntry stack[kSaveChunkStackLimit];
};

ChunkFileState state;

// Must run before the first byte of a file is written or read, since the checksum has to start
// with the header. The two paths are left alone; SV_OpenWriteFile sets them afterwards.
void ResetState(FILE *file, bool writing)
{
    state.file = file;
    state.writing = writing;
    state.verifying = false;
    state.checksum.value = kAdler32Start;
    state.last_error = kSaveErrorNone;
    state.corruption.clear();
    // Uses the old stack size to find the buffers in use, so it has to come before the size is
    // zeroed.
    for (int level = 0; level < state.stack_size; level++)
        state.stack[level].buffer.clear();
    state.stack_size = 0;
}

bool IsMarkerCharacter(uint8_t character)
{
    // The ranges are spelled out, so the answer does not depend on the locale.
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
           (character >= 'a' && character <= 'z');
}

void StoreId(char *destination, const char *id)
{
    // strncpy fills a short id with zeros. When writing, such an id is caught by the length
    // assertion in SV_PopWriteChunk.
    std::strncpy(destination, id, 4);
    destination[4] = 0;
}

// ---- Bytes to and from the file ---------------------------------------------------------

void RecordWriteError()
{
    // The flag is still clear only at the first failure, so a failing save prints this warning
    // once.
    if (state.last_error == kSaveErrorNone)
        PrintWarning("SAVEGAME: Write error occurred !\n");
    state.last_error = kSaveErrorWrite;
}

void WriteFileBlock(const uint8_t *data, size_t length)
{
    // The flag makes every write after a failure a no-op. An empty vector may hand over a null
    // pointer, which the length test keeps away from fwrite.
    if (state.last_error != kSaveErrorNone || length == 0)
        return;
    if (std::fwrite(data, 1, length, state.file) != length)
    {
        RecordWriteError();
        return;
    }
    // Fed only after the write succeeded, so the sum matches what was handed to the file.
    state.checksum.FeedBlock(data, static_cast<int>(length));
}

void WriteFileInt(uint32_t value)
{
    // Low byte first whatever the host's byte order: 0x12345678 is written as 78 56 34 12.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteFileBlock(bytes, 4);
}

// Reads `length` bytes at top level, feeding the sum. A short read gives zeros and reports
// the file corrupt, or while verifying sets the error.
void ReadFileBlock(uint8_t *data, size_t length)
{
    if (state.last_error != kSaveErrorNone)
    {
        std::memset(data, 0, length);
        return;
    }
    const size_t got = std::fread(data, 1, length, state.file);
    if (got != length)
    {
        // Bytes that did arrive are wiped as well, so a caller cannot act on half a value.
        std::memset(data, 0, length);
        if (!state.verifying)
        {
            SV_ReportCorrupt("LOADGAME: Corrupt Savegame (reached EOF).\n");
            return;
        }
        state.last_error = kSaveErrorRead;
        return;
    }
    state.checksum.FeedBlock(data, static_cast<int>(length));
}

uint32_t ReadFileInt()
{
    uint8_t bytes[4];
    ReadFileBlock(bytes, 4);
    // The top byte is widened before the shift, because 0x80 or more shifted by 24 would run into
    // the sign bit of an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// ---- Bytes to and from chunks -----------------------------------------------------------

void AppendToBuffer(std::vector<uint8_t> &buffer, const uint8_t *data, size_t length)
{
    // Doubling growth from 1024 bytes, as the container's buffers grow.
    if (buffer.capacity() < buffer.size() + length)
    {
        // Example: a buffer of capacity 1024 holding 1000 bytes that receives 3000 more needs
        // 4000, so the capacity goes to 2048 and then 4096.
        size_t capacity =
            buffer.capacity() < kInitialChunkBuffer ? kInitialChunkBuffer : buffer.capacity();
        while (capacity < buffer.size() + length)
            capacity *= 2;
        buffer.reserve(capacity);
    }
    // The data must not lie inside the same buffer. SV_PopWriteChunk meets this, since the child
    // and its parent have separate buffers.
    buffer.insert(buffer.end(), data, data + length);
}

// The single path of all SV_Put functions: into the innermost open chunk, or straight to the file
// when none is open. After an error the bytes are dropped.
void PutBytes(const uint8_t *data, size_t length)
{
    if (state.last_error != kSaveErrorNone)
        return;
    if (state.stack_size == 0)
    {
        WriteFileBlock(data, length);
        return;
    }
    AppendToBuffer(state.stack[state.stack_size - 1].buffer, data, length);
}

// The counterpart of PutBytes for all SV_Get functions. The output is filled in every case, with
// zeros on failure, so callers may pass uninitialised storage.
void GetBytes(uint8_t *data, size_t length)
{
    if (state.last_error != kSaveErrorNone)
    {
        std::memset(data, 0, length);
        return;
    }
    if (state.stack_size == 0)
    {
        ReadFileBlock(data, length);
        return;
    }
    ChunkStackEntry &chunk = state.stack[state.stack_size - 1];
    // The length is compared with what is left before anything is copied, so a failed read takes
    // no bytes and leaves the position where it was.
    if (static_cast<size_t>(chunk.end - chunk.position) < length)
    {
        std::memset(data, 0, length);
        SV_ReportCorrupt("LOADGAME: Corrupt Savegame (reached end of [%s] chunk).\n", chunk.id);
        return;
    }
    std::memcpy(data, chunk.position, length);
    chunk.position += length;
}

void PadToFour(std::vector<uint8_t> &buffer)
{
    // Five bytes become eight; a size of 0 or 8 stays as it is. The zeros count in the chunk's
    // stored length.
    while (buffer.size() % 4 != 0)
        buffer.push_back(0);
}

// The content of a closed top-level chunk, compressed when that makes it smaller.
void WriteTopLevelChunk(const char *id, const std::vector<uint8_t> &content)
{
    WriteFileBlock(reinterpret_cast<const uint8_t *>(id), 4);
    const uLong original_length = content.size();
    // compressBound gives room for the worst case, so compress2 cannot fail for want of space.
    std::vector<uint8_t> packed(compressBound(original_length));
    uLongf packed_length = packed.size();
    // The packed form must be strictly smaller, because equal lengths tell the reader that the
    // payload is raw. Level 1 is zlib's fastest. An empty chunk skips compression and is stored
    // raw with both lengths 0.
    const bool smaller =
        original_length > 0 &&
        compress2(packed.data(), &packed_length, content.data(), original_length, 1) == Z_OK &&
        packed_length < original_length;
    if (!smaller)
    {
        WriteFileInt(static_cast<uint32_t>(original_length));
        WriteFileInt(static_cast<uint32_t>(original_length));
        WriteFileBlock(content.data(), content.size());
        return;
    }
    WriteFileInt(static_cast<uint32_t>(packed_length));
    WriteFileInt(static_cast<uint32_t>(original_length));
    WriteFileBlock(packed.data(), packed_length);
}

// Finishes the file being written: flushes and closes it, and reports whether every byte
// reached it.
bool FinishWrittenFile()
{
    // fwrite may only have filled the stdio buffer, so a full disk can first show up here or in
    // fclose. The file is closed even when the flush failed.
    if (std::fflush(state.file) != 0 || std::ferror(state.file) != 0)
        RecordWriteError();
    if (std::fclose(state.file) != 0)
        RecordWriteError();
    state.file = nullptr;
    // Covers earlier failures too, since the flag has been kept from the first write on.
    return state.last_error == kSaveErrorNone;
}

// Sizes a writer never makes: deflate packs at most 1032 bytes into one, so a larger stated
// size is refused before a buffer of that size is asked for.
bool IsPackedSizePossible(uint32_t file_length, uint32_t original_length)
{
    // Equal lengths mean raw storage and are handled by the callers first. Example: 10320 original
    // bytes need at least 10 stored ones (10320 / 1032), so a stated 9 is refused.
    return file_length > 0 && file_length < original_length &&
           file_length <= SV_ChunkStoredBound(original_length) &&
           original_length / kDeflateMaximumRatio <= file_length;
}

// The payload of the chunk being entered; a damaged one is reported and read as empty.
void ReadTopLevelPayload(ChunkStackEntry &chunk)
{
    // The stored length comes first, then the original one, in the order WriteTopLevelChunk writes
    // them.
    const uint32_t file_length = ReadFileInt();
    const uint32_t original_length = ReadFileInt();
    chunk.buffer.clear();
    if (state.last_error != kSaveErrorNone)
    {
        // Nothing more is read from a damaged file.
    }
    else if (file_length == original_length)
    {
        chunk.buffer.resize(file_length);
        ReadFileBlock(chunk.buffer.data(), file_length);
    }
    else if (!IsPackedSizePossible(file_length, original_length))
    {
        // The payload stays unread and the file position is then in the middle of the chunk. That
        // does no harm, because the error flag now keeps later reads from touching the file.
        SV_ReportCorrupt("LOADGAME: ReadChunk [%s] failed: ZLIB uncompress error.\n", chunk.id);
    }
    else
    {
        std::vector<uint8_t> stored(file_length);
        ReadFileBlock(stored.data(), file_length);
        chunk.buffer.resize(original_length);
        // Goes in as the room available and comes out as the bytes produced. A stream that
        // inflates to fewer bytes than stated is therefore reported too.
        uLongf inflated_length = original_length;
        if (state.last_error == kSaveErrorNone &&
            (uncompress(chunk.buffer.data(), &inflated_length, stored.data(), file_length) !=
                 Z_OK ||
             inflated_length != original_length))
            SV_ReportCorrupt("LOADGAME: ReadChunk [%s] failed: ZLIB uncompress error.\n",
                             chunk.id);
    }
    // A failed read leaves a buffer already sized to the stated length, so it is emptied here to
    // make the chunk read as empty.
    if (state.last_error != kSaveErrorNone)
        chunk.buffer.clear();
    // The pointers are taken last, because each resize above may have moved the buffer.
    chunk.start = chunk.buffer.data();
    chunk.end = chunk.start + chunk.buffer.size();
    chunk.position = chunk.start;
}

// One step of the verifier: false once a read has run past the end, with the message a
// load would stop with, given as a warning.
bool VerifyReadSucceeded()
{
    // One call after a group of reads is enough: once a read has failed, the following ones give
    // zeros and leave the flag set.
    if (state.last_error == kSaveErrorNone)
        return true;
    PrintWarning("LOADGAME: Corrupt Savegame (reached EOF).\n");
    return false;
}

bool VerifyTrailer()
{
    // VerifyChunks has already consumed the "ENDE" id, so the magic comes next.
    uint8_t magic[kMagicLength];
    ReadFileBlock(magic, kMagicLength);
    if (!VerifyReadSucceeded())
        return false;
    if (std::memcmp(magic, kMagic, kMagicLength) != 0)
    {
        PrintWarning("LOADGAME: Verify failed: Bad trailer.\n");
        return false;
    }
    // Must be taken before the next read, which feeds the stored sum itself into the checksum.
    const uint32_t computed = state.checksum.value;
    const uint32_t stored = ReadFileInt();
    if (!VerifyReadSucceeded())
        return false;
    if (computed != stored)
    {
        PrintWarning("LOADGAME: Verify failed: Bad CRC: %08X != %08X\n", computed, stored);
        return false;
    }
    // Back to the first chunk, where loading begins. The checksum goes on growing as the chunks
    // are read again but is not compared any more.
    std::fseek(state.file, kHeaderLength, SEEK_SET);
    std::clearerr(state.file);
    return true;
}

bool VerifyChunks()
{
    std::vector<uint8_t> skipped;
    for (;;)
    {
        uint8_t id[4];
        ReadFileBlock(id, 4);
        if (!VerifyReadSucceeded())
            return false;
        // Tested before the id is compared with "ENDE", whose letters pass this test as well.
        if (!IsMarkerCharacter(id[0]) || !IsMarkerCharacter(id[1]) || !IsMarkerCharacter(id[2]) ||
            !IsMarkerCharacter(id[3]))
        {
            PrintWarning("LOADGAME: Verify failed: Invalid start marker: %02X %02X %02X %02X\n",
                         id[0], id[1], id[2], id[3]);
            return false;
        }
        // The trailer has no length fields, so it must be recognised before they are read. For the
        // same reason no top-level chunk may be named "ENDE".
        if (std::memcmp(id, "ENDE", 4) == 0)
            return VerifyTrailer();

        const uint32_t file_length = ReadFileInt();
        const uint32_t original_length = ReadFileInt();
        if (!VerifyReadSucceeded())
            return false;
        // PadToFour runs on each chunk before it is written, so an original length that is not a
        // multiple of 4 cannot come from this writer.
        if (original_length % 4 != 0 || file_length > SV_ChunkStoredBound(original_length))
        {
            PrintWarning("LOADGAME: Verify failed: Chunk has bad size: (file=%d orig=%d)\n",
                         static_cast<int>(file_length), static_cast<int>(original_length));
            return false;
        }
        // The payload is skipped in pieces, so a huge stated length costs no memory.
        constexpr uint32_t kPiece = 65536;
        skipped.resize(kPiece);
        for (uint32_t left = file_length; left > 0;)
        {
            // A payload of 150000 bytes is taken as 65536, 65536 and 18928. It is read rather than
            // seeked over, because each byte has to reach the checksum.
            const uint32_t piece = left < kPiece ? left : kPiece;
            ReadFileBlock(skipped.data(), piece);
            if (!VerifyReadSucceeded())
                return false;
            left -= piece;
        }
    }
}
}  // namespace

uint64_t SV_ChunkStoredBound(uint64_t original_length)
{
    // In 64 bits the product cannot overflow for a 32-bit length. For 4 bytes the two values are
    // 132 and 137, giving 141; for 100000 they are 110128 and 100148, giving 110132.
    const uint64_t first = original_length * 110 / 100 + 128;
    const uint64_t second = original_length + 5 * (original_length / 31744) + 133;
    return (first > second ? first : second) + 4;
}

// ---- Writing ---------------------------------------------------------------------------

bool SV_OpenWriteFile(const std::string &path, int version)
{
    // The same directory as the final path, so the rename at the end only replaces a name.
    const std::string temporary = path + kSaveTemporarySuffix;
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
    {
        // The state has not been touched yet at this point, so a failed open changes nothing in
        // it.
        PrintWarning("SAVEGAME: Couldn't open file: %s\n", path.c_str());
        return false;
    }
    PrintDebug("Opening savegame file (W): %s\n", path.c_str());
    ResetState(file, true);
    state.final_path = path;
    state.temporary_path = temporary;

    WriteFileBlock(reinterpret_cast<const uint8_t *>(kMagic), kMagicLength);
    WriteFileBlock(kHeaderTail, 4);
    WriteFileInt(static_cast<uint32_t>(version));
    return true;
}

bool SV_CloseWriteFile()
{
    KRI_ASSERT(state.file != nullptr && state.writing);
    // The content of an open chunk is still only in memory and would be missing from the file.
    if (state.stack_size > 0)
        ExitWithError("SV_CloseWriteFile: Too many Pushes (missing Pop somewhere).\n");
    WriteFileBlock(reinterpret_cast<const uint8_t *>("ENDE"), 4);
    WriteFileBlock(reinterpret_cast<const uint8_t *>(kMagic), kMagicLength);
    // The argument is evaluated before the write feeds these four bytes, so the sum covers
    // everything up to but not including itself.
    WriteFileInt(state.checksum.value);

    // The order matters: the rename happens only once flush and close have succeeded, so an
    // incomplete file cannot take the final name.
    const bool written = FinishWrittenFile() &&
                         std::rename(state.temporary_path.c_str(), state.final_path.c_str()) == 0;
    if (!written)
    {
        PrintWarning("SAVEGAME: Error(s) occurred during writing.\n");
        // Reached after a failed rename as well, so no temporary file is meant to stay behind in
        // either case.
        std::remove(state.temporary_path.c_str());
    }
    state.writing = false;
    return written;
}

// Nothing is written for the id yet. Id and length go out together in SV_PopWriteChunk, when the
// final size is known.
void SV_PushWriteChunk(const char *id)
{
    if (state.stack_size >= kSaveChunkStackLimit)
        ExitWithError("SV_PushWriteChunk: Too many Pushes (missing Pop somewhere).\n");
    ChunkStackEntry &chunk = state.stack[state.stack_size++];
    StoreId(chunk.id, id);
    chunk.buffer.clear();
    chunk.buffer.reserve(kInitialChunkBuffer);
}

void SV_PopWriteChunk()
{
    if (state.stack_size == 0)
        ExitWithError("SV_PopWriteChunk: Too many Pops (missing Push somewhere).\n");
    // The entry stays valid after the size is lowered, because the stack is a fixed array and no
    // push happens before this function is done with it.
    ChunkStackEntry &chunk = state.stack[--state.stack_size];
    // Padding comes before the length is taken. A nested chunk with 5 bytes of content thus adds 4
    // + 4 + 8 = 16 bytes to its parent.
    PadToFour(chunk.buffer);
    KRI_ASSERT(std::strlen(chunk.id) == 4);
    if (state.stack_size > 0)
    {
        std::vector<uint8_t> &outer = state.stack[state.stack_size - 1].buffer;
        const uint32_t length = static_cast<uint32_t>(chunk.buffer.size());
        const uint8_t length_bytes[4] = {
            static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
        if (state.last_error == kSaveErrorNone)
        {
            AppendToBuffer(outer, reinterpret_cast<const uint8_t *>(chunk.id), 4);
            AppendToBuffer(outer, length_bytes, 4);
            AppendToBuffer(outer, chunk.buffer.data(), chunk.buffer.size());
        }
    }
    else
    {
        WriteTopLevelChunk(chunk.id, chunk.buffer);
    }
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<uint8_t>().swap(chunk.buffer);
}

void SV_PutByte(uint8_t value)
{
    PutBytes(&value, 1);
}

void SV_PutShort(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    PutBytes(bytes, 2);
}

void SV_PutInt(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    PutBytes(bytes, 4);
}

void SV_PutAngle(BAMAngle value)
{
    SV_PutInt(value);
}

// Stores a biased 16-bit exponent and a signed 32-bit mantissa. For 1.5, frexp gives 0.75 and
// exponent 1, so 257 and 805306368 are written; -1.5 differs only in the sign of the mantissa.
void SV_PutFloat(float value)
{
    int exponent = 0;
    float fraction = 0;
    // Non-finite values have no encoding; they are stored as 0.
    if (std::isfinite(value))
        fraction = std::frexp(std::fabs(value), &exponent);
    // A comparison with 0 is true for both zeros, so the sign bit has to decide. A positive zero
    // goes on and is stored as exponent 256 with mantissa 0.
    if (value == 0 && std::signbit(value))
    {
        SV_PutShort(kNegativeZeroExponent);
        SV_PutInt(0);
        return;
    }
    int32_t mantissa = static_cast<int32_t>(std::ldexp(fraction, kFloatMantissaBits));
    if (value < 0)
        mantissa = -mantissa;
    SV_PutShort(static_cast<uint16_t>(exponent + kFloatExponentBias));
    SV_PutInt(static_cast<uint32_t>(mantissa));
}

void SV_PutString(const char *text)
{
    // Null and the empty text stay distinct: null is the single byte DE, the empty text is AA 00
    // 00.
    if (text == nullptr)
    {
        SV_PutByte(kStringNull);
        return;
    }
    size_t length = std::strlen(text);
    if (length > kMaximumStringLength)
    {
        PrintWarning("SV_PutString: string of %d bytes cut to %d bytes\n", static_cast<int>(length),
                     kMaximumStringLength);
        // The largest length that the 16-bit field can hold.
        length = kMaximumStringLength;
    }
    SV_PutByte(kStringPresent);
    SV_PutShort(static_cast<uint16_t>(length));
    // The closing NUL is not stored; SV_GetString adds it again.
    PutBytes(reinterpret_cast<const uint8_t *>(text), length);
}

// ---- Reading ---------------------------------------------------------------------------

bool SV_OpenReadFile(const std::string &path)
{
    // A file that cannot be opened gives false without a warning and leaves the state as it was.
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    PrintDebug("Opening savegame file (R): %s\n", path.c_str());
    ResetState(file, false);
    return true;
}

bool SV_CloseReadFile()
{
    KRI_ASSERT(state.file != nullptr && !state.writing);
    if (state.stack_size > 0)
        ExitWithError("SV_CloseReadFile: Too many Pushes (missing Pop somewhere).\n");
    std::fclose(state.file);
    state.file = nullptr;
    // The result stays true even with the flag set. A loader learns of damage from SV_HasError or
    // SV_CorruptionReason; the reason text survives the close until the next file is opened.
    if (state.last_error != kSaveErrorNone)
        PrintWarning("LOADGAME: Error(s) occurred during reading.\n");
    return true;
}

bool SV_VerifyHeader(int *version)
{
    KRI_ASSERT(state.file != nullptr && !state.writing);
    // Makes a short read set the read error instead of recording the file as corrupt.
    state.verifying = true;
    uint8_t magic[kMagicLength];
    ReadFileBlock(magic, kMagicLength);
    uint8_t skipped[4];
    ReadFileBlock(skipped, 4);
    const uint32_t stored_version = ReadFileInt();
    state.verifying = false;
    // Looks at the flag, so it must come before the flag is cleared on the next line. It answers
    // for all three reads above.
    const bool complete = VerifyReadSucceeded();
    state.last_error = kSaveErrorNone;
    if (!complete)
        return false;
    // The version is handed out only after this test; on failure the caller's variable keeps its
    // value.
    if (std::memcmp(magic, kMagic, kMagicLength) != 0)
    {
        PrintWarning("LOADGAME: Bad magic in savegame file\n");
        return false;
    }
    *version = static_cast<int>(stored_version);
    return true;
}

// Must follow SV_VerifyHeader directly and run once per opened file: the checksum has to have seen
// exactly the header before the chunks are walked.
bool SV_VerifyContents()
{
    KRI_ASSERT(state.file != nullptr && !state.writing);
    KRI_ASSERT(state.stack_size == 0);
    state.verifying = true;
    const bool sound = VerifyChunks();
    state.verifying = false;
    state.last_error = kSaveErrorNone;
    return sound;
}

// The two levels differ in layout: a top-level chunk has two lengths and a payload in the file, a
// nested one has a single length and content inside its parent's bytes.
bool SV_PushReadChunk(const char *id)
{
    if (state.stack_size >= kSaveChunkStackLimit)
        ExitWithError("SV_PushReadChunk: Too many Pushes (missing Pop somewhere).\n");
    if (state.stack_size == 0)
    {
        ChunkStackEntry &chunk = state.stack[state.stack_size++];
        StoreId(chunk.id, id);
        ReadTopLevelPayload(chunk);
        return true;
    }
    ChunkStackEntry &parent = state.stack[state.stack_size - 1];
    // Read while the parent is still the innermost chunk, so it must come before the push. After
    // an earlier error it gives 0 and the chunk is entered empty.
    uint32_t length = SV_GetInt();
    // A nested chunk reaching past its parent is a damaged file, reported as reading past
    // the parent's end; the chunk is then entered empty.
    if (length > static_cast<uint32_t>(parent.end - parent.position))
    {
        SV_ReportCorrupt("LOADGAME: Corrupt Savegame (reached end of [%s] chunk).\n", parent.id);
        length = 0;
    }
    ChunkStackEntry &chunk = state.stack[state.stack_size++];
    StoreId(chunk.id, id);
    chunk.start = parent.position;
    chunk.position = parent.position;
    // The parent moves past the whole child on entry. That is why SV_PopReadChunk can leave a
    // chunk at any point and the parent still continues behind it.
    parent.position += length;
    chunk.end = parent.position;
    return true;
}

void SV_PopReadChunk()
{
    if (state.stack_size == 0)
        ExitWithError("SV_PopReadChunk: Too many Pops (missing Push somewhere).\n");
    ChunkStackEntry &chunk = state.stack[--state.stack_size];
    // Only the top level owns bytes while reading; nested levels just drop their pointers.
    if (state.stack_size == 0)
        std::vector<uint8_t>().swap(chunk.buffer);
    chunk.start = chunk.end = chunk.position = nullptr;
}

// The id must already have been read. At top level the payload is still read and inflated, so
// damage in a skipped chunk is reported as well.
void SV_SkipReadChunk(const char *id)
{
    SV_PushReadChunk(id);
    SV_PopReadChunk();
}

// Needs an entered chunk and is meaningful only while reading. Up to three padding zeros count as
// unread, so a loop that runs until this reaches 0 may meet them.
int SV_RemainingChunkSize()
{
    const int chunk_stack_size = state.stack_size;
    KRI_ASSERT(chunk_stack_size > 0);
    const ChunkStackEntry &chunk = state.stack[chunk_stack_size - 1];
    return static_cast<int>(chunk.end - chunk.position);
}

int SV_ChunkDepth()
{
    return state.stack_size;
}

uint8_t SV_GetByte()
{
    uint8_t value = 0;
    GetBytes(&value, 1);
    return value;
}

uint16_t SV_GetShort()
{
    uint8_t bytes[2];
    GetBytes(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t SV_GetInt()
{
    uint8_t bytes[4];
    GetBytes(bytes, 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

BAMAngle SV_GetAngle()
{
    return SV_GetInt();
}

// Reverses SV_PutFloat: 257 and 805306368 give 805306368 * 2^(257 - 256 - 30) = 1.5.
float SV_GetFloat()
{
    const int exponent = SV_GetShort();
    const int32_t mantissa = static_cast<int32_t>(SV_GetInt());
    // Both fields must be 0. A positive zero carries exponent 256 and takes the general path
    // below, which gives 0.
    if (mantissa == 0 && exponent == kNegativeZeroExponent)
        return -0.0f;
    return std::ldexp(static_cast<float>(mantissa),
                      exponent - kFloatExponentBias - kFloatMantissaBits);
}

char *SV_GetString()
{
    const uint8_t kind = SV_GetByte();
    if (kind == kStringNull)
        return nullptr;
    // After an earlier error the kind reads as 0 and ends up here. The result is null, and
    // SV_ReportCorrupt keeps the first message.
    if (kind != kStringPresent)
    {
        SV_ReportCorrupt("Corrupt savegame (invalid string).\n");
        return nullptr;
    }
    const uint16_t length = SV_GetShort();
    char *text = new char[length + 1];
    // When the chunk ends too early the buffer is filled with zeros, so the caller gets an empty
    // text, not null, and still has to free it.
    GetBytes(reinterpret_cast<uint8_t *>(text), length);
    text[length] = 0;
    return text;
}

// After an error the four bytes are zeros, so this returns false, which lets a loop over markers
// end.
bool SV_GetMarker(char *buffer)
{
    GetBytes(reinterpret_cast<uint8_t *>(buffer), 4);
    buffer[4] = 0;
    for (int index = 0; index < 4; index++)
    {
        if (!IsMarkerCharacter(static_cast<uint8_t>(buffer[index])))
            return false;
    }
    return true;
}

int SV_GetError()
{
    const int error = state.last_error;
    // Clearing the flag lets reads go to the data again. The corruption text is not cleared with
    // it.
    state.last_error = kSaveErrorNone;
    return error;
}

bool SV_HasError()
{
    return state.last_error != kSaveErrorNone;
}

void SV_ReportCorrupt(const char *format, ...)
{
    // The first report is the one closest to the cause; those that follow are mostly its
    // consequences.
    if (state.last_error != kSaveErrorNone)
        return;
    // vsnprintf cuts a longer message to 511 characters and a NUL.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    state.corruption = text;
    state.last_error = kSaveErrorCorrupt;
    // Passed through %s, so a percent sign in the finished text is not taken as a format.
    PrintDebug("%s", text);
}

const std::string &SV_CorruptionReason()
{
    return state.corruption;
}

// Walks the chunk headers with fread directly, so neither the checksum nor the error flag changes.
// The payload of a top-level chunk already entered lies before the file position and is not
// counted.
uint64_t SV_RemainingContentSize()
{
    KRI_ASSERT(state.file != nullptr && !state.writing);
    const long position = std::ftell(state.file);
    uint64_t total = 0;
    for (;;)
    {
        uint8_t header[12];
        // The trailer has 16 bytes, so this 12-byte read still succeeds there and the id ends the
        // walk. A short read ends it too.
        if (std::fread(header, 1, sizeof(header), state.file) != sizeof(header) ||
            std::memcmp(header, "ENDE", 4) == 0)
            break;
        const uint32_t file_length = header[4] | (header[5] << 8) | (header[6] << 16) |
                                     (static_cast<uint32_t>(header[7]) << 24);
        const uint32_t original_length = header[8] | (header[9] << 8) | (header[10] << 16) |
                                         (static_cast<uint32_t>(header[11]) << 24);
        // A chunk whose two lengths cannot belong together adds nothing, but the walk goes on
        // behind it.
        if (file_length == original_length)
            total += original_length;
        else if (IsPackedSizePossible(file_length, original_length))
            total += original_length;
        // Seeking past the end of the file can succeed; the next fread then comes up short and
        // ends the loop.
        if (std::fseek(state.file, file_length, SEEK_CUR) != 0)
            break;
    }
    std::clearerr(state.file);
    // The caller may be in the middle of loading, so the next top-level read must find the
    // position it left.
    std::fseek(state.file, position, SEEK_SET);
    return total;
}

char *SV_DupString(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char *copy = new char[length + 1];
    // One byte more than the length, so the NUL is copied too.
    std::memcpy(copy, text, length + 1);
    return copy;
}

void SV_FreeString(const char *text)
{
    // Matches the new[] in SV_GetString and SV_DupString, so text from elsewhere must not be
    // passed. Null is allowed.
    delete[] text;
}
