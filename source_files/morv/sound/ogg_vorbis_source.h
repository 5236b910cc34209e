// The Ogg Vorbis source: libvorbisfile wrapped as a custom decoding backend of the audio kit,
// for Ogg music (OggPlayer) and Ogg sound effects. Each decoder opened with this backend
// makes one source over a private copy of the bytes; its reads decode on the device thread.

#pragma once

#include "morv/sound/kit/decoder.h"

extern const audio_kit::DecodingBackendOperations kOggVorbisBackend;

// A decoder configuration of float output that decodes through the Ogg Vorbis source.
audio_kit::DecoderConfig MakeOggVorbisDecoderConfig();
