#pragma once
// The self-test's report: a JSON object whose members keep the order they were added in, written
// byte for byte the same way on every run (two blanks per level, one member per line, text outside
// ASCII as UTF-8 and not escaped, the platform's line ending, no line break after the closing
// brace), so that a script may compare reports as files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <stdexcept>
#include <variant>
#include <vector>

namespace velquor::communication_selftest {

#if defined(Q_OS_WIN)
inline constexpr char NATIVE_LINE_END[] = "\r\n";
#else
inline constexpr char NATIVE_LINE_END[] = "\n";
#endif

struct ReportMember {
    QString key;
    std::variant<QString, bool> value;
};

using Report = std::vector<ReportMember>;

// A JSON string literal: quotes, backslashes and control characters escaped the standard way,
// everything else as its UTF-8 bytes.
QByteArray json_string(const QString& text);

// The whole report as the bytes of its file.
QByteArray report_bytes(const Report& report, QByteArrayView line_end = NATIVE_LINE_END);

// A report that could not be written; there is then no report at all.
class ReportWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Creates the missing folders of `path` and replaces whatever file is there with `bytes`. Where
// the folder allows new files, a half written report never takes the place of the old file (the
// new one is renamed over it); where it does not, a writable old report is overwritten in place.
// Throws ReportWriteError.
void write_report_file(const QString& path, const QByteArray& bytes);

}  // namespace velquor::communication_selftest
