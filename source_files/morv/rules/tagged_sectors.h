// The sectors that share a tag: the first in array order, then each one's same-tag link.
//
// Every special that acts on "the sectors with tag t" walks them this way, so that their
// order is the one the level's records give. Main thread only.

#pragma once

struct sector_t;

// The first sector in array order whose tag is the tag; null when none has it.
sector_t *FirstSectorWithTag(int tag);
