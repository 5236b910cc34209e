// Filesystem and paths: path text, file and folder tests, opening, listing and walking.

#include "kri/filesystem.h"

#include <SDL2/SDL_error.h>
#include <SDL2/SDL_misc.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>

#include "kri/file.h"
#include "kri/message.h"
#include "kri/string_utilities.h"

namespace
{
constexpr size_t kNotFound = std::string_view::npos;

bool IsSeparator(const char c)
{
    return c == '/' || c == '\\';
}

// The index of the extension's dot by the backward scan shared by PathExtension and
// PathSetExtension: a separator ends the scan, and a dot that begins a file name belongs to
// the name.
size_t FindExtensionDot(const std::string_view path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (IsSeparator(path[i]))
            return kNotFound;
        if (path[i] == '.')
            return (i == 0 || IsSeparator(path[i - 1])) ? kNotFound : i;
    }
    return kNotFound;
}

// The extension a listing mask selects: *.wad and x*.wad give .wad. A mask that is only an
// extension (.wad, .*) gives itself, though as a path its leading dot would belong to the
// name; an empty mask selects everything, as *.* does.
std::string MaskExtension(const char *mask)
{
    if (mask[0] == '\0')
        return ".*";
    const std::string extension = PathExtension(mask);
    if (extension.empty() && mask[0] == '.')
        return mask;
    return extension;
}

