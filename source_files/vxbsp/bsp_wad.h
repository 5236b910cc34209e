// WadFile: the node builder's own WAD reader and writer.
//
// The builder opens its source WAD with it (from a path, or over an open File for a WAD
// inside a package), finds the levels and their lumps, and writes the node file with it.
// It keeps its own directory, level list and namespace lists and shares nothing with the
// engine's lump code. Every failure is fatal ("VXBSP: ..."), except that a file which
// cannot be opened or created gives no WadFile (null), which the caller reports.
//
// Writing: BeginWrite, then any number of NewLump with WadLump::WriteData and
// WadLump::Complete, then EndWrite, which rewrites the directory and the header: after every
// EndWrite the file on disk is a complete WAD. Lump data starts at multiples of 4 and the
// file is never shortened.

#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kri/message.h"

class File;

namespace vxbsp
{
class WadFile;

// Kinds of map lumps, by name without regard to case.
enum LevelLumpKind
{
    kLevelLumpOther = 0,
    kLevelLumpThings = 1,
    kLevelLumpLinedefs = 2,
    kLevelLumpSidedefs = 3,
    kLevelLumpVertexes = 4,
    kLevelLumpSectors = 5,
};

int LevelLumpKindOf(const char *name);
// A name that a Doom or Hexen level's own lumps may have: the five kinds, the node, reject,
// blockmap and script lumps, and GL node lumps.
bool IsLevelLumpName(const char *name);

// Largest number of directory entries a WAD header may announce.
constexpr int kMaximumWadEntries = 32000;

// One directory entry.
class WadLump
{
public:
    WadLump(WadFile *owner, const char *name, int32_t data_offset, int32_t data_length);

    const char *Name() const { return lump_name_.c_str(); }
    int32_t DataOffset() const { return data_offset_; }
    int32_t Length() const { return data_length_; }

    // Reading. SeekData positions the file at the lump's data plus `offset` (at least 0).
    bool SeekData(int32_t offset = 0);
    bool ReadData(void *data, int32_t length);  // true when exactly `length` bytes arrive
    // One line (newline kept) of at most size - 1 characters, ending at the lump's end;
    // false at or beyond the lump's end or on a read error.
    bool ReadTextLine(char *buffer, int size);

    // Writing (between WadFile::BeginWrite and WadFile::EndWrite).
    bool WriteData(const void *data, int32_t length);
    bool WriteFormatted(const char *format, ...) KRI_PRINTF_FORMAT(2, 3);
    // Ends the lump's data: checks the size limit and pads the file to a multiple of 4;
    // false when the data could not be flushed to the file.
    bool Complete();
    void SetName(const char *name);  // stored upper-cased

private:
    friend class WadFile;

    WadFile *owner_;
    std::string lump_name_;
    int32_t data_offset_;
    int32_t data_length_;
};

class WadFile
{
public:
    // Mode 'r' opens an existing file for reading, 'w' creates a new one; null when the
    // file cannot be opened or created. The caller deletes the result after CloseFile.
    static WadFile *OpenPath(const char *path, char mode);
    // A read-mode WadFile over an open File, which stays its owner's.
    static WadFile *OpenOverFile(const char *path, File *memfile);
    static WadFile *CreateNew(const char *path, char mode);

    ~WadFile();
    WadFile(const WadFile &) = delete;
    WadFile &operator=(const WadFile &) = delete;

    // Closes the stream and forgets every lump and list.
    void CloseFile();

    const std::string &Path() const { return path_; }
    char HeaderKind() const { return header_kind_; }   // 'I' or anything else for a PWAD
    int32_t TotalSize() const { return total_size_; }  // as last measured

    // ---- Directory --------------------------------------------------------------------
    int NumLumps() const { return static_cast<int>(directory_.size()); }
    WadLump *LumpAt(int index) const;
    WadLump *LumpNamed(const char *name) const;  // the first of that name, or null
    int LumpIndexNamed(const char *name) const;  // or -1

    // ---- Levels (numbered in the level list, sorted by marker name) -------------------
    int LevelCount() const { return static_cast<int>(level_markers_.size()); }
    int LevelMarkerIndex(int level_number) const;
    int LevelNamed(const char *name) const;      // or -1
    int LevelForMapNumber(int number) const;     // MAPxx, else ExMy; or -1
    int FirstLevelNumber() const;                // 0, or -1 without levels
    int LevelMapFormat(int level_number) const;  // a LevelMapFormat of bsp_misc.h
    int LevelEndIndex(int level_number) const;   // directory index of its last lump
    int LevelLumpNamed(int level_number, const char *name) const;  // directory index or -1

    // The first lump of that name in a namespace: 'P' patches, 'S' sprites, 'F' flats.
    WadLump *FindLumpInNamespace(const char *name, char group) const;

    // ---- Writing ----------------------------------------------------------------------
    void BeginWrite();
    // A lump of length 0 at the next write position; `size_limit` of -1 for none.
    WadLump *NewLump(const char *name, int32_t size_limit);
    WadLump *NewLevelMarker(const char *name, int32_t size_limit, int *level_number);
    void RestartLump(WadLump *lump, int32_t size_limit);
    void SetInsertPosition(int index) { insert_position_ = index; }
    void EndWrite();

private:
    friend class WadLump;

    // The last of a Doom or Hexen level's own lumps: those after the marker with level
    // lump names.
    int BinaryLevelEndIndex(int marker) const;

    WadFile(const char *path, char mode, FILE *handle, File *memory_file);

    void ReadWholeDirectory();  // LoadDirectory, FindLevelMarkers, ProcessNamespaces
    void LoadDirectory();
    void FindLevelMarkers();
    void ProcessNamespaces();
    bool SeekTo(int64_t position);
    bool ReadBytes(void *data, int32_t length);
    bool SeekToEndAndMeasure();
    int32_t ChooseWritePosition(int32_t size_limit);
    int32_t FirstGapFor(int32_t length) const;
    int32_t HighWaterMark() const;
    void InsertLump(WadLump *lump);
    void StoreDirectory();

    std::string path_;
    char access_mode_;
    FILE *handle_;
    File *memory_file_;  // not owned
    char header_kind_;
    int32_t total_size_;
    std::vector<std::unique_ptr<WadLump>> directory_;
    int32_t directory_offset_;
    int32_t directory_count_;
    std::vector<int> level_markers_;
    std::vector<int> patch_lumps_;
    std::vector<int> sprite_lumps_;
    std::vector<int> flat_lumps_;
    std::vector<int> tx_lumps_;
    bool begun_write_;
    int32_t write_limit_;
    int32_t insert_position_;
};

}  // namespace vxbsp
