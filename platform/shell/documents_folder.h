#pragma once
#include <string>

namespace platform {

// The application's documents folder: private to the application, under the
// user's data folder, created when missing. No trailing slash.
std::string documentsFolder();

// Points the documents folder elsewhere (tests); empty restores the default.
void setDocumentsFolder(const std::string& folder);

}  // namespace platform
