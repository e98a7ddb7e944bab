/*
 * Starts child processes and talks to them through pipes. Each child is forked with a complete
 * environment built beforehand, and the parent then closes its copy of the pipe's write end, so
 * that reading ends when the child's side closes. The display learns its number that way and
 * passes it as DISPLAY to every command it runs. A ChildProgram instead leaves the reading to a
 * thread, which shares the log and its closed flag with the waiting methods under one mutex and
 * wakes them through one condition variable.
 */
#include "support/desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/text_occurrences.h"

namespace testsupport {
namespace {

// The pointers lead into the strings themselves, which must stay alive and unchanged until execve;
// the null marks the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts `argv` with `environment` as its whole environment; its standard
// output goes to `outFd` and standard error to `errFd` (-1 keeps the test's).
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment, int outFd, int errFd) {
    // Both lists are built before the fork: the test may have other threads, and a child forked
    // from such a process must not allocate memory before execve.
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(environment);
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own keeps signals meant for the test's group, such as Ctrl-C in a
        // terminal, from reaching the child.
        setpgid(0, 0);
        if (outFd >= 0) dup2(outFd, STDOUT_FILENO);
        if (errFd >= 0) dup2(errFd, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        execve(args[0], args.data(), env.data());
        // Reached when execve fails. _exit skips the exit handlers and buffered output copied from
        // the test; 127 is what shells report for a command not found.
        _exit(127);
    }
    return pid;
}

std::vector<std::string> currentEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos) all[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // Overrides come last and replace inherited values, leaving one entry per name.
    for (const auto& [key, value] : overrides) all[key] = value;
    std::vector<std::string> out;
    for (const auto& [key, value] : all) out.push_back(key + "=" + value);
    return out;
}

// execve does not search PATH, so the usual folders are tried here; a name found in none is
// returned as it is.
std::string which(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(folder) + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd: the server picks a free display and writes its number.
    pid_ = spawn({which("Xvfb"), "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
                 currentEnvironment({}), -1, open("/dev/null", O_WRONLY));
    // With this end still open here, a server that died before writing its number would leave the
    // read below waiting forever.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    // Without a number display_ stays empty, and isRunning() is false even though a process was
    // started.
    if (!number.empty()) display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// `command` needs at least its program name. There is no deadline: the call lasts until the
// command closes its output and exits.
bool VirtualDisplay::run(const std::vector<std::string>& command, std::string* output) const {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> argv = command;
    argv[0] = which(argv[0]);
    const pid_t pid = spawn(argv, currentEnvironment({{"DISPLAY", display_}}), fds[1], -1);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading, since a command with more output than the pipe holds cannot
    // exit until someone reads it.
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool VirtualDisplay::screenshot(const std::string& pngPath) const {
    return run({"import", "-window", "root", pngPath});
}

// xdotool's --sync waits for the pointer to move, for many seconds when it
// is there already: only a real move is waited for.
std::vector<std::string> VirtualDisplay::moveTo(int x, int y) const {
    std::string location;
    run({"xdotool", "getmouselocation", "--shell"}, &location);
    // The newline in the search keeps X=10 from matching a pointer at X=100.
    const bool there = location.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
                       location.find("Y=" + std::to_string(y) + "\n") != std::string::npos;
    if (there) return {"mousemove", std::to_string(x), std::to_string(y)};
    return {"mousemove", "--sync", std::to_string(x), std::to_string(y)};
}

bool VirtualDisplay::click(int x, int y) const {
    std::vector<std::string> command{"xdotool"};
    for (std::string& part : moveTo(x, y)) command.push_back(std::move(part));
    command.insert(command.end(), {"click", "1"});
    return run(command);
}

bool VirtualDisplay::drag(int x0, int y0, int x1, int y1) const {
    std::vector<std::string> command{"xdotool"};
    for (std::string& part : moveTo(x0, y0)) command.push_back(std::move(part));
    // The stop half-way gives the program a movement with the button held before the final one:
    // from (0, 0) to (100, 50) it passes (50, 25).
    command.insert(command.end(), {"mousedown", "1",
                "mousemove", "--sync", std::to_string((x0 + x1) / 2), std::to_string((y0 + y1) / 2), "mousemove",
                "--sync", std::to_string(x1), std::to_string(y1), "mouseup", "1"});
    return run(command);
}

ChildProgram::ChildProgram(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = spawn(argv, currentEnvironment(environment), -1, fds[1]);
    close(fds[1]);
    // The thread takes over the read end and closes it in readLog.
    reader_ = std::thread([this, fd = fds[0]] { readLog(fd); });
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0 && exitStatus_ < 0) {
        kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(10));
    }
    // Destroying a thread that can still be joined would end the test program, and the thread uses
    // this object's fields until it finishes.
    if (reader_.joinable()) reader_.join();
}

void ChildProgram::readLog(int fd) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n <= 0) continue;
        // Locked only after read returns, so a silent child does not block those who query the
        // log.
        const std::lock_guard lock(mutex_);
        log_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
    }
    close(fd);
    const std::lock_guard lock(mutex_);
    logClosed_ = true;
    changed_.notify_all();
}

int ChildProgram::countInLog(const std::string& text) const {
    const std::lock_guard lock(mutex_);
    return occurrences(log_, text);
}

// The whole log counts, including what came before the call. To wait for a new line when
// countInLog gives 2, pass 3 as `times`.
bool ChildProgram::waitForLog(const std::string& text, std::chrono::milliseconds deadline, int times) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return occurrences(log_, text) >= times; });
}

std::string ChildProgram::log() const {
    const std::lock_guard lock(mutex_);
    return log_;
}

// The check on pid_ matters: kill with -1 would signal every process the user may signal.
bool ChildProgram::signal(int signalNumber) const { return pid_ > 0 && kill(pid_, signalNumber) == 0; }

int ChildProgram::waitForExit(std::chrono::milliseconds deadline) {
    // A child can be reaped only once, so later calls return the stored status; one that was never
    // started gives -1.
    if (exitStatus_ >= 0 || pid_ <= 0) return exitStatus_;
    {
        // The child's end closes its standard error.
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, deadline, [&] { return logClosed_; })) return -1;
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    exitStatus_ = statusOf(status);
    if (reader_.joinable()) reader_.join();
    return exitStatus_;
}

// Only `home` itself is created, not the folders below it. Variables not listed here still come
// from the test's own environment when ChildProgram merges the two.
std::map<std::string, std::string> privateHomeEnvironment(const std::string& home, const std::string& display) {
    std::filesystem::create_directories(home);
    return {{"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_RUNTIME_DIR", home + "/.runtime"},
            {"DISPLAY", display},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

std::string applicationExecutable() { return std::string(TEST_BINARY_DIR) + "/bin/tiltshift-timelapse"; }

}  // namespace testsupport
