/*
 * Checks where the documents folder lies, and that it exists and is closed to other users by the
 * time its path is returned. The setting belongs to the process, so each test sets it before
 * asking.
 */
#include "platform/shell/documents_folder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(DocumentsFolder, CreatedWhenMissing) {
    const fs::path base = fs::temp_directory_path() / "documents_folder_test";
    // Clears what an interrupted run may have left, so that the folder and its parent "deep" are
    // both really missing.
    fs::remove_all(base);
    platform::setDocumentsFolder((base / "deep" / "Documents/").string());
    const std::string folder = platform::documentsFolder();
    EXPECT_EQ(folder, (base / "deep" / "Documents").string()) << "no trailing slash";
    EXPECT_TRUE(fs::is_directory(folder));
    const auto perms = fs::status(folder).permissions();
    // The mask keeps only the bits for group and others: mode 0755 would leave 0055 and fail,
    // while 0700 leaves nothing.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << "private to the user";
    EXPECT_EQ(platform::documentsFolder(), folder) << "an existing folder is kept";
    fs::remove_all(base);
}

TEST(DocumentsFolder, DefaultIsUnderTheUsersDataFolder) {
    const fs::path home = fs::temp_directory_path() / "documents_folder_home";
    fs::remove_all(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    QCoreApplication::setApplicationName("documents-test");
    platform::setDocumentsFolder("");
    const std::string folder = platform::documentsFolder();
    EXPECT_EQ(folder, (home / "documents-test" / "Documents").string());
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove_all(home);
}

}  // namespace
