#pragma once
#include <string>

namespace testsupport {

// How often `part` stands in `text`, counting from the end of each find.
inline int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace testsupport
