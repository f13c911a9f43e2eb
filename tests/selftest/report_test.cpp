// The report's bytes: member order, indentation, escapes, UTF-8, line endings, no final line
// break; and how the file is written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "selftest/report.h"
#include "tests/support/small_filesystem.h"

namespace velquor::communication_selftest {
namespace {

// One row of the escape table. `name` becomes the suffix of the generated test name, so it must be
// unique and made of letters, digits and underscores; `expected` includes the enclosing quotes,
// which json_string adds itself.
struct EscapeCase {
    const char* name;
    QString text;
    QByteArray expected;
};

class JsonStringTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, EscapesOnlyWhatJsonRequires) {
    EXPECT_EQ(json_string(GetParam().text), GetParam().expected);
}

// The raw literals hold the output byte for byte, whereas the inputs are ordinary literals whose
// escapes the compiler resolves. The five characters a"b\c therefore have to come out as nine
// bytes: two enclosing quotes, the three letters, and a backslash before both the inner quote and
// the inner backslash. U+1F50C takes two UTF-16 units in a QString, which must be joined into one
// four-byte UTF-8 sequence rather than encoded separately.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    ::testing::Values(EscapeCase{"plain", QStringLiteral("PASS"), R"("PASS")"},
                      EscapeCase{"quote_and_backslash", QStringLiteral("a\"b\\c"), R"("a\"b\\c")"},
                      EscapeCase{"line_breaks_and_tab", QStringLiteral("a\nb\r\tc"),
                                 R"("a\nb\r\tc")"},
                      EscapeCase{"backspace_and_form_feed", QStringLiteral("\b\f"), R"("\b\f")"},
                      EscapeCase{"other_controls_as_lower_hex", QString(QChar(0x01)) + QChar(0x1F),
                                 R"("\u0001\u001f")"},
                      EscapeCase{"delete_and_slash_stay", QStringLiteral("\x7f/"), "\"\x7f/\""},
                      // The middle dot and the accents as their UTF-8 bytes, never as \u escapes.
                      EscapeCase{"non_ascii_as_utf8", QStringLiteral("RTU · Salidas, válido, ñ"),
                                 "\"RTU \xC2\xB7 Salidas, v\xC3\xA1lido, \xC3\xB1\""},
                      EscapeCase{"outside_the_basic_plane", QStringLiteral("\U0001F50C"),
                                 "\"\xF0\x9F\x94\x8C\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of this list is the order expected in the file. `device_contacted` is a bool, not a
// string, so it must be written without quotes. The "tk" text is fixed here, which keeps the
// expected bytes independent of the Qt version the tests run with.
Report passing_report() {
    return {{QStringLiteral("product"), QStringLiteral("Velquor Communication Tester")},
            {QStringLiteral("version"), QStringLiteral("2.7.4")},
            {QStringLiteral("device_contacted"), false},
            {QStringLiteral("result"), QStringLiteral("PASS")},
            {QStringLiteral("tk"), QStringLiteral("6.4.2")},
            {QStringLiteral("checks"), QStringLiteral("logos")}};
}

// The whole array is compared, length included, so a comma after the last member or a line break
// after the closing brace fails the test.
TEST(ReportBytes, MembersInOrderTwoBlankIndentNoFinalLineBreak) {
    EXPECT_EQ(report_bytes(passing_report(), "\n"),
              QByteArray("{\n"
                         "  \"product\": \"Velquor Communication Tester\",\n"
                         "  \"version\": \"2.7.4\",\n"
                         "  \"device_contacted\": false,\n"
                         "  \"result\": \"PASS\",\n"
                         "  \"tk\": \"6.4.2\",\n"
                         "  \"checks\": \"logos\"\n"
                         "}"));
}

// The line ending is an argument of report_bytes, so the Windows form is checked on every
// platform. Two members give three "\r\n": after the opening brace and after each member.
TEST(ReportBytes, WindowsLineEndsEveryLineButTheBrace) {
    const Report report{{QStringLiteral("result"), QStringLiteral("FAIL")},
                        {QStringLiteral("device_contacted"), true}};
    EXPECT_EQ(report_bytes(report, "\r\n"),
              QByteArray("{\r\n  \"result\": \"FAIL\",\r\n  \"device_contacted\": true\r\n}"));
}

// A line break inside a value must become a backslash and an "n"; the real line breaks are then
// only those between members, whatever the error text holds.
TEST(ReportBytes, AMultiLineErrorStaysOnItsMemberLine) {
    const Report report{{QStringLiteral("error"), QStringLiteral("check 3 failed: notebook "
                                                                 "tabs\nexpected: \"RTU · "
                                                                 "Salidas\"")}};
    EXPECT_EQ(report_bytes(report, "\n"),
              QByteArray("{\n  \"error\": \"check 3 failed: notebook tabs\\nexpected: \\\"RTU "
                         "\xC2\xB7 Salidas\\\"\"\n}"));
}

// passed_report() and failed_report() build their expected text from this same constant and would
// follow a wrong value unnoticed, so it is compared with literals here.
TEST(ReportBytes, NativeLineEndingOfThisPlatform) {
#if defined(Q_OS_WIN)
    EXPECT_EQ(QByteArray(NATIVE_LINE_END), QByteArray("\r\n"));
#else
    EXPECT_EQ(QByteArray(NATIVE_LINE_END), QByteArray("\n"));
#endif
}

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray written_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll();
}

TEST(ReportFile, CreatesMissingFoldersAndReplacesAnOldFile) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString path = scratch.filePath(QStringLiteral("a/b/report.json"));
    // Neither "a" nor "a/b" exists yet. The first text is the longer one on purpose: overwriting
    // without truncating would leave "second and longer than the second".
    write_report_file(path, "first, and longer than the second");
    write_report_file(path, "second");
    EXPECT_EQ(written_bytes(path), QByteArray("second"));
    EXPECT_EQ(QDir(scratch.filePath(QStringLiteral("a/b"))).entryList(QDir::Files),
              QStringList{QStringLiteral("report.json")});
}

