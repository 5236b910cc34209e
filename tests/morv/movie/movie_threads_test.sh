#!/bin/bash
# The movie's sound ring under ThreadSanitizer: the program of a ThreadSanitizer build
# (make build-tsan, folder build-tsan beside the build folder) plays an RTS movie with sound
# on freedoom2 MAP01 to its end, a second time skipped by a held key, and a third time to
# its end, the sound on SDL's dummy driver, whose device thread reads the ring while the main
# thread writes it. No ThreadSanitizer report may name the movie player, the MPEG decoder or
# the ring buffer (outside the GL driver); reports of other code are counted, not failed here.
# Skipped without the ThreadSanitizer build.
# Usage: movie_threads_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
tsan_program=${MORV_TSAN_BUILD:-$source/build-tsan}/morvane

if [ ! -x "$tsan_program" ]; then
    echo "SKIP: no ThreadSanitizer build in ${tsan_program%/morvane} (make build-tsan)"
    exit 0
fi
if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -c:v mpeg1video -c:a mp2 \
    -threads 1 -f mpeg "$work/movie.mpg"
printf '<MOVIES>\n[THREADMOVIE] MOVIE_DATA = LUMP:MOVIE1;\n' > "$work/movies.ddf"
make_wad "$work/movies.wad" DDFMOVIE "$work/movies.ddf" MOVIE1 "$work/movie.mpg"
cat > "$work/movie.rts" << 'RTS'
START_MAP MAP01
  RADIUS_TRIGGER 0 0 -1
    WAIT 10T
    PLAY_MOVIE THREADMOVIE
    WAIT 10T
    PLAY_MOVIE THREADMOVIE
    WAIT 10T
    PLAY_MOVIE THREADMOVIE
  END_RADIUS_TRIGGER
END_MAP
RTS
# The first movie ends after some 80 tics; the second starts 10 level tics later and is
# skipped; the third plays to its end.
cat > "$work/plan.txt" << PLAN
tics 110
dump $work/second.txt
key down Space
tics 45
key up Space
tics 120
dump $work/end.txt
quit
PLAN
mkdir "$work/reports"
(cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" \
    TSAN_OPTIONS="halt_on_error=0 exitcode=0 report_signal_unsafe=0 log_path=$work/reports/tsan" \
    timeout 600 "$tsan_program" -portable -game "$game" -iwad "$iwad" -windowed -res 320 200 \
    -testplan "$work/plan.txt" -warp 1 -skill 2 -file "$work/movies.wad" "$work/movie.rts" \
    > /dev/null 2> "$work/stderr.txt")
status=$?
expect_status 0 "three movies"
expect_no_text "$game/debug.txt" "PlayMovie:" "three movies"
expect_equal "$(awk '$1 == "movie" { print $3 }' "$work/second.txt")" 1 "the second movie plays"
expect_equal "$(awk '$1 == "movie" { print $3 }' "$work/end.txt")" 0 "the last movie has ended"
reports=$(cat "$work"/reports/tsan.* 2> /dev/null | grep -c "WARNING: ThreadSanitizer")
# A report inside Mesa's software renderer (its own threads, not instrumented) is the
# driver's, whatever drawing call of ours stands lower on the stack.
ours=$(cat "$work"/reports/tsan.* 2> /dev/null |
    awk 'function count() { if (report ~ /movie_state|mpeg_|pcm_ring_buffer/ &&
                                 report !~ /swrast_dri|libgallium|libLLVM/) n++ }
         /WARNING: ThreadSanitizer/ { count(); report = "" }
         { report = report "\n" $0 } END { count(); print n + 0 }')
echo "ThreadSanitizer: $reports report(s), $ours naming the movie, the decoder or the ring"
if [ "$ours" != 0 ]; then
    grep -h -A30 "WARNING: ThreadSanitizer" "$work"/reports/tsan.* | grep -B5 -A25 \
        "movie_state\|mpeg_\|pcm_ring_buffer" | head -80
    failures=$((failures + 1))
fi

finish "movie threads"
