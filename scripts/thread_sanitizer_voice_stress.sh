#!/bin/bash
# Builds the voice stress test (tests/morv/sound/voice_stress_test.cc) with ThreadSanitizer,
# from the sound sources and the few modules they need, and runs it: voices are made,
# started, re-routed and uninitialised from the main thread while SDL's device thread pulls
# the graph (disk driver, unpaced). The rest of the program comes from the ordinary build.
# Usage: scripts/thread_sanitizer_voice_stress.sh [BUILD_DIR]   (default: build; build first)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
src=$source_dir/source_files
tests=$source_dir/tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/main.cc" << 'CC'
#include <gtest/gtest.h>
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
CC
g++ -std=c++17 -O1 -g -fsanitize=thread -I"$src" -I"$tests" $(pkg-config --cflags sdl2) \
    "$src"/morv/sound/kit/*.cc "$src"/morv/sound/*.cc "$src"/morv/core/console_variable.cc \
    "$src"/morv/core/settings.cc "$src"/morv/core/argument_list.cc "$src"/kri/message.cc \
    "$src"/ddf/reverb.cc "$tests"/morv/sound/voice_stress_test.cc \
    "$tests"/morv/sound/audio_test_support_fixture.cc "$work/main.cc" \
    "$build_dir/libddf.a" "$build_dir/libkri.a" -lstb $(pkg-config --libs sdl2) -lgtest \
    -lpthread -o "$work/voice_stress_tsan"
MORVANE_NO_ERROR_BOX=1 TSAN_OPTIONS="halt_on_error=1" "$work/voice_stress_tsan"
