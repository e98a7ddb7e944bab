#pragma once
#include <functional>

#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

struct FrameBuffer;

// The second half of the frame road: finishing a handed-on frame into
// destBuffer, appending it to the movie when it is due, and the processed
// preview. The main screen controller's updateDestFrame forwards here.

// Called by the hand-off with writingBusy claimed for it: on the camera queue
// when drag shutter is off, on a writing thread of its own when it is on.
// Processes the frame when it is due or no recording runs; appends a due one
// at movieClock and advances the clock; hands the preview picture to the main
// thread; reports the time a due frame took, also one that an abort stopped.
// Clears writingBusy when it ends, whatever path it took; never throws.
void updateDestFrame(bool due);

// The playback rate the clock advances by: MovieFPS when it lies in 2..60,
// else 24. The store does not range-check it, and a rate of 0, below 0 or NaN
// would give the movie times that are infinite or run backwards.
float movieFramesPerSecondInUse(float movieFPS);

// A frame's time in the movie: the clock (seconds) x 1000 in single precision,
// truncated to whole milliseconds, on the time scale 1000.
platform::MediaTime presentationTimeAt(float clock);

// The writer as an append sees it: the input's readiness and the adaptor's
// append, which answers whether the frame was taken.
struct MovieSink {
    std::function<bool()> isReady;
    std::function<bool(const platform::PixelBuffer&, platform::MediaTime)> append;
};

// movieInput and movieAdaptor as a sink. A missing input counts as ready and a
// missing adaptor refuses every frame, so nothing waits for a writer that was
// never made.
MovieSink currentMovieSink();

enum class AppendOutcome { Accepted, Refused, GivenUp };

// Appends `frame` (B, G, R, A) at movieClock once the sink is ready, checking
// every 0.01 s, and advances the clock by 1 / rate, also after a refusal (which
// logs "Warning:  Unable to write buffer to video"). A wait that abortRequested
// ends gives the frame up and leaves the clock alone. The caller holds
// writingBusy.
AppendOutcome appendToMovie(const FrameBuffer& frame, const MovieSink& sink);
