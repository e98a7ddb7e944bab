#pragma once
#include <string>

namespace platform {

// True for an absolute http or https address with a host: the only kind that
// the application hands to the desktop's browser.
bool isWebAddress(const std::string& address);

// Opens a web address in the desktop's browser. Anything that is not a web
// address (a file, a command scheme) is refused and logged. Returns whether the
// desktop accepted it.
bool openWebAddress(const std::string& address);

}  // namespace platform
