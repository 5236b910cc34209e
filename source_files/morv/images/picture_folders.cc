// Picture folders of the home and the game folder.

#include "morv/images/picture_folders.h"

#include <memory>
#include <vector>

#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "morv/core/directories.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"
#include "morv/images/texture_upload.h"

namespace
{
// Turns picture files into GL textures stored by file stem in the caller's map.
// CollectPictureFolders goes through the home folder first and the game folder second, and
// CollectPictureFolder never replaces an entry, so a home picture hides a game picture of the same
// stem.
void CollectPictureFolder(const std::string &folder, const char *collector,
                          std::map<std::string, GLuint> *textures, int upload_flags,
                          int pixel_budget)
{
    // PNG files go first, so within one folder a.png wins over a.tga.
    for (const char *mask : {"*.png", "*.tga"})
    {
        std::vector<DirectoryItem> items;
        if (!ListDirectory(items, folder, mask))
        {
            PrintWarning("%s: Failed to read '%s' directory!\n", collector, folder.c_str());
            continue;
        }
        for (const DirectoryItem &item : items)
        {
            if (item.is_dir)
                continue;
            const std::string key = PathStem(item.name);
            // Tested before the file is opened, so a duplicate costs no decoding and no existing
            // texture name is overwritten and lost.
            if (textures->count(key))
                continue;
            std::unique_ptr<File> file(OpenFileObject(item.name, kFileAccessRead));
            if (!file)
                continue;
            std::unique_ptr<ImageBuffer> buffer(DecodeImageFile(file.get()));
            // A file that fails to open or decode leaves its stem free for a later file.
            if (!buffer)
                continue;
            (*textures)[key] = UploadImageAsTexture(buffer.get(), upload_flags, pixel_budget);
        }
    }
}
}  // namespace

void CollectPictureFolders(const char *folder_name, const char *collector,
                           std::map<std::string, GLuint> *textures, int upload_flags,
                           int pixel_budget)
{
    const std::string home_folder = PathJoin(home_directory, folder_name);
    if (!PathIsDirectory(home_folder))
        CreateDirectoryAt(home_folder);
    CollectPictureFolder(home_folder, collector, textures, upload_flags, pixel_budget);
    // The game folder need not have the folder at all: only a folder that exists and cannot
    // be read is worth a warning.
    const std::string game_folder = PathJoin(game_directory, folder_name);
    // When both directories are the same, the folder has already been read above.
    if (game_directory != home_directory && PathExists(game_folder))
        CollectPictureFolder(game_folder, collector, textures, upload_flags, pixel_budget);
}
