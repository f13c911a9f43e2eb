#pragma once
// Runs a bash completion script as bash-completion would: a real bash sources it, the words typed
// so far go into COMP_WORDS with the cursor on the last one, and the function that `complete` set
// up for the program fills COMPREPLY. Every wait is bounded.

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace velquor::testing {

// The offers for `words` (the program first, the word under the cursor last), without repeats.
inline std::set<std::string> completions(const std::string& script,
                                         const std::vector<std::string>& words) {
    static const char* const kRun = R"(
        source "$1" || exit 3
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        command=${COMP_WORDS[0]##*/}
        rule=$(complete -p "$command") || exit 4
        function=${rule#*-F }
        function=${function%% *}
        "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}"
    )";
    QStringList arguments{"--norc", "--noprofile", "-c",
                          kRun,     "bash",        QString::fromStdString(script)};
    for (const std::string& word : words) {
        arguments << QString::fromStdString(word);
    }
    QProcess bash;
    bash.start(QStringLiteral("bash"), arguments);
    EXPECT_TRUE(bash.waitForFinished(20000)) << "bash did not finish the completion";
    EXPECT_EQ(bash.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    std::set<std::string> offers;
    for (const QString& line : QString::fromUtf8(bash.readAllStandardOutput()).split('\n')) {
        if (!line.isEmpty()) {
            offers.insert(line.toStdString());
        }
    }
    return offers;
}

}  // namespace velquor::testing
