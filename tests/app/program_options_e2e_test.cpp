// The real program asked for help, given wrong options or started without a
// display: each is answered at once, as a command-line program answers it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/desktop_session.h"

namespace {

using namespace std::chrono_literals;

TEST(ProgramOptionsProgram, AnswersHelpWrongOptionsAndAMissingDisplayAtOnce) {
    struct Case {
        std::vector<std::string> arguments;
        bool offscreen;      // else no display at all
        int status;
        const char* logged;  // in the one line on standard error; null: nothing
    };
    const Case cases[] = {
        {{"--help"}, false, 0, nullptr},
        {{"--bogus"}, true, 2, "tiltshift-timelapse: unknown option --bogus (see --help)"},
        {{"--device=watch"}, true, 2, "--device must be pad, phone4 or phone, not \"watch\""},
        {{"--back-camera-file"}, true, 2, "option --back-camera-file needs a value"},
        {{"--device=phone"}, false, 1, "tiltshift-timelapse: no display to show the window on"},
    };
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tiltshift-options-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        std::map<std::string, std::string> environment{{"HOME", home.string()},
                                                       {"XDG_RUNTIME_DIR", (home / ".runtime").string()},
                                                       {"DISPLAY", ""},
                                                       {"WAYLAND_DISPLAY", ""},
                                                       {"QT_QPA_PLATFORM", c.offscreen ? "offscreen" : ""}};
        testsupport::ChildProgram program(testsupport::applicationExecutable(), c.arguments, environment);
        const std::string what = c.arguments.front();
        // A program that went on to run would be killed at the deadline: -1.
        EXPECT_EQ(program.waitForExit(30s), c.status) << what << ": " << program.log();
        const std::string log = program.log();
        if (c.logged == nullptr) {
            EXPECT_EQ(log, "") << what;
        } else {
            EXPECT_NE(log.find(c.logged), std::string::npos) << what << ": " << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << what << ": " << log;
        }
    }
    std::filesystem::remove_all(home);
}

}  // namespace
