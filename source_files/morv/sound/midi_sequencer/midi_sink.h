// The sequencer's real-time interface: the record through which a playing song reaches a
// synthesizer.
//
// The sequencer calls these entries while it renders, on whatever thread renders (the
// audio device thread in the program). An entry left null is skipped. Channels, notes and
// data bytes are 0..127 (channels 0..15); the PCM render entry fills `bytes` bytes (a whole
// number of frames of `frame_size` bytes) at `buffer`.

#pragma once

#include <cstddef>
#include <cstdint>

struct MidiSink
{
    void *user_data = nullptr;

    void (*note_on)(void *user_data, uint8_t channel, uint8_t note, uint8_t velocity) = nullptr;
    void (*note_off)(void *user_data, uint8_t channel, uint8_t note) = nullptr;
    void (*key_pressure)(void *user_data, uint8_t channel, uint8_t note,
                         uint8_t value) = nullptr;
    void (*channel_pressure)(void *user_data, uint8_t channel, uint8_t value) = nullptr;
    void (*controller)(void *user_data, uint8_t channel, uint8_t controller,
                       uint8_t value) = nullptr;
    void (*program_change)(void *user_data, uint8_t channel, uint8_t program) = nullptr;
    void (*pitch_bend)(void *user_data, uint8_t channel, uint8_t msb, uint8_t lsb) = nullptr;
    // The whole message as it goes on the wire: an F0 message with its leading F0 (and the
    // F7 the file ends it with), an F7 escape as the bytes the file holds.
    void (*system_exclusive)(void *user_data, const uint8_t *data, size_t length) = nullptr;
    // IMF songs only: a write of `value` to the OPL chip's register.
    void (*opl_register)(void *user_data, uint16_t opl_register, uint8_t value) = nullptr;
    void (*render_pcm)(void *user_data, uint8_t *buffer, size_t bytes) = nullptr;

    uint32_t output_rate = 44100;  // frames a second
    uint32_t frame_size = 4;       // bytes a frame
};
