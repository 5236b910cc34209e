#!/bin/bash
# The node cache in the running program, as a modder meets it: a PWAD whose MAP01 is edited in
# place between two starts with one home folder (every vertex moved, every lump keeping its
# place and size, so the WAD's directory stays byte for byte the same).
# - The second start builds new nodes for the edited PWAD, and only for it: the unchanged
#   IWAD finds its cache file.
# - The edited map is drawn exactly as a start with an empty cache draws it: the 3D view of
#   the screenshots is the same to the pixel (the status bar's face looks about as it will,
#   and is left out).
# Usage: node_cache_program_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: freedoom2.wad is not installed"
    exit 0
fi

pwad=$work/edited.wad
# make: a PWAD of the IWAD's MAP01 lumps; move: every vertex 24 units along x, in place.
edit_map() {  # make|move
    python3 - "$1" "$iwad" "$pwad" <<'PYTHON'
import struct, sys
command, iwad, pwad = sys.argv[1:4]
def directory(data):
    count, offset = struct.unpack_from("<ii", data, 4)
    return [struct.unpack_from("<ii8s", data, offset + 16 * i) for i in range(count)]
if command == "make":
    data = open(iwad, "rb").read()
    entries = directory(data)
    names = [e[2].rstrip(b"\0") for e in entries]
    marker = names.index(b"MAP01")
    blob, out = b"", []
    for position, size, name in entries[marker:marker + 11]:
        out.append((12 + len(blob), size, name))
        blob += data[position:position + size]
    with open(pwad, "wb") as f:
        f.write(b"PWAD" + struct.pack("<ii", len(out), 12 + len(blob)) + blob)
        for entry in out:
            f.write(struct.pack("<ii8s", *entry))
else:
    with open(pwad, "r+b") as f:
        data = f.read()
        for position, size, name in directory(data):
            if name.rstrip(b"\0") == b"VERTEXES":
                vertices = bytearray(data[position:position + size])
                for at in range(0, size - 3, 4):
                    x, = struct.unpack_from("<h", vertices, at)
                    struct.pack_into("<h", vertices, at, x + 24)
                f.seek(position)
                f.write(vertices)
PYTHON
}

printf 'tics 1\nframes 5\nscreenshot %s\nquit\n' "$work/shot.png" > "$work/plan.txt"
shoot() {  # screenshot copy
    rm -f "$work/shot.png"
    run_plan "$iwad" "$work/plan.txt" -file "$pwad" -warp 1 -skill 2 -width 640 -height 400
    cp "$work/shot.png" "$1" 2> /dev/null
}

edit_map make
shoot "$work/before.png"
expect_status 0 "first start"
expect_text "$game/debug.txt" "Building XGL nodes for: $pwad" "first start"
directory_before=$(tail -c 176 "$pwad" | md5sum)

edit_map move
expect_equal "$(tail -c 176 "$pwad" | md5sum)" "$directory_before" "the directory unchanged"
shoot "$work/edited.png"
expect_status 0 "edited start"
expect_text "$game/debug.txt" "Building XGL nodes for: $pwad" "edited start"
expect_no_text "$game/debug.txt" "Building XGL nodes for: $iwad" "the IWAD's cache found"

# The same edited PWAD with an empty cache folder.
rm -rf "$game/cache"
shoot "$work/fresh.png"
expect_status 0 "empty cache"
expect_text "$game/debug.txt" "Building XGL nodes for: $iwad" "empty cache"
# Pixels that differ between two screenshots above the status bar (its 32 rows at 200 lines).
view_difference() {
    python3 - "$source/tests/morv/render" "$1" "$2" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
from frame_checks import read_png
width, height, a = read_png(sys.argv[2])
_, _, b = read_png(sys.argv[3])
view = height - height * 32 // 200
print(sum(a[y][x] != b[y][x] for y in range(view) for x in range(width)))
PYTHON
}
expect_equal "$(view_difference "$work/edited.png" "$work/fresh.png")" 0 \
    "edited start drawn as with an empty cache"
# The edit is visible at all: the first version's picture is another.
if [ "$(view_difference "$work/before.png" "$work/fresh.png")" = 0 ]; then
    echo "FAIL (edited map): the edit changed nothing on the screen"
    failures=$((failures + 1))
fi

finish "node-cache"
