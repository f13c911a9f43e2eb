// The judgement of what a serial line took: everything the RTU link relies on must have stuck,
// parity alone may not have (a pseudo-terminal never keeps it).
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "pty_pair.h"
#include "rtu/line_settings.h"

namespace rtu = velquor::rtu;

namespace {

struct LineChange {
    const char* name;
    std::function<void(termios&)> change;
    bool usable;
};

void PrintTo(const LineChange& c, std::ostream* os) {
    *os << c.name;
}

class LineReadBack : public ::testing::TestWithParam<LineChange> {};

TEST_P(LineReadBack, OnlyParityMayBeMissing) {
    const termios wanted = rtu::raw_8e1(termios{}, B9600);
    termios held = wanted;
    GetParam().change(held);
    EXPECT_EQ(rtu::holds_all_but_parity(held, wanted), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineReadBack,
    ::testing::Values(
        LineChange{"AllTaken", [](termios&) {}, true},
        LineChange{"NoParity", [](termios& t) { t.c_cflag &= ~PARENB; }, true},
        LineChange{"OddParity", [](termios& t) { t.c_cflag |= PARODD; }, true},
        LineChange{"AnotherOutputRate", [](termios& t) { ::cfsetospeed(&t, B19200); }, false},
        LineChange{"AnotherInputRate", [](termios& t) { ::cfsetispeed(&t, B4800); }, false},
        LineChange{"SevenDataBits", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS7; },
                   false},
        LineChange{"TwoStopBits", [](termios& t) { t.c_cflag |= CSTOPB; }, false},
        LineChange{"HardwareFlowControl", [](termios& t) { t.c_cflag |= CRTSCTS; }, false},
        LineChange{"SoftwareFlowControl", [](termios& t) { t.c_iflag |= IXON; }, false},
        LineChange{"ReceiverOff", [](termios& t) { t.c_cflag &= ~CREAD; }, false},
        LineChange{"CarriageReturnsTranslated", [](termios& t) { t.c_iflag |= ICRNL; }, false},
        LineChange{"LineEditing", [](termios& t) { t.c_lflag |= ICANON; }, false},
        LineChange{"OutputProcessed", [](termios& t) { t.c_oflag |= OPOST; }, false},
        LineChange{"BlockingReads", [](termios& t) { t.c_cc[VMIN] = 1; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a pseudo-terminal: 8E1 is taken as 8N1 and reported usable; a setting the pty cannot keep
// besides parity (seven data bits) is reported, whatever the call itself returned.
TEST(LineSettingsOnAPty, ParityAloneMissingIsUsableAnythingElseIsAnError) {
    rtu::testing::PtyPair pty;
    termios base{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &base), 0);
    const termios wanted = rtu::raw_8e1(base, B19200);
    EXPECT_EQ(rtu::apply_line_settings(pty.slave(), wanted), 0);
    termios held{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &held), 0);
    EXPECT_EQ(::cfgetospeed(&held), B19200);
    // Once more on the line as it now stands: nothing but parity is left to change.
    EXPECT_EQ(rtu::apply_line_settings(pty.slave(), wanted), 0);

    termios seven_bits = wanted;
    seven_bits.c_cflag = (seven_bits.c_cflag & ~CSIZE) | CS7;
    EXPECT_NE(rtu::apply_line_settings(pty.slave(), seven_bits), 0);
}

}  // namespace
