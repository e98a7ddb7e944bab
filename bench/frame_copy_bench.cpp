/*
 * Registers the plain float-frame copy at three common frame sizes.
 */
#include "float_frame_copy.h"

BENCHMARK(BM_CopyFloatFrame)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
