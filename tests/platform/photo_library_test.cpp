/*
 * Runs movie saves into a library folder, and the routine that copies a file under a free name,
 * against real files below the temporary folder. The fixture points the process-wide folder
 * setting at a folder of its own, and its save helper turns the asynchronous call into a blocking
 * one by running the Qt event loop until the completion arrives. Tests about waiting start their
 * saves directly, because that helper would already deliver the completion. The exit test saves in
 * a child process and counts the files from the parent.
 */
#include "platform/media/photo_library.h"
#include "platform/media/unique_file_copy.h"
#include "support/damaged_movie.h"
#include "support/pattern_movie.h"
#include "support/png_writer.h"
#include "support/small_movie.h"

#include "platform/shell/main_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What the completion was given, kept for checks after it has returned. The error text is copied
// out of the pointer, and it stays unset on success.
struct Outcome {
    bool called = false;
    bool onMainThread = false;
    std::optional<std::string> error;
    std::string path;
    void* context = nullptr;
};

class PhotoLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "photo_library_test";
        static char* argv[] = {name, nullptr};
        // QCoreApplication keeps references to argc and argv, hence the statics above. Qt allows
        // one application object per process, so an existing one is reused.
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        root = fs::temp_directory_path() / ("photo_library_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        movie = (root / "output.mp4").string();
        testsupport::writeSmallMovie(movie);
        // The library folder is only named here, not created, so a successful save also shows that
        // missing parent folders get made.
        library = root / "Videos" / "Timelapse";
        platform::setSavedVideosFolder(library.string());
    }
    void TearDown() override {
        platform::setSavedVideosFolder("");
        fs::remove_all(root);
    }

    // Saves and runs the main loop until the completion has come.
    Outcome save(const std::string& path) {
        Outcome outcome;
        // Only the address matters: it must come back unchanged through the completion's last
        // argument.
        static char context = 1;
        platform::saveVideoAtPathToSavedPhotosAlbum(
            path,
            [&outcome](const std::string& videoPath, const platform::PhotoLibraryError* error, void* info) {
                outcome.called = true;
                outcome.onMainThread = platform::isMainThread();
                if (error) outcome.error = error->description;
                outcome.path = videoPath;
                outcome.context = info;
            },
            &context);
        // No event has been processed yet, so a completion seen here would have run inside the
        // save call itself.
        EXPECT_FALSE(outcome.called) << "the completion must come later, on the main loop";
        // Thirty seconds is a bound against a hang; a completion ends the loop sooner.
        QDeadlineTimer patience(30000);
        while (!outcome.called && !patience.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(outcome.called);
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(outcome.path, path);
        EXPECT_EQ(outcome.context, &context);
        return outcome;
    }

    // A missing folder counts as empty, since iterating over it would throw. The order of the
    // result is unspecified.
    std::vector<fs::path> libraryFiles() const {
        std::vector<fs::path> files;
        if (fs::exists(library)) {
            for (const auto& entry : fs::directory_iterator(library)) files.push_back(entry.path());
        }
        return files;
    }

    fs::path root;
    fs::path library;
    std::string movie;
};

TEST_F(PhotoLibraryTest, CopiesAPlayableMovieIntoTheVideosFolderUnderANewNameEachTime) {
    const std::string original = readAll(movie);
    for (int i = 0; i < 3; ++i) {
        const Outcome outcome = save(movie);
        // The streamed text is evaluated only when the check fails, which is exactly when there is
        // an error to dereference.
        EXPECT_FALSE(outcome.error.has_value()) << *outcome.error;
    }
    const std::vector<fs::path> files = libraryFiles();
    ASSERT_EQ(files.size(), 3u) << "each save is a movie of its own, and no partial file is left";
    std::set<std::string> names;
    for (const fs::path& file : files) {
        names.insert(file.filename().string());
        // The source is an .mp4 file: the extension changes while the bytes stay identical.
        EXPECT_EQ(file.extension(), ".mov");
        EXPECT_EQ(readAll(file), original);
    }
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(readAll(movie), original) << "the movie itself stays as it was";
}

