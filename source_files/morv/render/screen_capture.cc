// Capturing the picture on the screen into a PNG file.

#include "morv/render/screen_capture.h"

#include "morv/core/settings.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_files.h"
#include "morv/render/gl/render_backend.h"

bool WriteScreenToPng(const std::string &path)
{
    if (screenwidth <= 0 || screenheight <= 0)
        return false;
    ImageBuffer screen(screenwidth, screenheight, 4);
    render_backend->ReadScreen(screenwidth, screenheight, screenwidth * 4, screen.PixelAt(0, 0));
    // The frame's alpha means nothing on screen: keep the colours as they are, rows flipped
    // since the backend reads the bottom row first.
    ImageBuffer picture(screenwidth, screenheight, 3);
    for (int y = 0; y < screenheight; y++)
    {
        const uint8_t *source = screen.PixelAt(0, screenheight - 1 - y);
        uint8_t *target = picture.PixelAt(0, y);
        for (int x = 0; x < screenwidth; x++, source += 4, target += 3)
        {
            target[0] = source[0];
            target[1] = source[1];
            target[2] = source[2];
        }
    }
    return SaveImageAsPNG(path, &picture);
}
