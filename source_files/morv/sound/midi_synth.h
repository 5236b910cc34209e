// MIDI start-up and the synthesizers behind MIDI music: the SoundFont choices, the FluidSynth
// SoundFont synthesizer (its settings, its SoundFont loader reading through our own files),
// the OPL synthesizer with its GENMIDI bank (for "OPL Emulation" and IMF songs), the
// sequencer with its sink, and the restart after the SoundFont choice changes.
//
// StartupMusic runs once in the start-up sequence, after the data files are loaded; the
// sound options cycle midi_soundfont through soundfont_choices and then call
// ReloadMidiSynth. Start-up and restart run on the main thread; the synthesizer renders on
// the audio device thread through the MIDI player's source (midi_player.h), and is reset or
// given another SoundFont only while no MIDI voice plays.

#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <fluidsynth.h>

#include "morv/core/console_variable.h"
#include "opl/opl_synth.h"
#include "morv/sound/midi_sequencer/midi_sequencer.h"
#include "morv/sound/midi_sequencer/midi_sink.h"

// "Default" (the SNDFONT packaged with the game data), "OPL Emulation", or the stem of a
// ".sf2"/".sf3" file in a soundfont folder.
extern ConsoleVariable midi_soundfont;
extern ConsoleVariable fluidlite_gain;  // the synthesizer's "synth.gain"

constexpr const char *kDefaultSoundFont = "Default";
constexpr const char *kOplEmulation = "OPL Emulation";

// Always holds "Default" and "OPL Emulation"; in byte-wise order.
extern std::set<std::string> soundfont_choices;
extern bool midi_disabled;  // starting MIDI failed: MIDI songs are refused
extern bool use_opl_synth;  // the OPL synthesizer, not FluidSynth, plays the current song
extern uint16_t imf_rate;   // tick rate of the current IMF song; 0 for MIDI

// Made once, kept for the run (null until StartupMIDI made them, or after a failed
// SoundFont load deleted them).
extern fluid_settings_t *fluid_settings;
extern fluid_synth_t *fluid_synthesizer;
extern int loaded_soundfont_id;  // -1 when none
extern MidiSequencer *midi_sequencer;
extern MidiSink midi_sink;
// The OPL synthesizer with its instrument bank: made by the first StartupMIDI whatever
// becomes of the SoundFont, so IMF songs always have it.
extern opl::OplSynth *opl_synthesizer;

// Builds soundfont_choices from the home and game "soundfont" folders, then StartupMIDI;
// its failure sets midi_disabled. Nothing while no_music is set.
void StartupMusic();
// Makes what is missing of the synthesizers and loads the chosen SoundFont; true on
// success.
bool StartupMIDI();
// After a change of midi_soundfont or of PC speaker mode: stops the music, loads the
// SoundFont again and plays the current entry again from its start, looping. Nothing while
// midi_disabled is set. Its callers come with the sound options: the "MIDI Instrument Set"
// row after it changes midi_soundfont, and the "PC Speaker Mode" switch as its last step
// (after SilenceAllChannels and FlushSoundCache).
void ReloadMidiSynth();

// The folder of the user's SoundFonts: the home folder's "soundfont".
std::string HomeSoundFontFolder();
std::string GameSoundFontFolder();

// FluidSynth's file interface over our files: open a SoundFont by its choice name ("Default"
// the SNDFONT resource, else the stem in the home then the game soundfont folder, ".sf2"
// before ".sf3"); the File it answers is closed by the close operation.
void *OpenSoundFontFile(const char *name);
int ReadSoundFontFile(void *buffer, fluid_long_long_t count, void *handle);
int SeekSoundFontFile(void *handle, fluid_long_long_t offset, int origin);
fluid_long_long_t TellSoundFontFile(void *handle);
int CloseSoundFontFile(void *handle);