// Each case pairs a source with a target folder and expects an error containing a given phrase.
// The sources are made first, and each temporary stream closes at the end of its statement, so the
// bytes are on file before a save reads them.
TEST_F(PhotoLibraryTest, ReportsWhatWentWrong) {
    { std::ofstream(root / "notes.txt") << "not a movie at all"; }
    {
        // A movie cut off inside its header.
        const std::string bytes = readAll(movie);
        std::ofstream(root / "cut.mp4", std::ios::binary) << bytes.substr(0, 200);
    }
    { std::ofstream(root / "plain_file") << "x"; }
    // A picture under a movie's name.
    ASSERT_TRUE(pngwriter::writeFile((root / "picture.mp4").string(),
                                     pngwriter::encodeGrey(64, 48, std::vector<uint8_t>(64 * 48, 90))));
    ASSERT_TRUE(testsupport::writePatternMovie((root / "movie.mkv").string(), 10, 25, {"matroska", false}));
    const std::string longMovie = (root / "long.mp4").string();
    testsupport::writeSmallMovie(longMovie, 24);
    // The header of this file is meant to survive, so refusing it takes more than a look at the
    // start of the movie.
    ASSERT_TRUE(testsupport::writeDamagedCopy(longMovie, (root / "garbled.mp4").string(),
                                              testsupport::MovieDamage::MiddlePacketGarbled));
    struct Case {
        const char* what;
        std::string path;
        fs::path folder;
        const char* mentions;
    };
    // The last two cases use the good movie, so only the folder can fail: one path leads through a
    // regular file, the other into /proc, which refuses new folders even to root.
    const Case cases[] = {
        {"missing file", (root / "gone.mp4").string(), library, "cannot be found"},
        {"a folder", root.string(), library, "not a file"},
        {"text file", (root / "notes.txt").string(), library, "not a playable movie"},
        {"cut-off movie", (root / "cut.mp4").string(), library, "not a playable movie"},
        {"a picture named .mp4", (root / "picture.mp4").string(), library, "not a QuickTime or MP4 movie"},
        {"a Matroska movie", (root / "movie.mkv").string(), library, "not a QuickTime or MP4 movie"},
        {"a movie damaged in the middle", (root / "garbled.mp4").string(), library, "not a playable movie"},
        {"folder under a plain file", movie, root / "plain_file" / "Timelapse", "cannot be written"},
        {"folder the kernel owns", movie, fs::path("/proc/timelapse_videos"), "cannot be written"},
    };
    for (const Case& c : cases) {
        platform::setSavedVideosFolder(c.folder.string());
        const Outcome outcome = save(c.path);
        // Stops the test here because the next check dereferences the error.
        ASSERT_TRUE(outcome.error.has_value()) << c.what;
        EXPECT_NE(outcome.error->find(c.mentions), std::string::npos) << c.what << ": " << *outcome.error;
        // This looks in the fixture's library even when the case targets another folder, so a
        // fallback to it would show up too.
        EXPECT_TRUE(libraryFiles().empty()) << c.what;
    }
}

TEST_F(PhotoLibraryTest, WaitingForPendingSavesEndsThemAndCallsTheirCompletionsAtOnce) {
    int calls = 0;
    std::optional<std::string> error;
    // The captured locals are used when the completion runs, so the save must be over before the
    // test returns.
    auto completion = [&](const std::string&, const platform::PhotoLibraryError* e, void*) {
        ++calls;
        if (e) error = e->description;
    };
    platform::saveVideoAtPathToSavedPhotosAlbum(movie, completion, nullptr);
    // A deadline already past gives up at once: the copy has barely begun.
    EXPECT_FALSE(platform::waitForPendingSaves(std::chrono::steady_clock::now()));
    // A wait that gives up delivers nothing and leaves the save pending for the next wait.
    EXPECT_EQ(calls, 0);

    // No run of the main loop: the run loop may be over when the process ends.
    EXPECT_TRUE(platform::waitForPendingSaves(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    // No events have been processed, so the wait itself made this call on the main thread.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error.has_value()) << *error;
    EXPECT_EQ(libraryFiles().size(), 1u);

    // The delivery queued for the main loop finds nothing left to call.
    QCoreApplication::processEvents();
    // The second pass handles anything the first one queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    // The same expired deadline gave false above; with nothing pending the answer is true.
    EXPECT_TRUE(platform::waitForPendingSaves(std::chrono::steady_clock::now()));
}

TEST_F(PhotoLibraryTest, WaitingOffTheMainThreadLeavesTheCompletionsToIt) {
    int calls = 0;
    platform::saveVideoAtPathToSavedPhotosAlbum(
        movie, [&](const std::string&, const platform::PhotoLibraryError*, void*) { ++calls; }, nullptr);
    bool none = false;
    std::thread waiter([&] { none = platform::waitForPendingSaves(std::chrono::steady_clock::now() + std::chrono::seconds(30)); });
    waiter.join();
    // Reading the flag is free of a race because join comes first. True means the saves are done,
    // although their completions still wait for the main loop.
    EXPECT_TRUE(none);
    EXPECT_EQ(calls, 0) << "completions run on the main thread only";
    QDeadlineTimer patience(30000);
    while (calls == 0 && !patience.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(calls, 1);
}

TEST_F(PhotoLibraryTest, TheCopyHasTheModeOfAnyNewFileThere) {
    // umask can only be read by setting it, so this call fetches the old value to restore at the
    // end.
    const mode_t before = ::umask(022);
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}, mode_t{077}}) {
        ::umask(mask);
        const Outcome outcome = save(movie);
        ASSERT_FALSE(outcome.error.has_value()) << *outcome.error;
        const std::vector<fs::path> files = libraryFiles();
        ASSERT_EQ(files.size(), 1u);
        struct stat info {};
        ASSERT_EQ(::stat(files.front().c_str(), &info), 0);
        // New files start from 0666 less the mask: 027 gives 0640 and 077 gives 0600. A copy that
        // kept the 0600 of an mkstemp file would match only the 077 round.
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << "umask 0" << std::oct << mask;
        // Empties the library so that the next round again finds exactly one file.
        fs::remove(files.front());
    }
    ::umask(before);
}

