/*
 * Checks how loadSettings and saveSettings carry the global captureSettings record from and to the
 * standard UserDefaults store. A table gives each persisted key its type, its default, a second
 * value and accessors for its field; many tests build a store file from that table, load it and
 * compare every field with what the table predicts. The record and the standard store are shared
 * by the whole program, so the fixture resets the record around each test and moves the store to a
 * new file. A file must be in place before loadSettings runs.
 */
#include "app/settings/settings_store.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "settings/capture_settings.h"
#include "platform/shell/user_defaults.h"
#include "support/file_bytes.h"

namespace {

using platform::UserDefaults;

// The type a key has in the store; the first-run test uses it to pick the matching typed getter.
enum class Kind { Switch, Integer, Float };
// What a load does when the key gives no usable value. With Always the field is still overwritten,
// with 0; with WhenPresent it is left alone. A missing Width therefore loads as 0, while a missing
// MovieFPS stays at 24.
enum class Read { Always, WhenPresent };

// The persisted keys with their built-in defaults, and another value for each
// that is exact in binary so that it can be written as plain text.
struct Setting {
    const char* key;
    Kind kind;
    Read read;
    // Values of every kind are kept as double, which holds each 32-bit integer and each float
    // exactly, so one comparison serves them all.
    double builtIn;
    double other;
    // The same value as `other`, spelled as it stands in the store file. The two must be changed
    // together.
    const char* otherText;
    // Both accessors work on the global captureSettings, not on a copy.
    std::function<double()> get;
    std::function<void(double)> set;
};

// Expands to two lambdas with a comma between them, so a single FIELD fills both `get` and `set`
// at the end of a table row. The setter casts back to the field's own value type.
#define FIELD(name)                                              \
    [] { return static_cast<double>(captureSettings.name.get()); }, \
        [](double v) { captureSettings.name = static_cast<decltype(captureSettings.name.get())>(v); }

// Built on the first call and returned by reference, so a row keeps its address; the test of
// missing keys relies on that to recognise the changed row. The 26 rows and "hasSettings" make up
// the 27 keys counted below.
const std::vector<Setting>& settings() {
    static const std::vector<Setting> table = {
        {"isHD", Kind::Switch, Read::Always, 0, 1, "true", FIELD(isHD)},
        {"isFullHD", Kind::Switch, Read::Always, 0, 1, "true", FIELD(isFullHD)},
        {"isFront", Kind::Switch, Read::Always, 0, 1, "true", FIELD(isFront)},
        {"Width", Kind::Integer, Read::Always, 640, 1280, "1280", FIELD(Width)},
        {"Height", Kind::Integer, Read::Always, 480, 720, "720", FIELD(Height)},
        {"Interval", Kind::Integer, Read::Always, 1000, 250, "250", FIELD(Interval)},
        {"isBlur", Kind::Switch, Read::Always, 1, 0, "false", FIELD(isBlur)},
        {"isSaturation", Kind::Switch, Read::Always, 1, 0, "false", FIELD(isSaturation)},
        {"isVignette", Kind::Switch, Read::Always, 0, 1, "true", FIELD(isVignette)},
        {"isNoise", Kind::Switch, Read::Always, 0, 1, "true", FIELD(isNoise)},
        {"Blur", Kind::Float, Read::Always, 1.0, 0.375, "0.375", FIELD(Blur)},
        {"Saturation", Kind::Float, Read::Always, 1.0, 0.75, "0.75", FIELD(Saturation)},
        {"Noise", Kind::Float, Read::Always, 0.0, 2.0, "2", FIELD(Noise)},
        {"Vignette", Kind::Float, Read::Always, 0.0, 0.5, "0.5", FIELD(Vignette)},
        {"BlurDistFullHD", Kind::Float, Read::Always, 360.0, 400.5, "400.5", FIELD(BlurDistFullHD)},
        {"BlurDistHD", Kind::Float, Read::Always, 240.0, 100.25, "100.25", FIELD(BlurDistHD)},
        {"BlurDist", Kind::Float, Read::Always, 160.0, 20.125, "20.125", FIELD(BlurDist)},
        {"isPreview", Kind::Switch, Read::Always, 1, 0, "false", FIELD(isPreview)},
        {"isLockFocus", Kind::Switch, Read::WhenPresent, 1, 0, "false", FIELD(isLockFocus)},
        {"isLockExposure", Kind::Switch, Read::WhenPresent, 0, 1, "true", FIELD(isLockExposure)},
        {"isLockWhiteBalance", Kind::Switch, Read::WhenPresent, 1, 0, "false", FIELD(isLockWhiteBalance)},
        {"isProximity", Kind::Switch, Read::WhenPresent, 0, 1, "true", FIELD(isProximity)},
        {"isDragShutter", Kind::Switch, Read::WhenPresent, 0, 1, "true", FIELD(isDragShutter)},
        {"notSaved", Kind::Switch, Read::WhenPresent, 0, 1, "true", FIELD(notSaved)},
        {"MovieFPS", Kind::Float, Read::WhenPresent, 24.0, 2.0, "2", FIELD(MovieFPS)},
        {"isShowGrid", Kind::Switch, Read::WhenPresent, 0, 1, "true", FIELD(isShowGrid)},
    };
    return table;
}

#undef FIELD

// What a field holds when its key is missing or unreadable.
double valueWhenAbsent(const Setting& s) { return s.read == Read::Always ? 0.0 : s.builtIn; }

// A store file with "hasSettings" on and every key at its other value, except
// that `replaced` gets `replacement` instead (nullptr: the key is left out).
std::string storeText(const char* replaced = nullptr, const char* replacement = nullptr) {
    // QSettings keeps keys that have no group under [General] in an INI file.
    std::string text = "[General]\nhasSettings=true\n";
    for (const Setting& s : settings()) {
        // The null check must come first, because a std::string cannot be built from a null
        // pointer.
        const bool isReplaced = replaced != nullptr && std::string(s.key) == replaced;
        if (isReplaced && replacement == nullptr) continue;
        text += std::string(s.key) + "=" + (isReplaced ? replacement : s.otherText) + "\n";
    }
    return text;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // The file named here does not exist yet, so a test that loads straight away sees a first run.
    void SetUp() override {
        captureSettings.resetToDefaults();
        useNewStore();
    }
    // The record outlives the fixture, so changed values would leak into later tests.
    void TearDown() override { captureSettings.resetToDefaults(); }

    // Points the standard store at a file not used before (Qt caches parsed
    // files by name) and returns its path.
    std::string useNewStore() {
        // The counter rises before use, giving settings1.ini, settings2.ini and so on within the
        // test's own folder.
        path = folder.filePath(QString("settings%1.ini").arg(++files)).toStdString();
        UserDefaults::setStandardFile(path);
        return path;
    }

    // Loads a store file holding exactly `bytes` into a record at its defaults.
    void loadFrom(const std::string& bytes) {
        writeFileBytes(useNewStore(), bytes);
        captureSettings.resetToDefaults();
        loadSettings();
    }

    // Loads the current store file afresh, not the values the store holds in memory.
    void reloadFromFile() {
        UserDefaults::setStandardFile(path);
        // Without this reset, a field that the load failed to set would still hold its saved value
        // and the comparison would pass.
        captureSettings.resetToDefaults();
        loadSettings();
    }

    // Every field as `expected(setting)` says, naming the key that differs.
    void expectFields(const std::function<double(const Setting&)>& expected, const std::string& context) {
        for (const Setting& s : settings()) EXPECT_EQ(s.get(), expected(s)) << s.key << " " << context;
    }

    // Deletes the folder and the files in it when the fixture is destroyed.
    QTemporaryDir folder;
    std::string path;
    int files = 0;
};

TEST_F(SettingsStoreTest, FirstRunKeepsTheDefaultsAndWritesAllKeys) {
    loadSettings();
    expectFields([](const Setting& s) { return s.builtIn; }, "after the first run");

    const QSettings file(QString::fromStdString(path), QSettings::IniFormat);
    // The 26 settings and "hasSettings".
    EXPECT_EQ(file.allKeys().size(), 27);
    // A separate store object on the same path, so the values are checked through typed getters
    // and not through the record.
    const UserDefaults store(path);
    EXPECT_EQ(store.boolValue("hasSettings"), true);
    for (const Setting& s : settings()) {
        switch (s.kind) {
            case Kind::Switch: EXPECT_EQ(store.boolValue(s.key), s.builtIn != 0) << s.key; break;
            case Kind::Integer: EXPECT_EQ(store.integerValue(s.key), s.builtIn) << s.key; break;
            case Kind::Float: EXPECT_EQ(store.floatValue(s.key), s.builtIn) << s.key; break;
        }
    }
}

TEST_F(SettingsStoreTest, StoreWithoutHasSettingsIsAFirstRun) {
    // The defaults are written over whatever the store held, then read back.
    for (const char* hasSettings : {static_cast<const char*>(nullptr), "false", "0", "banana"}) {
        std::string text = storeText();
        const std::string on = "hasSettings=true\n";
        // Swaps the line that marks the store as filled for the variant under test, or removes it
        // for nullptr. All other keys keep their non-default values, so a load that trusted them
        // would be noticed.
        text.replace(text.find(on), on.size(), hasSettings ? std::string("hasSettings=") + hasSettings + "\n" : "");
        loadFrom(text);
        expectFields([](const Setting& s) { return s.builtIn; }, hasSettings ? hasSettings : "(missing)");
        EXPECT_EQ(UserDefaults(path).boolValue("hasSettings"), true);
        // The file held 1280 before the load, so 640 proves that the defaults were written to it.
        EXPECT_EQ(UserDefaults(path).integerValue("Width"), 640);
    }
}

TEST_F(SettingsStoreTest, StoredValuesAreLoaded) {
    loadFrom(storeText());
    expectFields([](const Setting& s) { return s.other; }, "full store");
}

TEST_F(SettingsStoreTest, MissingOrUnreadableKeyFollowsItsRule) {
    // Keys from "isHD" to "isPreview" become off, 0 or 0.0; the rest keep their
    // defaults. A value that is no number of the key's type counts as missing.
    const char* unreadable[] = {nullptr, "abc", "", "1, 2", "nan"};
    for (const Setting& changed : settings()) {
        for (const char* text : unreadable) {
            loadFrom(storeText(changed.key, text));
            const std::string context = std::string(changed.key) + " = " + (text ? text : "(missing)");
            // Rows are compared by address: only the changed key follows its rule, and its
            // neighbours must still load their own values.
            expectFields([&](const Setting& s) { return &s == &changed ? valueWhenAbsent(s) : s.other; },
                         context);
        }
    }
}

TEST_F(SettingsStoreTest, NumberOfAnotherTypeCountsAsMissing) {
    struct Case {
        const char* key;
        const char* text;
    };
    // Some of these are numbers that do not fit: 1280.5 is not whole, 99999999999 is above the
    // 32-bit maximum of 2147483647, and 1e39 is above the largest float, about 3.4e38. Width then
    // loads as 0, while MovieFPS keeps 24.
    const Case cases[] = {
        {"Width", "1280.5"},       {"Height", "true"},  {"Interval", "99999999999"},
        {"Blur", "false"},         {"MovieFPS", "fast"}, {"BlurDist", "1e39"},
        {"isLockFocus", "maybe"},
    };
    for (const Case& c : cases) {
        loadFrom(storeText(c.key, c.text));
        expectFields(
            [&](const Setting& s) { return std::string(s.key) == c.key ? valueWhenAbsent(s) : s.other; },
            std::string(c.key) + " = " + c.text);
    }
}

TEST_F(SettingsStoreTest, AnyNonZeroSwitchLoadsAsOne) {
    struct Case {
        const char* text;
        double loaded;
    };
    // The words are matched without regard to case, and any number other than zero turns the
    // switch on: 2.5 loads as 1, not as 2.
    const Case cases[] = {{"7", 1}, {"-1", 1}, {"2.5", 1}, {"1", 1}, {"TRUE", 1},
                          {"0", 0}, {"0.0", 0}, {"False", 0}};
    // These four cover each pairing of read rule and default: isBlur and isVignette are always
    // read, isLockFocus and isShowGrid only when present, and in each pair one is on by default
    // and one off.
    for (const char* key : {"isBlur", "isVignette", "isShowGrid", "isLockFocus"}) {
        for (const Case& c : cases) {
            loadFrom(storeText(key, c.text));
            expectFields([&](const Setting& s) { return std::string(s.key) == key ? c.loaded : s.other; },
                         std::string(key) + " = " + c.text);
        }
    }
}

TEST_F(SettingsStoreTest, IntegerWrittenUnderASwitchKeyLoadsAsOne) {
    {
        UserDefaults other(path);
        // Without this key the load would count as a first run and replace both sevens with
        // defaults.
        other.setBool("hasSettings", true);
        // One key of each read rule: isDragShutter is read when present, isFront always.
        other.setInteger("isDragShutter", 7);
        other.setInteger("isFront", 7);
        ASSERT_TRUE(other.synchronize());
    }
    loadSettings();
    EXPECT_EQ(captureSettings.isDragShutter, 1);
    EXPECT_EQ(captureSettings.isFront, 1);
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesBackEveryField) {
    for (const Setting& s : settings()) s.set(s.other);
    // Floats that only an exact writer brings back bit for bit.
    captureSettings.Blur = 0.1f;
    captureSettings.Saturation = 1.0f / 3.0f;
    // Negative zero equals 0.0f under ==, so only a comparison of bits can tell whether the sign
    // survived.
    captureSettings.Vignette = -0.0f;
    // The smallest positive float, which becomes 0 if the writer uses too few digits or rounds it
    // away.
    captureSettings.BlurDist = std::numeric_limits<float>::denorm_min();
    captureSettings.Interval = 0;
    captureSettings.Width = std::numeric_limits<std::int32_t>::min();
    std::vector<std::uint64_t> saved;
    // Widening a float to double loses nothing and keeps the sign of zero, so equal bits here mean
    // an equal field.
    for (const Setting& s : settings()) saved.push_back(std::bit_cast<std::uint64_t>(s.get()));
    saveSettings();

    reloadFromFile();
    for (std::size_t i = 0; i < settings().size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(settings()[i].get()), saved[i]) << settings()[i].key;
    }
}

