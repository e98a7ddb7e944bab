/*
 * Checks how the program reads its command line, how it decides whether a window can be shown, and
 * what its entry point answers before it starts. The first two tests feed tables straight to the
 * parser and to the display check. The entry point test then runs the whole path with real
 * environment variables and captured output streams, so it depends on Environment to put the
 * variables back after each case. The last test looks for the option names in the usage text.
 */
#include "platform/shell/program_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/application.h"

namespace {

using platform::DisplayEnvironment;
using platform::parseProgramOptions;

// One row of the parser table. Rows are filled by position, so the order of the fields matters,
// and a row may stop early: what it leaves out keeps the default here, which is also what the
// parser must give for an option that was not passed.
struct OptionsCase {
    std::vector<std::string> arguments;
    const char* error = nullptr;  // part of the refusal; null: accepted, as below
    const char* device = "pad";
    const char* back = "";
    const char* front = "";
    const char* platform = "";
    bool help = false;
};

// The brackets keep argument borders visible in failure messages: {"app", "/tmp/a b.mp4"} becomes
// [app][/tmp/a b.mp4], which cannot be taken for three arguments.
std::string joined(const std::vector<std::string>& arguments) {
    std::string all;
    for (const auto& a : arguments) all += "[" + a + "]";
    return all;
}

TEST(ProgramOptions, ReadsTheProgramsOptionsAndRefusesTheRest) {
    // Arguments are read from left to right, and order decides some rows. The later of two
    // --device values wins. "-h --bogus" is help because reading ends at -h, while "--bogus
    // --help" is refused at its first option. A value ends the "=" form's name at the first "=",
    // so "x=y.mp4" stays whole, and a separate value is taken as it stands even when it starts
    // with dashes, as "--weird.mp4" does.
    const OptionsCase cases[] = {
        {{"app"}, nullptr},
        {{"app", "--device=pad"}, nullptr},
        {{"app", "--device=phone4"}, nullptr, "phone4"},
        {{"app", "--device", "phone"}, nullptr, "phone"},
        {{"app", "--device=phone", "--device=phone4"}, nullptr, "phone4"},
        {{"app", "--back-camera-file=/tmp/a b.mp4"}, nullptr, "pad", "/tmp/a b.mp4"},
        {{"app", "-style", "fusion", "--front-camera-file", "f.mkv"}, nullptr, "pad", "", "f.mkv"},
        {{"app", "--front-camera-file=x=y.mp4", "--back-camera-file", "b.mp4"}, nullptr, "pad", "b.mp4", "x=y.mp4"},
        {{"app", "--device=phone", "--back-camera-file", "--weird.mp4"}, nullptr, "phone", "--weird.mp4"},
        // Qt's own options pass, in the forms Qt reads
        {{"app", "-platform", "offscreen", "-reverse", "-style=fusion"}, nullptr, "pad", "", "", "offscreen"},
        {{"app", "--platform", "minimal", "--device=phone"}, nullptr, "phone", "", "", "minimal"},
        // help
        {{"app", "--help"}, nullptr, "pad", "", "", "", true},
        {{"app", "-h", "--bogus"}, nullptr, "pad", "", "", "", true},
        // refused
        {{"app", "--bogus", "--help"}, "unknown option --bogus"},
        {{"app", "--device=watch"}, "--device must be pad, phone4 or phone, not \"watch\""},
        {{"app", "--device="}, "--device must be"},
        {{"app", "--device"}, "option --device needs a value"},
        {{"app", "--devices=phone"}, "unknown option --devices=phone"},
        {{"app", "--camera-file=a.mp4"}, "unknown option"},
        {{"app", "--back-camera-file"}, "option --back-camera-file needs a value"},
        {{"app", "--front-camera-file="}, "needs the path of a movie file"},
        {{"app", "--back-camera-filex=a.mp4"}, "unknown option"},
        {{"app", "back-camera-file=b.mp4"}, "unexpected argument \"back-camera-file=b.mp4\""},
        {{"app", "-"}, "unexpected argument"},
        {{"app", "--"}, "unknown option --"},
        {{"app", "-device=phone"}, "unknown option -device=phone"},
        {{"app", "-platform"}, "option -platform needs a value"},
        {{"app", "-platform=offscreen"}, "unknown option"},
    };
    for (const OptionsCase& c : cases) {
        const auto parsed = parseProgramOptions(c.arguments);
        const std::string what = joined(c.arguments);
        if (c.error != nullptr) {
            // Only a part of the message is compared, so a row can name as much of the wording as
            // matters to it.
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << what << ": " << parsed.error;
            EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
            // A refused command line promises nothing about the options, so they are not looked
            // at.
            continue;
        }
        EXPECT_EQ(parsed.error, "") << what;
        EXPECT_EQ(parsed.options.device, c.device) << what;
        EXPECT_EQ(parsed.options.backCameraFile, c.back) << what;
        EXPECT_EQ(parsed.options.frontCameraFile, c.front) << what;
        EXPECT_EQ(parsed.options.platform, c.platform) << what;
        EXPECT_EQ(parsed.options.help, c.help) << what;
    }
}

TEST(ProgramOptions, TellsWhetherThereIsADisplay) {
    struct Case {
        DisplayEnvironment environment;
        const char* platformOption;
        bool canShow;
    };
    // The environment's fields are display, waylandDisplay and qpaPlatform, in that order. A named
    // platform needs its own kind of display: ":0" does not help "wayland". In a list such as
    // "wayland;xcb" one usable entry is enough, so ":1" passes through xcb. What follows a colon,
    // as in "offscreen:size=800x600", does not change the answer.
    const Case cases[] = {
        {{":0", "", ""}, "", true},
        {{"", "wayland-0", ""}, "", true},
        {{"", "", ""}, "", false},
        {{"", "", "offscreen"}, "", true},
        {{"", "", "offscreen:size=800x600"}, "", true},
        {{"", "", "minimal"}, "", true},
        {{"", "", "xcb"}, "", false},
        {{":0", "", "xcb"}, "", true},
        {{":0", "", "wayland"}, "", false},
        {{"", "wayland-1", "wayland-egl"}, "", true},
        {{"", "", "wayland;xcb"}, "", false},
        {{":1", "", "wayland;xcb"}, "", true},
        {{"", "", ""}, "offscreen", true},
        {{"", "", "offscreen"}, "xcb", false},  // the command line wins
    };
    for (const Case& c : cases) {
        // The result is the reason why nothing can be shown; an empty one means that a window can
        // be.
        const std::string why = platform::missingDisplay(c.environment, c.platformOption);
        const std::string what = "DISPLAY=" + c.environment.display + " WAYLAND_DISPLAY=" +
                                 c.environment.waylandDisplay + " QT_QPA_PLATFORM=" + c.environment.qpaPlatform +
                                 " -platform " + c.platformOption;
        EXPECT_EQ(why.empty(), c.canShow) << what << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

// Sets environment variables for the object's life.
class Environment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before the change, because the pointer from getenv
        // may not survive setenv. The optional keeps a variable that was unset apart from one that
        // was set but empty.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment() {
        // Undone last to first, so a name that was set twice ends at its first saved value: A=1,
        // then set to 2 and to 3, saves 1 and 2, and restores 2 and then 1.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct MainCase {
    std::vector<std::string> arguments;
    bool withDisplay;
    int status;
    const char* out;  // part of standard output, or null for none
    const char* err;  // part of the one line on standard error, or null for none
};

// The program entry answers these before any window or delegate is made.
TEST(ApplicationMain, AnswersHelpWrongOptionsAndAMissingDisplayBeforeStarting) {
    // Help runs without a display, which shows that it is answered before the display check. The
    // two wrong options run with one, so their status can come only from the options. The last row
    // has good options and fails on the display alone.
    const MainCase cases[] = {
        {{"/usr/bin/tiltshift-timelapse", "--help"}, false, 0, "--device=NAME", nullptr},
        {{"tiltshift-timelapse", "--bogus"}, true, platform::exitStatusUsage, nullptr,
         "tiltshift-timelapse: unknown option --bogus (see --help)"},
        {{"tiltshift-timelapse", "--device=watch"}, true, platform::exitStatusUsage, nullptr, "--device must be"},
        {{"tiltshift-timelapse", "--device=phone"}, false, platform::exitStatusNoDisplay, nullptr, "no display"},
    };
    for (const MainCase& c : cases) {
        // Made inside the loop, so each case starts from the environment the process came with.
        Environment environment;
        environment.set("DISPLAY", nullptr);
        environment.set("WAYLAND_DISPLAY", nullptr);
        // DISPLAY and WAYLAND_DISPLAY are cleared above, so this variable alone decides whether
        // the case has a display, on a desktop as on a build machine without one.
        environment.set("QT_QPA_PLATFORM", c.withDisplay ? "offscreen" : nullptr);
        std::vector<std::string> arguments = c.arguments;
        std::vector<char*> argv;
        // argv points into these strings, so arguments must not be changed or go away while
        // applicationMain runs.
        for (auto& a : arguments) argv.push_back(a.data());
        // By convention argv[argc] is null; argc is taken from arguments and does not count it.
        argv.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());
        bool delegateMade = false;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The factory only notes that it was called: in these cases the entry must return before
        // it asks for a delegate.
        const int status = platform::applicationMain(argc, argv.data(), [&] {
            delegateMade = true;
            return std::make_unique<platform::ApplicationDelegate>();
        });
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string what = joined(c.arguments);
        EXPECT_EQ(status, c.status) << what;
        EXPECT_FALSE(delegateMade) << what;
        if (c.out != nullptr) {
            EXPECT_NE(out.find(c.out), std::string::npos) << what << ": " << out;
        } else {
            // Null in the table means that the stream must stay empty, so an error may not leak
            // into standard output, nor help into standard error.
            EXPECT_EQ(out, "") << what;
        }
        if (c.err != nullptr) {
            EXPECT_NE(err.find(c.err), std::string::npos) << what << ": " << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
        } else {
            EXPECT_EQ(err, "") << what;
        }
    }
}

TEST(ApplicationMain, HelpNamesEveryOption) {
    const std::string usage = platform::programUsage("tiltshift-timelapse");
    for (const char* option : {"--device=NAME", "pad", "phone4", "phone", "--back-camera-file=PATH",
                               "--front-camera-file=PATH", "-h, --help", "-platform"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
