/*
 * Checks the settings store against real INI files on disk. Most tests set values on one store,
 * call synchronize, and then open a second store on the same path, so what they compare has been
 * through the file and not just through memory. Others write the raw text themselves, or compare
 * file bytes before and after a save, to pin how odd text reads and when the file changes. The
 * later tests are about saving: a lock left behind, a reader holding the file open, and several
 * threads at once. The last two cover the shared standard store and the default path.
 */
#include "platform/shell/user_defaults.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::UserDefaults;

// All the bytes of a literal, NULs included.
template <std::size_t N>
std::string bytesOf(const char (&literal)[N]) {
    // The explicit length keeps NULs in the middle, where a string built from a plain pointer
    // would stop at the first one. N counts the closing NUL of the literal, so one is taken off.
    return std::string(literal, N - 1);
}

class UserDefaultsTest : public ::testing::Test {
protected:
    // A file of its own for each use: Qt caches parsed files by name.
    std::string freshPath() { return folder.filePath(QString("store%1.ini").arg(++files)).toStdString(); }

    // Googletest builds a new fixture for each test, so each test has an empty folder that is
    // deleted with its contents when the test ends.
    QTemporaryDir folder;
    int files = 0;
};

TEST_F(UserDefaultsTest, MissingKeyReadsAsOffZeroAndNothing) {
    const UserDefaults store(freshPath());
    EXPECT_FALSE(store.boolForKey("isHD"));
    EXPECT_EQ(store.integerForKey("Width"), 0);
    // Compared as bits because -0.0f == 0.0f is true, so an ordinary comparison would accept
    // either zero.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store.floatForKey("Blur")), 0u) << "+0.0, not -0.0";
    EXPECT_FALSE(store.boolValue("isHD"));
    EXPECT_FALSE(store.integerValue("Width"));
    EXPECT_FALSE(store.floatValue("Blur"));
    EXPECT_FALSE(store.hasObjectForKey("Width"));
}

TEST_F(UserDefaultsTest, ValuesReadBackFromTheFileExactly) {
    const std::string path = freshPath();
    const std::vector<std::int32_t> integers = {0, 1, -1, 640, 1920, std::numeric_limits<std::int32_t>::max(),
                                                std::numeric_limits<std::int32_t>::min()};
    std::vector<float> floats = {0.0f,      -0.0f,   0.1f,    1.0f / 3.0f, 24.0f, 360.0f, -1e-7f,
                                 FLT_MIN,   FLT_MAX, -FLT_MAX, std::numeric_limits<float>::denorm_min(),
                                 FLT_EPSILON, 16777215.0f};
    // The fixed seed gives the same values on each run, so a failure can be repeated. They fill
    // the list up from the 13 chosen edge values to 200.
    std::mt19937 random(7);
    while (floats.size() < 200) {
        // Any 32-bit pattern can come up here, which covers tiny and huge magnitudes alike. NaN
        // and the infinities are dropped by the next line.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(f)) floats.push_back(f);
    }
    {
        UserDefaults writer(path);
        writer.setBool("on", true);
        writer.setBool("off", false);
        for (std::size_t i = 0; i < integers.size(); ++i) writer.setInteger("i" + std::to_string(i), integers[i]);
        for (std::size_t i = 0; i < floats.size(); ++i) writer.setFloat("f" + std::to_string(i), floats[i]);
        ASSERT_TRUE(writer.synchronize());
    }
    const UserDefaults reader(path);
    // The optional form is compared, since an empty optional equals neither true nor false. With
    // boolForKey a lost "off" would still read as false and pass.
    EXPECT_EQ(reader.boolValue("on"), true);
    EXPECT_EQ(reader.boolValue("off"), false);
    for (std::size_t i = 0; i < integers.size(); ++i) {
        EXPECT_EQ(reader.integerValue("i" + std::to_string(i)), integers[i]);
    }
    for (std::size_t i = 0; i < floats.size(); ++i) {
        const auto value = reader.floatValue("f" + std::to_string(i));
        ASSERT_TRUE(value) << floats[i];
        // Bits again, so that -0.0f must keep its sign and the smallest denormal may not be
        // rounded to zero.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), std::bit_cast<std::uint32_t>(floats[i])) << floats[i];
    }
}

