/*
 * Moves whole files to and from strings in binary mode, so that NULs and line ends survive, and
 * makes repeatable test data.
 */
#include "file_bytes.h"

#include <fstream>
#include <random>
#include <sstream>

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // The cast keeps the low eight bits of each draw.
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}
