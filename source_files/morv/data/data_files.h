// The list of data files and their processing.
//
// Everything read at start-up arrives as a DataFile: the definitions folder or package, the
// IWAD or standalone game, PWADs, folders, zip and MPK packages, loose DDF, RTS and DeHackEd
// files, WADs inside packages and node cache WADs. Start-up registers them (game
// identification first), then ProcessAllDataFiles reads each in order. A data file's index in
// data_files is its processing order, fixed when it is processed; wherever two data files give
// the same resource, the higher index wins. Nothing is removed from the list until
// ShutdownDataFiles at engine shutdown. Main thread only.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class File;
class PackFile;
class WadInfo;

// What a data file is; PrintDataFileList shows the label of each kind.
enum DataFileKind : int32_t
{
    kDataFileIWad = 0,         // the IWAD
    kDataFilePWad = 1,         // a PWAD
    kDataFileXWad = 2,         // a node cache WAD
    kDataFileFolder = 3,       // a folder given by the user
    kDataFileBaseFolder = 4,   // the definitions folder or the game's base folder
    kDataFilePackage = 5,      // a zip, pk3 or MPK package (also WAD fix packages)
    kDataFileBasePackage = 6,  // the definitions package or the game's base package
    kDataFilePackWad = 7,      // a WAD inside a package or folder; file_ preset
    kDataFileGamePackage = 8,  // a standalone game package
    kDataFileGameFolder = 9,   // a standalone game folder
    kDataFilePackIWad = 10,    // a WAD inside a game package or folder; file_ preset
    kDataFileDDF = 11,         // a DDF text file
    kDataFileRTS = 12,         // an RTS script file
    kDataFileDeh = 13,         // a DeHackEd or BEX patch
};

class DataFile
{
public:
    DataFile(std::string_view name, DataFileKind kind) : name_(name), kind_(kind) {}

    std::string name_;  // path as registered (WAD in a package: the entry's file name)
    DataFileKind kind_;
    File *file_ = nullptr;      // the open file of a WAD kind, owned
    WadInfo *wad_ = nullptr;    // the WAD's contents once processed, owned
    PackFile *pack_ = nullptr;  // the folder or package contents once processed, owned
    int nodes_of_ = -1;         // a node cache file: the data file it was built from
};

extern std::vector<DataFile *> data_files;          // in processing order
extern std::vector<DataFile *> pending_data_files;  // queued while a file is processed

// The folders of a package that hold images, in this order.
extern const char *const pack_image_folders[5];

bool IsPackageKind(int kind);             // 3, 4, 5, 6, 8, 9
bool IsWadKind(int kind);                 // 0, 1, 2, 7, 10
const char *DataFileKindLabel(int kind);  // "??? " for an unknown kind

// Registration: append a new data file and return its index in that list.
int RegisterDataFile(std::string_view name, DataFileKind kind);  // debug line "Added filename"
int RegisterPendingDataFile(std::string_view name, DataFileKind kind);
int GetTotalDataFiles();

// Appends df to data_files and processes it by kind; failures to open or read are fatal
// (a DeHackEd file is reported and skipped).
void ProcessFile(DataFile *df);
// Processes every registered data file in order, each followed by the pending files it queued.
void ProcessAllDataFiles();

// One DeHackEd or BEX patch (a file, a DEHACKED lump, a package entry) to the converter,
// which queues its converted texts under the source name; debug_dehacked decides whether
// they are also written to the debug file.
void ConvertDehackedPatch(const uint8_t *data, int length, const std::string &source);

// Searches of the packages, newest data file first.
int FindPackIndexForPath(const std::string &path);  // -1 when none holds it
File *OpenPackedFile(const std::string &path);      // null when none has it; caller owns it
// A resource that may be a lump or a package file with the name as stem and one of the
// extensions: a package file wins only when its package came after the lump's WAD. Returns a
// new array (NUL after the data) the caller frees with delete[], or null.
// With `source`, also what the data came from: "NAME in FILE" of the lump or the package.
uint8_t *LoadLumpOrPackMatch(std::string_view name, const std::vector<std::string> &extensions,
                             int *length, std::string *source = nullptr);
// The same resource opened as a File (read as it is needed, for resources too large to
// load whole); null when none has it; caller owns it.
File *OpenLumpOrPackMatch(std::string_view name, const std::vector<std::string> &extensions);

// The console listing: "File list:" and one line per data file.
void PrintDataFileList();

// Engine shutdown: closes every data file's file, WAD contents and package, then the record.
void ShutdownDataFiles();