// One text and what each typed read must make of it. An empty optional means that the read must
// give nothing, which is different from false or zero.
struct StoredText {
    const char* text;  // as it stands in the file after "key="
    std::optional<bool> asSwitch;
    std::optional<std::int32_t> asInteger;
    std::optional<float> asFloat;
};

TEST_F(UserDefaultsTest, StoredTextReadsAsANumberOnlyWhenItIsOne) {
    // The three readings are independent. 12.5 is a switch and a float but no integer. 2147483648
    // is one more than the largest 32-bit integer, yet it is exactly 2^31 as a float. 1e50 is
    // beyond the float range of about 3.4e38 and gives no number, but still counts as on because
    // it is not zero.
    const StoredText cases[] = {
        {"640", true, 640, 640.0f},
        {"0", false, 0, 0.0f},
        {"-7", true, -7, -7.0f},
        {"true", true, {}, {}},
        {"FALSE", false, {}, {}},
        {"12.5", true, {}, 12.5f},
        {"0.0", false, {}, 0.0f},
        {"\"42\"", true, 42, 42.0f},
        {"2147483648", true, {}, 2147483648.0f},
        {"1e50", true, {}, {}},
        {"abc", {}, {}, {}},
        {"12abc", {}, {}, {}},
        {"0x10", {}, {}, {}},
        {"yes", {}, {}, {}},
        {"", {}, {}, {}},
        {"nan", {}, {}, {}},
        {"-inf", {}, {}, {}},
        {"1, 2", {}, {}, {}},
        {"@Invalid()", {}, {}, {}},
        {"@ByteArray(12)", {}, {}, {}},
    };
    for (const StoredText& c : cases) {
        const std::string path = freshPath();
        // QSettings keeps keys that have no group under [General], so the store finds this one as
        // plain "key".
        writeFileBytes(path, std::string("[General]\nkey=") + c.text + "\n");
        const UserDefaults store(path);
        // The key counts as present even when none of the typed reads can make sense of its text.
        EXPECT_TRUE(store.hasObjectForKey("key")) << c.text;
        EXPECT_EQ(store.boolValue("key"), c.asSwitch) << c.text;
        EXPECT_EQ(store.integerValue("key"), c.asInteger) << c.text;
        EXPECT_EQ(store.floatValue("key"), c.asFloat) << c.text;
        EXPECT_EQ(store.integerForKey("key"), c.asInteger.value_or(0)) << c.text;
    }
}

TEST_F(UserDefaultsTest, SetValuesReachTheFileOnlyWhenSynchronised) {
    const std::string path = freshPath();
    UserDefaults store(path);
    store.setInteger("Width", 640);
    ASSERT_TRUE(store.synchronize());
    // The exact bytes after the first save, the yardstick for showing below that the setters alone
    // leave the file as it was.
    const std::string saved = readFileBytes(path);

    store.setInteger("Width", 1280);
    store.setBool("isHD", true);
    EXPECT_EQ(store.integerForKey("Width"), 1280) << "the store reads what was set";
    EXPECT_TRUE(store.hasObjectForKey("isHD"));
    EXPECT_EQ(readFileBytes(path), saved) << "the file changes only at synchronize";
    // A second store on the same path still gets 640, so unsaved values belong to the store they
    // were set on.
    EXPECT_EQ(UserDefaults(path).integerForKey("Width"), 640);

    ASSERT_TRUE(store.synchronize());
    const UserDefaults other(path);
    EXPECT_EQ(other.integerForKey("Width"), 1280);
    EXPECT_TRUE(other.boolForKey("isHD"));
}

TEST_F(UserDefaultsTest, CreatesTheMissingFolder) {
    // Neither config nor app exists yet. The temporary folder is the only level already there, so
    // the save has to make two.
    const std::string path = folder.filePath("config/app/settings.ini").toStdString();
    UserDefaults store(path);
    store.setFloat("MovieFPS", 24.0f);
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(UserDefaults(path).floatForKey("MovieFPS"), 24.0f);
}

