#pragma once
#include <string>

// The ad-network client's credentials, settings of the build (the CMake cache
// values AD_NETWORK_APP_IDENTIFIER and AD_NETWORK_APP_SIGNATURE), checked at
// configure time and empty by default. Never log them.
std::string adNetworkAppIdentifier();  // 24 lowercase hexadecimal digits, or empty
std::string adNetworkAppSignature();   // 40 lowercase hexadecimal digits, or empty
