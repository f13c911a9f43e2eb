/*
 * Turns worker events into what the user sees: JSON lines or stamped log text on standard output,
 * and a redrawn progress line on standard error. An event overload of Output takes the event, gets
 * its text from event_json or from the log texts, and hands it to write_out, which falls silent
 * once the reader has gone. Log text passes through print_entry, which wipes the progress line
 * before writing and draws it again afterwards. That line is rebuilt from state the events leave
 * in the object, so it can be wiped and redrawn at will.
 */
#include "cli/output.h"

#include <QDateTime>
#include <QTime>
#include <type_traits>
#include <utility>
#include <vector>

#include "cli/json_line.h"
#include "common/hex_number.h"
#include "common/numbers.h"
#include "procedures/log_texts.h"

namespace velquor::cli {

namespace {

// The command line has no card rows: a manual write's failure names the ID alone.
std::string manual_error_text(const ev::ManualError& e) {
    return e.names_card ? "ID " + std::to_string(e.slave_id) + ": " + e.text : e.text;
}

// Visitor shared by all the event variants. The event's name and time come first, then the payload
// overload picked by the event's type adds the rest. An exact overload wins over the two
// templates, so a kind that has a text field can still write several keys. A kind with no overload
// of its own and neither count nor text does not compile, so it cannot go out half written.
struct JsonOf {
    // Only a view: the caller's string has to live until the visit returns. The temporary from
    // now() does, as it lasts to the end of the full expression.
    std::string_view time;

    template <typename Kind>
    std::string operator()(const Kind& e) const {
        JsonLine line;
        line.add("event", Kind::kind).add("time", time);
        payload(line, e);
        return line.str();
    }

