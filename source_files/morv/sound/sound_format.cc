/*
 * Sorts sound and music data into format codes, either from the leading bytes or from a file
 * name's extension. The byte tests form one ordered chain in which the first match wins:
 * signatures of several letters are tried before the one-byte Doom tests at the end, because a
 * lone 3 or 0 says little by itself. The extension route is a plain table search. Both give
 * unknown when nothing matches, and neither keeps any state between calls.
 */
#include "morv/sound/sound_format.h"

#include <cstring>
#include <string>

#include "kri/filesystem.h"
#include "kri/string_utilities.h"
#include "kxp/module_kind.h"
#include "kxp/module_unpack.h"

namespace
{
struct ExtensionFormat
{
    const char *extension;  // lower case, with its dot
    SoundFormat format;
};

constexpr ExtensionFormat kExtensionFormats[] = {
    {".wav", kSoundFormatWav},         {".wave", kSoundFormatWav},
    {".flac", kSoundFormatFlac},       {".ogg", kSoundFormatOgg},
    {".mp3", kSoundFormatMp3},         {".mid", kSoundFormatMidi},
    {".midi", kSoundFormatMidi},       {".xmi", kSoundFormatMidi},
    {".mus", kSoundFormatMus},         {".mod", kSoundFormatTracker},
    {".s3m", kSoundFormatTracker},     {".xm", kSoundFormatTracker},
    {".it", kSoundFormatTracker},      {".ft", kSoundFormatTracker},
    {".sid", kSoundFormatSid},         {".psid", kSoundFormatSid},
    {".dsp", kSoundFormatDoomDigital}, {".pcs", kSoundFormatDoomDigital},
    {".gsp", kSoundFormatDoomDigital}, {".gsw", kSoundFormatDoomDigital},
    {".lmp", kSoundFormatDoomLump},
};

// The RSXX marker of a MIDI file with a leading description: six bytes at n - 16, where n
// is the first byte.
constexpr uint8_t kRsxxMarker[] = {'r', 's', 'x', 'x', '}', 'u'};
constexpr int kRsxxMinimumOffset = 92;
constexpr int kRsxxMarkerBack = 16;

// The length is compared first, so data shorter than the text fails instead of being read past its
// end.
bool StartsWith(const uint8_t *data, size_t length, const char *text)
{
    const size_t text_length = std::strlen(text);
    return text_length <= length && std::memcmp(data, text, text_length) == 0;
}

// The first byte n places the marker: n = 93 puts it at bytes 77 to 82. Requiring n above 92 and
// below length keeps the subtraction from wrapping. The caller must have at least one byte.
bool IsRsxxMidi(const uint8_t *data, size_t length)
{
    const size_t n = data[0];
    if (n <= static_cast<size_t>(kRsxxMinimumOffset) || n >= length)
        return false;
    const size_t offset = n - kRsxxMarkerBack;
    return offset + sizeof(kRsxxMarker) <= length &&
           std::memcmp(data + offset, kRsxxMarker, sizeof(kRsxxMarker)) == 0;
}
}  // namespace

SoundFormat SoundFormatFromData(const uint8_t *data, size_t length)
{
    // The four-byte floor is what lets the tests below read data[0] to data[3] without a check of
    // their own.
    if (data == nullptr || length < 4)
        return kSoundFormatUnknown;
    if (StartsWith(data, length, "RIFF"))
        return kSoundFormatWav;
    if (StartsWith(data, length, "fLaC"))
        return kSoundFormatFlac;
    if (StartsWith(data, length, "OggS"))
        return kSoundFormatOgg;
    if (StartsWith(data, length, "ID3"))
        return kSoundFormatMp3;
    // The sync is twelve set bits, so FF FB matches while FF E3 does not.
    if (data[0] == 0xFF && (data[1] & 0xF0) == 0xF0)  // an MPEG frame sync
        return kSoundFormatMp3;
    if (StartsWith(data, length, "GMF") && data[3] == 1)
        return kSoundFormatMidi;
    if (IsRsxxMidi(data, length))
        return kSoundFormatMidi;
    if (StartsWith(data, length, "MUS"))
        return kSoundFormatMus;
    if (StartsWith(data, length, "MThd"))
        return kSoundFormatMidi;
    // The form type sits at bytes 8 to 11, after the four letters and a four-byte size, hence the
    // extra length test.
    if (StartsWith(data, length, "FORM") && length > 12 && std::memcmp(data + 8, "XDIR", 4) == 0)
        return kSoundFormatMidi;
    // A module packed with MMCMP plays as the module it unpacks to, from a lump as from a file.
    if (kxp::DetectModuleKind(data, length) != kxp::kModuleKindNone ||
        kxp::HasMmcmpSignature(data, length))
        return kSoundFormatTracker;
    if ((data[0] == 'P' || data[0] == 'R') && std::memcmp(data + 1, "SID", 3) == 0)
        return kSoundFormatSid;
    if (data[0] == 3)
        return kSoundFormatDoomDigital;
    if (data[0] == 0)
        return kSoundFormatDoomLump;
    return kSoundFormatUnknown;
}

SoundFormat SoundFormatFromExtension(std::string_view name)
{
    std::string extension = PathExtension(name);
    MakeLowerCase(extension);
    // Rows hold lower-case text with the dot, so the name's extension must be lowered first and
    // compared whole.
    for (const ExtensionFormat &row : kExtensionFormats)
    {
        if (extension == row.extension)
            return row.format;
    }
    return kSoundFormatUnknown;
}
