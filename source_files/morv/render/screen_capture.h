// Capturing the picture on the screen into a PNG file: the one capture behind the test
// autopilot's screenshots and the player's screenshots.
//
// The capture reads the back buffer through the render backend, so it belongs at the end of
// a frame, before the buffers are swapped (queue it with RenderBackend::OnFrameFinished).
// Main thread only.

#pragma once

#include <string>

// The whole screen (screenwidth x screenheight), top row first, as an RGB PNG; false when
// the file cannot be written.
bool WriteScreenToPng(const std::string &path);
