// The body queue: the player corpses of the loaded level, at most kBodyQueueSize. The level
// set-up empties it (ClearBodyQueue) before the things are placed. Main thread only.

#pragma once

constexpr int kBodyQueueSize = 50;

void ClearBodyQueue();
