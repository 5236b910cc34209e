// Recognition of tracker modules by their signatures: which of the two replay engines a
// module needs. Used by the sound format sniffing and by the module loader.

#pragma once

#include <cstddef>
#include <cstdint>

enum ModuleKind
{
    kModuleKindNone = 0,  // not a module
    kModuleKindIt = 1,    // Impulse Tracker or Scream Tracker 3: the IT/S3M engine
    kModuleKindXm = 2,    // FastTracker 2 or ProTracker family: the XM/MOD engine
};

// The kind from the module's first bytes; none for anything shorter than 4 bytes.
ModuleKind DetectModuleKind(const uint8_t *data, size_t size);
