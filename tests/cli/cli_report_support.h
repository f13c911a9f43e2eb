#pragma once
// What the walks' --report tests share: the report file read back as JSON, and velquor-cli copied
// into a folder of its own, as an installed program that has (or lacks) the PDF helper beside it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquor::testing {

inline QJsonObject read_report(const std::string& path) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no report at " << path;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path;
    return document.object();
}

// "confirmed" of K1..K8 of one card of the report, as one word: O confirmed, F written and not
// confirmed, - never written.
inline std::string relay_word(const QJsonObject& card) {
    std::string word;
    for (const auto& relay : card["relays"].toArray()) {
        const QJsonObject r = relay.toObject();
        word += r["confirmed"].toBool() ? 'O' : r["writes"].toInt() > 0 ? 'F' : '-';
    }
    return word;
}

// velquor-cli as the packages lay it out, under `root`: usr/bin/velquor-cli and, when asked for,
// the window's helper in usr/libexec/velquor-communication-tester.
inline std::string install_cli(const QTemporaryDir& root, const std::string& report_pdf_program) {
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    EXPECT_TRUE(QDir().mkpath(bin));
    const QString cli = bin + QStringLiteral("/velquor-cli");
    EXPECT_TRUE(QFile::copy(QStringLiteral(VELQUOR_CLI_PATH), cli));
    if (!report_pdf_program.empty()) {
        const QString libexec =
            root.filePath(QStringLiteral("usr/libexec/velquor-communication-tester"));
        EXPECT_TRUE(QDir().mkpath(libexec));
        EXPECT_TRUE(QFile::copy(QString::fromStdString(report_pdf_program),
                                libexec + QStringLiteral("/velquor-report-pdf")));
    }
    return cli.toStdString();
}

}  // namespace velquor::testing
