#pragma once
// The error categories of the whole program. Every core operation raises one of these, each with a
// Spanish message meant for the technician; workers catch by category and turn the message into an
// event. The hierarchy:
//
//   Error                       base of every category below; message() is the message
//   ├── OsError                 operating-system error: socket and name-lookup failures (refused,
//   │   │                       unreachable, unknown host), in the wording of system_failures.h
//   │   ├── TimeoutError        time-out: no valid reply in time (RTU scanners, a request's
//   │   │   │                   deadline, connect and name-lookup time-outs)
//   │   │   └── LateReplyError  an RTU time-out whose reply came after all, while the line was
//   │   │                       drained: thrown away, and carried here only to be logged
//   │   └── AbortedError        an Ethernet request cut short by a stop, a close or a signal
//   │                           (net/request_abort.h)
//   ├── SerialPortError         serial-port error: any failure of the serial port, its write
//   │   │                       time-out included (a failed write is a port fault, not a
//   │   │                       missing reply, so it is deliberately not a TimeoutError)
//   │   └── SerialPortBusyError the port is held by another program: nothing was sent, and the
//   │                           command line tells it apart from a card that did not answer
//   ├── RuntimeError            protocol or verification failure (bad or unexpected reply)
//   │   └── NetworkError        a device reply over TCP that is invalid or reports a failure
//   │       └── ModbusTcpError  an invalid Modbus TCP reply, an exception reply, no connection
//   └── ValueError              an argument out of range (unsupported baud rate, bad settings)
//
// Anything else that reaches a worker (std::exception) is reported as "Error inesperado: ...".

#include <stdexcept>
#include <string>
#include <utility>

namespace velquor {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message), message_(message) {}
    // The whole message. what() ends at the first NUL byte, and a message that quotes a device's
    // reply may hold one; show message() wherever such a message reaches the technician.
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

class OsError : public Error {
  public:
    using Error::Error;
};

class TimeoutError : public OsError {
  public:
    using OsError::OsError;
};

class LateReplyError : public TimeoutError {
  public:
    LateReplyError(const std::string& message, std::string late_reply)
        : TimeoutError(message), late_reply_(std::move(late_reply)) {}
    // The reply that came too late, as a hex dump.
    const std::string& late_reply() const { return late_reply_; }

  private:
    std::string late_reply_;
};

class AbortedError : public OsError {
  public:
    using OsError::OsError;
};

class SerialPortError : public Error {
  public:
    using Error::Error;
};

class SerialPortBusyError : public SerialPortError {
  public:
    using SerialPortError::SerialPortError;
};

class RuntimeError : public Error {
  public:
    using Error::Error;
};

class NetworkError : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

class ModbusTcpError : public NetworkError {
  public:
    using NetworkError::NetworkError;
};

class ValueError : public Error {
  public:
    using Error::Error;
};

// The whole text of a caught error: message() for the program's own errors, whose what() would
// stop at a NUL byte of a quoted reply, and what() for any other.
inline std::string error_text(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e)) {
        return own->message();
    }
    return e.what();
}

}  // namespace velquor
