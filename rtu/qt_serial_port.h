#pragma once
// The program's serial port: Qt Serial Port behind the SerialPort interface. Built only when
// VELQUOR_HAVE_SERIALPORT is 1; open_serial_port() (serial_port.h) is the way to get one.
//
// Qt use is blocking: waitForReadyRead / waitForBytesWritten on the thread that owns the port, no
// event loop needed. The QSerialPort is a QObject that belongs to one thread: the thread that
// opens the port owns it; detach_from_thread() hands it to no thread and attach_to_current_thread()
// pulls it into the calling thread (moveToThread(nullptr) / moveToThread(currentThread())).
// A port used by a thread that does not own it raises SerialPortError instead of misbehaving,
// except that a detached port is attached implicitly by its first use. attach_to_current_thread()
// raises SerialPortError when another thread still owns the port; detach_from_thread() never
// raises and does nothing on a thread that does not own the port.
// Destroy or close the port on its owning thread or after detaching it.

#include <QtGlobal>

#if VELQUOR_HAVE_SERIALPORT

#include <QSerialPort>

#include <memory>
#include <string>

#include "common/system_failures.h"
#include "rtu/serial_port.h"

namespace velquor::rtu {

// Qt's serial-port errors in the program's own words.
SystemFailure serial_failure_of(QSerialPort::SerialPortError error);

class QtSerialPort final : public SerialPort {
  public:
    // Configures 8E1, no flow control and the rate before opening, then opens read-write.
    // Raises SerialPortBusyError when another program holds the port, and SerialPortError
    // "{name}: {wording}" when the open or a setting fails otherwise. On POSIX systems a line that
    // keeps every setting but parity (a pseudo-terminal) is opened as it is.
    QtSerialPort(const std::string& name, int baud_rate);
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    std::size_t bytes_waiting() override;
    std::size_t bytes_waiting_within(std::chrono::milliseconds up_to) override;
    Bytes read(std::size_t n) override;
    void write(const Bytes& data) override;
    void flush() override;
    void clear_input() override;
    void clear_output() override;
    int baud_rate() const override;
    void set_baud_rate(int baud_rate) override;
    std::string name() const override;
    bool is_open() const override;
    void close() override;
    void attach_to_current_thread() override;
    void detach_from_thread() override;

    static constexpr int READ_TIMEOUT_MS = 50;
    static constexpr int WRITE_TIMEOUT_MS = 1000;

  private:
    // Opens the port without parity, then asks for it; true when the line then holds every
    // setting but perhaps parity. Closes the port again otherwise.
    bool open_without_parity(int baud_rate);
    void ensure_usable();
    std::string error_text();  // the wording of Qt's error, which it clears
    [[noreturn]] void fail();

    std::string name_;
    std::unique_ptr<QSerialPort> port_;
};

}  // namespace velquor::rtu

#endif  // VELQUOR_HAVE_SERIALPORT