TEST_F(SettingsStoreTest, FullHDIsStoredWithBothSwitchesOn) {
    captureSettings.Width = 1920;
    captureSettings.Height = 1080;
    captureSettings.isHD = 1;
    captureSettings.isFullHD = 1;
    saveSettings();

    const std::string file = readFileBytes(path);
    // The line breaks on both sides make this match a whole line, so a longer key or value that
    // merely contains the text does not count.
    EXPECT_NE(file.find("\nisHD=true\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nisFullHD=true\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nWidth=1920\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nHeight=1080\n"), std::string::npos) << file;

    reloadFromFile();
    EXPECT_EQ(captureSettings.Width, 1920);
    EXPECT_EQ(captureSettings.Height, 1080);
    EXPECT_EQ(captureSettings.isHD, 1);
    EXPECT_EQ(captureSettings.isFullHD, 1);
}

TEST_F(SettingsStoreTest, UnreadableFileIsAFirstRunAndIsReplaced) {
    // Ranges from random bytes to an empty file and a cut section header. The explicit length of 4
    // keeps the NUL bytes, which would otherwise end the string at once.
    const std::string cases[] = {
        randomBytes(8192, 5),
        "",
        "[Gen",
        std::string("\0\0\0\0", 4),
        "\xef\xbb\xbf\xff\xfe[General]\n\xc3\x28=\xa0\xa1\n",
    };
    for (const std::string& bytes : cases) {
        loadFrom(bytes);
        expectFields([](const Setting& s) { return s.builtIn; }, "bad file of " + std::to_string(bytes.size()));
        const UserDefaults reread(path);
        EXPECT_EQ(reread.boolValue("hasSettings"), true);
        // The load must leave a complete store behind, not only defaults in memory, so that the
        // next start finds every key.
        for (const Setting& s : settings()) EXPECT_TRUE(reread.hasObjectForKey(s.key)) << s.key;
    }
}

