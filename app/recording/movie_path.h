#pragma once
#include <string>

// The movie file of every recording: the documents folder, "/" and
// "output.mp4". Set once by the main screen's start-up (buildMoviePath)
// before the camera starts, and only read afterwards, from any thread.
extern std::string moviePath;

inline constexpr const char* movieFileName = "output.mp4";

void buildMoviePath();
