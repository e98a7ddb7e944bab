#pragma once
#include <memory>

#include "platform/media/asset_writer.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/pixel_buffer_adaptor.h"
#include "settings/relaxed.h"

// The movie being recorded. Who may touch it when:
// - the start of a recording (main thread) fills movieWriter, movieInput and
//   movieAdaptor and sets movieClock to 0 before it sets pipelineFlags.recording;
// - the frame writing reads movieInput and movieAdaptor and advances
//   movieClock only while it holds pipelineFlags.writingBusy for a due frame;
// - the saving step finishes and empties the three once it has seen
//   grabbingBusy and writingBusy clear after setting abortRequested, so no
//   frame work can reach them any more.
// movieClock is read from any thread (labels, play button, saving).
extern std::shared_ptr<platform::AssetWriter> movieWriter;
extern std::shared_ptr<platform::AssetWriterInput> movieInput;
extern std::shared_ptr<platform::PixelBufferAdaptor> movieAdaptor;

// Seconds of movie written so far: 0 at the start of a recording, plus
// 1 / MovieFPS after each append attempt.
extern Relaxed<float> movieClock;
