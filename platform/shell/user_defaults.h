#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The application's key-value store, kept in an INI file in the user's
// configuration folder. Values set are held in memory and reach the file only
// at synchronize(), all of them in one atomic replacement of the file, so the
// file on disk is always either the previous or the new version, whole.
//
// A stored value that is not a number of the type asked for (text, a list, a
// number out of range, an infinity) reads as missing. Switches are written as
// "true"/"false"; any finite number is read as a switch too, on when non-zero.
// Every call is safe from any thread.
class UserDefaults {
public:
    explicit UserDefaults(std::string filePath);

    // The application's standard store.
    static UserDefaults& standard();
    // Points the standard store at another file (tests) and forgets the
    // values set so far that were meant for the previous one.
    static void setStandardFile(std::string filePath);
    // Where the standard store lives unless setStandardFile() moved it.
    static std::string defaultFilePath();

    std::string filePath() const;

    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int32_t value);
    // Written so that it reads back bit for bit.
    void setFloat(std::string_view key, float value);

    // Off, 0 and 0.0 for a key that is missing or holds no value of the type.
    bool boolForKey(std::string_view key) const;
    std::int32_t integerForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;

    // Nothing for a key that is missing or holds no value of the type.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int32_t> integerValue(std::string_view key) const;
    std::optional<float> floatValue(std::string_view key) const;

    // Whether the store holds anything at all under the key.
    bool hasObjectForKey(std::string_view key) const;

    // Writes the values set so far to the file. False when the file could not
    // be written, or could not be parsed before. Values set stay readable from
    // memory either way.
    bool synchronize();

private:
    std::optional<std::string> text(std::string_view key) const;
    void set(std::string_view key, std::string text);
    void moveTo(std::string filePath);

    mutable std::mutex mutex_;
    std::string path_;
    // Everything set since this store was pointed at its file; it shadows the
    // file for reads and is written whole at each synchronize().
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace platform
