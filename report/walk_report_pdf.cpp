/*
 * Builds the report as one HTML string and has Qt draw it into a PDF. walk_report_html() joins
 * fragments from the small row, cell and table builders, and text taken from the report passes
 * through html() on its way in. write_walk_report_pdf() sets up the writer, has lay_out() fix the
 * paint device, font and logo before the HTML goes in, then looks for a scale that fits the sheet
 * and paints once. Both the HTML builder and lay_out() ask logo() for the picture, so the image
 * tag and what it names are present or absent together.
 */
#include "report/walk_report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

#include "common/project_version.h"
#include "procedures/report_file.h"

namespace velquor::report {

namespace {

// Fills that read on screen and on paper, in colour and in grey.
constexpr char CELL_CONFIRMED[] = "#1E9E4A";
// Also colours failure text and short counts, so it must read as letters on white as well as a
// fill under white letters.
constexpr char CELL_FAILED[] = "#D62D2D";
constexpr char CELL_NOT_TESTED[] = "#D9DEE7";
constexpr char TEXT_DARK[] = "#172033";
constexpr char TEXT_MUTED[] = "#5B6474";
constexpr char HEADER_FILL[] = "#EEF2F8";

constexpr int DPI = 300;
constexpr double MARGIN_MM = 15.0;
constexpr double LOGO_HEIGHT_MM = 16.0;

// Serves as a key: walk_report_html() writes it in the img tag and lay_out() registers the picture
// under it, so Qt finds the image in memory.
const QUrl LOGO_URL(QStringLiteral("velquor-report:logo"));

// Lengths in the rich text are CSS pixels, 96 to the inch, whatever the PDF's resolution: the
// layout scales them to the page.
int px(double mm) {
    // Adding 0.5 before the cut to int rounds to the nearest pixel: 4 mm is 15.12 and becomes 15.
    return static_cast<int>(mm / 25.4 * 96 + 0.5);
}

// Apply once, where text enters the HTML: without it a typed "<" could open a tag, and a second
// pass would show the entities themselves.
QString html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

QString number(std::int64_t value) {
    return QString::number(value);
}

// Shows the clock time as written, with no change of time zone. Text that does not parse, or is
// empty, is shown as it came, and then needs escaping.
QString when(const std::string& iso) {
    const QDateTime moment = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    if (!moment.isValid()) {
        return html(iso);
    }
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The unit is chosen after rounding, so 59,500 ms becomes 60 and reads "1 min 0 s", not "60 s";
// 3,725,000 ms reads "1 h 2 min 5 s".
QString duration(std::int64_t ms) {
    // Rounded to the second without adding first: the largest duration a report holds must not
    // wrap around.
    const std::int64_t s = ms / 1000 + (ms % 1000 >= 500 ? 1 : 0);
    if (s < 60) {
        return QStringLiteral("%1 s").arg(s);
    }
    if (s < 3600) {
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    }
    return QStringLiteral("%1 h %2 min %3 s").arg(s / 3600).arg(s % 3600 / 60).arg(s % 60);
}

// The failed case leaves the switch for the last return, so a value outside the enumeration reads
// as a failure and not as a finished walk. final_text() follows the same pattern.
QString ending(WalkEnding e) {
    switch (e) {
        case WalkEnding::completed:
            return QStringLiteral("completa");
        case WalkEnding::stopped:
            return QStringLiteral("detenida por el usuario");
        case WalkEnding::failed:
            break;
    }
    return QStringLiteral("detenida por una falla");
}

// The text and its colour.
std::pair<QString, QString> final_text(FinalSwitchOff f) {
    switch (f) {
        case FinalSwitchOff::confirmed:
            return {QStringLiteral("confirmado"), CELL_CONFIRMED};
        case FinalSwitchOff::not_requested:
            return {QStringLiteral("no solicitado"), TEXT_MUTED};
        case FinalSwitchOff::not_confirmed:
            break;
    }
    return {QStringLiteral("no confirmado"), CELL_FAILED};
}

QString cycles_text(const WalkReport& r) {
    // Zero requested means a walk with no set end, so there is no total to show: "12 (hasta
    // detener)" against "3 de 5".
    if (r.cycles_requested == 0) {
        return QStringLiteral("%1 (hasta detener)").arg(r.cycles);
    }
    return QStringLiteral("%1 de %2").arg(r.cycles).arg(r.cycles_requested);
}

// One name and its value; `span` value cells wide.
QString detail(const QString& name, const QString& value, int span = 1) {
    // One arg() call takes the four strings and does not look again at what it inserted; chained
    // calls would take a "%1" inside a typed value for a marker. name and value are HTML already,
    // so callers escape them. A row has four columns: two details of span 1 fill it, or one of
    // span 3.
    return QStringLiteral(
               "<td width=\"21%\" style=\"color:%1\">%2</td><td colspan=\"%3\"><b>%4</b></td>")
        .arg(TEXT_MUTED, name, QString::number(span), value);
}

// The technician, the work order and the serial numbers, as typed, when any was given: the
// first rows of the details.
QStringList who_and_what(const WalkReport& r) {
    const ReportFields& f = r.fields;
    QStringList rows;
    const auto typed = [](const std::string& text) {
        return text.empty() ? QStringLiteral("—") : html(text);
    };
    // Either one brings in the row; the blank one shows a dash so that the pair keeps its columns.
    if (!f.operator_name.empty() || !f.work_order.empty()) {
        rows << detail(QStringLiteral("Técnico"), typed(f.operator_name)) +
                    detail(QStringLiteral("Orden de trabajo"), typed(f.work_order));
    }
    if (f.serials.empty()) {
        return rows;
    }
    // The choice goes by cards walked, not by serials typed: in a walk of several cards, even a
    // lone serial needs its ID to say which card it belongs to.
    if (r.cards.size() == 1) {
        rows << detail(QStringLiteral("Número de serie"), html(f.serials.front().serial), 3);
        return rows;
    }
    QStringList serials;
    for (const CardSerial& card : f.serials) {
        serials << QStringLiteral("ID %1: %2").arg(number(card.slave_id), html(card.serial));
    }
    rows << detail(QStringLiteral("Números de serie"), serials.join(QStringLiteral(" · ")), 3);
    return rows;
}

QString details_table(const WalkReport& r) {
    // One call of arg() each: a port or host name holding "%1" stays as it is.
    const QString where =
        r.walk == WalkKind::rtu
            ? detail(QStringLiteral("Puerto"),
                     QStringLiteral("%1 · RS485 %2 8E1 · %3")
                         .arg(html(r.serial_port), number(r.baud_rate), html(r.protocol)),
                     3)
            : detail(QStringLiteral("Equipo"),
                     QStringLiteral("%1:%2 · %3 · timeout %4 ms")
                         .arg(html(r.host), number(r.port), html(r.protocol), number(r.timeout_ms)),
                     3);
    const auto [final_word, final_colour] = final_text(final_switch_off(r));
    QStringList rows = who_and_what(r);
    rows << QStringList{
        detail(QStringLiteral("Inicio"), when(r.started_at)) +
            detail(QStringLiteral("Fin"), when(r.ended_at)),
        detail(QStringLiteral("Duración"), duration(r.duration_ms)) +
            detail(QStringLiteral("Prueba"), ending(r.ending)),
        where,
        detail(QStringLiteral("Pausa"), QStringLiteral("%1 ms").arg(r.pause_ms)) +
            detail(QStringLiteral("Ciclos completos"), cycles_text(r)),
        detail(QStringLiteral("Comandos confirmados"), number(r.confirmed_writes)) +
            detail(QStringLiteral("Intentos fallidos"), number(r.failed_attempts)),
        detail(QStringLiteral("Apagado final"),
               QStringLiteral("<span style=\"color:%1\">%2</span>").arg(final_colour, final_word),
               3),
    };
    QString out =
        QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"%1\">").arg(px(1.0));
    for (const QString& row : rows) {
        out += QStringLiteral("<tr>") + row + QStringLiteral("</tr>");
    }
    return out + QStringLiteral("</table>");
}

QString relay_cell(const RelayOutcome& relay) {
    // Starts as an untested relay and is overwritten once tested() holds, so a relay the walk did
    // not reach cannot turn red for lack of a confirmation.
    QString fill = CELL_NOT_TESTED;
    QString colour = TEXT_MUTED;
    QString text = QStringLiteral("—");
    if (relay.tested()) {
        fill = relay.confirmed() ? CELL_CONFIRMED : CELL_FAILED;
        colour = QStringLiteral("#FFFFFF");
        text = relay.confirmed() ? QStringLiteral("OK") : QStringLiteral("FALLO");
        if (relay.max_attempts > 1) {
            text += QStringLiteral("<br/>(%1)").arg(relay.max_attempts);
        }
    }
    return QStringLiteral("<td align=\"center\" bgcolor=\"%1\" style=\"color:%2\"><b>%3</b></td>")
        .arg(fill, colour, text);
}

QString cards_table(const WalkReport& r) {
    // With eight relays the column widths fill the table: 9 + 5 + 8 × 8 + 11 + 11 = 100. Another
    // RELAY_COUNT would need them shared out again.
    QString out = QStringLiteral(
                      "<table width=\"100%\" cellspacing=\"%1\" cellpadding=\"%2\" "
                      "style=\"font-size:7.5pt\">"
                      "<tr bgcolor=\"%3\"><th width=\"9%\">Tarjeta</th><th width=\"5%\">ID</th>")
                      .arg(px(0.5))
                      .arg(px(1.2))
                      .arg(HEADER_FILL);
    for (int relay = 1; relay <= RELAY_COUNT; ++relay) {
        out += QStringLiteral("<th width=\"8%\">K%1</th>").arg(relay);
    }
    out +=
        QStringLiteral("<th width=\"11%\">Apagados</th><th width=\"11%\">Apagado final</th></tr>");
    for (const CardOutcome& card : r.cards) {
        const QString row = number(card.index + 1);
        const QString id = card.id > 0 ? number(card.id) : QStringLiteral("—");
        out += QStringLiteral("<tr><td align=\"center\"><b>%1</b></td><td align=\"center\">%2</td>")
                   .arg(row, id);
        // The cells carry no relay number: their order in card.relays puts them under K1, K2 and
        // so on, and their count has to match the headings.
        for (const RelayOutcome& relay : card.relays) {
            out += relay_cell(relay);
        }
        const auto [final_word, final_colour] = final_text(card.final_switch_off);
        // Any shortfall turns the count red: 7/8 is red, while 8/8 is dark, and so is 0/0.
        const QString off_colour =
            card.confirmed_switch_offs == card.switch_offs ? TEXT_DARK : CELL_FAILED;
        // Chained calls fill the lowest marker left, so their order must follow the numbering.
        // They work here because colours, numbers and fixed words bring in no marker of their own.
        out += QStringLiteral(
                   "<td align=\"center\" style=\"color:%1\">%2/%3</td>"
                   "<td align=\"center\" style=\"color:%4\">%5</td></tr>")
                   .arg(off_colour)
                   .arg(card.confirmed_switch_offs)
                   .arg(card.switch_offs)
                   .arg(final_colour, final_word);
    }
    return out + QStringLiteral("</table>");
}

QString failures_block(const WalkReport& r) {
    if (r.failures.empty()) {
        return {};
    }
    QString out = QStringLiteral("<p style=\"margin-top:%1px\"><b>Fallas</b></p>").arg(px(3.0));
    for (const std::string& failure : r.failures) {
        out += QStringLiteral("<p style=\"color:%1\">%2</p>").arg(CELL_FAILED, html(failure));
    }
    return out;
}

QImage logo() {
    // Null when the resource cannot be loaded; both callers test for that, and the page then goes
    // without a logo.
    return QImage(QStringLiteral(":/velquor/velquor-logo.png"));
}

// The fonts built into the library, registered once per process.
QString report_font_family() {
    static const QString family = [] {
        QString name = QStringLiteral("DejaVu Sans");
        for (const char* file :
             {":/velquor/fonts/DejaVuSans.ttf", ":/velquor/fonts/DejaVuSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // A file that fails to load yields no families, and name keeps what it had: the
            // default, or the family of the file before.
            if (!families.isEmpty()) {
                name = families.first();
            }
        }
        return name;
    }();
    return family;
}

// The page, laid out for `device` so sizes in points and pixels mean the same on paper.
void lay_out(QTextDocument& document, const WalkReport& report, QPaintDevice& device) {
    // The device comes before the content because point sizes are converted with its resolution:
    // 8.5 pt is about 35 pixels at 300 DPI, against 11 at 96.
    document.documentLayout()->setPaintDevice(&device);
    // The writer's page layout already leaves the paper margin; the document's own would add to
    // it.
    document.setDocumentMargin(0);
    QFont font(report_font_family());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.5);
    // Ligatures would turn "fi" into one glyph, and a PDF reader or a search would no longer find
    // "confirmado"; any letter spacing at all turns them off.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    document.setDefaultFont(font);
    const QImage image = logo();
    if (!image.isNull()) {
        document.addResource(QTextDocument::ImageResource, LOGO_URL, image);
    }
    document.setHtml(walk_report_html(report));
}

}  // namespace

QString walk_report_html(const WalkReport& r) {
    const QImage image = logo();
    const int logo_height = px(LOGO_HEIGHT_MM);
    // Multiplies before dividing so that the ratio is not cut to an integer first: at 60 high, a
    // 300 by 100 image is 180 wide.
    const int logo_width =
        image.isNull() ? 0 : logo_height * image.width() / std::max(1, image.height());
    const QString logo_cell = image.isNull() ? QString()
                                             : QStringLiteral(
                                                   "<td width=\"%1\"><img src=\"%2\" width=\"%1\" "
                                                   "height=\"%3\"/></td>")
                                                   .arg(logo_width)
                                                   .arg(LOGO_URL.toString())
                                                   .arg(logo_height);
    const bool passed = approved(r);
    const QString tab = r.walk == WalkKind::rtu ? QStringLiteral("RTU · Salidas")
                                                : QStringLiteral("Ethernet · Salidas");
    QString out = QStringLiteral("<html><body style=\"color:%1\">").arg(TEXT_DARK);
    // Markers are matched by number, not by place, so %6 can stand early and %3 twice. A single
    // call also keeps a "%" in the version text from being read as a marker.
    out += QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>%1"
               "<td valign=\"middle\" style=\"padding-left:%6px\">"
               "<span style=\"font-size:15pt\"><b>%2</b></span><br/>"
               "<span style=\"color:%3\">versión %4</span></td>"
               "<td width=\"32%\" align=\"right\" valign=\"middle\"><span style=\"font-size:13pt\">"
               "<b>Informe de prueba de relevadores</b></span><br/>"
               "<span style=\"color:%3\">%5</span></td></tr></table>")
               .arg(logo_cell, QString::fromUtf8(PRODUCT_NAME), TEXT_MUTED, html(r.version), tab,
                    QString::number(px(4.0)));
    out += QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"%1\" "
               "style=\"margin-top:%2px; margin-bottom:%2px\">"
               "<tr><td align=\"center\" bgcolor=\"%3\" style=\"color:#FFFFFF\">"
               "<span style=\"font-size:30pt\"><b>%4</b></span></td></tr></table>")
               .arg(px(2.5))
               .arg(px(4.0))
               .arg(passed ? CELL_CONFIRMED : CELL_FAILED, html(verdict(r)));
    out += details_table(r);
    out += QStringLiteral("<p style=\"margin-top:%1px\"><b>Relevadores por tarjeta</b></p>")
               .arg(px(4.0));
    out += cards_table(r);
    // The key to the colours and bracketed count of relay_cell() and to the switch-off column of
    // cards_table(); change them together.
    out += QStringLiteral(
               "<p style=\"color:%1; font-size:7pt\">Verde: el relevador se confirmó en cada "
               "escritura. Rojo: la tarjeta no lo confirmó. Gris: la prueba no llegó a él. Entre "
               "paréntesis: los intentos que necesitó su escritura más difícil, cuando fue más de "
               "uno. Apagados: apagados de la prueba confirmados / enviados.</p>")
               .arg(TEXT_MUTED);
    out += failures_block(r);
    return out + QStringLiteral("</body></html>");
}

