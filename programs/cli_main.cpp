// velquor-cli: the procedures of the window without a window, for test stations and scripts.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/output.h"
#include "cli/worker_run.h"
#include "common/program_arguments.h"
#include "common/project_version.h"

int main(int argc, char** argv) {
    using namespace velquor::cli;
    // The workers' serial port and sockets are Qt objects; they want an application object.
    QCoreApplication application(argc, argv);
    install_stop_handlers();
    const ProgressLine progress = prepare_console();

    const std::vector<std::string> args = velquor::program_arguments(argc, argv);
    const Invocation inv = parse_command_line(args);
    Output out(inv.json, stdout, stderr, progress, stop_for_closed_output);
    if (inv.help) {
        std::fputs(help_text(inv.group, inv.command).c_str(), stdout);
        return EXIT_OK;
    }
    // Like --help, --version counts wherever it stands before "--"; it names the program and the
    // version, as help2man and package tools read it.
    const auto options_end = std::find(args.begin(), args.end(), "--");
    if (std::find(args.begin(), options_end, "--version") != options_end) {
        std::printf("velquor-cli %s\n", velquor::PROJECT_VERSION);
        return EXIT_OK;
    }
    if (inv.trace) {
        out.trace_frames();
    }
    if (inv.usage_error) {
        return refuse(out, {"Uso", *inv.usage_error + " Ayuda: " + help_command(inv)});
    }
    if (inv.group == "rtu") {
        return run_rtu(inv, out);
    }
    if (inv.group == "eth") {
        return run_eth(inv, out);
    }
    return run_inputs(inv, out);
}
