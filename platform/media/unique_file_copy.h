#pragma once
#include <optional>
#include <string>

namespace platform {

// Copies `source` into `folder` as "<baseName><extension>", or as
// "<baseName> (2)<extension>" and so on when that name is taken. The copy is
// written under a temporary name, forced to the disk, and then given its
// final name in a way that never replaces an existing file, so a crash leaves
// no half file under a real name. The copy has the mode of any new file
// there (0666 less the umask). Only a regular file is copied. The new file's
// path, or none with the reason.
std::optional<std::string> copyFileUnderNewName(const std::string& source, const std::string& folder,
                                                const std::string& baseName, const std::string& extension,
                                                std::string* error);

}  // namespace platform
