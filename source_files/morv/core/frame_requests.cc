// Requests for the next frame.

#include "morv/core/frame_requests.h"

bool screenshot_requested = false;
bool save_thumbnail_requested = false;
