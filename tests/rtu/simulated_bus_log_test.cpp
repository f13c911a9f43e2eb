// The simulated bus's log over a long session: it keeps the newest frames up to its bound and
// still counts every frame it took off the line.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "rtu/frames.h"
#include "sim/rtu/simulated_rtu_bus.h"

namespace {

using velquor::Bytes;
using velquor::sim::SimulatedRtuBus;
using namespace std::chrono_literals;

// No card has this ID, so no frame is answered and the test may write as fast as the line takes.
constexpr int kNobody = 30;

Bytes write_request(std::size_t number) {
    return velquor::rtu::build_write_relay_mask_request(kNobody,
                                                        static_cast<unsigned>(number & 0xFF));
}

void write_all(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(put, 0);
        done += static_cast<std::size_t>(put);
    }
}

TEST(SimulatedBusLog, KeepsOnlyTheNewestFramesButCountsEveryOne) {
    SimulatedRtuBus bus;
    const int line = ::open(bus.port_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    const std::size_t sent = SimulatedRtuBus::kKeptFrames + 25;
    // In batches that the pty takes whole, each taken off the line before the next: a frame cut
    // by a pause of the writer would be dropped as noise, as a card does.
    constexpr std::size_t kBatch = 100;
    for (std::size_t first = 0; first < sent; first += kBatch) {
        Bytes batch;
        for (std::size_t i = first; i < std::min(sent, first + kBatch); ++i) {
            const Bytes frame = write_request(i);
            batch.insert(batch.end(), frame.begin(), frame.end());
        }
        write_all(line, batch);
        ASSERT_TRUE(bus.wait_for_frames(std::min(sent, first + kBatch), 5s)) << first;
    }
    const auto kept = bus.received();
    ASSERT_EQ(kept.size(), SimulatedRtuBus::kKeptFrames);
    EXPECT_EQ(kept.front().frame, write_request(sent - SimulatedRtuBus::kKeptFrames));
    EXPECT_EQ(kept.back().frame, write_request(sent - 1));
    EXPECT_EQ(bus.received_by(kNobody).size(), SimulatedRtuBus::kKeptFrames);

    bus.clear_log();
    EXPECT_TRUE(bus.received().empty());
    write_all(line, write_request(7));
    ASSERT_TRUE(bus.wait_for_frames(1, 5s));
    ASSERT_EQ(bus.received().size(), 1U);
    EXPECT_EQ(bus.received()[0].frame, write_request(7));
    ::close(line);
}

}  // namespace
