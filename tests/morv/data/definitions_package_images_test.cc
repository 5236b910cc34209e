// The package images of the definitions package's images.ddf open through the package code
// the image system uses, from the definitions folder as the program loads it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ddf/image.h"
#include "kri/file.h"
#include "morv/data/data_files.h"
#include "morv/data/pack_file.h"
#include "morv/data_file_fixture.h"
#include "morv/test_support.h"

namespace
{
// Opens the definitions folder as a package, reads its image definitions and checks that each
// image kept in the package starts with the PNG signature. SetUp clears the shared data-file state
// and image definitions, and TearDown does so again. The fixture owns the DataFile itself, so
// TearDown must also free its pack.
class DefinitionsPackageImagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDataFileState();
        DDFImageInit();
    }
    void TearDown() override
    {
        // Both can be null if the test stops before the package is open.
        if (package_ && package_->pack_)
            FreePackFile(package_.get());
        DDFImageInit();
        ResetDataFileState();
    }

    std::unique_ptr<DataFile> package_;
};

TEST_F(DefinitionsPackageImagesTest, EveryPackageImageOpensAsAPicture)
{
    const std::string folder = std::string(MORV_SOURCE_DIR) + "/morv_defs";
    package_ = std::make_unique<DataFile>(folder, kDataFileBaseFolder);
    OpenPackFile(package_.get());
    DDFReadImages(ReadTextFile(folder + "/images.ddf"));

    int package_images = 0;
    for (int index = 0; index < image_definitions.Count(); index++)
    {
        const ImageDefinition &image = *image_definitions.At(index);
        // Images of other types do not name a file in the package.
        if (image.type_ != kImageDataPackage)
            continue;
        package_images++;
        std::unique_ptr<File> file(PackOpenFile(package_->pack_, image.info_));
        ASSERT_NE(file, nullptr) << image.name_ << ": " << image.info_;
        unsigned char signature[8] = {};
        ASSERT_EQ(file->ReadBytes(signature, sizeof(signature)), sizeof(signature));
        EXPECT_EQ(std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8), 0) << image.info_;
    }
    // Without this, a definition file with no package images would pass unchecked.
    EXPECT_GE(package_images, 1);
}
}  // namespace
