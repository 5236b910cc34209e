#!/bin/bash
# Movies in the running program on freedoom2, tried as a player meets them, the sound
# captured through SDL's disk driver. The movie is made here by ffmpeg from a pattern this
# test writes (each picture a flat field with its index in bars, over a 440 Hz tone):
# - as the title movie (a LUMP, SCALING NONE): the first frame is black under the fade-in; a
#   frame mid-movie shows a picture whose index the bars give and whose pixels match ffmpeg's
#   RGB decode of that picture within 3 per channel, centred at its own size; the capture
#   holds the 440 Hz tone while it plays and the title music only after it, and the title
#   sequence goes on at its end. MUTE: no tone, the music only after the movie;
# - from RTS (PLAY_MOVIE of the PACK form in a zip) on MAP01: the level does not tick while
#   it plays and goes on after it, its music paused for the movie's sound and back after it;
#   under a MUTE movie the music plays on;
# - the skip: a key held through the input queue grows the skip bar, released before 1 s
#   nothing happens and the hold restarts from 0, held past 1 s the movie ends; meanwhile
#   neither the console nor the menu opens;
# - placement: AUTO fills a screen within 10 % of the movie's aspect and keeps its aspect at
#   full height when 11 % off (the screenshot's black sides where the quad leaves them);
# - the finale's movie stage (MAP02's PRE movie) plays it and goes on to the level after it;
# - failures are warnings and play goes on: an unknown name, a missing PACK entry, a missing
#   LUMP, a lump that is no program stream and one with audio only.
# Usage: movie_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
checks="$source/tests/morv/movie/movie_checks.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# ---- The movie and its data files ----------------------------------------------------------
width=320
height=240
python3 "$checks" pattern "$work/pattern.rgb" $width $height 75
ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgb24 -s ${width}x$height -r 25 \
    -i "$work/pattern.rgb" -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 \
    -c:v mpeg1video -q:v 2 -bf 2 -g 12 -c:a mp2 -b:a 192k -threads 1 -f mpeg "$work/movie.mpg"
# The reference decode takes each chroma sample for its 2 x 2 pixels, as the player does.
ffmpeg -nostdin -loglevel error -y -i "$work/movie.mpg" \
    -sws_flags neighbor+accurate_rnd+full_chroma_int+bitexact -f rawvideo -pix_fmt rgb24 \
    "$work/decode.rgb"
ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 \
    -c:a mp2 -threads 1 -f mpeg "$work/audio_only.mpg"
printf 'This is no program stream, only some text in a lump.\n%.0s' {1..40} > "$work/bad.mpg"

cat > "$work/movies.ddf" << 'DDF'
<MOVIES>
[TESTMOVIE] MOVIE_DATA = LUMP:MOVIE1; SCALING = NONE;
[MUTEMOVIE] MOVIE_DATA = LUMP:MOVIE1; SCALING = NONE; SPECIAL = MUTE;
[AUTOMOVIE] MOVIE_DATA = LUMP:MOVIE1; SCALING = AUTO;
[PACKMOVIE] MOVIE_DATA = PACK:"movies/test.mpg"; SCALING = STRETCH;
[NOPACK] MOVIE_DATA = PACK:"movies/none.mpg";
[NOLUMP] MOVIE_DATA = LUMP:NOLUMP;
[BADDATA] MOVIE_DATA = LUMP:BADMOV;
[AUDIOONLY] MOVIE_DATA = LUMP:AUDONLY;
DDF
make_wad "$work/movies.wad" DDFMOVIE "$work/movies.ddf" MOVIE1 "$work/movie.mpg" \
    BADMOV "$work/bad.mpg" AUDONLY "$work/audio_only.mpg"
for name in TESTMOVIE MUTEMOVIE AUTOMOVIE; do
    printf '<GAMES>\n[++DOOM2] TITLE_MOVIE = %s;\n' $name > "$work/$name.ddf"
    make_wad "$work/$name.wad" DDFGAME "$work/$name.ddf"
done
python3 - "$work/movie.mpg" "$work/movie.zip" << 'PYTHON'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_STORED) as z:
    z.write(sys.argv[1], "movies/test.mpg")
PYTHON

