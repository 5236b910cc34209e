// Screenshots and save thumbnails.

#include "morv/render/screenshots.h"

#include "kri/file.h"
#include "kri/filesystem.h"
#include "kri/message.h"
#include "kri/string_utilities.h"
#include "morv/core/directories.h"
#include "morv/core/settings.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"
#include "morv/render/gl/render_backend.h"

// Reads the finished frame from the render backend and saves it as PNG, either under the next free
// screenshot name or as the thumbnail of the current savegame. Both ways go through
// CaptureScreenToFile, whose result picks the message; QueueSaveThumbnail only registers the
// thumbnail for the end of the frame.
std::unique_ptr<ImageBuffer> CaptureScreenImage()
{
    auto image = std::make_unique<ImageBuffer>(screenwidth, screenheight, 4);
    render_backend->ReadScreen(screenwidth, screenheight, screenwidth * 4, image->pixels_);
    image->FlipVertical();
    return image;
}

bool CaptureScreenToFile(const std::string &path)
{
    const std::unique_ptr<ImageBuffer> image = CaptureScreenImage();
    return SaveImageAsPNG(path, image.get());
}

std::string NextScreenshotPath(const std::string &folder)
{
    for (int number = 1;; number++)
    {
        const std::string path = PathJoin(folder, FormatText("shot%02d.png", number));
        if (!PathIsReadable(path))
            return path;
    }
}

void TakeScreenshot(bool show_message)
{
    const std::string path = NextScreenshotPath(screenshot_directory);
    const bool written = CaptureScreenToFile(path);
    if (!show_message)
        return;
    if (written)
        PrintMessage("Captured to file: %s\n", path.c_str());
    else
        PrintMessage("Error saving file: %s\n", path.c_str());
}

void CaptureSaveThumbnail()
{
    std::string path = PathJoin(savegame_directory, FormatText("%s/%s.png", "current", "head"));
    // Removing the old picture first means a failed save leaves none, not an outdated one.
    RemoveFile(path);
    if (CaptureScreenToFile(path))
        PrintMessage("Captured to file: %s\n", path.c_str());
    else
        PrintMessage("Error saving file: %s\n", path.c_str());
    // path is changed in place, so this follows the messages that print the picture's name; the
    // marker is attempted even when the save failed.
    PathSetExtension(path, ".replace");
    delete OpenFileObject(path, kFileAccessWrite);  // an empty marker; a failure goes unreported
}

void QueueSaveThumbnail()
{
    render_backend->OnFrameFinished(CaptureSaveThumbnail);
}
