#!/bin/bash
# Models drawn in a real level under the virtual display at 1280 x 720: a fixture PWAD turns
# freedoom2's medikit into a generated MD2 box with a one-colour skin (a DDF state frame
# with '@'), and a camera close in front of a MAP01 medikit sees the skin's colour at the
# centre of the view. The figures come from the test's own readers (model_frame_checks.py).
# Usage: model_frame_test.sh BUILD_DIR SOURCE_DIR

source "$(dirname "$0")/../program_checks.sh" "$1" "$2"
source "$(dirname "$0")/frame_test_support.sh"
models="python3 $source/tests/morv/render/model_frame_checks.py"

clear=$($checks clear-colour "$iwad")
read -r x y z angle red green blue <<< "$($models model-wad "$work/model.wad" "$iwad")"
for precache in 1 0; do
    cat > "$work/model.txt" << PLAN
tics 1
clearcolour $clear
camera $x $y $z $angle
frames 5
screenshot $work/model$precache.png
quit
PLAN
    run_plan "$work/model.txt" -file "$work/model.wad" \
        -warp 1 -skill 2 -precache_all_models $precache
    expect_status 0 "medikit model, precache_all_models $precache"
    expect_text "$game/debug.txt" "Loading MD2 model from lump : MDLTMD2" \
        "model found, precache_all_models $precache"
    read -r r g b clear_pixels <<< "$($checks centre "$work/model$precache.png" "$clear")"
    within "$r" "$red" 0.05 "skin red chromaticity, precache_all_models $precache"
    within "$g" "$green" 0.05 "skin green chromaticity, precache_all_models $precache"
    within "$b" "$blue" 0.05 "skin blue chromaticity, precache_all_models $precache"
done
expect_text "$game/debug.txt" "Precaching model: MDLT" "level precache with precache_all_models 0"

finish "model frames"