    // One value: "value".
    template <typename Kind>
    static auto payload(JsonLine& line, const Kind& e) -> decltype(e.count, void()) {
        line.add("value", e.count);
    }
    // The return type drops this template for kinds without a text field. A kind with both count
    // and text would fit both templates equally well and needs an overload of its own.
    template <typename Kind>
    static auto payload(JsonLine& line, const Kind& e) -> decltype(e.text, void()) {
        line.add("value", e.text);
    }
    // The value is the failure flag, so false is the good ending.
    static void payload(JsonLine& line, const ev::SequenceFinished& e) {
        line.add("value", e.failed);
    }
    static void payload(JsonLine& line, const ev::TcpSequenceFinished& e) {
        line.add("value", e.failed);
    }
    static void payload(JsonLine& line, const ev::BaudActive& e) { line.add("value", e.baud_rate); }
    static void payload(JsonLine& line, const ev::TcpMask& e) { line.add("value", e.mask); }
    static void payload(JsonLine& line, const ev::InputMask& e) { line.add("value", e.mask); }
    // Several values: their own names.
    static void payload(JsonLine& line, const ev::Relay& e) {
        line.add("card_index", e.card_index)
            .add("slave_id", e.slave_id)
            .add("bit", e.bit)
            .add("step", e.step)
            .add("total", e.total);
    }
    static void payload(JsonLine& line, const ev::Mask& e) {
        line.add("card_index", e.card_index).add("mask", e.mask);
    }
    // The text template would fit this kind too; this overload exists to put the ID in front of
    // the text.
    static void payload(JsonLine& line, const ev::ManualError& e) {
        line.add("value", manual_error_text(e));
    }
    // The command line has no card rows: rtu set names its one card by its ID.
    static void payload(JsonLine& line, const ev::ManualSuccess& e) {
        line.add("slave_id", e.slave_id).add("mask", e.mask);
    }
    static void payload(JsonLine& line, const ev::BaudChangeSuccess& e) {
        line.add("baud_rate", e.baud_rate).add("confirmed_ids", e.confirmed_ids);
    }
    static void payload(JsonLine& line, const ev::TcpRelay& e) {
        line.add("bit", e.bit).add("step", e.step).add("total", e.total);
    }
    static void payload(JsonLine& line, const ev::TcpManualSuccess& e) {
        line.add("mask", e.mask)
            .add("health_text", e.health_text)
            .add("description", e.description);
    }
    static void payload(JsonLine& line, const ev::TcpRawReply& e) {
        line.add("command", e.command).add("response", e.response);
    }
    static void payload(JsonLine& line, const ev::InputCommandReply& e) {
        line.add("command", e.command).add("response", e.response);
    }
    static void payload(JsonLine& line, const ev::ScanProbe& e) {
        line.add("baud_rate", e.baud_rate)
            .add("slave_id", e.slave_id)
            .add("step", e.step)
            .add("total", e.total);
    }
    static void payload(JsonLine& line, const ev::ScanFound& e) {
        line.add("slave_id", e.slave_id).add("baud_rate", e.baud_rate).add("code", e.code);
    }
    static void payload(JsonLine& line, const ev::ScanRefused& e) {
        line.add("slave_id", e.slave_id).add("baud_rate", e.baud_rate).add("text", e.text);
    }
    static void payload(JsonLine& line, const ev::ScanFinished& e) {
        // Each card becomes an object of its own inside the array; a scan that found none writes
        // an empty array.
        std::vector<JsonLine> cards;
        for (const auto& card : e.cards) {
            cards.push_back(JsonLine()
                                .add("slave_id", card.slave_id)
                                .add("baud_rate", card.baud_rate)
                                .add("code", card.code));
        }
        line.add("cards", cards)
            .add("refused", e.refused)
            .add("probes", e.probes)
            .add("stopped", e.stopped)
            .add("failed", e.failed);
    }
    static void payload(JsonLine& line, const ev::UnifyGroupMoved& e) {
        line.add("from_baud", e.from_baud).add("to_baud", e.to_baud).add("slave_ids", e.slave_ids);
    }
    static void payload(JsonLine& line, const ev::UnifySuccess& e) {
        line.add("baud_rate", e.baud_rate).add("confirmed_ids", e.confirmed_ids);
    }
    static void payload(JsonLine& line, const ev::UnifyFinished& e) {
        line.add("baud_rate", e.baud_rate)
            .add("moved_ids", e.moved_ids)
            .add("unconfirmed_ids", e.unconfirmed_ids)
            .add("unmoved_ids", e.unmoved_ids);
        // The key is left out when there is no value, rather than written as null, so a reader
        // must test for its presence.
        if (e.stopped_before) {
            line.add("stopped_before", *e.stopped_before);
        }
        line.add("failed", e.failed);
    }
    static void payload(JsonLine& line, const ev::InputWatchRead& e) {
        line.add("mask", e.mask)
            .add("read_at", moment(e.read_at))
            .add("first", e.first)
            .add("recovered", e.recovered)
            .add("text", e.text);
    }
    static void payload(JsonLine& line, const ev::InputWatchChange& e) {
        std::vector<JsonLine> changes;
        // The XOR leaves a 1 where the two masks differ, and inputs are numbered from 1. Going
        // from 0x05 to 0x06 differs in bits 0 and 1: input 1 is listed as no longer active, input
        // 2 as active. Bits above the eighth are not compared.
        for (int bit = 0; bit < 8; ++bit) {
            if (((e.previous_mask ^ e.mask) >> bit) & 1) {
                changes.push_back(
                    JsonLine().add("input", bit + 1).add("active", ((e.mask >> bit) & 1) != 0));
            }
        }
        line.add("previous_mask", e.previous_mask)
            .add("mask", e.mask)
            .add("read_at", moment(e.read_at))
            .add("changes", changes);
    }
    static void payload(JsonLine& line, const ev::InputWatchError& e) {
        line.add("text", e.text).add("failures_in_row", e.failures_in_row);
        // Absent as long as no read has succeeded.
        if (e.last_good_read) {
            line.add("last_good_read", moment(*e.last_good_read));
        }
    }
    static void payload(JsonLine& line, const ev::InputWatchFinished& e) {
        line.add("reads", e.reads).add("failed_reads", e.failed_reads);
        if (e.last_mask) {
            line.add("last_mask", *e.last_mask);
        }
    }
    // Brings a clock time to the same form as the line's own "time", cut to whole milliseconds.
    static std::string moment(std::chrono::system_clock::time_point at) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
        return json_timestamp(QDateTime::fromMSecsSinceEpoch(ms));
    }
    // No payload.
    static void payload(JsonLine&, const ev::ManualFinished&) {}
    static void payload(JsonLine&, const ev::BaudChangeFinished&) {}
    static void payload(JsonLine&, const ev::TcpManualFinished&) {}
    static void payload(JsonLine&, const ev::InputReadFinished&) {}
    static void payload(JsonLine&, const ev::InputCommandFinished&) {}
};

// The inputs tab has no log pane; the command line prints the texts its labels show instead, and
// names the active inputs beside the mask, as the tab's indicators show them.
std::optional<std::string> input_label(const Event& event) {
    if (const auto* e = std::get_if<ev::InputMask>(&event)) {
        // Only the low eight bits are shown: a mask of 0x105 would read as 5.
        const int mask = e->mask & 0xFF;
        return "M\u00E1scara DI: 0x" + hex2(mask) + "  (" + std::to_string(mask) +
               ")  activas: " + active_inputs(mask);
    }
    if (const auto* e = std::get_if<ev::InputStatus>(&event)) {
        return e->text;
    }
    if (const auto* e = std::get_if<ev::InputCommandReply>(&event)) {
        return "> " + e->command + "    < " + std::string(trim_blanks(e->response));
    }
    if (const auto* e = std::get_if<ev::InputCommandError>(&event)) {
        return e->text;
    }
    // Nothing to print in text mode; the JSON form does not pass through here and still writes the
    // event.
    return std::nullopt;
}

// The outputs tab's "Salidas:" line: the card's health as it reported it.
std::string health_line(const std::string& health_text) {
    return "Salidas: " + health_text;
}

// What the command line prints for an event in text mode: the window's log entry, with these
// differences. The command line has no card rows, so the manual write and its failure name the ID
// alone; the card's health, which the window shows beside its buttons, gets a line of its own.
std::vector<std::string> text_entries(const Event& event) {
    // These three kinds return before log_entry is asked, so the window's wording for them cannot
    // appear as well.
    if (const auto* e = std::get_if<ev::ManualSuccess>(&event)) {
        return {"Control manual ID " + std::to_string(e->slave_id) + ": 0x" + hex2(e->mask) + "."};
    }
    if (const auto* e = std::get_if<ev::ManualError>(&event)) {
        return {manual_error_text(*e)};
    }
    if (const auto* e = std::get_if<ev::TcpHealth>(&event)) {
        return {health_line(e->text)};
    }
    std::vector<std::string> entries;
    // The label is tried only when the log has no entry, so an event does not show the same news
    // twice. With neither, the list stays empty and nothing is printed.
    if (auto text = log_entry(event)) {
        entries.push_back(*text);
    } else if (auto label = input_label(event)) {
        entries.push_back(*label);
    }
    // Added after the log entry, so the health line follows the result it belongs to.
    if (const auto* e = std::get_if<ev::TcpManualSuccess>(&event)) {
        entries.push_back(health_line(e->health_text));
    }
    return entries;
}

}  // namespace