# A value of the dump's movie line: movie_value DUMP FIELD.
movie_value() {
    awk -v field="$2" '$1 == "movie" { for (i = 2; i < NF; i++) if ($i == field) print $(i + 1) }' "$1"
}
dump_value() {  # dump, key
    awk -v key="$2" '$1 == key { print $2 }' "$1"
}
# Whether a float figure lies within limits: within FIGURE LOW HIGH.
within() {
    python3 -c "import sys; sys.exit(0 if $2 <= float('$1') <= $3 else 1)" 2> /dev/null
}
expect_within() {  # figure, low, high, case
    if ! within "$1" "$2" "$3"; then
        echo "FAIL ($4): $1 is not within $2 .. $3"
        failures=$((failures + 1))
    fi
}

# The frame rate held at the tic rate, so that tics, the movie's wall clock and the paced
# capture run alike.
paced=(-res 640 480 -framerate_limit 35)

# ---- The title movie ---------------------------------------------------------------------------
cat > "$work/title.plan" << PLAN
screenshot $work/first.png
tics 35
screenshot $work/mid.png
dump $work/mid.txt
tics 140
dump $work/after.txt
screenshot $work/after.png
quit
PLAN
capture_plan "$work/title.plan" "$work/title.raw" "${paced[@]}" -file "$work/movies.wad" \
    "$work/TESTMOVIE.wad"
expect_status 0 "title movie"
expect_no_text "$game/debug.txt" "PlayMovie:" "title movie"
expect_within "$(python3 "$checks" brightest "$work/first.png")" 0 8 "the first frame is black"
expect_equal "$(movie_value "$work/mid.txt" playing)" 1 "mid-movie"
expect_equal "$(movie_value "$work/mid.txt" sound)" 1 "the movie has sound"
expect_equal "$(awk '$1 == "movie" { print $11, $12, $13, $14 }' "$work/mid.txt")" \
    "160 120 480 360" "NONE at the movie's size, centred"
index=$(python3 "$checks" index "$work/mid.png" 160 120 480 360)
# 34 tics of 1/35 s have played: picture 24 is shown (from the tic before the frame).
expect_within "$index" 20 30 "the picture index mid-movie"
if [ "$index" -ge 0 ]; then
    expect_within "$(python3 "$checks" difference "$work/mid.png" 160 120 "$work/decode.rgb" \
        $width $height "$index")" 0 3 "picture $index against ffmpeg's decode"
fi
expect_within "$(python3 "$checks" column "$work/mid.png" 80 240 | awk '{ print $1 + $2 + $3 }')" \
    0 0 "black beside the movie"
read -r frequency rms <<< "$(python3 "$checks" tone "$work/title.raw" "$game/debug.txt" 0.3 1.3)"
expect_within "$frequency" 438 442 "the movie's tone"
read -r frequency music_rms <<< "$(python3 "$checks" tone "$work/title.raw" "$game/debug.txt" 3.8 4.8)"
expect_within "$music_rms" 0.001 10 "the title music after the movie"
expect_equal "$(movie_value "$work/after.txt" playing)" 0 "the movie has ended"
expect_equal "$(dump_value "$work/after.txt" game_state)" 1 "the title goes on"
expect_equal "$(awk '$1 == "music" && NF == 2 { print $2 }' "$work/after.txt")" 65 "with its music"
expect_within "$(python3 "$checks" brightest "$work/after.png")" 60 255 "the title picture"

# MUTE: no tone while the movie plays; the music comes after it.
capture_plan "$work/title.plan" "$work/mute.raw" "${paced[@]}" -file "$work/movies.wad" \
    "$work/MUTEMOVIE.wad"
expect_status 0 "mute movie"
expect_equal "$(movie_value "$work/mid.txt" playing)" 1 "mute movie plays"
expect_equal "$(movie_value "$work/mid.txt" sound)" 0 "mute movie has no sound"
read -r frequency rms <<< "$(python3 "$checks" tone "$work/mute.raw" "$game/debug.txt" 0.3 1.3)"
expect_within "$rms" 0 0.0001 "no tone in a MUTE movie"
read -r frequency rms <<< "$(python3 "$checks" tone "$work/mute.raw" "$game/debug.txt" 3.8 4.8)"
expect_within "$rms" 0.001 10 "the music after a MUTE movie"

