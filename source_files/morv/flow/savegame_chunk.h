// The savegame chunk file: the container every savegame file (a slot's "head" and each hub
// map's file) is written in and read from.
//
// A file is a 16-byte header ("MorvSave", 1A 0D 0A 00, u32 version), top-level chunks
// (4-byte id, u32 stored length, u32 original length, then the payload: a zlib stream, or
// the original bytes when both lengths are equal), and a trailer ("ENDE", the magic, and
// the Adler-32 of every byte before the sum). Inside a top-level chunk, values are
// little-endian primitives and nested chunks (id, u32 length, content). Every chunk's
// content is padded with zeros to a multiple of 4.
//
// One file is open at a time, for writing or for reading, with a stack of at most 16
// chunks. Writing never stops the program: a write error sets a sticky flag, later writes
// are skipped and SV_CloseWriteFile returns false. The file is written under a temporary
// name beside its final path and renamed over it only when complete, so an interrupted
// save leaves the previous file whole. Reading verifies the whole file first
// (SV_VerifyHeader, SV_VerifyContents), which reports damage as a warning and false. Damage
// met once loading has begun (a checksum that holds over wrong contents) never stops the
// program either: the first such problem is recorded as the file's corruption
// (SV_ReportCorrupt), sets the sticky error flag, and every later read gives zeros, so the
// loaders run out and the load is refused. Main thread only.

#pragma once

#include <cstdint>
#include <string>

#include "kri/bam_angle.h"
#include "kri/message.h"

constexpr int kSavegameVersion = 236;                 // what the writer puts in the header
constexpr int kSaveChunkStackLimit = 16;              // nesting depth of chunks
constexpr int kSaveErrorNone = 0;                     // values of the error flag
constexpr int kSaveErrorCorrupt = 1;                  // the contents read are damaged
constexpr int kSaveErrorRead = 2;                     // a read past the end while verifying
constexpr int kSaveErrorWrite = 3;                    // a write failed
constexpr const char *kSaveTemporarySuffix = ".tmp";  // appended to a file being written

// The largest payload a chunk of `original_length` bytes may store: the larger of
// n * 110 / 100 + 128 and n + 5 * (n / 31744) + 133, plus 4. It lies above zlib's own bound,
// so every chunk either writer makes verifies.
uint64_t SV_ChunkStoredBound(uint64_t original_length);

// ---- Writing ---------------------------------------------------------------------------

// Opens `path` + ".tmp" for writing and writes the header; false (with a warning) when the
// file cannot be created.
bool SV_OpenWriteFile(const std::string &path, int version);
// Writes the trailer and closes the file. True only when every write succeeded: then the
// file replaces `path`. Otherwise it warns, removes the temporary file and leaves any
// earlier file at `path` as it was.
bool SV_CloseWriteFile();
void SV_PushWriteChunk(const char *id);  // a 17th level is fatal
void SV_PopWriteChunk();                 // with none open it is fatal

// Append to the innermost chunk, or to the file when no chunk is open.
void SV_PutByte(uint8_t value);
void SV_PutShort(uint16_t value);
void SV_PutInt(uint32_t value);
void SV_PutAngle(BAMAngle value);
// NaN and infinities are written as 0; a negative zero keeps its sign.
void SV_PutFloat(float value);
// Null writes DE; a text writes AA, u16 length and the bytes. A text over 65535 bytes is
// cut to its first 65535 with a warning.
void SV_PutString(const char *text);

// ---- Reading ---------------------------------------------------------------------------

bool SV_OpenReadFile(const std::string &path);
bool SV_CloseReadFile();
// False (with a warning) for a bad magic or a file too short for the header.
bool SV_VerifyHeader(int *version);
// Walks every chunk to the trailer and checks the sum; true leaves the file at offset 16.
// Damage gives a warning and false, never a fatal error.
bool SV_VerifyContents();

// Enters a chunk whose id the caller has just read; at top level reads and inflates the
// payload. Always true.
bool SV_PushReadChunk(const char *id);
void SV_PopReadChunk();  // leaves the innermost chunk, whatever of it is unread
void SV_SkipReadChunk(const char *id);
int SV_RemainingChunkSize();  // bytes unread in the innermost chunk
int SV_ChunkDepth();          // chunks entered (reading) or open (writing)

uint8_t SV_GetByte();
uint16_t SV_GetShort();
uint32_t SV_GetInt();
BAMAngle SV_GetAngle();
float SV_GetFloat();
// A new string owned by the caller (free it with SV_FreeString), or null.
char *SV_GetString();
// Four bytes and a NUL into `buffer` (5 bytes); true when all four are ASCII letters or
// digits.
bool SV_GetMarker(char *buffer);

// The error flag, cleared by the read.
int SV_GetError();
// The error flag, left as it is; loaders test it inside their loops.
bool SV_HasError();
// Records that the file being read is damaged, with the message that says how (a line
// ending in a newline); only the first report of a file is kept. Sets the error flag, so
// that every later read gives zeros.
void SV_ReportCorrupt(const char *format, ...) KRI_PRINTF_FORMAT(1, 2);
// The first damage reported since the file was opened, or an empty text.
const std::string &SV_CorruptionReason();
// The bytes of content the top-level chunks after the read position can still hold once
// inflated (a compressed chunk at most what its stored bytes can inflate to), from their
// headers alone; the file's read position is kept. An array's element count is checked
// against it before any element is made.
uint64_t SV_RemainingContentSize();

// ---- Strings of saved records ------------------------------------------------------------

char *SV_DupString(const char *text);  // null stays null
void SV_FreeString(const char *text);