std::string event_json(const Event& event, std::string_view time) {
    return std::visit(JsonOf{time}, event);
}

std::string event_json(const ScanEvent& event, std::string_view time) {
    return std::visit(JsonOf{time}, event);
}

std::string event_json(const UnifyEvent& event, std::string_view time) {
    return std::visit(JsonOf{time}, event);
}

std::string event_json(const InputWatchEvent& event, std::string_view time) {
    return std::visit(JsonOf{time}, event);
}

// Any QDateTime will do, local or UTC: the moment stays the same and only the offset it already
// carries is spelled out.
std::string json_timestamp(const QDateTime& moment) {
    // With the UTC offset written out, so a line read elsewhere still says when it happened.
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
}

// The streams remain the caller's: they are used here but not closed, so they must outlive the
// object.
Output::Output(bool json, std::FILE* out, std::FILE* err, ProgressLine progress,
               std::function<void()> out_closed)
    : json_(json),
      out_(out),
      err_(err),
      progress_(progress),
      on_out_closed_(std::move(out_closed)) {}

// Lets go of the frame tap first, then wipes a progress line still on screen so the shell's prompt
// does not land behind it.
Output::~Output() {
    tap_.attach(nullptr);
    clear_progress();
}

// Dropped in JSON mode, where such free text would break a reader that expects an object on every
// line.
void Output::entry(const std::string& text) {
    if (!json_) {
        print_entry(text);
    }
}

void Output::write_out(const std::string& text) {
    if (out_closed_) {
        return;
    }
    // Each line goes out at once, so a reader sees the walk as it happens; the flush is also where
    // a reader that went away shows.
    if (std::fputs(text.c_str(), out_) == EOF || std::fflush(out_) == EOF) {
        // Set before the callback runs, so a callback that leads to another write returns at once,
        // and the callback is not called a second time.
        out_closed_ = true;
        if (on_out_closed_) {
            on_out_closed_();
        }
    }
}

// JSON mode writes exactly one line per event; text mode may write none or several. The progress
// state is updated in both, after the event's own lines.
void Output::event(const Event& event) {
    show_frames(false);
    ++events_shown_;
    if (json_) {
        write_out(event_json(event, now()) + "\n");
    } else {
        for (const std::string& text : text_entries(event)) {
            print_entry(text);
        }
    }
    update_progress(event);
}

