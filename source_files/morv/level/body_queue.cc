// The body queue of the loaded level.

#include "morv/level/body_queue.h"

struct MapObject;

namespace
{
MapObject *body_queue[kBodyQueueSize] = {};
int bodies_queued = 0;
}  // namespace

void ClearBodyQueue()
{
    for (MapObject *&body : body_queue)
        body = nullptr;
    bodies_queued = 0;
}