TEST_F(SettingsStoreTest, GarbageAfterTheSettingsLeavesThemReadable) {
    // The length is given because the literal contains a NUL, at which the string would otherwise
    // stop.
    loadFrom(storeText() + std::string("\n\0\xff[\x01\x02\n=\n[General\n", 15));
    expectFields([](const Setting& s) { return s.other; }, "garbage appended");
}

TEST_F(SettingsStoreTest, TruncatedFileLoadsItsWholeLines) {
    for (const Setting& s : settings()) s.set(s.other);
    saveSettings();
    const std::string full = readFileBytes(path);
    ASSERT_FALSE(full.empty());

    // Where each key's line starts and ends in the saved file.
    struct Line {
        std::size_t start, end;
    };
    std::map<std::string, Line> lines;
    for (std::size_t start = 0; start < full.size();) {
        // A last line without a line break makes find return npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(full.find('\n', start), full.size());
        const std::string line = full.substr(start, end - start);
        // Lines without an equals sign, such as the section header, are not recorded.
        if (const std::size_t eq = line.find('='); eq != std::string::npos) {
            // `end` is the position of the line break. A line "Width=1280" that starts at 10 gets
            // start 10 and end 20, and the next line starts at 21.
            lines[line.substr(0, eq)] = {start, end};
        }
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 27u) << full;

    // Tries every possible cut, from an empty file to one that lacks only its last byte.
    for (std::size_t length = 0; length < full.size(); ++length) {
        loadFrom(full.substr(0, length));
        // The line break itself is not needed: with an end of 20, the first 20 bytes already hold
        // the full value.
        const auto whole = [&](const std::string& key) { return length >= lines.at(key).end; };
        // True when not a single byte of the line is left, so the key is plainly missing.
        const auto gone = [&](const std::string& key) { return length <= lines.at(key).start; };
        for (const Setting& s : settings()) {
            const std::string context = std::string(s.key) + " at length " + std::to_string(length);
            // Tested before the key's own line, because without a complete "hasSettings" the load
            // is a first run and the rest of the file has no say. Positions are looked up by key,
            // so the order in which the file lists them does not matter.
            if (!whole("hasSettings")) {
                EXPECT_EQ(s.get(), s.builtIn) << context << " (first run)";
            } else if (whole(s.key)) {
                EXPECT_EQ(s.get(), s.other) << context;
            } else if (gone(s.key)) {
                EXPECT_EQ(s.get(), valueWhenAbsent(s)) << context;
            }  // a line cut in its middle may hold a shorter number: any value will do
        }
    }
}

