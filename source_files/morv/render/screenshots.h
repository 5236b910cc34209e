// Screenshots and save thumbnails: the finished frame written to a PNG file.
//
// Both run as frame-end callbacks of the render backend (after the frame is drawn, before
// the buffer swap): DisplayScreen queues TakeScreenshot when one was asked for and every
// screenshot_interval level tics, and QueueSaveThumbnail when the save menu asked for a
// thumbnail. Neither ever stops the program: a file that cannot be written is reported.
// Main thread only.

#pragma once

#include <memory>
#include <string>

class ImageBuffer;

// The frame in the back buffer as an RGBA buffer of screenwidth x screenheight, top row
// first (ReadScreen delivers the bottom row first; the rows are turned here).
std::unique_ptr<ImageBuffer> CaptureScreenImage();

// Captures the frame and writes it as PNG; false (no file left behind) on failure.
bool CaptureScreenToFile(const std::string &path);

// The first free name shot01.png, shot02.png ... shot99.png, shot100.png ... in the folder.
// Names are counted on past shot9999.png, so an existing file is never overwritten.
std::string NextScreenshotPath(const std::string &folder);

// Writes the next free screenshot file of screenshot_directory; with show_message prints
// "Captured to file: %s" or "Error saving file: %s".
void TakeScreenshot(bool show_message);

// Writes savegame/current/head.png (any old one removed first) and leaves an empty
// head.replace beside it, the sign for the save menus that the slot's picture changed.
void CaptureSaveThumbnail();

// CaptureSaveThumbnail at the end of the frame being drawn.
void QueueSaveThumbnail();
