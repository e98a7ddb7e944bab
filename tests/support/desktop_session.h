#pragma once
// The real program on a virtual X display, driven as a person would drive it:
// a private Xvfb, the program as a child process with a home folder of its
// own (settings, documents and videos land there), synthetic clicks through
// xdotool and screenshots through ImageMagick's import.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// An Xvfb server on a display number it picks itself; stopped on destruction.
class VirtualDisplay {
public:
    VirtualDisplay(int width = 1280, int height = 800);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"

    // Runs a command with DISPLAY set; its standard output, and whether it
    // exited with 0.
    bool run(const std::vector<std::string>& command, std::string* output = nullptr) const;
    // Saves the whole screen as a PNG.
    bool screenshot(const std::string& pngPath) const;
    // Moves the pointer to (x, y) of the screen and clicks the left button.
    bool click(int x, int y) const;
    // Presses and holds at (x0, y0), moves to (x1, y1), releases.
    bool drag(int x0, int y0, int x1, int y1) const;

private:
    // The xdotool words that bring the pointer to (x, y).
    std::vector<std::string> moveTo(int x, int y) const;

    pid_t pid_ = -1;
    std::string display_;
};

// The program as a child process. Its standard error (where it logs) is read
// by a thread of the child's own and kept, so tests can wait for a line.
class ChildProgram {
public:
    ChildProgram(const std::string& executable, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment);
    ~ChildProgram();  // kills it if it still runs
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until the log holds `text` (counted `times` times); false after the deadline.
    bool waitForLog(const std::string& text, std::chrono::milliseconds deadline, int times = 1) const;
    int countInLog(const std::string& text) const;
    std::string log() const;

    bool signal(int signalNumber) const;
    // Waits for the child to end; its exit status (or 128 + the signal that
    // ended it), or -1 if it still ran at the deadline.
    int waitForExit(std::chrono::milliseconds deadline);

private:
    void readLog(int fd);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string log_;
    bool logClosed_ = false;  // the child closed its standard error: it has ended
    std::thread reader_;
};

// A fresh home folder for one run of the program: the environment that puts
// its settings, documents and videos there, on the given display.
std::map<std::string, std::string> privateHomeEnvironment(const std::string& home, const std::string& display);

// The built program, next to the test programs.
std::string applicationExecutable();

}  // namespace testsupport