TEST_F(UserDefaultsTest, UnwritableFileFailsAndKeepsTheValuesInMemory) {
    // A plain file in the place of the parent folder makes the save fail for root too, whereas a
    // read-only folder would not stop root.
    const std::string blocker = freshPath();
    writeFileBytes(blocker, "a file where a folder should be");
    UserDefaults store(blocker + "/settings.ini");
    store.setInteger("Width", 640);
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(store.integerForKey("Width"), 640);
}

TEST_F(UserDefaultsTest, BadFilesNeitherCrashNorStopTheNextSave) {
    // Garbage, a cut-off header, a last line without a newline, stray NULs and brackets, and a
    // number of 1048576 digits. The two literals with NULs inside go through bytesOf, or they
    // would end at the first NUL.
    const std::string cases[] = {
        randomBytes(4096, 11),
        "[Gene",
        "[General]\nWidth=12",
        bytesOf("[General]\nWidth=\xff\xfe\x00\x01\nHeight=480\n"),
        "=\n==\n[]\n[[[\n]]]\nWidth\n",
        bytesOf("[General]\nWidth=@Variant(\0\0\0\x0c\x7f\xff\xff\xff)\n"),
        "[General]\nWidth=" + std::string(1 << 20, '9') + "\n",
    };
    for (const std::string& bytes : cases) {
        const std::string path = freshPath();
        writeFileBytes(path, bytes);
        UserDefaults store(path);
        (void)store.integerForKey("Width");
        (void)store.boolForKey("hasSettings");
        store.setInteger("Width", 1280);
        // The result is not looked at here: the read by a fresh store on the next line decides
        // whether the value arrived.
        store.synchronize();
        EXPECT_EQ(UserDefaults(path).integerForKey("Width"), 1280) << bytes.substr(0, 40);
    }
}

TEST_F(UserDefaultsTest, StaleLockOfACrashedSaveDoesNotBlockSaving) {
    const std::string path = freshPath();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        QLockFile lock(QString::fromStdString(path + ".lock"));
        lock.lock();
        // _exit runs no destructors, so the lock file stays on disk, as after a crash. It also
        // keeps the child from going on with the rest of the test program and from deleting the
        // temporary folder the parent still uses.
        _exit(0);  // dies holding the lock file
    }
    int status = 0;
    // The child must be reaped before the save. Until then it is a zombie whose process id still
    // exists, and the lock would look as if its owner were alive.
    waitpid(child, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(path + ".lock"));

    UserDefaults store(path);
    store.setInteger("Width", 1280);
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(UserDefaults(path).integerForKey("Width"), 1280);
}

TEST_F(UserDefaultsTest, SaveReplacesTheFileInsteadOfRewritingIt) {
    const std::string path = freshPath();
    UserDefaults store(path);
    store.setInteger("Width", 640);
    ASSERT_TRUE(store.synchronize());
    const std::string before = readFileBytes(path);

    // The open stream stays with the file it was opened on. If a save puts a new file under the
    // name, the stream still reads the old content; if it wrote in place, the stream would show
    // new or cut-off text.
    std::ifstream opened(path, std::ios::binary);  // a reader in the middle of reading
    store.setInteger("Width", 1920);
    store.setInteger("Height", 1080);
    ASSERT_TRUE(store.synchronize());
    std::ostringstream seen;
    seen << opened.rdbuf();
    EXPECT_EQ(seen.str(), before) << "the old file must stay whole for whoever has it open";
    // Without this the test would also pass if the second save had done nothing.
    EXPECT_NE(readFileBytes(path), before);
}

