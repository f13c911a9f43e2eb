#include "selftest/report.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "common/json_object.h"

namespace velquor::communication_selftest {

// The qualified name is needed: inside this namespace, this function hides the one it calls.
QByteArray json_string(const QString& text) {
    return QByteArray::fromStdString(velquor::json_string(text.toUtf8().toStdString()));
}

QByteArray report_bytes(const Report& report, QByteArrayView line_end) {
    JsonObject object;
    for (const ReportMember& member : report) {
        const std::string key = member.key.toUtf8().toStdString();
        if (const auto* text = std::get_if<QString>(&member.value)) {
            object.add(key, text->toUtf8().toStdString());
        } else {
            object.add(key, std::get<bool>(member.value));
        }
    }
    return QByteArray::fromStdString(object.block(
        0, std::string_view(line_end.data(), static_cast<std::size_t>(line_end.size()))));
}

void write_report_file(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) {
        throw ReportWriteError("the report path is empty");
    }
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder)) {
        throw ReportWriteError("cannot create the folder " +
                               QDir::toNativeSeparators(folder).toStdString());
    }
    QSaveFile file(target.absoluteFilePath());
    // A folder that lets nobody create files (a shared reports folder) still holds a report the
    // user may write: it is then overwritten in place, without the rename's all-or-nothing.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ReportWriteError("cannot write " + QDir::toNativeSeparators(path).toStdString() +
                               ": " + file.errorString().toStdString());
    }
    // The last flush is where a full disk shows, and commit() would put the file in place
    // regardless of it: it is checked first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        throw ReportWriteError("cannot write " + QDir::toNativeSeparators(path).toStdString() +
                               ": " + file.errorString().toStdString());
    }
}

}  // namespace velquor::communication_selftest
