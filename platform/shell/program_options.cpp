/*
 * Turns the command line into options or a one-line error, and tells from the environment whether
 * a window can be shown. argumentList copies argv, parseProgramOptions walks such a list once,
 * holding the program's own options to their rules and Qt's to a table, and missingDisplay weighs
 * a platform name against a DisplayEnvironment. Nothing here prints, exits or needs an application
 * object.
 */
#include "platform/shell/program_options.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// Qt's own command-line options, which Qt takes out of the arguments once the
// application object is made; they may be written with one dash or two.
struct ToolkitOption {
    std::string_view name;
    // When set, the parser consumes the value along with the option, so that it is not judged as
    // an argument of its own.
    bool takesValue;
    bool valueAfterEquals;  // Qt also reads "-name=value"
};

constexpr ToolkitOption toolkitOptions[] = {
    {"platform", true, false},   {"platformpluginpath", true, false}, {"platformtheme", true, false},
    {"plugin", true, false},     {"qwindowgeometry", true, false},    {"qwindowicon", true, false},
    {"qwindowtitle", true, false}, {"session", true, false},          {"display", true, false},
    {"geometry", true, false},   {"style", true, true},               {"stylesheet", true, true},
    {"reverse", false, false},   {"widgetcount", false, false},       {"nograb", false, false},
    {"dograb", false, false},    {"sync", false, false},
};

bool isDevice(const std::string& name) { return name == "pad" || name == "phone4" || name == "phone"; }

}  // namespace

ParsedOptions parseProgramOptions(const std::vector<std::string>& arguments) {
    // Filled as the loop goes, so a refusal or a request for help also returns the options read
    // before it.
    ParsedOptions parsed;
    ProgramOptions& options = parsed.options;
    const auto refuse = [&](std::string why) {
        parsed.error = std::move(why);
        return parsed;
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            options.help = true;
            return parsed;
        }
        // A lone dash is refused here; two dashes alone get past, but their empty name is then
        // refused as unknown.
        if (argument.size() < 2 || argument[0] != '-') return refuse("unexpected argument \"" + argument + "\"");

        const bool doubleDash = argument[1] == '-';
        const std::string_view spelled = std::string_view(argument).substr(doubleDash ? 2 : 1);
        const std::size_t equals = spelled.find('=');
        // "--device=phone4" gives the name "device" and the inline value "phone4". Without an
        // equals sign, find returns npos and the name is all of the text.
        const std::string name(spelled.substr(0, equals));
        std::optional<std::string> inlineValue;
        if (equals != std::string_view::npos) inlineValue = std::string(spelled.substr(equals + 1));
        // The value after "=" or, failing that, the next argument.
        const auto value = [&](bool allowNext) -> std::optional<std::string> {
            // An inline value counts even when empty: "--device=" yields an empty string and does
            // not reach for the next argument.
            if (inlineValue) return inlineValue;
            // Moves the loop's own index on, so the next turn skips the value. It is taken
            // whatever it looks like, even with a leading dash.
            if (allowNext && i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };

        // These need two dashes; "-device" falls through to Qt's table and is refused as unknown.
        if (doubleDash && (name == "device" || name == "back-camera-file" || name == "front-camera-file")) {
            const std::optional<std::string> given = value(true);
            if (!given) return refuse("option --" + name + " needs a value");
            if (name == "device") {
                if (!isDevice(*given)) return refuse("--device must be pad, phone4 or phone, not \"" + *given + "\"");
                options.device = *given;
            } else {
                if (given->empty()) return refuse("option --" + name + " needs the path of a movie file");
                (name == "back-camera-file" ? options.backCameraFile : options.frontCameraFile) = *given;
            }
            continue;
        }

        bool known = false;
        for (const ToolkitOption& toolkit : toolkitOptions) {
            if (toolkit.name != name) continue;
            // "-platform=xcb" leaves known false and is refused, where "-platform xcb" passes.
            if (inlineValue && !toolkit.valueAfterEquals) break;  // Qt would not read it
            known = true;
            if (toolkit.takesValue) {
                const std::optional<std::string> given = value(true);
                if (!given) return refuse("option " + argument + " needs a value");
                // Kept because missingDisplay depends on it. The other values are only stepped
                // over here.
                if (name == "platform") options.platform = *given;
            }
            break;
        }
        if (!known) return refuse("unknown option " + argument);
    }
    return parsed;
}

std::vector<std::string> argumentList(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Stops at a null pointer even if argc promises more.
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

std::string programUsage(const std::string& programName) {
    return "Usage: " + programName +
           " [OPTION]...\n"
           "A tilt-shift time-lapse camera.\n"
           "\n"
           "  --device=NAME             the device to look like: pad (1024 x 768 points,\n"
           "                            the default), phone4 (568 x 320) or phone (480 x 320)\n"
           "  --back-camera-file=PATH   play a movie file as the back camera\n"
           "  --front-camera-file=PATH  play a movie file as the front camera\n"
           "  -h, --help                show this help and exit\n"
           "\n"
           "A value may also follow its option as the next argument. Qt's own options\n"
           "(-platform NAME, -style NAME, -reverse, ...) are passed on to Qt.\n"
           "\n"
           "Exit status: 0 when the application has run, 1 without a display,\n"
           "2 for options that are wrong.\n";
}

DisplayEnvironment DisplayEnvironment::current() {
    const auto read = [](const char* name) {
        // getenv returns null for an unset variable, which becomes an empty string, so unset and
        // empty count alike.
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    return {read("DISPLAY"), read("WAYLAND_DISPLAY"), read("QT_QPA_PLATFORM")};
}

std::string missingDisplay(const DisplayEnvironment& environment, const std::string& platformOption) {
    // The command line wins over QT_QPA_PLATFORM.
    const std::string& platforms = platformOption.empty() ? environment.qpaPlatform : platformOption;
    const bool x11 = !environment.display.empty();
    const bool wayland = !environment.waylandDisplay.empty();
    if (platforms.empty()) {
        if (x11 || wayland) return {};
    } else {
        // Qt tries "a;b" in turn; "name:arguments" gives a platform its settings.
        for (std::size_t start = 0; start <= platforms.size();) {
            // With "wayland;xcb" and only DISPLAY set, the first turn finds no Wayland display,
            // start moves to 8, and "xcb" succeeds. One usable candidate is enough.
            std::size_t end = platforms.find(';', start);
            if (end == std::string::npos) end = platforms.size();
            const std::string candidate = platforms.substr(start, end - start);
            const std::string name = candidate.substr(0, candidate.find(':'));
            // The prefix test also covers names such as "wayland-egl". An empty name, as after a
            // trailing semicolon, never counts as usable.
            if (name == "xcb" ? x11 : name.rfind("wayland", 0) == 0 ? wayland : !name.empty()) return {};
            start = end + 1;
        }
    }
    return "no display to show the window on: set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen "
           "to run without one";
}

}  // namespace platform
