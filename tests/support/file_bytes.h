#pragma once
#include <cstddef>
#include <string>

// The whole content of a file, or nothing if it cannot be read.
std::string readFileBytes(const std::string& path);
// Replaces the file's content with exactly these bytes.
void writeFileBytes(const std::string& path, const std::string& bytes);
// Bytes of every value, NULs included, the same for the same seed.
std::string randomBytes(std::size_t size, unsigned seed);
