#pragma once
#include <string>

// The application's bundle: read-only resources (interface files, images,
// vignette masks) in a folder that the build copies next to the executable.
namespace platform {

// The full path of resource `name` of type `type` ("vignette", "png" gives
// ".../resources/vignette.png"), or an empty string when there is no such file.
// Names that would leave the resources folder are never found.
std::string pathForResource(const std::string& name, const std::string& type);

// The folder that is searched; by default "resources" beside the executable.
std::string resourceFolder();
void setResourceFolder(const std::string& folder);  // tests point it elsewhere

}  // namespace platform
