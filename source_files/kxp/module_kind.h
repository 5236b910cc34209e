// Recognition of tracker modules by their signatures: which of the two replay engines a
// module needs. Used by the sound format sniffing and by the module loader. Beside it, the
// front end's own state that both engines read and set: the kind loaded, the loop flag given
// at start and the song-ended flag.

#pragma once

#include <cstddef>
#include <cstdint>

namespace kxp
{
enum ModuleKind
{
    kModuleKindNone = 0,  // not a module
    kModuleKindIt = 1,    // Impulse Tracker or Scream Tracker 3: the IT/S3M engine
    kModuleKindXm = 2,    // FastTracker 2 or ProTracker family: the XM/MOD engine
};

// The kind from the module's first bytes; none for anything shorter than 4 bytes.
ModuleKind DetectModuleKind(const uint8_t *data, size_t size);

// One module plays at a time, so the front end's state is a single static record.
struct ModuleFrontEnd
{
    ModuleKind module_kind_ = kModuleKindNone;  // set by every load, cleared by release
    bool module_loop_ = false;                  // set: a song that runs past its end restarts
    bool module_ended_ = false;  // set by the engines when a song that does not loop ended
};

ModuleFrontEnd &TheModuleFrontEnd();
}  // namespace kxp
