/*
 * Writes a WalkReport as JSON text and reads such text back. Writing builds the members as
 * ready-made JSON strings, innermost first: relays go into cards, and cards into the report.
 * Reading goes the other way through Fields, which checks the type and range of each member it
 * takes and throws ValueError at the first one that does not fit, so a caller gets a whole report
 * or none. Both directions share the name tables, the relay order and the rule that a card without
 * an ID has null, and must be changed together.
 */
#include "procedures/walk_report_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/json_object.h"
#include "common/project_version.h"
#include "procedures/log_texts.h"

namespace velquor {

namespace {

// Each table is indexed by the numeric value of its enum, so its words must stand in the order of
// the enumerators. The words are part of the file format: after a change, choice() refuses reports
// that hold the old word.
const char* const WALK_NAMES[] = {"rtu", "ethernet"};
const char* const ENDING_NAMES[] = {"completed", "stopped", "failed"};
const char* const FINAL_NAMES[] = {"not_requested", "confirmed", "not_confirmed"};

// The enumerator's value is the index: WalkKind::ethernet is 1 and gives "ethernet".
// Fields::choice does the reverse with the same table.
template <typename Enum, std::size_t N>
std::string name_of(Enum value, const char* const (&names)[N]) {
    return names[static_cast<std::size_t>(value)];
}

// ---- writing

std::string text(std::string_view value) {
    return json_string(value);
}
std::string number(std::int64_t value) {
    return json_number(value);
}
std::string flag(bool value) {
    return json_bool(value);
}

// One member per line.
std::string object(std::vector<JsonMember> members, int level) {
    return JsonObject(std::move(members)).block(level);
}

// The whole object on one line.
std::string line_object(std::vector<JsonMember> members) {
    return JsonObject(std::move(members)).str();
}

// One item per line.
std::string array(const std::vector<std::string>& items, int level) {
    return json_array_block(items, level);
}

// The relay's name comes from its bit, and card_from expects the same name at the same place when
// it reads the list.
std::string relay_json(int bit, const RelayOutcome& relay) {
    return line_object({{"relay", text(relay_name(bit))},
                        {"confirmed", flag(relay.confirmed())},
                        {"writes", number(relay.writes)},
                        {"confirmed_writes", number(relay.confirmed_writes)},
                        {"attempts", number(relay.attempts)},
                        {"max_attempts", number(relay.max_attempts)}});
}

// A typed text, or null when it was not given.
std::string optional_text(const std::string& value) {
    // The values here are finished JSON, so null goes in without quotes; text("null") would write
    // a string instead.
    return value.empty() ? "null" : text(value);
}

std::string card_json(const CardOutcome& card, const ReportFields& fields, int level) {
    std::vector<std::string> relays;
    for (int bit = 0; bit < RELAY_COUNT; ++bit) {
        relays.push_back(relay_json(bit, card.relays[static_cast<std::size_t>(bit)]));
    }
    // Rows count from 1, so index 0 is written as row 1 and card_from subtracts the 1 again. The
    // serial number is looked up by the card's ID because it is kept in the report's fields, not
    // in the card. The relays sit one level deeper than the card that holds them.
    return object({{"row", number(card.index + 1)},
                   {"id", card.id > 0 ? number(card.id) : "null"},
                   {"serial", optional_text(fields.serial_of(card.id))},
                   {"final_switch_off", text(name_of(card.final_switch_off, FINAL_NAMES))},
                   {"switch_offs", number(card.switch_offs)},
                   {"confirmed_switch_offs", number(card.confirmed_switch_offs)},
                   {"relays", array(relays, level + 1)}},
                  level);
}

// ---- reading

[[noreturn]] void invalid(const std::string& detail) {
    throw ValueError("El informe no es valido: " + detail);
}

// The members of one object, each taken by its type.
class Fields {
  public:
    // `where` is appended to the key in error messages and so begins with a blank, as in " de la
    // tarjeta 2"; it is empty for the outermost object.
    Fields(QJsonObject object, std::string where)
        : object_(std::move(object)), where_(std::move(where)) {}

