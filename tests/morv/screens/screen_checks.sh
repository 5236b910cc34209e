# What the screens' program tests share, sourced after their own header: the program checks,
# both Freedoom IWADs (the test is skipped without them), a folder for the shots, and checks
# of cases and of the autopilot's dump. Usage: source screen_checks.sh BUILD_DIR SOURCE_DIR

source "$(dirname "${BASH_SOURCE[0]}")/../program_checks.sh" "$1" "$2"
doom1=/usr/share/games/doom/freedoom1.wad

if [ ! -f "$iwad" ] || [ ! -f "$doom1" ]; then
    echo "SKIP: the Freedoom IWADs are not installed"
    exit 0
fi

shots=$work/shots
mkdir -p "$shots"

check() {  # case, command...
    local name=$1
    shift
    if ! "$@"; then
        echo "FAIL ($name)"
        failures=$((failures + 1))
    fi
}

# A dump line "key value...": the value.
dump_value() {  # file, key
    sed -n -e "s/^$2 //p" "$1" | head -n 1
}

expect_dump() {  # file, key, value, case
    local value
    value=$(dump_value "$1" "$2")
    if [ "$value" != "$3" ]; then
        echo "FAIL ($4): $2 is '$value', expected '$3'"
        failures=$((failures + 1))
    fi
}

# A dump line "first ... key word ...": the word after the key.
dump_word() {  # file, first word of the line, key
    awk -v first="$2" -v key="$3" \
        '$1 == first { for (i = 1; i < NF; i++) if ($i == key) { print $(i + 1); exit } }' "$1"
}

expect_word() {  # file, first word, key, value, case
    local value
    value=$(dump_word "$1" "$2" "$3")
    if [ "$value" != "$4" ]; then
        echo "FAIL ($5): $2 $3 is '$value', expected '$4'"
        failures=$((failures + 1))
    fi
}

# A plan at 640 x 400 with the pixel aspect forced to 5/6: one virtual unit is 2 x 2 pixels.
plan_run() {  # wad, plan, options...
    local wad=$1 plan=$2
    shift 2
    run_plan "$wad" "$plan" -res 640 400 -forced_pixel_aspect_ratio 0.8333333 "$@"
}
