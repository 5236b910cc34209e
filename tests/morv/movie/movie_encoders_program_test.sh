#!/bin/bash
# Title movies in the running program on freedoom2 as the common encoders write them, the
# sound captured through SDL's disk driver. Each is made here from the movie program test's
# numbered pattern over a 440 Hz tone:
# - a Video CD file (ffmpeg's pal-vcd target: its first system header announces no audio), a
#   variable-bit-rate twolame track and a twolame joint-stereo track muxed into program
#   streams: the picture moves on (the index its bars give grows), and the capture holds the
#   tone through the whole movie;
# - MPEG-2 low-rate sound (22.05 kHz Layer II) and MP3 sound: the picture moves on, the movie
#   has no sound, and one warning names the movie and its sound's format.
# Each movie ends and the title sequence goes on.
# Usage: movie_encoders_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
checks="$source/tests/morv/movie/movie_checks.py"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

# ---- The movies -----------------------------------------------------------------------------
width=320
height=240
seconds=3
python3 "$checks" pattern "$work/pattern.rgb" $width $height 75
pattern=(-f rawvideo -pix_fmt rgb24 -s ${width}x$height -r 25 -i "$work/pattern.rgb")
tone="aevalsrc=0.3*sin(2*PI*440*t)+0.02*(random(0)-0.5)|0.3*sin(2*PI*440*t):s=44100:d=$seconds"
two_tones="aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=$seconds"
encode() {  # output, arguments...
    local output=$1
    shift
    ffmpeg -nostdin -loglevel error -y -threads 1 "${pattern[@]}" "$@" -t $seconds -threads 1 \
        "$output"
}
video=(-c:v mpeg1video -q:v 2 -bf 2 -g 12)

encode "$work/vcd.mpg" -f lavfi -i "$tone" -target pal-vcd
ffmpeg -nostdin -loglevel error -y -f lavfi -i "$tone" "$work/tone.wav"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "$two_tones" "$work/two_tones.wav"
twolame --quiet -v -V 10 "$work/tone.wav" "$work/vbr.mp2"
twolame --quiet -m j -b 128 "$work/two_tones.wav" "$work/joint.mp2"
encode "$work/vbr.mpg" -i "$work/vbr.mp2" "${video[@]}" -c:a copy -f mpeg
encode "$work/joint.mpg" -i "$work/joint.mp2" "${video[@]}" -c:a copy -f mpeg
encode "$work/lsf.mpg" -f lavfi -i "$tone" "${video[@]}" -c:a mp2 -ar 22050 -b:a 64k -f mpeg
encode "$work/mp3.mpg" -f lavfi -i "$tone" "${video[@]}" -c:a libmp3lame -ar 44100 -b:a 128k \
    -f mpeg

cat > "$work/movies.ddf" << 'DDF'
<MOVIES>
[VCDMOVIE] MOVIE_DATA = LUMP:MVCD; SCALING = STRETCH;
[VBRMOVIE] MOVIE_DATA = LUMP:MVBR; SCALING = STRETCH;
[JOINTMOVIE] MOVIE_DATA = LUMP:MJOINT; SCALING = STRETCH;
[LSFMOVIE] MOVIE_DATA = LUMP:MLSF; SCALING = STRETCH;
[MP3MOVIE] MOVIE_DATA = LUMP:MMP3; SCALING = STRETCH;
DDF
make_wad "$work/movies.wad" DDFMOVIE "$work/movies.ddf" MVCD "$work/vcd.mpg" \
    MVBR "$work/vbr.mpg" MJOINT "$work/joint.mpg" MLSF "$work/lsf.mpg" MMP3 "$work/mp3.mpg"

movie_value() {  # dump, field
    awk -v field="$2" '$1 == "movie" { for (i = 2; i < NF; i++) if ($i == field) print $(i + 1) }' "$1"
}
dump_value() {  # dump, key
    awk -v key="$2" '$1 == key { print $2 }' "$1"
}
within() {  # figure, low, high
    python3 -c "import sys; sys.exit(0 if $2 <= float('$1') <= $3 else 1)" 2> /dev/null
}
expect_within() {  # figure, low, high, case
    if ! within "$1" "$2" "$3"; then
        echo "FAIL ($4): $1 is not within $2 .. $3"
        failures=$((failures + 1))
    fi
}

cat > "$work/title.plan" << PLAN
tics 35
screenshot $work/early.png
dump $work/early.txt
tics 35
screenshot $work/late.png
tics 100
dump $work/after.txt
quit
PLAN

# ---- Each movie as the title movie ------------------------------------------------------------
# name, sound (1 Layer II, 0 none), the format an unreadable sound is named by
for movie in "VCDMOVIE 1" "VBRMOVIE 1" "JOINTMOVIE 1" \
    "LSFMOVIE 0 MPEG-2 Layer II, 22050 Hz" "MP3MOVIE 0 MPEG-1 Layer III, 44100 Hz"; do
    read -r name sound format <<< "$movie"
    printf '<GAMES>\n[++DOOM2] TITLE_MOVIE = %s;\n' "$name" > "$work/$name.ddf"
    make_wad "$work/$name.wad" DDFGAME "$work/$name.ddf"
    capture_plan "$work/title.plan" "$work/$name.raw" -res 640 480 -framerate_limit 35 \
        -file "$work/movies.wad" "$work/$name.wad"
    expect_status 0 "$name"
    expect_no_text "$game/debug.txt" "PlayMovie: Could not open" "$name"
    expect_no_text "$game/debug.txt" "MovieSetupAudioStream" "$name"
    expect_equal "$(movie_value "$work/early.txt" playing)" 1 "$name plays"
    expect_equal "$(movie_value "$work/early.txt" sound)" "$sound" "$name's sound"
    early=$(python3 "$checks" index "$work/early.png" 0 0 640 480)
    late=$(python3 "$checks" index "$work/late.png" 0 0 640 480)
    expect_within "$early" 15 35 "$name's picture after 1 s"
    expect_within "$late" $((early + 20)) $((early + 30)) "$name's picture after 2 s"
    if [ "$sound" = 1 ]; then
        expect_count "$game/debug.txt" "PlayMovie:" 0 "$name"
        for window in "0.2 1.0" "1.0 1.8" "1.8 2.6"; do
            read -r frequency rms <<< "$(python3 "$checks" tone "$work/$name.raw" \
                "$game/debug.txt" $window)"
            expect_within "$frequency" 438 442 "$name's tone over $window s"
            expect_within "$rms" 0.01 1 "$name's tone level over $window s"
        done
    else
        expect_count "$game/debug.txt" \
            "WARNING: PlayMovie: Cannot play the sound of $name ($format); it plays silently." 1 \
            "$name"
        expect_count "$game/debug.txt" "PlayMovie:" 1 "$name"
    fi
    expect_equal "$(movie_value "$work/after.txt" playing)" 0 "$name has ended"
    expect_equal "$(dump_value "$work/after.txt" game_state)" 1 "the title goes on after $name"
done

finish "movies as encoders write them"