# ---- Placement: AUTO on screens near and far from the movie's 4:3 -----------------------------
printf 'tics 20\nscreenshot %s\ndump %s\nquit\n' "$work/auto.png" "$work/auto.txt" > "$work/auto.plan"
# 640 x 437 is 9.8 % wider than 4:3 (filled), 640 x 432 11.1 % (full height at 4:3, centred);
# every half is a whole division, so an odd height leaves its top row out.
for size in "640 437 0 0 640 436" "640 432 32 0 608 432"; do
    read -r sw sh x1 y1 x2 y2 <<< "$size"
    run_plan "$iwad" "$work/auto.plan" -res "$sw" "$sh" -framerate_limit 35 \
        -file "$work/movies.wad" "$work/AUTOMOVIE.wad"
    expect_status 0 "AUTO on $sw x $sh"
    expect_equal "$(awk '$1 == "movie" { print $11, $12, $13, $14 }' "$work/auto.txt")" \
        "$x1 $y1 $x2 $y2" "AUTO quad on $sw x $sh"
    if [ "$x1" -gt 0 ]; then
        expect_within "$(python3 "$checks" column "$work/auto.png" $((x1 / 2)) $((sh / 2)) |
            awk '{ print $1 + $2 + $3 }')" 0 0 "black left of the quad on $sw x $sh"
    fi
    expect_within "$(python3 "$checks" column "$work/auto.png" $((x1 + 4)) $((sh * 7 / 8)) |
        awk '{ print $1 + $2 + $3 }')" 30 765 "the movie at the quad's left edge on $sw x $sh"
done

# ---- From RTS, the PACK form, with the skip --------------------------------------------------
cat > "$work/movie.rts" << 'RTS'
START_MAP MAP01
  RADIUS_TRIGGER 0 0 -1
    WAIT 10T
    PLAY_MOVIE PACKMOVIE
  END_RADIUS_TRIGGER
END_MAP
RTS
cat > "$work/rts.plan" << PLAN
tics 12
dump $work/rts_start.txt
tics 35
dump $work/rts_during.txt
tics 140
dump $work/rts_after.txt
quit
PLAN
capture_plan "$work/rts.plan" "$work/rts.raw" "${paced[@]}" -warp 1 -skill 2 \
    -file "$work/movies.wad" "$work/movie.zip" "$work/movie.rts"
expect_status 0 "RTS movie"
# The level's music is paused for the movie's sound and back after it.
read -r frequency rms <<< "$(python3 "$checks" tone "$work/rts.raw" "$game/debug.txt" 1 2)"
expect_within "$frequency" 438 442 "the RTS movie's tone"
read -r frequency rms <<< "$(python3 "$checks" tone "$work/rts.raw" "$game/debug.txt" 4.3 5.3)"
expect_within "$rms" 0.001 10 "the level's music after the movie"
expect_no_text "$game/debug.txt" "PlayMovie:" "RTS movie"
expect_equal "$(movie_value "$work/rts_during.txt" playing)" 1 "the RTS movie plays"
expect_equal "$(awk '$1 == "movie" { print $11, $12, $13, $14 }' "$work/rts_during.txt")" \
    "0 0 640 480" "STRETCH fills the screen"
start_time=$(dump_value "$work/rts_start.txt" level_time)
expect_equal "$(dump_value "$work/rts_during.txt" level_time)" "$start_time" \
    "the level stands still while the movie plays"
expect_equal "$(movie_value "$work/rts_after.txt" playing)" 0 "the RTS movie has ended"
expect_within "$(dump_value "$work/rts_after.txt" level_time)" $((start_time + 10)) 100000 \
    "the level goes on after the movie"

# A MUTE movie from RTS leaves the level's music playing.
sed 's/PACKMOVIE/MUTEMOVIE/' "$work/movie.rts" > "$work/mute.rts"
capture_plan "$work/rts.plan" "$work/rts_mute.raw" "${paced[@]}" -warp 1 -skill 2 \
    -file "$work/movies.wad" "$work/mute.rts"
expect_status 0 "RTS MUTE movie"
expect_equal "$(movie_value "$work/rts_during.txt" playing)" 1 "the RTS MUTE movie plays"
read -r frequency rms <<< "$(python3 "$checks" tone "$work/rts_mute.raw" "$game/debug.txt" 1 2)"
expect_within "$rms" 0.001 10 "the music plays on under a MUTE movie"
if within "$frequency" 438 442; then
    echo "FAIL (RTS MUTE movie): the tone is heard"
    failures=$((failures + 1))
fi

