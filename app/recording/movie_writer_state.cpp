/*
 * Defines the shared writer objects, empty at first, and the movie clock.
 */
#include "app/recording/movie_writer_state.h"

std::shared_ptr<platform::AssetWriter> movieWriter;
std::shared_ptr<platform::AssetWriterInput> movieInput;
std::shared_ptr<platform::PixelBufferAdaptor> movieAdaptor;
Relaxed<float> movieClock{0.0f};
