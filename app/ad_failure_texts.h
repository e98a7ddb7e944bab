#pragma once
#include <cstdint>
#include <string>

// The log lines for the ad-network client's load failures, by error code.
// Codes without a text of their own (8, and above 9; for the more-apps page 9
// as well) give the "unknown error" line.
std::string interstitialFailureText(std::uint32_t code);
std::string rewardedVideoFailureText(std::uint32_t code);
std::string moreAppsFailureText(std::uint32_t code);
std::string nativeAdFailureText(std::uint32_t code);

// The display name of the native ad format in its log lines.
inline constexpr const char* nativeAdFormatName = "Native";
