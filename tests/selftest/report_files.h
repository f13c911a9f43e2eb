#pragma once
// The exact bytes a self-test report must have, and a file's bytes to compare them with.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include "selftest/report.h"

namespace velquor::communication_selftest::testing {

inline const QByteArray REPORT_HEAD =
    "{\n"
    "  \"product\": \"Velquor Communication Tester\",\n"
    "  \"version\": \"2.7.4\",\n"
    "  \"device_contacted\": false,\n";

// The report's lines end as the platform's do ("\r\n" on Windows); the texts below are written
// with "\n", which no member's text holds unescaped.
inline QByteArray with_native_line_ends(QByteArray text) {
    return text.replace("\n", NATIVE_LINE_END);
}

inline QByteArray passed_report() {
    return with_native_line_ends(
        REPORT_HEAD +
        "  \"result\": \"PASS\",\n"
        "  \"tk\": \"" +
        QByteArray(qVersion()) + "\",\n" +
        "  \"checks\": \"RTU outputs; Ethernet relay outputs; Ethernet digital inputs; input "
        "TCP command combobox and send preview; protocol port defaults; input-state display; "
        "no device contact during UI self-test; logos\"\n"
        "}");
}

// `escaped_error` as it stands in the file, between its quotes.
inline QByteArray failed_report(const QByteArray& escaped_error) {
    return with_native_line_ends(REPORT_HEAD + "  \"result\": \"FAIL\",\n  \"error\": \"" +
                                 escaped_error + "\"\n}");
}

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<no report>";
    }
    return file.readAll();
}

}  // namespace velquor::communication_selftest::testing
