#!/bin/bash
# Every folder and file the README's layout names in backticks exists in the source tree, so
# the README says only what is there.
# Usage: readme_layout_test.sh BUILD_DIR SOURCE_DIR
source_dir=${2:-$(dirname "$0")/..}
readme="$source_dir/README.md"
layout=$(sed -n '/^## Layout/,/^## /p' "$readme")
[ -n "$layout" ] || { echo "README.md has no Layout section"; exit 1; }
paths=$(grep -o '`[A-Za-z_]*/[^` ]*`' <<< "$layout" | tr -d '`' | sort -u)
[ -n "$paths" ] || { echo "the Layout section names no paths"; exit 1; }
status=0
for path in $paths; do
    # Names inside a subsystem folder ("sound/kit/") are relative to source_files/morv/.
    if [ ! -e "$source_dir/$path" ] && [ ! -e "$source_dir/source_files/morv/$path" ]; then
        echo "README.md names $path, which does not exist"
        status=1
    fi
done
exit $status