void Output::event(const ScanEvent& event) {
    side_event_shown();
    if (json_) {
        write_out(event_json(event, now()) + "\n");
    } else if (auto text = log_entry(event)) {
        print_entry(*text);
    }
    // The probe's text goes into status_, which draw_progress shows as long as current_ is empty.
    // Without a progress line the text is not even built.
    if (const auto* probe = std::get_if<ev::ScanProbe>(&event);
        probe && progress_ != ProgressLine::none) {
        status_ = scan_probe_text(*probe);
        draw_progress();
    }
}

void Output::event(const UnifyEvent& event) {
    side_event_shown();
    if (json_) {
        write_out(event_json(event, now()) + "\n");
    } else if (auto text = log_entry(event)) {
        print_entry(*text);
    }
}

void Output::event(const InputWatchEvent& event) {
    side_event_shown();
    // Every read would be a line a second or more: both forms show what the log would, the
    // changes, the failures and the recoveries.
    const auto text = log_entry(event);
    // The log text decides for JSON too, though its words are then not used. side_event_shown has
    // already run, so it is called for silent reads as well.
    if (!text) {
        return;
    }
    if (json_) {
        write_out(event_json(event, now()) + "\n");
    } else {
        print_entry(*text);
    }
}

std::string Output::now() const {
    return moment_text(QDateTime::currentDateTimeUtc());
}

std::string Output::moment_text(const QDateTime& utc) const {
    // Local time is costly to ask for (Qt looks at the time zone file each time), and a walk
    // without pause writes tens of thousands of lines a second: the offset from UTC is asked for
    // once a second, as it only ever changes on a whole second.
    const qint64 second = utc.toSecsSinceEpoch();
    // Moments at 5.200 s and 5.900 s share second 5 and ask once; 6.000 s asks again. Testing for
    // a different second, not a later one, also covers a clock that was set back.
    if (second != offset_second_) {
        utc_offset_s_ = QDateTime::fromSecsSinceEpoch(second).offsetFromUtc();
        offset_second_ = second;
    }
    return json_timestamp(utc.toOffsetFromUtc(utc_offset_s_));
}

// Both streams may share one terminal, where text written without the wipe would run on from the
// progress line. write_out flushes before the redraw, so the two keep their order on screen.
void Output::print_entry(const std::string& text) {
    clear_progress();
    const std::string stamp =
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    write_out("[" + stamp + "] " + text + "\n");
    draw_progress();
}

// In JSON mode a refusal is an event on standard output like the others; in text mode it goes to
// standard error, so piped output does not carry it.
void Output::rejected(const ValidationFailure& failure) {
    if (json_) {
        write_out(JsonLine()
                      .add("event", "validation_error")
                      .add("time", now())
                      .add("title", failure.title)
                      .add("text", failure.text)
                      .str() +
                  "\n");
        return;
    }
    clear_progress();
    std::fputs((failure.title + ": " + failure.text + "\n").c_str(), err_);
    std::fflush(err_);
}

// The text form goes to standard output without a time stamp and ends with how to confirm. The
// JSON form leaves that hint out.
void Output::confirmation_required(const std::string& title, const std::string& text,
                                   const std::string& how_to_confirm) {
    if (json_) {
        write_out(JsonLine()
                      .add("event", "confirmation_required")
                      .add("time", now())
                      .add("title", title)
                      .add("text", text)
                      .str() +
                  "\n");
    } else {
        write_out(title + "\n\n" + text + "\n\n" + how_to_confirm + "\n");
    }
}

// Text mode treats this as a log entry, stamp included, while a report that fails goes to standard
// error instead.
void Output::report_saved(const std::string& path, const std::string& verdict) {
    if (!json_) {
        print_entry("Informe guardado en " + path + ": " + verdict + ".");
        return;
    }
    write_out(JsonLine()
                  .add("event", "report_saved")
                  .add("time", now())
                  .add("file", path)
                  .add("verdict", verdict)
                  .str() +
              "\n");
}

void Output::report_failed(const std::string& text) {
    if (json_) {
        write_out(
            JsonLine().add("event", "report_error").add("time", now()).add("text", text).str() +
            "\n");
        return;
    }
    // The message shares standard error with the progress line, which must be gone before it is
    // written.
    clear_progress();
    std::fputs(("Informe: " + text + "\n").c_str(), err_);
    std::fflush(err_);
}

