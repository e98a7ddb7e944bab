#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/capture/frame_schedule.h"
#include "app/capture/frame_size.h"
#include "app/recording/frame_writing.h"
#include "app/recording/movie_writer_state.h"
#include "platform/media/asset_writer.h"
#include "platform/media/asset_writer_input.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_adaptor.h"
#include "settings/capture_settings.h"
#include "settings/pipeline_flags.h"
#include "support/frame_road.h"

namespace testsupport {

// Bits per second by the resolution switches, as a recording asks for them.
inline double recordingBitRate(bool isFullHD, bool isHD) {
    return isFullHD ? 20971520.0 : isHD ? 10485760.0 : 3145728.0;
}

// Starts a recording into `path` as the record button does: the schedule's
// countdown, an H.264 writer at the frame size with the bit rate by
// resolution, BGRA frames from time 0 in milliseconds, the clock at 0, then
// the recording flag. False, with the reason, when the writer cannot start.
inline bool startRecordingInto(const std::string& path, std::string* error = nullptr) {
    restartFrameSchedule();
    const FrameSize size = frameSizeInUse(captureSettings.Width, captureSettings.Height);
    movieWriter = platform::AssetWriter::create(path, platform::FileTypeQuickTimeMovie, error);
    if (!movieWriter) return false;
    platform::VideoOutputSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    settings.averageBitRate = recordingBitRate(captureSettings.isFullHD != 0, captureSettings.isHD != 0);
    movieInput = platform::AssetWriterInput::create(platform::MediaTypeVideo, settings);
    movieInput->setExpectsMediaDataInRealTime(true);
    movieAdaptor = platform::PixelBufferAdaptor::create(movieInput, platform::PixelFormatBGRA);
    if (!movieWriter->addInput(movieInput) || !movieWriter->startWriting()) {
        if (error) *error = movieWriter->error();
        return false;
    }
    movieWriter->startSessionAtSourceTime(platform::MediaTime(0, 1000));
    movieClock = 0.0f;
    pipelineFlags.recording = 1;
    return true;
}

// Stops as the stop button and the saving step do: recording cleared, abort
// set, frame work waited for, the movie finished and the writer let go of,
// abort cleared. False when frame work does not end or the movie cannot be
// finished.
inline bool stopRecordingAndFinish() {
    pipelineFlags.recording = 0;
    pipelineFlags.abortRequested = 1;
    const bool drained = waitUntilFrameWorkEnds();
    const bool finished = drained && movieWriter && movieWriter->finishWriting();
    movieAdaptor.reset();
    movieInput.reset();
    movieWriter.reset();
    pipelineFlags.abortRequested = 0;
    return finished;
}

// The frame times a movie holds when every append the clock counted was
// taken: one at each of the clock's values from 0 up to where it stands.
inline std::vector<std::int64_t> movieTimesCountedByTheClock() {
    std::vector<std::int64_t> times;
    const float rate = movieFramesPerSecondInUse(captureSettings.MovieFPS);
    for (float clock = 0.0f; clock != movieClock && times.size() < 1000000; clock = 1.0f / rate + clock)
        times.push_back(presentationTimeAt(clock).value);
    return times;
}

}  // namespace testsupport
