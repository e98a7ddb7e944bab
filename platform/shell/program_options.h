#pragma once
#include <string>
#include <vector>

namespace platform {

// Exit statuses of the program besides 0.
inline constexpr int exitStatusNoDisplay = 1;
inline constexpr int exitStatusUsage = 2;  // wrong options, as command-line programs do

// The program's own options. Qt's options (-platform NAME, -style NAME, ...)
// are let through for Qt to read.
struct ProgramOptions {
    std::string device = "pad";   // --device=pad|phone4|phone
    std::string backCameraFile;   // --back-camera-file=PATH; empty when not named
    std::string frontCameraFile;  // --front-camera-file=PATH
    std::string platform;         // Qt's -platform NAME; empty when not named
    bool help = false;            // -h, --help
};

struct ParsedOptions {
    ProgramOptions options;
    std::string error;  // one line saying what is wrong; empty when nothing is
};

// Reads the arguments in order (the first is the program's name). Options
// that take a value take it after "=" or as the next argument; a repeated
// option counts the last time. Help asked for before any wrong argument wins.
ParsedOptions parseProgramOptions(const std::vector<std::string>& arguments);

// The arguments of main() as a list.
std::vector<std::string> argumentList(int argc, const char* const* argv);

// What --help prints.
std::string programUsage(const std::string& programName);

// Where Qt would look for a display.
struct DisplayEnvironment {
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    static DisplayEnvironment current();
};

// Why no window can be shown, in one line, or empty when one can: Qt's X11 and
// Wayland platforms need their display; others (offscreen, minimal, ...) need
// none. `platformOption` is the -platform named on the command line, if any.
std::string missingDisplay(const DisplayEnvironment& environment, const std::string& platformOption);

}  // namespace platform
