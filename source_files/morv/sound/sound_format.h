// Recognition of sound and music data: the format codes shared by the sound cache and the
// music switch, found from the first bytes of the data or from a file name's extension.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum SoundFormat
{
    kSoundFormatUnknown = 0,      // not recognised
    kSoundFormatWav = 1,          // RIFF WAVE
    kSoundFormatFlac = 2,         // FLAC
    kSoundFormatOgg = 3,          // Ogg (Vorbis)
    kSoundFormatMp3 = 4,          // MPEG audio layer 3
    kSoundFormatMidi = 5,         // the MIDI family: standard MIDI, XMI, GMF, RSXX
    kSoundFormatTracker = 6,      // tracker module (MOD, S3M, XM, IT)
    kSoundFormatMus = 7,          // DMX MUS
    kSoundFormatSid = 8,          // PSID/RSID tune
    kSoundFormatImf = 9,          // IMF: never detected, chosen by the playlist's music type
    kSoundFormatDoomDigital = 10, // Doom digitized sound
    kSoundFormatDoomLump = 11,    // a Doom sound lump of either kind (first byte 3: digitized)
};

// The format from the first bytes; the data holds at least 4 bytes (shorter data is
// unknown). "RIFF" data is always WAV.
SoundFormat SoundFormatFromData(const uint8_t *data, size_t length);
// The format from the extension of a file or package entry name, in any case.
SoundFormat SoundFormatFromExtension(std::string_view name);