    QJsonValue value(const char* key) const {
        const QJsonValue v = object_.value(QLatin1String(key));
        // Only a missing member is refused here. An explicit null passes, which lets card_from
        // require "id" and still accept null for it.
        if (v.isUndefined()) {
            invalid("falta \"" + std::string(key) + "\"" + where_ + ".");
        }
        return v;
    }
    // A text, or empty when it is null or missing.
    std::string optional_text(const char* key) const {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            return {};
        }
        // A member that is present and not null must be a text: the number 5 is refused, not taken
        // as empty.
        return text(key);
    }
    std::string text(const char* key) const {
        const QJsonValue v = value(key);
        if (!v.isString()) {
            wrong(key, "un texto");
        }
        return v.toString().toStdString();
    }
    bool flag(const char* key) const {
        const QJsonValue v = value(key);
        if (!v.isBool()) {
            wrong(key, "true o false");
        }
        return v.toBool();
    }
    // Any whole number the writer can write, up to the largest count: judged exactly, never
    // through a double (which holds whole numbers exactly only up to 2^53).
    std::int64_t integer(const char* key, std::int64_t min = 0,
                         std::int64_t max = std::numeric_limits<std::int64_t>::max()) const {
        const QJsonValue v = value(key);
        const auto whole = whole_number(v);
        // Both limits are allowed values. A fraction, a text or null gives no whole number and
        // gets the same message as a number out of range.
        if (!whole || *whole < min || *whole > max) {
            wrong(key,
                  "un numero entero entre " + std::to_string(min) + " y " + std::to_string(max));
        }
        return *whole;
    }
    int small(const char* key, int min = 0, int max = std::numeric_limits<int>::max()) const {
        // The limits are ints, so whatever integer() lets through fits and the cast loses nothing.
        return static_cast<int>(integer(key, min, max));
    }
    template <typename Enum, std::size_t N>
    Enum choice(const char* key, const char* const (&names)[N]) const {
        const std::string word = text(key);
        for (std::size_t i = 0; i < N; ++i) {
            if (word == names[i]) {
                // The position in the table is the enum value: "stopped" is at 1 in ENDING_NAMES
                // and becomes the enumerator with value 1.
                return static_cast<Enum>(i);
            }
        }
        wrong(key, "uno de los valores conocidos");
    }
    QJsonArray list(const char* key) const {
        const QJsonValue v = value(key);
        if (!v.isArray()) {
            wrong(key, "una lista");
        }
        return v.toArray();
    }

  private:
    static std::optional<std::int64_t> whole_number(const QJsonValue& v) {
        // isDouble() is true for every JSON number, including those Qt holds as 64-bit integers.
        if (!v.isDouble()) {
            return std::nullopt;
        }
        // Qt keeps a whole number that fits in 64 bits as one, anything else as a double.
        const QVariant held = v.toVariant();
        if (held.typeId() == QMetaType::LongLong) {
            return held.toLongLong();
        }
        constexpr double exact = 9007199254740992.0;  // 2^53
        const double d = v.toDouble();
        // 5.5 is refused because its floor is 5. Beyond 2^53 neighbouring whole numbers share one
        // double, so the value may no longer be the one written and is refused as well.
        if (d != std::floor(d) || std::fabs(d) > exact) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }

    [[noreturn]] void wrong(const char* key, const std::string& expected) const {
        invalid("\"" + std::string(key) + "\"" + where_ + " debe ser " + expected + ".");
    }

