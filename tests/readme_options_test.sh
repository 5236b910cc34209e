#!/bin/bash
# What the README tells a player to type exists: every option it names (a backquoted word
# beginning with a dash) is one the program reads, as an option or as a console variable set
# from the command line; every console command it names in the Playing section is in the
# console's table; every make target and benchmark it names is there. Then the program
# itself is started with a console variable on its command line, as the README shows, and
# the console must list that value.
# Usage: readme_options_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "${2:-$(dirname "$0")/..}" && pwd)
readme="$source_dir/README.md"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The program's option list: the names its argument readers and its boolean option tables
# ask for, and every console variable (any of which "-name value" sets).
code=$(cat $(find "$source_dir/source_files" -name '*.cc'))
options=$(grep -oE '(FindArgument|GetArgumentValue|IsPresent|CheckBooleanParameter|CheckBooleanConsoleVariable)\("[a-z_0-9]+"' <<< "$code" |
    sed -E 's/.*\("//; s/"$//')
boolean_options=$(grep -oE '(CheckBooleanParameter|CheckBooleanConsoleVariable)\("[a-z_0-9]+"|^ *\{"[a-z_0-9]+", &[a-z_.]+, (true|false)\}' <<< "$code" |
    sed -E 's/.*\("//; s/"$//; s/^ *\{"//; s/",.*//')
variables=$(grep -oE 'ConsoleVariable [a-z_0-9]+\("[a-z_0-9]+"' <<< "$code" | sed -E 's/.*\("//; s/"$//')
[ -n "$options" ] && [ -n "$variables" ] || fail "the option readers were not found in the source"

known_option() {
    local name=$1
    grep -qxF -- "$name" <<< "$options" && return 0
    grep -qxF -- "$name" <<< "$variables" && return 0
    grep -qxF -- "$name" <<< "$boolean_options" && return 0
    # The negated form of a boolean option.
    [[ $name == no* ]] && grep -qxF -- "${name#no}" <<< "$boolean_options" && return 0
    return 1
}

named=$(grep -oE '`-[a-z_0-9]+[^`]*`' "$readme" | sed -E 's/^`-//; s/[ `].*//' | sort -u)
[ -n "$named" ] || fail "the README names no options"
for name in $named; do
    known_option "$name" || fail "the README names the option -$name, which the program does not read"
done

# Console commands the Playing section names.
playing=$(sed -n '/^## Playing/,/^## /p' "$readme")
commands=$(sed -n '/kConsoleCommands\|{"[a-z]*", Command/p' "$source_dir/source_files/morv/program/console_commands.cc" |
    grep -oE '\{"[a-z]+"' | tr -d '{"')
for command in map god noclip showcmds showvars; do
    grep -qF -- "\`$command" <<< "$playing" || continue
    grep -qxF -- "$command" <<< "$commands" || fail "the README names the console command $command, which does not exist"
done

# Make targets and benchmarks.
for target in $(grep -oE '`make [a-z-]+' "$readme" | sed 's/`make //' | sort -u); do
    grep -qE "^$target:" "$source_dir/Makefile" || fail "the README names make $target, which the Makefile lacks"
done
for bench in $(grep -oE '`bench/[a-z_.]+`' "$readme" | tr -d '`' | sort -u); do
    [ -e "$source_dir/$bench" ] || fail "the README names $bench, which does not exist"
done

# A console variable on the command line, as the README shows it, is the value the console's
# showvars then lists.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game=$work/game
mkdir "$game"
ln -s "$source_dir/morv_defs" "$game/morv_defs"
ln -s "$source_dir/morv_base" "$game/morv_base"
printf "tics 2\nconsole showvars music_volume\ntics 2\nquit\n" > "$work/plan.txt"
(cd "$work" && env SDL_AUDIODRIVER=dummy MORVANE_NO_ERROR_BOX=1 HOME="$work" XDG_DATA_HOME="$work/data" \
    "$build/morvane" -portable -game "$game" -iwad /usr/share/games/doom/freedoom2.wad -windowed \
    -testplan "$work/plan.txt" -music_volume 0.3 > /dev/null 2> "$work/stderr.txt")
status=$?
[ "$status" = 0 ] || { fail "the program exited with $status"; cat "$work/stderr.txt"; }
grep -qE '^ *music_volume +"0\.3"$' "$game/morvane.log" ||
    fail "-music_volume 0.3 on the command line is not the value the console shows"

if [ "$failures" -ne 0 ]; then
    echo "$failures README option checks failed"
    exit 1
fi
echo "every option, command, target and benchmark the README names exists"
