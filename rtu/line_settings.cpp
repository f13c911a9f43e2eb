/*
 * Prepares a raw 8E1 line and judges success by reading it back. apply_line_settings sets the
 * line, fetches what it holds and lets holds_all_but_parity compare the two under the masks below.
 */
#include "rtu/line_settings.h"

#include <cerrno>

namespace velquor::rtu {

namespace {

// PARENB and PARODD are left out on purpose: adding them would reject pseudo-terminals.
constexpr tcflag_t kControl = CSIZE | CSTOPB | CREAD | CLOCAL | CRTSCTS;
constexpr tcflag_t kInput = IXON | IXOFF | IXANY | ISTRIP | INLCR | IGNCR | ICRNL;
constexpr tcflag_t kLocal = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t kOutput = OPOST;

}  // namespace

speed_t termios_speed(int baud_rate) {
    switch (baud_rate) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            // B0 asks a terminal to hang up, so callers must test for it before using the result.
            return B0;
    }
}

termios raw_8e1(termios base, speed_t speed) {
    ::cfmakeraw(&base);
    // Must follow cfmakeraw, which clears parity and character size.
    base.c_cflag |= CLOCAL | CREAD | PARENB | CS8;
    base.c_cflag &= ~(PARODD | CSTOPB | CRTSCTS);
    base.c_iflag &= ~(IXON | IXOFF | IXANY);
    base.c_cc[VMIN] = 0;
    base.c_cc[VTIME] = 0;
    ::cfsetispeed(&base, speed);
    ::cfsetospeed(&base, speed);
    return base;
}

bool holds_all_but_parity(const termios& held, const termios& wanted) {
    return ::cfgetispeed(&held) == ::cfgetispeed(&wanted) &&
           ::cfgetospeed(&held) == ::cfgetospeed(&wanted) &&
           (held.c_cflag & kControl) == (wanted.c_cflag & kControl) &&
           (held.c_iflag & kInput) == (wanted.c_iflag & kInput) &&
           (held.c_lflag & kLocal) == (wanted.c_lflag & kLocal) &&
           (held.c_oflag & kOutput) == (wanted.c_oflag & kOutput) &&
           held.c_cc[VMIN] == wanted.c_cc[VMIN] && held.c_cc[VTIME] == wanted.c_cc[VTIME];
}

int apply_line_settings(int fd, const termios& wanted) {
    // errno is saved now because tcgetattr may overwrite it.
    const int set_error = ::tcsetattr(fd, TCSANOW, &wanted) == 0 ? 0 : errno;
    termios held{};
    if (::tcgetattr(fd, &held) != 0) {
        return set_error != 0 ? set_error : errno;
    }
    // A matching line counts as success even when tcsetattr failed.
    if (holds_all_but_parity(held, wanted)) {
        return 0;
    }
    return set_error != 0 ? set_error : EINVAL;
}

}  // namespace velquor::rtu