    QJsonObject object_;
    std::string where_;
};

// The number in the message counts from 1, as a person would count the list.
QJsonObject object_at(const QJsonArray& list, qsizetype i, const std::string& what) {
    if (!list.at(i).isObject()) {
        invalid(what + " " + std::to_string(i + 1) + " no es un objeto.");
    }
    return list.at(i).toObject();
}

CardOutcome card_from(const QJsonObject& object, const std::string& where) {
    const Fields f(object, where);
    CardOutcome card;
    card.index = f.small("row", 1, CARD_COUNT) - 1;
    // The member must be there, but may be null for a card without an ID, which is held as 0. A
    // written 0 is refused, since IDs run from 1 to 247, the Modbus range for single devices.
    const QJsonValue id = f.value("id");
    card.id = id.isNull() ? 0 : f.small("id", 1, 247);
    card.final_switch_off = f.choice<FinalSwitchOff>("final_switch_off", FINAL_NAMES);
    card.switch_offs = f.integer("switch_offs");
    // switch_offs has to be read first, as it is the upper limit here: with 2 switch-offs, 3
    // confirmed ones are refused.
    card.confirmed_switch_offs = f.integer("confirmed_switch_offs", 0, card.switch_offs);
    const QJsonArray relays = f.list("relays");
    if (relays.size() != RELAY_COUNT) {
        invalid("la tarjeta" + where + " debe tener " + std::to_string(RELAY_COUNT) +
                " relevadores.");
    }
    for (qsizetype i = 0; i < relays.size(); ++i) {
        // The position in the list is the relay's bit, and the name must agree with it. A list in
        // another order is refused, so no relay's counts end up under another relay.
        const std::string name = relay_name(i);
        const Fields r(object_at(relays, i, "El relevador"), " en " + name + where);
        if (r.text("relay") != name) {
            invalid("se esperaba " + name + where + ".");
        }
        RelayOutcome& relay = card.relays[static_cast<std::size_t>(i)];
        relay.writes = r.integer("writes");
        relay.confirmed_writes = r.integer("confirmed_writes", 0, relay.writes);
        relay.attempts = r.integer("attempts");
        // max_attempts may not exceed attempts. That count has 64 bits, so it is cut to the
        // largest int before the cast: 5 attempts give a limit of 5, and 3000000000 give
        // 2147483647.
        relay.max_attempts = r.small("max_attempts", 0,
                                     static_cast<int>(std::min<std::int64_t>(
                                         relay.attempts, std::numeric_limits<int>::max())));
    }
    return card;
}

}  // namespace

std::string walk_report_json(const WalkReport& r) {
    // The order in this list is the order in the text. The verdict is worked out from the report
    // at this moment and not stored in it.
    std::vector<JsonMember> members = {
        {"program", text(PRODUCT_NAME)},
        {"version", text(r.version)},
        {"walk", text(name_of(r.walk, WALK_NAMES))},
        {"operator", optional_text(r.fields.operator_name)},
        {"work_order", optional_text(r.fields.work_order)},
        {"verdict", text(verdict(r))},
        {"ending", text(name_of(r.ending, ENDING_NAMES))},
        {"started_at", text(r.started_at)},
        {"ended_at", text(r.ended_at)},
        {"duration_ms", number(r.duration_ms)},
        {"protocol", text(r.protocol)},
    };
    // The connection members stand between "protocol" and "pause_ms", which is why the remaining
    // members are kept apart and appended after this choice.
    if (r.walk == WalkKind::rtu) {
        members.push_back({"serial_port", text(r.serial_port)});
        members.push_back({"baud_rate", number(r.baud_rate)});
    } else {
        members.push_back({"host", text(r.host)});
        members.push_back({"port", number(r.port)});
        members.push_back({"timeout_ms", number(r.timeout_ms)});
    }
    std::vector<std::string> failures;
    for (const auto& failure : r.failures) {
        failures.push_back(text(failure));
    }
    std::vector<std::string> cards;
    for (const auto& card : r.cards) {
        // Level 2, because the document is level 0 and its "cards" list level 1; the relays of
        // each card follow at level 3.
        cards.push_back(card_json(card, r.fields, 2));
    }
    const std::vector<JsonMember> rest = {
        {"pause_ms", number(r.pause_ms)},
        {"cycles_requested", number(r.cycles_requested)},
        {"turn_off_on_stop", flag(r.turn_off_on_stop)},
        {"cycles", number(r.cycles)},
        {"confirmed_writes", number(r.confirmed_writes)},
        {"failed_attempts", number(r.failed_attempts)},
        {"final_switch_off", text(name_of(final_switch_off(r), FINAL_NAMES))},
        {"failures", array(failures, 1)},
        {"cards", array(cards, 1)},
    };
    members.insert(members.end(), rest.begin(), rest.end());
    return object(members, 0) + "\n";
}