TEST_F(UserDefaultsTest, ManySavesLeaveOnlyTheFileBehind) {
    const std::string path = freshPath();
    UserDefaults store(path);
    for (int i = 0; i < 100; ++i) {
        store.setInteger("Interval", i);
        store.setFloat("Blur", static_cast<float>(i) / 7.0f);
        ASSERT_TRUE(store.synchronize());
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString())) {
        names.push_back(entry.path().filename().string());
    }
    // The whole listing must be this one name, so a leftover lock or temporary file from any of
    // the 100 saves fails the test.
    EXPECT_EQ(names, std::vector<std::string>{std::filesystem::path(path).filename().string()});
    const QSettings parsed(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(parsed.status(), QSettings::NoError);
    EXPECT_EQ(UserDefaults(path).integerForKey("Interval"), 99);
}

TEST_F(UserDefaultsTest, ReaderNeverSeesAHalfWrittenFile) {
    const std::string path = freshPath();
    UserDefaults shortValues(path);
    UserDefaults longValues(path);
    // Both stores hold the same 40 keys but with values of different length, such as 0 against a
    // third for key0, so the two saves can be told apart.
    for (int i = 0; i < 40; ++i) {
        shortValues.setInteger("key" + std::to_string(i), i);
        longValues.setFloat("key" + std::to_string(i), 1.0f / static_cast<float>(i + 3));
    }
    ASSERT_TRUE(shortValues.synchronize());
    const std::string shortFile = readFileBytes(path);
    ASSERT_TRUE(longValues.synchronize());
    const std::string longFile = readFileBytes(path);
    // If the two files were alike, a mixture of them could not be noticed.
    ASSERT_NE(shortFile, longFile);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const std::string seen = readFileBytes(path);
            // An empty, cut-off or mixed file equals neither version. The thread only counts, and
            // the checks wait until it has been joined.
            if (seen != shortFile && seen != longFile) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 100; ++i) {
        (i % 2 == 0 ? shortValues : longValues).synchronize();
    }
    done = true;
    reader.join();
    // Zero torn reads prove nothing unless the thread read the file at least once.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(UserDefaultsTest, CallsFromManyThreadsLoseNothing) {
    const std::string path = freshPath();
    UserDefaults store(path);
    constexpr int threads = 8;
    constexpr int keysEach = 30;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        workers.emplace_back([&store, t] {
            for (int k = 0; k < keysEach; ++k) {
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                store.setInteger(key, t * 1000 + k);
                EXPECT_EQ(store.integerForKey(key), t * 1000 + k);
                // Saves come after k = 9, 19 and 29. The last one follows the thread's final
                // value, so no save is needed after the join, and the others overlap with values
                // being set by other threads.
                if (k % 10 == 9) store.synchronize();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const UserDefaults reader(path);
    for (int t = 0; t < threads; ++t) {
        for (int k = 0; k < keysEach; ++k) {
            EXPECT_EQ(reader.integerValue("t" + std::to_string(t) + "k" + std::to_string(k)), t * 1000 + k);
        }
    }
}

TEST_F(UserDefaultsTest, StandardStoreMovesToAnotherFileAndForgetsUnsavedValues) {
    const std::string first = freshPath();
    const std::string second = freshPath();
    UserDefaults::setStandardFile(first);
    UserDefaults::standard().setInteger("Width", 1280);
    // Moving to the second file drops the unsaved 1280. The check at the end that the first file
    // does not exist shows that the move did not save it on the way.
    UserDefaults::setStandardFile(second);
    EXPECT_EQ(UserDefaults::standard().filePath(), second);
    EXPECT_FALSE(UserDefaults::standard().hasObjectForKey("Width"));
    UserDefaults::standard().setInteger("Height", 720);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_EQ(UserDefaults(second).integerForKey("Height"), 720);
    EXPECT_FALSE(std::filesystem::exists(first));
}

TEST_F(UserDefaultsTest, DefaultFileLivesInTheUserConfigurationFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
    // that pointer is only tested for null, to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    const std::string config = folder.path().toStdString();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // EXPECT and not ASSERT, so that a failure still reaches the lines that put the variable back
    // for later tests.
    EXPECT_EQ(UserDefaults::defaultFilePath(), config + "/tiltshift-timelapse/settings.ini");
    if (saved) {
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
