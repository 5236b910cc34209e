// Filesystem and paths: plain functions over path strings and the host filesystem.
//
// Path text: both '/' and '\\' are separators when paths are taken apart; joins always
// insert '/'. Every path function asserts that its path arguments are not empty (callers
// never pass empty paths); PathWithForwardSlashes alone accepts an empty text.
//
// Host filesystem: failures are results (null, false, an empty string), never messages;
// only OpenDirectory prints a warning. Main thread only: CollectFilesRecursive keeps its
// output vector in a module global for the length of the walk, so walks may not overlap.

#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class File;

// One entry found by ListDirectory or CollectFilesRecursive.
struct DirectoryItem
{
    std::string name;     // full path: the folder joined with the entry's name
    int size = 0;         // bytes, as the host reports them
    bool is_dir = false;  // a folder
};

// Access flags of OpenFileHandle and OpenFileObject, combined by or.
constexpr int kFileAccessRead = 1;    // open for reading
constexpr int kFileAccessWrite = 2;   // open for writing: the file is created or emptied
constexpr int kFileAccessAppend = 4;  // open for appending
constexpr int kFileAccessBinary = 8;  // accepted and ignored: every mode is binary already

// ---- Path text ------------------------------------------------------------------------

// True when the first character is a separator.
bool PathIsRooted(std::string_view path);
// The text after the last separator before the final character: a/b/ gives b/, a lone /
// gives itself; the whole path when there is none.
std::string PathFileName(std::string_view path);
// The file name without its extension: /home/x/doom2.wad gives doom2, /x.wad gives /x
// (a separator at the very start does not split), .cfg and name. stay as they are.
std::string PathStem(std::string_view path);
// Up to and including the last separator: a/b gives a/, a/b/ itself, abc an empty string.
std::string PathDirectoryPart(std::string_view path);
// The extension with its dot: file.WAD gives .WAD, file. a lone dot; a leading dot of a
// file name belongs to the name, so .cfg, dir/.cfg and a.b/c give an empty string.
std::string PathExtension(std::string_view path);
// Cuts the extension (as PathExtension finds it) and appends `ext`, given with its dot:
// a.wad with .xwa gives a.xwa, .cfg with .bak gives .cfg.bak.
void PathSetExtension(std::string &path, std::string_view ext);
// Parent less one trailing separator, '/', child less one leading separator:
// a/ and /b give a/b, / and b give /b, a// and b give a//b, a/ and b/ give a/b/.
std::string PathJoin(std::string_view parent, std::string_view child);
// The child unchanged when it is rooted, else PathJoin of the two.
std::string PathJoinUnlessRooted(std::string_view parent, std::string_view child);
// The child without its leading parent (and one separator after it); the whole child
// when it does not begin with the parent. The child must be longer than the parent.
std::string PathRelativeTo(std::string_view parent, std::string_view child);
// A copy with every '\\' turned into '/'.
std::string PathWithForwardSlashes(std::string_view path);

// ---- Host filesystem ------------------------------------------------------------------

// A stdio stream, or null when the flags give no mode or the open fails. Modes: read+write
// "wb+", read+append "ab+", read "rb", write "wb", append "ab"; write and append together
// give null.
FILE *OpenFileHandle(std::string_view name, int flags);
// A new ANSIFile over OpenFileHandle's stream, or null. The caller owns it.
File *OpenFileObject(std::string_view name, int flags);

bool PathExists(std::string_view name);
bool PathIsReadable(std::string_view name);
bool PathIsDirectory(std::string_view dir);
// False also when the folder already exists.
bool CreateDirectoryAt(std::string_view dir);
bool RemoveFile(std::string_view name);
// The current working folder; empty when it cannot be found.
std::string CurrentDirectory();
// Copies a file, replacing an existing destination; false (and no destination left
// behind) when anything fails.
bool DuplicateFile(std::string_view src, std::string_view dest);

// Replaces `items` with the entries of `dir` whose extension matches the extension of
// `mask` without regard to case (*.wad, x*.wad and .wad select alike; *.* or an empty mask
// select everything). False, with `items` untouched, when the folder cannot be read.
bool ListDirectory(std::vector<DirectoryItem> &items, const std::string &dir, const char *mask);
// Appends every plain file under `dir` (symbolic links not followed, one filesystem) in
// the walk's order; callers sort. False when `dir` is missing or the walk fails.
bool CollectFilesRecursive(std::vector<DirectoryItem> &items, const std::string &dir);

// Shows the folder in the desktop's file browser; false (with a warning) when that fails.
bool OpenDirectory(const std::string &path);
// Called once a configuration file, savegame or node-cache file is completely written;
// nothing needs flushing on this platform.
void CommitFileWrites();
