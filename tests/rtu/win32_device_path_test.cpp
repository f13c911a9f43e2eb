#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "rtu/win32_serial_port.h"

namespace {

using velquor::rtu::win32_device_path;

// Windows opens COM1 to COM9 by their bare names but COM10 and above only in the device
// namespace, "\\.\COM10"; a name that is a path already is opened as it stands.
class Win32DevicePath : public ::testing::TestWithParam<std::pair<std::string, std::wstring>> {};

TEST_P(Win32DevicePath, IsTheDeviceNamespaceFormOfAPortName) {
    EXPECT_EQ(win32_device_path(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Win32DevicePath,
    ::testing::Values(std::pair{std::string("COM3"), std::wstring(L"\\\\.\\COM3")},
                      std::pair{std::string("COM12"), std::wstring(L"\\\\.\\COM12")},
                      std::pair{std::string("COM256"), std::wstring(L"\\\\.\\COM256")},
                      std::pair{std::string("\\\\.\\COM7"), std::wstring(L"\\\\.\\COM7")},
                      std::pair{std::string("C:/datos/puerto"), std::wstring(L"C:/datos/puerto")},
                      std::pair{std::string("COM\xC3\xB1"), std::wstring(L"\\\\.\\COM\u00F1")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
