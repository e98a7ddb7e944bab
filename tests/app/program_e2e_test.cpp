// The real program under a virtual X display, as a person starts it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/desktop_session.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProgram;
using testsupport::VirtualDisplay;

// Where the runs leave their screenshots, for a person to look at.
std::string screenshotPath(const std::string& name) {
    const std::string folder = std::string(TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder + "/" + name + ".png";
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.isRunning()) << "Xvfb did not start";
        home_ = std::filesystem::temp_directory_path() /
                ("tiltshift-e2e-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

    // Waits until the program's window is mapped; its id.
    std::string waitForWindow() {
        std::string id;
        display_.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "tiltshift-timelapse"}, &id);
        return id.substr(0, id.find('\n'));
    }

    VirtualDisplay display_;
    std::filesystem::path home_;
};

TEST_F(ProgramTest, ShowsItsWindowAndEndsCleanlyOnTerminate) {
    ChildProgram program(testsupport::applicationExecutable(), {"--device=phone4"},
                         testsupport::privateHomeEnvironment(home_, display_.display()));
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << program.log();
    std::string geometry;
    ASSERT_TRUE(display_.run({"xdotool", "getwindowgeometry", window}, &geometry));
    EXPECT_NE(geometry.find("568x320"), std::string::npos) << geometry;
    EXPECT_TRUE(display_.screenshot(screenshotPath("program-started")));

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
}

}  // namespace