# The skip: held 0.6 s and released, then held until it skips; the console key and Escape
# go to the movie meanwhile.
cat > "$work/skip.plan" << PLAN
tics 12
key down Space
tics 18
dump $work/skip_held.txt
screenshot $work/skip_bar.png
key up Space
tics 1
dump $work/skip_released.txt
key press Escape
key press \`
tics 2
dump $work/skip_eaten.txt
key down Space
tics 28
dump $work/skip_long.txt
tics 10
dump $work/skip_done.txt
key up Space
tics 10
dump $work/skip_after.txt
quit
PLAN
run_plan "$iwad" "$work/skip.plan" "${paced[@]}" -warp 1 -skill 2 -file "$work/movies.wad" \
    "$work/movie.zip" "$work/movie.rts"
expect_status 0 "skip"
expect_within "$(movie_value "$work/skip_held.txt" skip)" 0.4 0.7 "the hold grows"
bar=$(python3 "$checks" column "$work/skip_bar.png" 100 476 | awk '{ print $1 + $2 + $3 }')
expect_within "$bar" 700 765 "the skip bar's white part"
expect_equal "$(movie_value "$work/skip_released.txt" skip)" 0.000 "a release restarts the hold"
expect_equal "$(movie_value "$work/skip_released.txt" playing)" 1 "a short hold does not skip"
expect_equal "$(movie_value "$work/skip_eaten.txt" console)" 0 "the console stays shut"
expect_equal "$(movie_value "$work/skip_eaten.txt" menu)" 0 "the menu stays shut"
expect_equal "$(movie_value "$work/skip_eaten.txt" playing)" 1 "the keys do not skip"
expect_equal "$(movie_value "$work/skip_long.txt" playing)" 1 "held under 1 s"
expect_equal "$(movie_value "$work/skip_done.txt" playing)" 0 "held past 1 s: skipped"
expect_within "$(dump_value "$work/skip_after.txt" level_time)" \
    $(($(dump_value "$work/skip_held.txt" level_time) + 5)) 100000 "play goes on after the skip"

# ---- The finale's movie stage: MAP02's PRE movie after MAP01's intermission -----------------
printf '<LEVELS>\n[++MAP02] PRE.MOVIE = TESTMOVIE;\n' > "$work/levels.ddf"
make_wad "$work/finale.wad" DDFLEVL "$work/levels.ddf"
cat > "$work/finale.plan" << PLAN
console map MAP01
tics 5
exit normal
tics 20
key press Mouse1
tics 2
key press Mouse1
tics 20
dump $work/finale_during.txt
tics 150
dump $work/finale_after.txt
quit
PLAN
run_plan "$iwad" "$work/finale.plan" "${paced[@]}" -file "$work/movies.wad" "$work/finale.wad"
expect_status 0 "finale movie"
expect_equal "$(movie_value "$work/finale_during.txt" playing)" 1 "the finale's movie plays"
# With nothing after the movie the finale is over at once: MAP02 is loaded and waits.
expect_equal "$(dump_value "$work/finale_during.txt" current_map)" MAP02 "MAP02 is next"
expect_equal "$(dump_value "$work/finale_during.txt" level_time)" 0 "MAP02 waits for the movie"
expect_equal "$(movie_value "$work/finale_after.txt" playing)" 0 "the finale's movie has ended"
expect_equal "$(dump_value "$work/finale_after.txt" game_state)" 2 "MAP02 is played"
expect_within "$(dump_value "$work/finale_after.txt" level_time)" 10 200 "MAP02 runs after it"

# ---- Failures: each a warning, and play goes on ----------------------------------------------
cat > "$work/failures.rts" << 'RTS'
START_MAP MAP01
  RADIUS_TRIGGER 0 0 -1
    PLAY_MOVIE NOSUCHMOVIE
    PLAY_MOVIE NOPACK
    PLAY_MOVIE NOLUMP
    PLAY_MOVIE BADDATA
    PLAY_MOVIE AUDIOONLY
  END_RADIUS_TRIGGER
END_MAP
RTS
printf 'tics 20\ndump %s\nquit\n' "$work/failures.txt" > "$work/failures.plan"
run_plan "$iwad" "$work/failures.plan" -warp 1 -skill 2 -file "$work/movies.wad" \
    "$work/failures.rts"
expect_status 0 "failures"
for message in "PlayMovie: Movie definition NOSUCHMOVIE not found!" \
    "PlayMovie: Could not open movies/none.mpg!" "PlayMovie: Could not open NOLUMP!" \
    "PlayMovie: Could not open BADDATA!" "PlayMovie: Could not open AUDIOONLY!"; do
    expect_text "$game/debug.txt" "WARNING: $message" "failure warning"
done
expect_equal "$(movie_value "$work/failures.txt" playing)" 0 "no movie after the failures"
expect_within "$(dump_value "$work/failures.txt" level_time)" 15 100 "play goes on"

finish "movie program"
