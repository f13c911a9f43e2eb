// The "Ethernet · Entradas" tab: what the input workers' events do to it.
#include <QPushButton>

#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

using InputsTabTest = AppTest;

TEST_F(InputsTabTest, InputEventsReachTheirState) {
    app->inputs.input_read_button->setEnabled(false);
    app->inputs.input_command_busy = true;
    app->events.put(ev::InputMask{0x21});
    app->events.put(ev::InputCommandReply{"GET DI3", "OK DI3=1  \r\n"});
    app->events.put(ev::InputReadFinished{});
    app->events.put(ev::InputCommandFinished{});
    app->_process_events();
    EXPECT_EQ(app->inputs.input_mask, 0x21);
    EXPECT_EQ(app->inputs.input_command_response_var.get(),
              QStringLiteral("> GET DI3    < OK DI3=1"));
    EXPECT_EQ(app->inputs.input_status_var.get(), QStringLiteral("Comando respondido · GET DI3"));
    EXPECT_TRUE(app->inputs.input_read_button->isEnabled());
    EXPECT_FALSE(app->inputs.input_command_busy);

    app->events.put(ev::InputCommandError{"Error TCP de texto: tiempo agotado"});
    app->_process_events();
    EXPECT_EQ(app->inputs.input_command_response_var.get(),
              QStringLiteral("Error TCP de texto: tiempo agotado"));
    EXPECT_EQ(app->inputs.input_status_var.get(),
              QStringLiteral("Error TCP de texto: tiempo agotado"));
}

}  // namespace
}  // namespace velquor::app::testing
