// The Ethernet orders wait for the Ethernet worker bodies; until then they say so and send nothing.
#include "cli/commands.h"

namespace velquor::cli {

namespace {
int not_yet(Output& out) {
    out.rejected({"Orden no disponible", "Esta version aun no trae las ordenes Ethernet."});
    out.result(EXIT_FAILED);
    return EXIT_FAILED;
}
}  // namespace

int run_eth(const Invocation&, Output& out) {
    return not_yet(out);
}

int run_inputs(const Invocation&, Output& out) {
    return not_yet(out);
}

}  // namespace velquor::cli
