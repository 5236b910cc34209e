#!/bin/bash
# Builds the SID and tracker music tests (tests/morv/sound/sid_music_test.cc,
# tracker_music_test.cc) with ThreadSanitizer and runs them: ChangeMusic switches, pauses and
# resumes SID, tracker, MIDI (OPL) and Ogg entries from the main thread while SDL's device
# thread renders them and seeks the looping ones to their start (disk driver). Everything the
# device thread runs is built instrumented: the sound sources, the module replayer, the SID
# emulator and the OPL synthesizer; the rest of the program comes from the ordinary build's
# libraries.
# Usage: scripts/thread_sanitizer_music_switch.sh [BUILD_DIR]   (default: build; build first)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
src=$source_dir/source_files
tests=$source_dir/tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=("$src"/morv/sound/*.cc "$src"/morv/sound/kit/*.cc "$src"/morv/sound/midi_sequencer/*.cc
         "$src"/kxp/*.cc "$src"/sid/*.cc "$src"/opl/*.cc "$build_dir"/generated/opl/default_opl_bank.cc
         "$tests"/morv/sound/sid_music_test.cc "$tests"/morv/sound/tracker_music_test.cc
         "$tests"/kxp/module_writer_fixture.cc "$tests"/kxp/module_packers_fixture.cc
         "$tests"/kxp/xm_writer_fixture.cc "$tests"/morv/sound/audio_test_support_fixture.cc
         "$tests"/morv/sound/encoded_audio_fixture.cc
         "$tests"/morv/sound/midi_sequencer/midi_test_support_fixture.cc
         "$tests"/morv/data_file_fixture.cc "$tests"/morv/test_support_fixture.cc
         "$tests"/sid/sid_test_support_fixture.cc)
FLAGS="-std=c++17 -O1 -g -fsanitize=thread -I$src -I$tests -I$build_dir/generated \
$(pkg-config --cflags sdl2 fluidsynth vorbisfile | tr '\n' ' ') -DMORV_SOURCE_DIR=\"$source_dir\" \
-DMORV_BINARY_DIR=\"$build_dir\" -DMORV_TEST_IWAD_DIR=\"/usr/share/games/doom\""
export FLAGS
number=0
for file in "${sources[@]}"; do
    number=$((number + 1))
    echo "$file $work/object_$number.o"
done | xargs -P "$(nproc)" -L 1 bash -c 'g++ $FLAGS -c "$0" -o "$1"'
libraries=(libmorv.a libvxbsp.a libcoal.a libmpeg.a libdehacked.a libddf.a libkri.a)
g++ -fsanitize=thread "$work"/object_*.o "${libraries[@]/#/$build_dir/}" -lgtest_main -lgtest -lgmock \
    -ldeflate -lstb $(pkg-config --libs sdl2 lua5.4 vorbisfile vorbisenc vorbis ogg libmpg123 flac \
    libzip fluidsynth zlib) -lGLX -lOpenGL -lmp3lame -lpthread -o "$work/music_tsan"
MORVANE_NO_ERROR_BOX=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$work/music_tsan" --gtest_filter='SidMusicTest.*:TrackerMusicTest.*'