// The frames are handled first, so whatever that call writes stands ahead of the result line. Text
// mode gets no result line: there the progress line is wiped and the exit status alone tells the
// outcome.
void Output::result(int exit_code) {
    show_frames(true);
    clear_progress();
    if (json_) {
        write_out(
            JsonLine().add("event", "result").add("time", now()).add("exit", exit_code).str() +
            "\n");
    }
}

void Output::update_progress(const Event& event) {
    if (progress_ == ProgressLine::none) {
        return;
    }
    // The branches must be if constexpr: each reads fields other kinds lack, so a plain if would
    // not compile. Kinds not named here change nothing, yet the line is still redrawn.
    std::visit(
        [this](const auto& e) {
            using Kind = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<Kind, ev::Status> || std::is_same_v<Kind, ev::TcpStatus> ||
                          std::is_same_v<Kind, ev::BaudChangeProgress> ||
                          std::is_same_v<Kind, ev::Fatal> || std::is_same_v<Kind, ev::TcpFatal>) {
                status_ = e.text;
            } else if constexpr (std::is_same_v<Kind, ev::Relay>) {
                // Relays are numbered from 1 and bits from 0: ID 3, bit 4, step 5 of 16 reads "ID
                // 3: K5 (bit 4) 5/16".
                current_ = "ID " + std::to_string(e.slave_id) + ": K" + std::to_string(e.bit + 1) +
                           " (bit " + std::to_string(e.bit) + ") " + std::to_string(e.step) + "/" +
                           std::to_string(e.total);
            } else if constexpr (std::is_same_v<Kind, ev::TcpRelay>) {
                current_ = "K" + std::to_string(e.bit + 1) + " (bit " + std::to_string(e.bit) +
                           ") " + std::to_string(e.step) + "/" + std::to_string(e.total);
            } else if constexpr (std::is_same_v<Kind, ev::Successful> ||
                                 std::is_same_v<Kind, ev::TcpSuccessful>) {
                // Replaced, not added to: these events carry the running total.
                successful_ = e.count;
            } else if constexpr (std::is_same_v<Kind, ev::Cycles> ||
                                 std::is_same_v<Kind, ev::TcpCycles>) {
                cycles_ = e.count;
            } else if constexpr (std::is_same_v<Kind, ev::Errors> ||
                                 std::is_same_v<Kind, ev::TcpErrors>) {
                errors_ = e.count;
            }
        },
        event);
    counters_ = "Comandos correctos: " + std::to_string(successful_) +
                "  Ciclos: " + std::to_string(cycles_) + "  Errores: " + std::to_string(errors_);
    draw_progress();
}

void Output::draw_progress() {
    // Nothing is drawn until an event has left a status or a relay to show.
    if (progress_ == ProgressLine::none || (status_.empty() && current_.empty())) {
        return;
    }
    // A relay position takes precedence and brings the counters with it; status_ shows only while
    // current_ is empty.
    std::string line = current_.empty() ? status_ : current_ + "  " + counters_;
    // Capped because a carriage return reaches only the start of the current row: a line that
    // wrapped would leave its upper rows behind at each redraw.
    if (line.size() > 150) {
        line.resize(150);
    }
    if (progress_ == ProgressLine::escape_codes) {
        std::fputs(("\r\x1b[K" + line).c_str(), err_);
    } else {
        const std::size_t width = line.size();
        // Blanks cover what is left of a longer old line: 40 wide before and 30 now adds 10. The
        // comparison comes first because the widths are unsigned, and 30 minus 40 would wrap to a
        // huge count.
        line.append(progress_width_ > width ? progress_width_ - width : 0, ' ');
        std::fputs(("\r" + line).c_str(), err_);
        // The width without the padding, since the padded cells are already blank.
        progress_width_ = width;
    }
    std::fflush(err_);
    progress_shown_ = true;
}

// Does nothing when no line is on screen, so callers need not check. Only the screen is wiped:
// status_, current_ and the counters stay for the next draw_progress.
void Output::clear_progress() {
    if (progress_shown_) {
        if (progress_ == ProgressLine::escape_codes) {
            std::fputs("\r\x1b[K", err_);
        } else {
            // The second carriage return brings the cursor back, so the next text starts at the
            // left edge and not after the blanks.
            std::fputs(("\r" + std::string(progress_width_, ' ') + "\r").c_str(), err_);
            progress_width_ = 0;
        }
        std::fflush(err_);
        progress_shown_ = false;
    }
}

}  // namespace velquor::cli
