/*
 * Turns a file or a memory image into a loaded song, then sends playback calls to one of two
 * engines. The file path reads everything into a temporary buffer and joins the memory path, which
 * unpacks the image if needed, detects its kind and stores that in the shared static record. Later
 * calls branch on the stored kind, and whatever is not the IT kind, none included, takes the XM
 * branch. A load therefore has to come before start and render.
 */
#include "kxp/module_front_end.h"

#include <cstdio>
#include <memory>
#include <new>

#include "kxp/it_engine.h"
#include "kxp/it_loader.h"
#include "kxp/it_mixer.h"
#include "kxp/module_unpack.h"
#include "kxp/xm_loader.h"
#include "kxp/xm_render.h"
#include "kxp/xm_song.h"

namespace kxp
{
namespace
{
// Every signature test reads below this offset (the MOD tag ends at 1084).
constexpr size_t kSignatureBytes = 1084;

bool ItKindLoaded()
{
    return TheModuleFrontEnd().module_kind_ == kModuleKindIt;
}

// A whole file in memory; false when it cannot be opened, sized, held or read.
bool ReadWholeFile(const char *path, std::unique_ptr<uint8_t[]> *bytes, size_t *size)
{
    if (path == nullptr)
    {
        return false;
    }
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        return false;
    }
    bool read = false;
    if (std::fseek(file, 0, SEEK_END) == 0)
    {
        const long length = std::ftell(file);
        if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0)
        {
            *size = static_cast<size_t>(length);
            // An empty file still gets one byte, so a null pointer can only mean a failed
            // allocation; reading 0 of 0 bytes then succeeds and DetectModuleKind rejects the
            // size.
            bytes->reset(new (std::nothrow) uint8_t[*size > 0 ? *size : 1]);
            read = *bytes && std::fread(bytes->get(), 1, *size, file) == *size;
        }
    }
    std::fclose(file);
    return read;
}

// Zeros for the frames of a kind-1 render until the IT/S3M mixer renders them.
template <typename Sample>
void WriteSilence(Sample *out, int frames)
{
    for (int i = 0; i < 2 * frames; ++i)
    {
        out[i] = 0;
    }
}
}  // namespace

bool LoadModule(const uint8_t *data, size_t size, int32_t rate, int32_t block_frames)
{
    // An MMCMP image is detected and loaded as the module it unpacks to.
    UnpackedModule unpacked;
    if (data != nullptr && HasMmcmpSignature(data, size))
    {
        if (!UnpackMmcmp(data, size, &unpacked))
        {
            TheModuleFrontEnd().module_kind_ = kModuleKindNone;
            return false;
        }
        // `unpacked` is declared outside this branch because `data` now points into its buffer,
        // which has to outlive the loader call below.
        data = unpacked.bytes.get();
        size = unpacked.length;
    }
    const ModuleKind kind = DetectModuleKind(data, size);
    // Stored before the engine's set-up, not after success: the failing branches below return
    // without resetting it here.
    TheModuleFrontEnd().module_kind_ = kind;
    switch (kind)
    {
    case kModuleKindIt:
        // A negative rate goes in as 0; cast directly, -1 would become 4294967295.
        if (!PrepareItEngine(rate > 0 ? static_cast<uint32_t>(rate) : 0))
        {
            return false;
        }
        return LoadItModule(data, size);
    case kModuleKindXm:
        PrepareXmEngine(rate, block_frames);
        return LoadXmModule(data, size);
    case kModuleKindNone:
        break;
    }
    return false;
}

bool LoadModuleFile(const char *path, int32_t rate, int32_t block_frames)
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (!ReadWholeFile(path, &bytes, &size))
    {
        // LoadModule, which otherwise sets the kind, is not reached on this path, so the kind of
        // an earlier load is cleared here.
        TheModuleFrontEnd().module_kind_ = kModuleKindNone;
        return false;
    }
    return LoadModule(bytes.get(), size, rate, block_frames);
}

ModuleKind DetectModuleFileKind(const char *path)
{
    std::FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
    {
        return kModuleKindNone;
    }
    uint8_t head[kSignatureBytes];
    const size_t read = std::fread(head, 1, sizeof(head), file);
    // Has to be asked before fclose. A short file is no error: 500 bytes give a `read` of 500, and
    // the signature tests stay within that size.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // Every test looks below kSignatureBytes, so the head decides as the whole file would.
    return failed ? kModuleKindNone : DetectModuleKind(head, read);
}

void StartModule(bool loop)
{
    if (ItKindLoaded())
    {
        StartItModule(loop);
        return;
    }
    StartXmModule(loop);
}

void RewindModule()
{
    if (ItKindLoaded())
    {
        RewindItModule();
        return;
    }
    RewindXmModule();
}

void RenderModule(int16_t *out, int frames)
{
    if (ItKindLoaded())
    {
        // The engine takes an unsigned count, so without the test above -1 frames would become
        // 4294967295.
        if (frames > 0)
            RenderItSigned16(out, static_cast<uint32_t>(frames));
        return;
    }
    RenderXmModule(out, frames);
}

void RenderModuleFloat(float *out, int frames)
{
    if (ItKindLoaded())
    {
        if (frames > 0)
            RenderItFloat(out, static_cast<uint32_t>(frames));
        return;
    }
    RenderXmModuleFloat(out, frames);
}

bool ModuleHasEnded()
{
    // Needs no branch on the kind, since both engines report the end through this one flag.
    return TheModuleFrontEnd().module_ended_;
}

void ReleaseModule()
{
    if (ItKindLoaded())
    {
        ReleaseItModule();
        return;
    }
    ReleaseXmModule();
}

void FreeModule()
{
    if (ItKindLoaded())
    {
        FreeItModule();
        return;
    }
    FreeXmSong();
    TheModuleFrontEnd().module_kind_ = kModuleKindNone;
}
}  // namespace kxp
