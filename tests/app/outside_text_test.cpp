// Text that comes from outside the program (a card's reply, a typed command, a worker's message) as
// the technician sees it: drawn as the characters it is, never as markup, and never wider than the
// place the layout gives it. What does not fit is cut with an ellipsis and stays readable whole in
// the tooltip and in the log. The cards are the simulated ones on 127.0.0.1.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/text_line.h"
#include "outputs_cards_fixture.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::app::testing {
namespace {

const std::string MARKUP_REFUSAL = "ERR <h1>GRANDE</h1> <font color=red>rojo</font>";

// What a label draws: its text as it is when it is plain, the text that markup leaves otherwise.
QString drawn_text(const QLabel* label) {
    const bool markup = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return markup ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// What a tooltip shows when it pops up.
QString tooltip_shown(const QWidget* widget) {
    const QString tip = widget->toolTip();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

class OutsideTextTest : public OutputsCardsTest {
  protected:
    // Every label of the window that shows this text.
    std::vector<QLabel*> labels_showing(const QString& text) const {
        std::vector<QLabel*> found;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->text() == text) {
                found.push_back(label);
            }
        }
        return found;
    }

    QScrollArea* page_area(int tab) const {
        return qobject_cast<QScrollArea*>(app->tab_contents[tab]->parentWidget()->parentWidget());
    }

    // Whatever the case needs alive until its checks are done (its simulated card).
    std::vector<std::shared_ptr<void>> keep;
};

// ---- markup from a card or from the technician is shown as typed

class MarkupTest;

struct MarkupCase {
    const char* name;
    // Brings markup into the window; returns the bound texts that now hold it.
    std::function<std::vector<const BoundText*>(MarkupTest&)> drive;
};

class MarkupTest : public OutsideTextTest, public ::testing::WithParamInterface<MarkupCase> {
  public:
    CommunicationTesterApp& window() { return *app; }

    // A text input card on loopback whose every answer is `reply`, `delay_ms` late, with the
    // inputs tab aimed at it under the text protocol and its free command open.
    void input_card_answering(const std::string& reply, int delay_ms = 0) {
        auto card = std::make_shared<sim::TextTcpCard>(sim::TextCardKind::input);
        card->set_faults(
            {.delivery = {.delay = std::chrono::milliseconds(delay_ms)}, .reply_line = reply});
        keep.push_back(card);
        InputsTab& inputs = app->inputs;
        probe(inputs).input_protocol_var.set(TEXT);
        TabProbe::input_protocol_changed(inputs);
        probe(inputs).input_host_var.set(QString::fromStdString(card->host()));
        probe(inputs).input_port_var.set(QString::number(card->port()));
        probe(inputs).input_command_advanced_var.set(true);
        TabProbe::toggle_input_advanced_command(inputs);
    }

    // A text relay card on loopback whose STATUS answer is `status`, with the outputs tab aimed
    // at it.
    void relay_card_answering_status(const std::string& status) {
        auto card = std::make_shared<RelayCard>(true);
        card->text_card().set_faults(
            {.reply_line = status, .when = [](std::string_view c) { return c == "STATUS"; }});
        keep.push_back(card);
        aim_at(*card);
    }

