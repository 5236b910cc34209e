// Requests for the next frame: the game flow and the menus set them, the main loop's frame
// display carries them out and clears them. Main thread only.

#pragma once

extern bool screenshot_requested;      // one screenshot at the end of the next frame
extern bool save_thumbnail_requested;  // the next level frame queues the save thumbnail
