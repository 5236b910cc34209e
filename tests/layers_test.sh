#!/bin/bash
# The source tree keeps the layer order of source_files/layers.txt (scripts/check_layers.py),
# and the check itself fails where it must: on a small tree of its own with an include against
# the order, a circle over the bound, a stale exception and a folder the order does not place.
# Usage: layers_test.sh BUILD_DIR SOURCE_DIR
source_dir=${2:-$(dirname "$0")/..}
check="$source_dir/scripts/check_layers.py"
status=0
fail() { echo "FAIL: $*"; status=1; }

python3 "$check" "$source_dir/source_files" || fail "the source tree breaks the layer order"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
write() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "${@:2}" > "$tree/$1"; }
order() {
    printf '%s\n' 'layer: low -- the bottom' 'layer: morv/base -- the foundation' \
        'layer: morv/top -- the top' "circle bound: $1" "${@:2}" > "$tree/layers.txt"
}
# A tree that keeps the order: top uses base, base uses low; a circle of two inside base.
write low/a.h '#pragma once'
write morv/base/b.h '#pragma once' '#include "low/a.h"'
write morv/base/c.h '#pragma once' '#include "morv/base/d.h"'
write morv/base/d.h '#pragma once' '#include "morv/base/c.h"'
write morv/top/t.cc '#include "morv/base/b.h"' '#include "morv/top/t.h"'
write morv/top/t.h '#pragma once'
order 2
output=$(python3 "$check" "$tree") || fail "a tree in order fails: $output"
grep -q 'the largest circle has 2' <<< "$output" || fail "the circle of two is not reported: $output"

# The cases that must fail, each with the line that says why.
expect_failure() {
    local what=$1 needle=$2
    output=$(python3 "$check" "$tree")
    [ $? -eq 1 ] || fail "$what: the check passes"
    grep -qF -- "$needle" <<< "$output" || fail "$what: no \"$needle\" in: $output"
}
order 1
expect_failure "a circle over the bound" "morv/base/c morv/base/d"
order 2
write morv/base/b.cc '#include "morv/base/b.h"' '#include "morv/top/t.h"'
expect_failure "an include against the order" "morv/base/b.cc -> morv/top/t.h"
order 2 'exception: morv/base/b.cc -> morv/top/t.h -- held for the test'
output=$(python3 "$check" "$tree") || fail "a listed exception still fails: $output"
rm "$tree/morv/base/b.cc"
expect_failure "an exception that no longer happens" "no longer happens"
order 2
write morv/side/s.h '#pragma once'
expect_failure "a folder the order does not place" "morv/side: a unit of the tree"
exit $status
