// Fuzz target: a WAD whose PNAMES and TEXTURE1/TEXTURE2 the texture set-up reads into
// texture sets and hands to the image code, which then composes every texture it made into
// pixels (its patches drawn column by column) and expands them through a palette as the
// texture cache does; the sets and images are freed after each input.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "kri/file.h"
#include "morv/data/data_files.h"
#include "morv/data/wad_directory.h"
#include "morv/data_file_fixture.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_records.h"
#include "morv/images/pixel_composition.h"
#include "morv/images/texture_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    DataFile *wad = new DataFile("fuzz.wad", kDataFilePackWad);
    wad->file_ = new MemFile(data, static_cast<int>(size), true);
    RunReader(
        [wad]
        {
            ProcessFile(wad);
            InitializeTextures();
        });
    static const uint8_t palette[256 * 3] = {};
    for (Image *image : image_textures.AllImages())
        RunReader(
            [image]
            {
                std::unique_ptr<ImageBuffer> pixels(ReadAsBlock(image));
                bool empty = false;
                const int opacity = DetermineOpacity(pixels.get(), &empty);
                ImageBuffer *expanded = ExpandPalettedImage(pixels.get(), palette, opacity);
                if (expanded != pixels.get())
                    delete expanded;
            });
    FreeTextureSets();
    texture_sets.clear();
    FreeAllImageRecords();
    ResetDataFileState();  // frees the data file with the others
    return 0;
}
