#include "app/recording/unsaved_mark.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/shell/user_defaults.h"
#include "settings/capture_settings.h"

namespace {

class UnsavedMarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        platform::UserDefaults::setStandardFile(folder_.filePath("settings.ini").toStdString());
        captureSettings.resetToDefaults();
    }
    void TearDown() override {
        captureSettings.resetToDefaults();
        platform::UserDefaults::setStandardFile(platform::UserDefaults::defaultFilePath());
    }

    QTemporaryDir folder_;
};

TEST_F(UnsavedMarkTest, OnlyTheFirstAppendAfterTheStartMarksAndStoresTheMovie) {
    noteFrameAppended();  // nothing armed: a frame outside a recording's start
    EXPECT_EQ(captureSettings.notSaved, 0);

    armUnsavedMark();
    noteFrameAppended();
    EXPECT_EQ(captureSettings.notSaved, 1);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("notSaved"));

    // A later clear (the library took the movie) is not undone by the next frames.
    captureSettings.notSaved = 0;
    noteFrameAppended();
    EXPECT_EQ(captureSettings.notSaved, 0);
}

}  // namespace
