#pragma once
// A tap with a recorder on it, for the tests of the frame trace: hand `tap` to the links, then take
// what they reported. A fixture that runs a worker joins it before this goes.

#include <vector>

#include "common/frame_trace.h"
#include "procedures/frame_recorder.h"

namespace velquor::testing {

struct TracedFrames {
    TracedFrames() { tap.attach(&recorder); }
    ~TracedFrames() { tap.attach(nullptr); }
    TracedFrames(const TracedFrames&) = delete;
    TracedFrames& operator=(const TracedFrames&) = delete;

    // Everything reported since the last take, oldest first.
    std::vector<TracedFrame> take() {
        std::vector<TracedFrame> out;
        for (auto& recorded : recorder.take_all().frames) {
            out.push_back(std::move(recorded.frame));
        }
        return out;
    }

    FrameTap tap;
    FrameRecorder recorder;
};

}  // namespace velquor::testing
