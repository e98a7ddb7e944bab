/*
 * Formats the label texts through one helper with a fixed buffer.
 */
#include "app/screens/main_screen_texts.h"

#include <cstdio>

namespace {

template <class... Args>
std::string formatted(const char* format, Args... args) {
    char text[96];
    const int length = std::snprintf(text, sizeof text, format, args...);
    if (length < 0) return {};
    // snprintf returns the length the whole text would have had, so a result of 96 or more means
    // the text was cut to 95 characters.
    return std::string(text, static_cast<std::size_t>(length) < sizeof text ? length : sizeof text - 1);
}

}  // namespace

std::string frameTimeText(std::uint32_t milliseconds) {
    return formatted("processed in %lu ms", static_cast<unsigned long>(milliseconds));
}

std::string movieLengthText(float seconds) { return formatted("%2.2f sec.", static_cast<double>(seconds)); }

std::string nextFrameText(float seconds) {
    // Written as a negated test so that NaN, too, gives the empty text.
    if (!(seconds >= 0.0f)) return {};
    return formatted("Next frame in %2.2f sec.", static_cast<double>(seconds));
}
