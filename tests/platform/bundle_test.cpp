/*
 * Checks that a resource is found by plain name and type in one folder set for the whole process,
 * and that the default folder lies beside the executable.
 */
#include "platform/base/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(Bundle, FindsResourceByNameAndTypeOnly) {
    const auto folder = std::filesystem::temp_directory_path() / "bundle_test_resources";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "vignette.png") << "x";
    std::filesystem::create_directories(folder / "sub.png");
    // Put back at the end, so that later tests in this process find the folder unchanged.
    const std::string saved = platform::resourceFolder();
    platform::setResourceFolder(folder.string());

    EXPECT_EQ(platform::pathForResource("vignette", "png"), (folder / "vignette.png").string());
    EXPECT_EQ(platform::pathForResource("vignette_hd", "png"), "");
    EXPECT_EQ(platform::pathForResource("sub", "png"), "") << "a folder is not a resource";
    // This path does lead to the file, so an empty result can only come from refusing such a name.
    EXPECT_EQ(platform::pathForResource("../bundle_test_resources/vignette", "png"), "");
    EXPECT_EQ(platform::pathForResource("vignette", "png/../../etc"), "");

    platform::setResourceFolder(saved);
    std::filesystem::remove_all(folder);
}

TEST(Bundle, DefaultFolderIsBesideTheExecutable) {
    platform::setResourceFolder("");
    EXPECT_TRUE(platform::resourceFolder().ends_with("/bin/resources"));
}

}  // namespace
