// The real program given a camera file that is no movie file, as a person
// might start it by mistake.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/desktop_session.h"
#include "support/unblocking_fifo.h"

namespace {

using namespace std::chrono_literals;

TEST(CameraFileProgram, ANamedPipeAsTheBackCameraIsRefusedAndTheWindowStillAppears) {
#if defined(__SANITIZE_THREAD__)
    // As the other runs of the whole program: too slow on a real X display
    // when built for ThreadSanitizer.
    GTEST_SKIP() << "the whole program is not run under ThreadSanitizer";
#endif
    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tiltshift-camera-file-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    // Longer than the wait below: a program stuck on the pipe fails the test.
    testsupport::UnblockingFifo fifo((home / "camera.mp4").string(), 20s);
    ASSERT_TRUE(fifo.made());

    testsupport::ChildProgram program(testsupport::applicationExecutable(),
                                      {"--device=phone4", "--back-camera-file=" + fifo.path()},
                                      testsupport::privateHomeEnvironment(home.string(), display.display()));
    const std::string refusal =
        "The back camera file " + fifo.path() + " cannot be used: it is a named pipe, not a regular file";
    ASSERT_TRUE(program.waitForLog(refusal, 10s)) << program.log();
    EXPECT_EQ(program.countInLog(fifo.path()), 1) << program.log();
    std::string window;
    EXPECT_TRUE(display.run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "tiltshift-timelapse"}, &window));
    EXPECT_FALSE(window.empty()) << program.log();
    const std::string shots = std::string(TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(display.screenshot(shots + "/camera-file-named-pipe.png"));

    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForExit(30s), 0) << program.log();
    EXPECT_TRUE(fifo.returnedInTime());
    std::filesystem::remove_all(home);
}

}  // namespace
