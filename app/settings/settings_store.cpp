/*
 * Moves the capture settings between the global captureSettings and the standard user defaults.
 * One table pairs stored names with pointers to members, and saving and loading both walk it, so
 * the two directions cannot disagree about a name. The alternative held by a row's variant picks
 * the write or read overload for the field's type. Loading saves first when the store has no
 * settings yet, so the read that follows finds the values the program started with.
 */
#include "app/settings/settings_store.h"

#include <cstdint>
#include <optional>
#include <variant>

#include "settings/capture_settings.h"
#include "platform/shell/user_defaults.h"

namespace {

using SwitchField = Relaxed<std::uint8_t> CaptureSettings::*;
using IntegerField = Relaxed<std::int32_t> CaptureSettings::*;
using FloatField = Relaxed<float> CaptureSettings::*;

// With always, a missing key overwrites the field with zero; with whenPresent, it leaves the field
// alone, so a store without the key keeps the built-in value.
enum class Read { always, whenPresent };

struct Key {
    const char* name;
    // The member pointer's type decides the stored type as well. A field of another type needs a
    // new alternative with its own write and read overloads, or the visits below will not compile.
    std::variant<SwitchField, IntegerField, FloatField> field;
    Read read;
};

// In the order in which the keys are written and read.
constexpr Key keys[] = {
    {"isHD", &CaptureSettings::isHD, Read::always},
    {"isFullHD", &CaptureSettings::isFullHD, Read::always},
    {"isFront", &CaptureSettings::isFront, Read::always},
    {"Width", &CaptureSettings::Width, Read::always},
    {"Height", &CaptureSettings::Height, Read::always},
    {"Interval", &CaptureSettings::Interval, Read::always},
    {"isBlur", &CaptureSettings::isBlur, Read::always},
    {"isSaturation", &CaptureSettings::isSaturation, Read::always},
    {"isVignette", &CaptureSettings::isVignette, Read::always},
    {"isNoise", &CaptureSettings::isNoise, Read::always},
    {"Blur", &CaptureSettings::Blur, Read::always},
    {"Saturation", &CaptureSettings::Saturation, Read::always},
    {"Noise", &CaptureSettings::Noise, Read::always},
    {"Vignette", &CaptureSettings::Vignette, Read::always},
    {"BlurDistFullHD", &CaptureSettings::BlurDistFullHD, Read::always},
    {"BlurDistHD", &CaptureSettings::BlurDistHD, Read::always},
    {"BlurDist", &CaptureSettings::BlurDist, Read::always},
    {"isPreview", &CaptureSettings::isPreview, Read::always},
    {"isLockFocus", &CaptureSettings::isLockFocus, Read::whenPresent},
    {"isLockExposure", &CaptureSettings::isLockExposure, Read::whenPresent},
    {"isLockWhiteBalance", &CaptureSettings::isLockWhiteBalance, Read::whenPresent},
    {"isProximity", &CaptureSettings::isProximity, Read::whenPresent},
    {"isDragShutter", &CaptureSettings::isDragShutter, Read::whenPresent},
    {"notSaved", &CaptureSettings::notSaved, Read::whenPresent},
    {"MovieFPS", &CaptureSettings::MovieFPS, Read::whenPresent},
    {"isShowGrid", &CaptureSettings::isShowGrid, Read::whenPresent},
};

void write(platform::UserDefaults& store, const char* key, SwitchField field) {
    // Any non-zero byte is stored as true, so a switch holding 2 would be loaded again as 1.
    store.setBool(key, captureSettings.*field != 0);
}
void write(platform::UserDefaults& store, const char* key, IntegerField field) {
    store.setInteger(key, captureSettings.*field);
}
void write(platform::UserDefaults& store, const char* key, FloatField field) {
    store.setFloat(key, captureSettings.*field);
}

// A missing key, or one that holds no number of the field's type, reads as
// nothing; the caller decides whether that means off, 0 and 0.0 or no change.
std::optional<std::uint8_t> read(const platform::UserDefaults& store, const char* key, SwitchField) {
    // Missing has to stay distinct from a stored false, or the whenPresent switches would be
    // turned off by a store that lacks them.
    const auto on = store.boolValue(key);
    if (!on) return std::nullopt;
    return static_cast<std::uint8_t>(*on ? 1 : 0);
}
std::optional<std::int32_t> read(const platform::UserDefaults& store, const char* key, IntegerField) {
    return store.integerValue(key);
}
std::optional<float> read(const platform::UserDefaults& store, const char* key, FloatField) {
    return store.floatValue(key);
}

}  // namespace

void saveSettings(const void* /*sender*/) {
    platform::UserDefaults& store = platform::UserDefaults::standard();
    // This marker tells loadSettings that the store has been filled; without it each load would
    // first overwrite the store with the values in memory.
    store.setBool("hasSettings", true);
    for (const Key& key : keys) {
        std::visit([&](auto field) { write(store, key.name, field); }, key.field);
    }
    store.synchronize();  // a failed write is not reported; the next save tries again
}

void loadSettings() {
    platform::UserDefaults& store = platform::UserDefaults::standard();
    // Has to come before the loop: on a first run the always keys would otherwise be missing and
    // set their fields to zero.
    if (!store.boolForKey("hasSettings")) saveSettings();
    for (const Key& key : keys) {
        std::visit(
            [&](auto field) {
                auto value = read(store, key.name, field);
                using Value = typename decltype(value)::value_type;
                // For example, a store without Width sets Width to 0, while a store without
                // MovieFPS leaves MovieFPS as it was.
                if (key.read == Read::always) {
                    captureSettings.*field = value.value_or(Value{});  // off, 0 or 0.0
                } else if (value) {
                    captureSettings.*field = *value;
                }
            },
            key.field);
    }
}
