// Packages: folders and zip archives (pk3, zip and the program's own MPK files).
//
// A package is a data file whose contents are many small files instead of lumps. This module
// builds the in-memory index of one package (PackFile, with its top-level directories, their
// entries and a stem index), finds files in it by path, rooted name, bare name or stem, and
// opens them as kri File objects: a plain file for folders, a ZIPFile streaming one archive
// member for zips. What the files mean is up to the package processing and the resource lists.
//
// Rules for callers:
// - Names inside a package are compared without regard to ASCII case.
// - Every lookup by name refuses names holding "..", names starting with a backslash and
//   names that would reach outside the package folder, so no name from a mod or a script can
//   open a host file outside its package.
// - Whoever receives a File owns it; a ZIPFile must not outlive its PackFile.
// Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kri/file.h"

class DataFile;
struct zip;
struct zip_file;

// One file of a package directory.
struct PackEntry
{
    std::string name_;       // file name without folders (top-level folder files: the host path)
    std::string full_path_;  // host path of a folder package's file; empty for zip members
    std::string pack_path_;  // path inside the package (zip: the member name as stored)
    int zip_index_ = 0;      // member index in the archive; 0 for folders
};

// The root directory (empty name) or one top-level folder of a package.
struct PackDirectory
{
    std::string name_;  // as first met in the scan
    std::vector<PackEntry> entries_;
};

class PackFile
{
public:
    DataFile *data_file_ = nullptr;  // owner, not owned
    bool is_folder_ = false;
    std::vector<PackDirectory> directories_;  // element 0 is the root

    // Stem hash -> package paths, in scan order; lookups walk them newest first.
    std::unordered_map<uint32_t, std::vector<std::string>> stem_index_;

    zip *zip_archive_ = nullptr;  // owned; null for folders
    int64_t archive_size_ = 0;    // bytes of the archive file; what no member can exceed

    // The directory of that name (case-blind), appended when missing; returns its number.
    int FindOrAddDirectory(const std::string &name);
    void AddStem(const std::string &stem, const std::string &pack_path);
};

// One archive member as a read-only File. Reads stream the member; a backward seek restarts it.
// Its size is the declared uncompressed size, cut to what the member's stored bytes can hold.
class ZIPFile : public File
{
public:
    ZIPFile(PackFile *pack_file, int index);
    ~ZIPFile() override;

    int Size() const override { return length_; }
    int Tell() const override { return position_; }
    unsigned int ReadBytes(void *dest, unsigned int count) override;
    unsigned int Write(const void *src, unsigned int count) override;
    bool Seek(int offset, int seekpoint) override;

private:
    void Restart();
    void SkipForward(int target);

    PackFile *pack_file_ = nullptr;
    int index_ = 0;
    int length_ = 0;
    int position_ = 0;
    zip_file *extract_iterator_ = nullptr;
};

// 32-bit FNV-1 over the bytes of a stem with a-z folded to upper case.
uint32_t PackStemHash(const std::string &stem);

// Entry order: bytes by value, digit runs (at most eight digits) by number after every byte
// below 200, so A1 < A2 < A10 and Ab < A1.
bool PackEntryNameLess(const std::string &a, const std::string &b);

// Building and releasing (the data file's name is the folder or archive path).
void OpenPackFile(DataFile *df);  // scan by kind into df->pack_, then sort
void FreePackFile(DataFile *df);  // releases df->pack_ and sets it to null
PackFile *ScanFolderPackage(DataFile *df);
PackFile *ScanZipPackage(DataFile *df);
void SortPackEntries(PackFile *pack);
void SortPackDirectory(PackDirectory *directory);

// Lookups.
int PackStemMapCount(const PackFile *pack, uint32_t hash);
bool PackHasFile(const PackFile *pack, const std::string &name);
File *PackOpenFile(PackFile *pack, const std::string &name);  // null when absent or refused
File *PackOpenMatch(PackFile *pack, const std::string &stem,
                    const std::vector<std::string> &extensions);
File *PackOpenEntry(PackFile *pack, int directory, int entry);  // folder failure is fatal
File *PackOpenFolderFile(PackFile *pack, const std::string &pack_path);

// Whether a name may be looked up at all: no "..", no leading backslash.
bool IsSafePackName(const std::string &name);