// The process ends right after asking for a save; the library's thread is
// joined on the way out, so the movie is in the library all the same.
TEST(PhotoLibraryShutdown, ASaveAskedForIsMadeBeforeTheProcessEnds) {
    // This style starts the program afresh in the child instead of merely forking, which would
    // carry over only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again up to the exit: it must find the
    // parent's folder, not make one of its own.
    const char* inherited = std::getenv("PHOTO_LIBRARY_EXIT_TEST_ROOT");
    const fs::path root =
        inherited ? fs::path(inherited) : fs::temp_directory_path() / ("photo_library_exit_" + std::to_string(getpid()));
    // Must be set before the child starts, which inherits the environment.
    setenv("PHOTO_LIBRARY_EXIT_TEST_ROOT", root.c_str(), 1);
    const fs::path library = root / "Videos";
    const std::string movie = (root / "output.mp4").string();
    // Only the parent prepares the folder; a child doing so would wipe and rebuild what the parent
    // made.
    if (!inherited) {
        fs::remove_all(root);
        fs::create_directories(root);
        testsupport::writeSmallMovie(movie);
    }
    EXPECT_EXIT(
        {
            platform::setSavedVideosFolder(library.string());
            platform::saveVideoAtPathToSavedPhotosAlbum(movie, nullptr, nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Only the parent gets here, after the child has exited. A missing folder counts as zero
    // saves.
    std::size_t saved = 0;
    if (fs::exists(library)) saved = static_cast<std::size_t>(std::distance(fs::directory_iterator(library), {}));
    EXPECT_EQ(saved, 1u);
    // Otherwise a repeated run in this process would take itself for the child.
    unsetenv("PHOTO_LIBRARY_EXIT_TEST_ROOT");
    fs::remove_all(root);
}

// With "clip.mov" and "clip (2).mov" taken, the next free name is "clip (3).mov"; numbering starts
// at 2.
TEST(UniqueFileCopy, NeverReplacesAFileAlreadyThere) {
    const fs::path dir = fs::temp_directory_path() / ("unique_copy_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "into");
    { std::ofstream(dir / "source") << "new movie"; }
    { std::ofstream(dir / "into" / "clip.mov") << "earlier movie"; }
    { std::ofstream(dir / "into" / "clip (2).mov") << "another earlier movie"; }
    std::string error;
    const auto copy = platform::copyFileUnderNewName((dir / "source").string(), (dir / "into").string(), "clip",
                                                     ".mov", &error);
    ASSERT_TRUE(copy.has_value()) << error;
    EXPECT_EQ(fs::path(*copy).filename(), "clip (3).mov");
    EXPECT_EQ(readAll(*copy), "new movie");
    EXPECT_EQ(readAll(dir / "into" / "clip.mov"), "earlier movie");
    EXPECT_EQ(readAll(dir / "into" / "clip (2).mov"), "another earlier movie");
    // Two earlier files plus the copy: no temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "into"), fs::directory_iterator{}), 3);
    fs::remove_all(dir);
}

}  // namespace
