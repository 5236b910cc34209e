#!/bin/bash
# The renderer's start-up on freedoom2 under the virtual display: the OpenGL lines, the
# palette with its black, white and gray as a small PLAYPAL reader here finds them, the
# renderer's start-up line, and a clean shutdown.
# Usage: renderer_startup_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"

if [ ! -f "$iwad" ]; then
    echo "SKIP: $iwad is not installed"
    exit 0
fi

run
expect_status 0 "freedoom2"
log=$game/morvane.log
debug=$game/debug.txt
for line in "OpenGL: Initialising..." "OpenGL: Version: " "OpenGL: Renderer: " \
    "OpenGL: Vendor: " "OpenGL Max Texture Size: " "Loaded global palette."; do
    expect_text "$log" "$line" "log line"
done
expect_text "$log" "llvmpipe" "renderer name"
# RefreshDaemon's text: the language entry of the definitions package.
refresh=$(grep -i '^ *RefreshDaemon *=' "$source/morv_defs/language.ldf" | head -1 |
    sed -e 's/^[^"]*"//' -e 's/".*$//' -e 's/\\n$//')
expect_text "$log" "$refresh" "RefreshDaemon"

# Palette 0 of the WAD's PLAYPAL, read here: the first index nearest to black, white and
# (239, 239, 239).
indices=$(python3 - "$iwad" <<'PYTHON'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, directory = struct.unpack_from("<ii", data, 4)
for index in range(count):
    position, size, name = struct.unpack_from("<ii8s", data, directory + index * 16)
    if name.rstrip(b"\0") == b"PLAYPAL":
        palette = data[position:position + 768]
def nearest(target):
    distances = [sum((palette[i * 3 + c] - target) ** 2 for c in range(3)) for i in range(256)]
    return distances.index(min(distances))
print("Black:%d White:%d Gray:%d" % (nearest(0), nearest(255), nearest(239)))
PYTHON
)
expect_text "$debug" "$indices" "palette indices ($indices)"

finish "renderer start-up"