TEST_F(SettingsStoreTest, UnwritableStoreStillLoadsTheDefaults) {
    // The first-run save cannot reach the file; the values it set still load,
    // rather than a 0 x 0 frame.
    writeFileBytes(path + ".blocker", "a file where a folder should be");
    UserDefaults::setStandardFile(path + ".blocker/settings.ini");
    loadSettings();
    expectFields([](const Setting& s) { return s.builtIn; }, "unwritable store");
}

TEST_F(SettingsStoreTest, ManySavesLeaveOneWholeFile) {
    // The last round has i = 59, which leaves Interval 59, BlurDist 59 * 3.5 = 206.5 (exact in a
    // float) and notSaved 59 % 2 = 1.
    for (int i = 0; i < 60; ++i) {
        captureSettings.Interval = i;
        captureSettings.BlurDist = static_cast<float>(i) * 3.5f;
        captureSettings.notSaved = static_cast<std::uint8_t>(i % 2);
        saveSettings();
    }
    std::size_t entries = 0;
    // The fixture named only one store file in this folder, so any further entry would be a
    // leftover of saving.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no temporary or lock files are left";
    const QSettings file(QString::fromStdString(path), QSettings::IniFormat);
    EXPECT_EQ(file.status(), QSettings::NoError);
    EXPECT_EQ(file.allKeys().size(), 27);

    // Read back from the file, so the values checked are those of the last save and not the ones
    // still in the record.
    reloadFromFile();
    EXPECT_EQ(captureSettings.Interval, 59);
    EXPECT_EQ(captureSettings.BlurDist, 206.5f);
    EXPECT_EQ(captureSettings.notSaved, 1);
}

}  // namespace