    bool query_ended() {
        return wait_until([this] { return !probe(app->inputs).input_command_busy; },
                          MANUAL_DEADLINE_MS);
    }
    bool read_ended() { return manual_ended(); }
};

TEST_P(MarkupTest, ShownAsTheCharactersItIs) {
    show_window();
    const std::vector<const BoundText*> texts = GetParam().drive(*this);
    ASSERT_FALSE(texts.empty());
    for (const BoundText* text : texts) {
        const QString value = text->get();
        ASSERT_TRUE(value.contains(QLatin1Char('<'))) << value.toStdString();
        const std::vector<QLabel*> labels = labels_showing(value);
        ASSERT_FALSE(labels.empty()) << "no label shows " << value.toStdString();
        for (const QLabel* label : labels) {
            EXPECT_EQ(drawn_text(label), value) << "drawn as markup: " << value.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MarkupTest,
    ::testing::Values(
        MarkupCase{"inputs_refusal_in_response_and_status",
                   [](MarkupTest& t) {
                       InputsTab& inputs = t.window().inputs;
                       t.input_card_answering(MARKUP_REFUSAL);
                       inputs.send_selected_input_command();
                       EXPECT_TRUE(t.query_ended());
                       return std::vector<const BoundText*>{
                           &probe(inputs).input_command_response_var,
                           &probe(inputs).input_status_var};
                   }},
        MarkupCase{"inputs_answer_in_response",
                   [](MarkupTest& t) {
                       InputsTab& inputs = t.window().inputs;
                       t.input_card_answering("OK <h1>GRANDE</h1> <font color=red>rojo</font>");
                       inputs.send_selected_input_command();
                       EXPECT_TRUE(t.query_ended());
                       return std::vector<const BoundText*>{
                           &probe(inputs).input_command_response_var};
                   }},
        MarkupCase{"inputs_typed_command_while_sent",
                   [](MarkupTest& t) {
                       InputsTab& inputs = t.window().inputs;
                       t.input_card_answering("OK PONG", 400);
                       probe(inputs).input_raw_command_var.set(QStringLiteral("<b>PING</b>"));
                       inputs.send_raw_input_command();
                       EXPECT_TRUE(probe(inputs).input_command_busy);
                       return std::vector<const BoundText*>{
                           &probe(inputs).input_status_var,
                           &probe(inputs).input_command_response_var};
                   }},
        MarkupCase{"outputs_health_from_status",
                   [](MarkupTest& t) {
                       OutputsTab& outputs = t.window().outputs;
                       t.relay_card_answering_status(
                           "OK FW=<b>2.7.4</b> MASK=0 IO=OK <h1>GRANDE</h1>");
                       outputs.read_tcp_status();
                       EXPECT_TRUE(t.read_ended());
                       return std::vector<const BoundText*>{&probe(outputs).tcp_health_var};
                   }},
        MarkupCase{"outputs_refusal_in_status",
                   [](MarkupTest& t) {
                       OutputsTab& outputs = t.window().outputs;
                       t.relay_card_answering_status(MARKUP_REFUSAL);
                       outputs.read_tcp_status();
                       EXPECT_TRUE(t.read_ended());
                       return std::vector<const BoundText*>{&probe(outputs).tcp_status_var};
                   }},
        MarkupCase{"rtu_status_and_baud_lines",
                   [](MarkupTest& t) {
                       CommunicationTesterApp& a = t.window();
                       // Worker texts quote what a port or a card said.
                       a.events.put(ev::Status{"Tarjeta 1, ID 1: <h1>GRANDE</h1>"});
                       a.events.put(ev::BaudChangeProgress{"<font color=red>rojo</font>"});
                       EXPECT_TRUE(wait_until([&a] {
                           return probe(a.rtu).status_var.get().contains(QLatin1Char('<'));
                       }));
                       return std::vector<const BoundText*>{&probe(a.rtu).status_var,
                                                            &probe(a.rtu).baud_change_status_var};
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a long reply keeps the page as wide as its view

TEST_F(OutsideTextTest, LongStatusReplyKeepsTheStopButtonWithinReachDuringAWalk) {
    show_window();
    app->notebook->setCurrentIndex(1);
    QScrollArea* area = page_area(1);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(wait_until([&] { return area->widget()->width() <= area->viewport()->width(); }));
    QLabel* health = labels_showing(probe(tab()).tcp_health_var.get()).at(0);
    const int health_width = health->width();

    RelayCard card(true);
    // Every STATUS line is 250 characters long: the card pads it after its own tokens.
    card.text_card().set_faults(
        {.pad_to = 252, .when = [](std::string_view c) { return c == "STATUS"; }});
    aim_at(card);
    probe(tab()).tcp_pause_var.set(QStringLiteral("50"));
    tab().start_tcp_sequence();
    ASSERT_TRUE(
        wait_until([this] { return probe(tab()).tcp_health_var.get().size() == 250; }, 5000))
        << probe(tab()).tcp_health_var.get().toStdString();
    const QString reply = probe(tab()).tcp_health_var.get();
    run_for(100);

    QWidget* content = area->widget();
    EXPECT_LE(content->width(), area->viewport()->width())
        << "the page is " << content->width() << " px wide in a view of "
        << area->viewport()->width() << " px";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(health->width(), health_width) << "the health line keeps its width";
    // The whole reply is in the tooltip, after the note that the walk has changed the relays it
    // names since.
    EXPECT_TRUE(tooltip_shown(health).endsWith(QLatin1Char('\n') + reply))
        << "the whole reply is in the tooltip: " << tooltip_shown(health).toStdString();
    EXPECT_TRUE(tooltip_shown(health).startsWith(QStringLiteral("Último valor leído a las")));
    EXPECT_TRUE(log_has(reply)) << "the whole reply is in the log";
    EXPECT_EQ(probe(tab()).tcp_log->horizontalScrollBar()->maximum(), 0)
        << "the log breaks a line with no blank in it instead of scrolling sideways";

    // "■  Detener" is on screen and takes the click where it is drawn.
    QPushButton* stop = probe(tab()).tcp_stop_button;
    area->ensureWidgetVisible(stop);
    run_for(20);
    const QRect in_view(stop->mapTo(area->viewport(), QPoint(0, 0)), stop->size());
    EXPECT_TRUE(area->viewport()->rect().contains(in_view))
        << "the stop button lies at " << in_view.x() << "," << in_view.y();
    ASSERT_TRUE(stop->isEnabled());
    const QPoint centre = stop->mapTo(root.data(), stop->rect().center());
    EXPECT_EQ(root->childAt(centre), stop) << "something else covers the stop button";
    stop->click();
    ASSERT_TRUE(walk_ended());
    EXPECT_EQ(card.mask(), 0) << "the final switch-off went out";
}

// A Modbus card's usual health text fits its line to the last token: only what is longer than the
// line's room is cut.
TEST_F(OutsideTextTest, UsualModbusHealthTextIsShownWhole) {
    show_window();
    app->notebook->setCurrentIndex(1);
    RelayCard card(false);
    aim_at(card);
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    const QString health = probe(tab()).tcp_health_var.get();
    ASSERT_TRUE(health.endsWith(QStringLiteral("IO=OK"))) << health.toStdString();
    auto* line = qobject_cast<TextLine*>(labels_showing(health).at(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->shown_lines().join(QLatin1Char('|')).toStdString(), health.toStdString());
    EXPECT_FALSE(log_has(QStringLiteral("Salidas: ") + health))
        << "a text shown whole needs no copy in the log";
}

// A reply with no blank to break at does not widen the inputs page either.
TEST_F(OutsideTextTest, LongUnbrokenAnswerKeepsTheInputsPageAsWideAsItsView) {
    show_window();
    app->notebook->setCurrentIndex(2);
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_faults({.pad_to = 1200});
    InputsTab& inputs = app->inputs;
    probe(inputs).input_protocol_var.set(TEXT);
    TabProbe::input_protocol_changed(inputs);
    probe(inputs).input_host_var.set(QString::fromStdString(card.host()));
    probe(inputs).input_port_var.set(QString::number(card.port()));
    inputs.send_selected_input_command();
    ASSERT_TRUE(wait_until([&] { return !probe(inputs).input_command_busy; }, MANUAL_DEADLINE_MS));
    ASSERT_GT(probe(inputs).input_command_response_var.get().size(), 1000);
    run_for(100);
    QScrollArea* area = page_area(2);
    EXPECT_LE(area->widget()->width(), area->viewport()->width());
    QLabel* response = labels_showing(probe(inputs).input_command_response_var.get()).at(0);
    EXPECT_EQ(tooltip_shown(response), probe(inputs).input_command_response_var.get());
    EXPECT_LE(response->height(), 4 * response->fontMetrics().lineSpacing())
        << "the response line takes a few lines at most, not the whole reply";
}

}  // namespace
}  // namespace velquor::app::testing