WalkReport walk_report_from_json(std::string_view json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    // Valid JSON is not enough: a list at the outermost level parses without error but has no
    // members to read.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        invalid("no es un objeto JSON.");
    }
    const Fields f(document.object(), "");
    // Checked before the other members, so a file from another program is refused by its origin
    // and not by some detail further on.
    if (f.text("program") != PRODUCT_NAME) {
        invalid("no lo escribio " + std::string(PRODUCT_NAME) + ".");
    }
    WalkReport r;
    r.version = f.text("version");
    r.walk = f.choice<WalkKind>("walk", WALK_NAMES);
    r.fields.operator_name = f.optional_text("operator");
    r.fields.work_order = f.optional_text("work_order");
    r.ending = f.choice<WalkEnding>("ending", ENDING_NAMES);
    r.started_at = f.text("started_at");
    r.ended_at = f.text("ended_at");
    r.duration_ms = f.integer("duration_ms");
    r.protocol = f.text("protocol");
    // `walk` has been read by now and decides which connection members are required. Those of the
    // other kind are not looked at and keep their defaults.
    if (r.walk == WalkKind::rtu) {
        r.serial_port = f.text("serial_port");
        r.baud_rate = f.small("baud_rate");
    } else {
        r.host = f.text("host");
        r.port = f.small("port", 1, 65535);
        r.timeout_ms = f.small("timeout_ms");
    }
    r.pause_ms = f.small("pause_ms");
    r.cycles_requested = f.integer("cycles_requested");
    r.turn_off_on_stop = f.flag("turn_off_on_stop");
    r.cycles = f.integer("cycles");
    r.confirmed_writes = f.integer("confirmed_writes");
    // The "final_switch_off" of the whole walk is not read, since final_switch_off() works it out
    // again from the cards.
    r.failed_attempts = f.integer("failed_attempts");
    const QJsonArray failures = f.list("failures");
    for (qsizetype i = 0; i < failures.size(); ++i) {
        if (!failures.at(i).isString()) {
            invalid("la falla " + std::to_string(i + 1) + " no es un texto.");
        }
        r.failures.push_back(failures.at(i).toString().toStdString());
    }
    const QJsonArray cards = f.list("cards");
    // An empty list is refused along with one that is too long, so a report that was read has at
    // least one card.
    if (cards.isEmpty() || cards.size() > CARD_COUNT) {
        invalid("debe haber de 1 a " + std::to_string(CARD_COUNT) + " tarjetas.");
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const std::string where = " de la tarjeta " + std::to_string(i + 1);
        const QJsonObject card = object_at(cards, i, "La tarjeta");
        r.cards.push_back(card_from(card, where));
        // card_from leaves the serial number out because it belongs to the report's fields, filed
        // under the card's ID: card 7 with "VQ-0042" adds that pair. The ID is taken from the card
        // just appended, so this has to follow the push_back. Null, missing and empty serials add
        // nothing.
        if (std::string serial = Fields(card, where).optional_text("serial"); !serial.empty()) {
            r.fields.serials.push_back({r.cards.back().id, std::move(serial)});
        }
    }
    return r;
}

}  // namespace velquor