int ClampedSize(const off_t size)
{
    if (size > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(size);
}

// The stdio mode for a set of access flags; null when the flags give none.
const char *ModeForFlags(const int flags)
{
    const bool read = (flags & kFileAccessRead) != 0;
    const bool write = (flags & kFileAccessWrite) != 0;
    const bool append = (flags & kFileAccessAppend) != 0;

    if (write && append)
        return nullptr;
    if (read)
        return write ? "wb+" : append ? "ab+" : "rb";
    if (write)
        return "wb";
    if (append)
        return "ab";
    return nullptr;
}

// nftw gives its callback no user pointer, so the walk's output lives here meanwhile.
std::vector<DirectoryItem> *walk_items = nullptr;

int CollectPlainFile(const char *path, const struct stat *info, const int kind, struct FTW *)
{
    KRI_ASSERT(walk_items);
    if (kind == FTW_F && S_ISREG(info->st_mode))
        walk_items->push_back(DirectoryItem{path, ClampedSize(info->st_size), false});
    return 0;
}

constexpr int kWalkOpenDescriptors = 10;

// Whether two existing paths name one file (a copy onto itself would first delete it).
bool IsSameFile(const std::string &a, const std::string &b)
{
    struct stat info_a;
    struct stat info_b;
    if (stat(a.c_str(), &info_a) != 0 || stat(b.c_str(), &info_b) != 0)
        return false;
    return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Path text

bool PathIsRooted(const std::string_view path)
{
    KRI_ASSERT(!path.empty());
    return IsSeparator(path[0]);
}

std::string PathFileName(const std::string_view path)
{
    KRI_ASSERT(!path.empty());
    // The final character never splits, so a folder path keeps its name: a/b/ gives b/.
    for (size_t i = path.size() - 1; i-- > 0;)
    {
        if (IsSeparator(path[i]))
            return std::string(path.substr(i + 1));
    }
    return std::string(path);
}

std::string PathStem(const std::string_view path)
{
    KRI_ASSERT(!path.empty());

    // The file-name part: neither the first nor the last character splits.
    std::string_view part = path;
    for (size_t i = path.size() - 1; i-- > 1;)
    {
        if (IsSeparator(path[i]))
        {
            part = path.substr(i + 1);
            break;
        }
    }
    if (part.size() < 2)
        return std::string(part);

    // The dot: never the last character, and one that begins a name is part of the name.
    for (size_t i = part.size() - 1; i-- > 0;)
    {
        if (IsSeparator(part[i]))
            break;
        if (part[i] == '.')
        {
            if (i == 0 || IsSeparator(part[i - 1]))
                break;
            return std::string(part.substr(0, i));
        }
    }
    return std::string(part);
}

std::string PathDirectoryPart(const std::string_view path)
{
    KRI_ASSERT(!path.empty());
    for (size_t i = path.size(); i-- > 0;)
    {
        if (IsSeparator(path[i]))
            return std::string(path.substr(0, i + 1));
    }
    return std::string();
}

std::string PathExtension(const std::string_view path)
{
    KRI_ASSERT(!path.empty());
    const size_t dot = FindExtensionDot(path);
    return dot == kNotFound ? std::string() : std::string(path.substr(dot));
}

void PathSetExtension(std::string &path, const std::string_view ext)
{
    KRI_ASSERT(!path.empty() && !ext.empty());
    const size_t dot = FindExtensionDot(path);
    if (dot != kNotFound)
        path.resize(dot);
    path.append(ext);
}

std::string PathJoin(std::string_view parent, std::string_view child)
{
    KRI_ASSERT(!parent.empty() && !child.empty());
    if (IsSeparator(parent.back()))
        parent.remove_suffix(1);
    if (IsSeparator(child.front()))
        child.remove_prefix(1);

    std::string joined;
    joined.reserve(parent.size() + 1 + child.size());
    joined.append(parent);
    joined.push_back('/');
    joined.append(child);
    return joined;
}

std::string PathJoinUnlessRooted(const std::string_view parent, const std::string_view child)
{
    KRI_ASSERT(!parent.empty() && !child.empty());
    if (IsSeparator(child.front()))
        return std::string(child);
    return PathJoin(parent, child);
}

std::string PathRelativeTo(const std::string_view parent, const std::string_view child)
{
    KRI_ASSERT(!parent.empty() && !child.empty() && child.size() > parent.size());
    // Only a parent at the child's beginning is cut off: a parent text met further in
    // would otherwise chop the wrong characters.
    if (child.substr(0, parent.size()) != parent)
        return std::string(child);
    std::string_view rest = child.substr(parent.size());
    if (IsSeparator(rest.front()))
        rest.remove_prefix(1);
    return std::string(rest);
}

std::string PathWithForwardSlashes(const std::string_view path)
{
    std::string result(path);
    for (char &c : result)
    {
        if (c == '\\')
            c = '/';
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Host filesystem

FILE *OpenFileHandle(const std::string_view name, const int flags)
{
    const char *mode = ModeForFlags(flags);
    if (mode == nullptr)
        return nullptr;
    KRI_ASSERT(!name.empty());
    return fopen(std::string(name).c_str(), mode);
}

File *OpenFileObject(const std::string_view name, const int flags)
{
    KRI_ASSERT(!name.empty());
    FILE *stream = OpenFileHandle(name, flags);
    if (stream == nullptr)
        return nullptr;
    return new ANSIFile(stream);
}

bool PathExists(const std::string_view name)
{
    KRI_ASSERT(!name.empty());
    return access(std::string(name).c_str(), F_OK) == 0;
}

bool PathIsReadable(const std::string_view name)
{
    KRI_ASSERT(!name.empty());
    return access(std::string(name).c_str(), R_OK) == 0;
}

bool PathIsDirectory(const std::string_view dir)
{
    KRI_ASSERT(!dir.empty());
    struct stat info;
    return stat(std::string(dir).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectoryAt(const std::string_view dir)
{
    KRI_ASSERT(!dir.empty());
    return mkdir(std::string(dir).c_str(), 0774) == 0;
}

bool RemoveFile(const std::string_view name)
{
    KRI_ASSERT(!name.empty());
    return remove(std::string(name).c_str()) == 0;
}

std::string CurrentDirectory()
{
    char *text = getcwd(nullptr, 0);
    if (text == nullptr)
        return std::string();
    std::string result(text);
    free(text);
    return result;
}

bool DuplicateFile(const std::string_view src, const std::string_view dest)
{
    KRI_ASSERT(!src.empty() && !dest.empty());
    const std::string source_name(src);
    const std::string dest_name(dest);

    if (!PathIsReadable(source_name))
        return false;
    if (PathExists(dest_name))
    {
        if (IsSameFile(source_name, dest_name) || !RemoveFile(dest_name))
            return false;
    }

    File *source = OpenFileObject(source_name, kFileAccessRead | kFileAccessBinary);
    if (source == nullptr)
        return false;
    File *target = OpenFileObject(dest_name, kFileAccessWrite | kFileAccessBinary);
    if (target == nullptr)
    {
        delete source;
        return false;
    }

    const int size = source->Size();
    uint8_t *data = source->LoadIntoMemory();
    const unsigned int written =
        data != nullptr ? target->Write(data, static_cast<unsigned int>(size)) : 0;
    delete[] data;
    delete source;
    delete target;

    if (data == nullptr || written != static_cast<unsigned int>(size))
    {
        RemoveFile(dest_name);
        return false;
    }
    return true;
}

bool ListDirectory(std::vector<DirectoryItem> &items, const std::string &dir, const char *mask)
{
    if (dir.empty() || mask == nullptr || !PathExists(dir))
        return false;

    const std::string mask_extension = MaskExtension(mask);
    const bool select_all = mask_extension == ".*";

    DIR *folder = opendir(dir.c_str());
    if (folder == nullptr)
        return false;
    items.clear();

    while (const struct dirent *entry = readdir(folder))
    {
        const std::string_view entry_name(entry->d_name);
        if (entry_name.empty() || entry_name == "." || entry_name == "..")
            continue;
        if (!select_all && CompareTextNoCase(PathExtension(entry_name), mask_extension) != 0)
            continue;

        std::string full_path = PathJoin(dir, entry_name);
        struct stat info;
        if (stat(full_path.c_str(), &info) != 0)
            continue;
        items.push_back(
            DirectoryItem{std::move(full_path), ClampedSize(info.st_size), S_ISDIR(info.st_mode)});
    }

    closedir(folder);
    return true;
}

bool CollectFilesRecursive(std::vector<DirectoryItem> &items, const std::string &dir)
{
    if (dir.empty() || !PathExists(dir))
        return false;

    walk_items = &items;
    const int result =
        nftw(dir.c_str(), CollectPlainFile, kWalkOpenDescriptors, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
    walk_items = nullptr;
    return result == 0;
}

bool OpenDirectory(const std::string &path)
{
    if (SDL_OpenURL(FormatText("file:///%s", path.c_str()).c_str()) == -1)
    {
        PrintWarning("OpenDirectory failed to open requested path %s\nError: %s\n", path.c_str(),
                     SDL_GetError());
        return false;
    }
    return true;
}

void CommitFileWrites() {}
