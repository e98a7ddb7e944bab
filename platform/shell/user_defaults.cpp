/*
 * Keeps settings as text in an INI file, with values set since the last move held in memory above
 * it. The setters change only that memory; synchronize writes it out. Reads look in memory first,
 * then in the file, and parse the text into the type asked for, so a value that does not parse
 * counts as missing. A mutex guards the path and the values.
 */
#include "platform/shell/user_defaults.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>

namespace platform {

namespace {

QString qKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// A number parsed from the whole of `text`, or nothing.
template <typename T>
std::optional<T> wholeNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12abc" and "1.5" read as an integer stop early and give
    // nothing. Empty text, a leading space and a number out of range, such as 3000000000 for 32
    // bits, fail too.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars accepts "inf" and "nan", which are no use as settings.
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// Only `text` is folded, so `word` must be lower case. ASCII letters alone are folded, whatever
// the locale.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i]) return false;
    }
    return true;
}

std::optional<bool> parseSwitch(std::string_view text) {
    if (equalsIgnoringCase(text, "true")) return true;
    if (equalsIgnoringCase(text, "false")) return false;
    // Numbers work as switches too: "0" is off and "2" is on, while "yes" gives nothing.
    if (const auto number = wholeNumber<double>(text)) return *number != 0.0;
    return std::nullopt;
}

}  // namespace

UserDefaults::UserDefaults(std::string filePath) : path_(std::move(filePath)) {}

UserDefaults& UserDefaults::standard() {
    // Made on first use; C++ guarantees a single construction even when threads race here.
    static UserDefaults store(defaultFilePath());
    return store;
}

void UserDefaults::setStandardFile(std::string filePath) { standard().moveTo(std::move(filePath)); }

std::string UserDefaults::defaultFilePath() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/tiltshift-timelapse/settings.ini"))
        .toStdString();
}

std::string UserDefaults::filePath() const {
    const std::lock_guard lock(mutex_);
    return path_;
}

void UserDefaults::moveTo(std::string filePath) {
    const std::lock_guard lock(mutex_);
    path_ = std::move(filePath);
    // Values not yet synchronized are dropped, so they do not leak into the new file.
    values_.clear();
}

void UserDefaults::set(std::string_view key, std::string text) {
    const std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(text));
}

// The type is not stored: after setBool with true, boolForKey gives true but integerForKey gives
// 0, as "true" is no number.
void UserDefaults::setBool(std::string_view key, bool value) { set(key, value ? "true" : "false"); }

void UserDefaults::setInteger(std::string_view key, std::int32_t value) { set(key, std::to_string(value)); }

void UserDefaults::setFloat(std::string_view key, float value) {
    // The shortest text that reads back as exactly this float.
    char buffer[32];
    // NaN and infinity are written as words that wholeNumber refuses, so they read back as
    // missing.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    set(key, std::string(buffer, result.ptr));
}

std::optional<std::string> UserDefaults::text(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    // A value set here hides the file's, even after synchronize, which leaves the memory filled.
    if (const auto it = values_.find(key); it != values_.end()) return it->second;
    // A fresh QSettings per call: one object must not be shared across threads,
    // and Qt's own cache spares re-reading a file that has not changed.
    const QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    const QVariant value = settings.value(qKey(key));
    if (value.typeId() != QMetaType::QString) return std::nullopt;  // missing, a list, a blob
    return value.toString().toStdString();
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    const auto stored = text(key);
    return stored ? parseSwitch(*stored) : std::nullopt;
}

std::optional<std::int32_t> UserDefaults::integerValue(std::string_view key) const {
    const auto stored = text(key);
    return stored ? wholeNumber<std::int32_t>(*stored) : std::nullopt;
}

std::optional<float> UserDefaults::floatValue(std::string_view key) const {
    const auto stored = text(key);
    return stored ? wholeNumber<float>(*stored) : std::nullopt;
}

// The ForKey readers fold missing and unreadable into false or zero; the optional ones above keep
// that apart from a stored zero.
bool UserDefaults::boolForKey(std::string_view key) const { return boolValue(key).value_or(false); }

std::int32_t UserDefaults::integerForKey(std::string_view key) const { return integerValue(key).value_or(0); }

float UserDefaults::floatForKey(std::string_view key) const { return floatValue(key).value_or(0.0f); }

bool UserDefaults::hasObjectForKey(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    if (values_.find(key) != values_.end()) return true;
    const QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    // Also true for a list or a blob, for which text returns nothing.
    return settings.contains(qKey(key));
}

bool UserDefaults::synchronize() {
    const std::lock_guard lock(mutex_);
    // QSettings merges these into what the file holds and replaces the file
    // through QSaveFile (a temporary in the same folder, flushed to disk, then
    // renamed over it), under a lock file against other processes.
    QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
    // Keys in the file that were not set here keep their values.
    for (const auto& [key, value] : values_) settings.setValue(qKey(key), QString::fromStdString(value));
    settings.sync();
    // After a failure the values are still in memory, so a later call writes them again.
    return settings.status() == QSettings::NoError;
}

}  // namespace platform