// Gives 0 when the file cannot be examined, so callers must rule out 0 before comparing two
// results.
ino_t inode_of(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Where the folder allows it, the new report is written beside the old one and renamed over it,
// so that nobody ever reads half a report: what stands there afterwards is another file.
TEST(ReportFile, AWritableFolderGetsTheReportByRenameNotInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' C library gives files no numbers to tell a renamed file by";
#endif
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString path = scratch.filePath(QStringLiteral("report.json"));
    write_report_file(path, "old");
    // Taken before the second write, while the old file still has its name. Without the check
    // against 0, a failed lookup here would let the final comparison pass without proving
    // anything.
    const ino_t before = inode_of(path);
    ASSERT_NE(before, ino_t{0});
    write_report_file(path, "new");
    EXPECT_EQ(written_bytes(path), QByteArray("new"));
    // The new file is created while the old one still exists, so the two cannot share an inode
    // number; writing in place would keep the number.
    EXPECT_NE(inode_of(path), before);
}

// A disk with no room left takes the new file's name but not its bytes: the write's last flush is
// where it fails, and then the old report must still stand, whole.
TEST(ReportFile, AFullDiskIsAFailureAndKeepsTheOldReport) {
    velquor::testing::SmallFilesystem disk(128 * 1024);
    VELQUOR_NEED_SMALL_FILESYSTEM(disk);
    const QString path = disk.qpath("report.json");
    // The old report has to be written before the disk is filled, while there is still room for
    // it.
    write_report_file(path, "old");
    ASSERT_TRUE(disk.fill());
    EXPECT_THROW(write_report_file(path, "{\"result\": \"PASS\"}"), ReportWriteError);
    EXPECT_EQ(written_bytes(path), QByteArray("old"));
    // The failed attempt must also remove the file it had begun, or a second name would show up
    // here.
    EXPECT_EQ(disk.names(), QStringList{QStringLiteral("report.json")});
}

TEST(ReportFile, FailuresLeaveNoReport) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A folder where the file should go, a file where a folder should go, and no path at all.
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("taken")));
    // Opening for writing creates the file, empty, so that "file/report.json" asks for a folder
    // where a plain file stands.
    QFile blocker(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(write_report_file(scratch.filePath(QStringLiteral("taken")), "x"),
                 ReportWriteError);
    EXPECT_THROW(write_report_file(scratch.filePath(QStringLiteral("file/report.json")), "x"),
                 ReportWriteError);
    EXPECT_THROW(write_report_file(QString(), "x"), ReportWriteError);
    EXPECT_EQ(QDir(scratch.filePath(QStringLiteral("taken")))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{});
    // An empty result means the blocking file is still there and untouched; had it been removed to
    // make way for a folder, "<missing>" would come back.
    EXPECT_EQ(written_bytes(scratch.filePath(QStringLiteral("file"))), QByteArray());
}

}  // namespace
}  // namespace velquor::communication_selftest
