#pragma once
// Reads a PDF as a person or a script would: its text (pdftotext), its page count and size
// (pdfinfo) and, for a target that links Qt Gui, its first page as a picture (pdftoppm), all from
// Debian's poppler-utils. The including test target defines VELQUOR_PDFTOTEXT, VELQUOR_PDFINFO
// and VELQUOR_PDFTOPPM (empty when the tool was not found). Every wait is bounded.

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace velquor::testing {

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::ostream& operator<<(std::ostream& os, const ToolRun& r) {
    return os << "exit " << r.exit_code << "\n--- stdout\n" << r.out << "--- stderr\n" << r.err;
}

inline ToolRun run_tool(const QString& program, const QStringList& args,
                        const QByteArray& input = {}, int limit_ms = 60000) {
    ToolRun r;
    if (program.isEmpty()) {
        ADD_FAILURE() << "a poppler-utils tool was not found (scripts/setup.sh installs it)";
        return r;
    }
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return r;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(limit_ms)) {
        ADD_FAILURE() << program.toStdString() << " did not end in time";
        process.kill();
        process.waitForFinished(10000);
    }
    r.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

// The text of every page, laid out as on the page (columns kept apart by blanks).
inline std::string pdf_text(const std::string& pdf) {
    const ToolRun r =
        run_tool(QStringLiteral(VELQUOR_PDFTOTEXT),
                 {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    EXPECT_EQ(r.exit_code, 0) << r;
    return r.out;
}

// The text in reading order with every run of white space (line breaks included) as one blank,
// so a text the page wrapped reads whole.
inline std::string pdf_words(const std::string& pdf) {
    const ToolRun r = run_tool(QStringLiteral(VELQUOR_PDFTOTEXT),
                               {QString::fromStdString(pdf), QStringLiteral("-")});
    EXPECT_EQ(r.exit_code, 0) << r;
    return QString::fromStdString(r.out).simplified().toStdString();
}

// What pdfinfo says after "{field}:", e.g. "Pages" or "Page size".
inline std::string pdf_info(const std::string& pdf, const std::string& field) {
    const ToolRun r = run_tool(QStringLiteral(VELQUOR_PDFINFO), {QString::fromStdString(pdf)});
    EXPECT_EQ(r.exit_code, 0) << r;
    const QRegularExpression line(
        QStringLiteral("^%1:\\s*(.*)$")
            .arg(QRegularExpression::escape(QString::fromStdString(field))),
        QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromStdString(r.out));
    return match.hasMatch() ? match.captured(1).trimmed().toStdString() : std::string();
}

#if defined(QT_GUI_LIB)
}  // namespace velquor::testing

#include <QImage>

namespace velquor::testing {

// The first page at `dpi` dots per inch (for the targets that link Qt Gui).
inline QImage pdf_first_page(const std::string& pdf, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    const ToolRun r =
        run_tool(QStringLiteral(VELQUOR_PDFTOPPM),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), QString::fromStdString(pdf), prefix});
    EXPECT_EQ(r.exit_code, 0) << r;
    return QImage(prefix + QStringLiteral(".png"));
}
#endif

}  // namespace velquor::testing