bool write_walk_report_pdf(const WalkReport& report, QIODevice& device) {
    QPdfWriter writer(&device);
    // Set before anything is measured: the page size in pixels and the layout's font sizes depend
    // on it.
    writer.setResolution(DPI);
    // The writer's width and height leave the margins out: 180 by 267 mm of the A4 sheet, about
    // 2126 by 3153 pixels.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(MARGIN_MM, MARGIN_MM, MARGIN_MM, MARGIN_MM),
                                     QPageLayout::Millimeter));
    writer.setCreator(QStringLiteral("%1 %2").arg(QString::fromUtf8(PRODUCT_NAME),
                                                  QString::fromUtf8(PROJECT_VERSION)));
    // Document properties are plain text, so the verdict goes in without html().
    writer.setTitle(QStringLiteral("Informe de prueba de relevadores: %1")
                        .arg(QString::fromStdString(verdict(report))));

    const QSizeF page(writer.width(), writer.height());
    QTextDocument document;
    lay_out(document, report, writer);
    // One page whatever it holds: what does not fit is drawn smaller, laid out on a wider text
    // width so it keeps the page's shape.
    double scale = 1.0;
    document.setTextWidth(page.width());
    // Take a page of 2000 by 3000 and a text 4000 high: the first round sets scale to 0.75 and the
    // width to 2667. Wider lines wrap less, so if the height drops to 3900 it is drawn 2925 high
    // and the loop stops.
    for (int round = 0; round < 4; ++round) {
        const double drawn = document.size().height() * scale;
        if (drawn <= page.height()) {
            break;
        }
        scale *= page.height() / drawn;
        document.setTextWidth(page.width() / scale);
    }
    // A fourth round changes the width without measuring again, so the height is checked once
    // more. A text that already fits keeps its scale, and max() avoids dividing by zero.
    scale = std::min(scale, page.height() / std::max(1.0, document.size().height()));

    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    // Shrinks text, images and fills alike and brings the widened layout back to the page: 2667 ×
    // 0.75 is 2000.
    painter.scale(scale, scale);
    document.drawContents(&painter);
    return painter.end();
}

void save_walk_report_pdf(const WalkReport& report, const std::string& path) {
    // The lambda holds report by reference, so it must not be kept beyond this call; its bool
    // tells save_file() whether the writing worked.
    save_file(path, [&report](QIODevice& device) { return write_walk_report_pdf(report, device); });
}

}  // namespace velquor::report
