/*
 * Turns one raw bus message into a BusCommand or a reason for refusing it, and builds the JSON
 * replies. ReadBusCommand tests size and nesting before it parses, then takes the id, looks up the
 * command word and passes the object to ReadFields. One Fields object travels through the readers
 * and keeps the first error, so they can run one after another without testing each result. The
 * half-filled command is thrown away when an error stands. No state is kept from one message to
 * the next.
 */
#include "bus/BusCommand.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "bus/BusNames.h"
#include "sources/SourceTable.h"
#include "wall/MonitorArrangement.h"
#include "workspace/LayoutTable.h"

using nlohmann::json;

namespace {

struct KindWord {
    BusCommandKind kind;
    const char* word;
};

// Searched both ways: by word when a message is read, by kind in BusCommandWord. A kind without a
// row here cannot be received, and its word comes back as an empty string. A new kind also needs
// its case in ReadFields and in RunBusCommand.
constexpr KindWord kKinds[] = {
    {BusCommandKind::Play, "play"},
    {BusCommandKind::Stop, "stop"},
    {BusCommandKind::Preset, "preset"},
    {BusCommandKind::ClearWall, "clear-wall"},
    {BusCommandKind::Sequence, "sequence"},
    {BusCommandKind::Tour, "tour"},
    {BusCommandKind::TourStop, "tour-stop"},
    {BusCommandKind::Alarm, "alarm"},
    {BusCommandKind::AlarmClear, "alarm-clear"},
};

std::string Quoted(const char* field)
{
    return std::string("\"") + field + "\"";
}

// The fields of one command, read one after another; the first problem is
// kept and every later read does nothing.
class Fields {
  public:
    explicit Fields(const json& object) : m_object(object) {}

    const std::string& Error() const { return m_error; }
    bool Ok() const { return m_error.empty(); }
    void Fail(std::string error)
    {
        // An error already kept stays, so the reply names the first thing that went wrong and not
        // something that followed from it.
        if (m_error.empty())
            m_error = std::move(error);
    }

    // Looks at the object even after a failure, unlike the reading methods, so callers whose
    // result matters test Ok() as well.
    bool Has(const char* field) const { return m_object.contains(field); }

    // A whole number in min..max; `fallback` when absent and not required.
    int Integer(const char* field, int64_t min, int64_t max, bool required, int fallback = 0)
    {
        // After a failure the fallback is only a filler: ReadBusCommand drops the whole command,
        // so nobody acts on it.
        if (!Ok())
            return fallback;
        const auto found = m_object.find(field);
        if (found == m_object.end()) {
            if (required)
                Fail(Quoted(field) + " is missing");
            return fallback;
        }
        int64_t value = 0;
        // Unsigned is tested first because is_number_integer() is true for unsigned values too. A
        // value above the int64_t maximum is held at that maximum, so the range check below
        // refuses it. A plain cast would turn 18446744073709551615 into -1.
        if (found->is_number_unsigned()) {
            const uint64_t u = found->get<uint64_t>();
            value = u > uint64_t(std::numeric_limits<int64_t>::max())
                        ? std::numeric_limits<int64_t>::max()
                        : int64_t(u);
        } else if (found->is_number_integer()) {
            // Negative numbers arrive here. A number written with a fraction or an exponent, such
            // as 5.0, is a float to the parser and is refused below, even when its value is whole.
            value = found->get<int64_t>();
        } else {
            Fail(Quoted(field) + " must be a whole number");
            return fallback;
        }
        if (value < min || value > max) {
            Fail(Quoted(field) + " must be " + std::to_string(min) + ".." + std::to_string(max));
            return fallback;
        }
        // Loses nothing as long as callers keep min and max within the range of int, since the
        // value now lies between them.
        return static_cast<int>(value);
    }

    std::string Text(const char* field, size_t longest, bool required)
    {
        if (!Ok())
            return {};
        const auto found = m_object.find(field);
        if (found == m_object.end()) {
            if (required)
                Fail(Quoted(field) + " is missing");
            return {};
        }
        if (!found->is_string()) {
            Fail(Quoted(field) + " must be text");
            return {};
        }
        std::string text = found->get<std::string>();
        // A required text must also hold something, while an optional one may be given empty. The
        // length counts bytes, not characters.
        if (required && text.empty())
            Fail(Quoted(field) + " is empty");
        else if (text.size() > longest)
            Fail(Quoted(field) + " is too long (at most " + std::to_string(longest) + " bytes)");
        return text;
    }

    // Every field of the object is one of `known`.
    void OnlyKnown(std::initializer_list<const char*> known)
    {
        if (!Ok())
            return;
        for (const auto& item : m_object.items()) {
            bool found = false;
            for (const char* name : known)
                found = found || item.key() == name;
            if (!found) {
                // The key comes from the sender, so it is cut to 64 bytes and quoted as JSON. A
                // cut through a multi-byte character is harmless, as JsonString replaces the
                // broken bytes.
                Fail("unknown field " + JsonString(item.key().substr(0, 64)));
                return;
            }
        }
    }

  private:
    // Held by reference: the JSON object must outlive this reader.
    const json& m_object;
    std::string m_error;
};

// The "row" of a play or an alarm, when it has one: the command's source
// as a desired wall names one, every field checked as the command's own.
std::optional<DesiredSource> ReadRow(const json& object, Fields& fields, int source)
{
    const auto found = object.find("row");
    if (!fields.Ok() || found == object.end())
        return std::nullopt;
    if (!found->is_object()) {
        fields.Fail("\"row\" must be a JSON object");
        return std::nullopt;
    }
    // The row gets a reader of its own, so its errors can be collected apart and passed on with
    // "row" in front, as in: "row": "type" is missing.
    Fields row(*found);
    row.OnlyKnown({"number", "type", "channel", "address", "name"});
    DesiredSource read;
    read.number = row.Integer("number", 0, kSourceCount - 1, true);
    read.type = row.Integer("type", 0, std::numeric_limits<int32_t>::max(), true);
    read.channel = row.Integer("channel", 0, std::numeric_limits<int32_t>::max(), false);
    // The address must be present but may be empty. Text with `required` set would refuse the
    // empty one, so presence is tested here and the text is read as optional.
    if (row.Ok() && !row.Has("address"))
        row.Fail("\"address\" is missing");
    read.address = row.Text("address", kDesiredAddressMax, false);
    read.name = row.Text("name", kDesiredNameMax, false);
    if (!row.Ok()) {
        fields.Fail("\"row\": " + row.Error());
        return std::nullopt;
    }
    // The row repeats the command's source number, and the two must agree. The callers therefore
    // read "source" before they call this.
    if (read.number != source) {
        fields.Fail("\"row\" is the row of source " + std::to_string(read.number) +
                    ", not of source " + std::to_string(source));
        return std::nullopt;
    }
    return read;
}

// The "node" a command's monitor belongs to; empty for the console's own.
std::string ReadNode(Fields& fields)
{
    std::string node = fields.Text("node", kBusNameMax, false);
    // Has() separates a node that was left out from one given as empty text: only the given one
    // has to pass IsBusName.
    if (fields.Ok() && fields.Has("node") && !IsBusName(node))
        fields.Fail("\"node\" must be a node name (letters, digits, '-', '_', '.')");
    return node;
}

BusTarget ReadTarget(Fields& fields)
{
    BusTarget target;
    const bool panel = fields.Has("panel");
    // Either one of the pair counts as naming the wall, so "cell" alone gets as far as the read
    // below and is refused there for its missing "monitor".
    const bool wall = fields.Has("monitor") || fields.Has("cell");
    if (panel && wall) {
        fields.Fail("give \"panel\", or \"monitor\" and \"cell\", not both");
        return target;
    }
    if (!panel && !wall) {
        fields.Fail("give \"panel\", or \"monitor\" and \"cell\"");
        return target;
    }
    if (panel) {
        // With this failure set, the read of "panel" below does nothing and leaves 0.
        if (fields.Has("node"))
            fields.Fail("a node's tile is a \"monitor\" and \"cell\", not a \"panel\"");
        target.panel = fields.Integer("panel", 1, kMaxLayoutPanels, true);
        return target;
    }
    target.monitor = fields.Integer("monitor", 1, kMaxMonitors, true);
    target.cell = fields.Integer("cell", 1, kMaxLayoutPanels, true);
    target.node = ReadNode(fields);
    return target;
}

// The id to echo: text or a number, as JSON text; empty when it is neither.
std::string ReadId(const json& object, std::string& error)
{
    const auto found = object.find("id");
    if (found == object.end())
        return "null";
    // The limit applies to the text itself, before quotes and escapes are added. The dump keeps
    // the quotes, because BusReply puts the id into the reply as it stands.
    if (found->is_string()) {
        if (found->get_ref<const std::string&>().size() > kBusIdTextMax) {
            error = "\"id\" is too long (at most " + std::to_string(kBusIdTextMax) + " bytes)";
            return "null";
        }
        return found->dump(-1, ' ', false, json::error_handler_t::replace);
    }
    if (found->is_number_integer() ||
        (found->is_number_float() && std::isfinite(found->get<double>())))
        return found->dump();
    // An absent id and a refused one both give "null", so the caller tells them apart by `error`.
    // An explicit null in the message is refused here too.
    error = "\"id\" must be text or a number";
    return "null";
}

void ReadFields(BusCommandKind kind, const json& object, Fields& fields, BusCommand& command)
{
    // Every command may say who sends it ("from") and which mode it
    // expects the wall to be in ("mode").
    switch (kind) {
    case BusCommandKind::Play:
        // The known fields are checked before any is read, so a misspelling is reported as such:
        // with "sorce" in place of "source" the sender hears of an unknown field, not of a missing
        // one.
        fields.OnlyKnown(
            {"do", "id", "from", "mode", "source", "panel", "monitor", "cell", "row", "node"});
        command.source = fields.Integer("source", 0, kSourceCount - 1, true);
        command.target = ReadTarget(fields);
        command.row = ReadRow(object, fields, command.source);
        break;
    case BusCommandKind::Stop:
        fields.OnlyKnown({"do", "id", "from", "mode", "panel", "monitor", "cell", "node"});
        command.target = ReadTarget(fields);
        break;
    case BusCommandKind::Preset:
    case BusCommandKind::Tour:
        fields.OnlyKnown({"do", "id", "from", "mode", "name"});
        command.name = fields.Text("name", kBusNameTextMax, true);
        break;
    case BusCommandKind::Sequence:
        fields.OnlyKnown({"do", "id", "from", "mode", "name", "panel", "monitor", "cell", "node"});
        command.name = fields.Text("name", kBusNameTextMax, true);
        command.target = ReadTarget(fields);
        break;
    case BusCommandKind::ClearWall:
    case BusCommandKind::TourStop:
        fields.OnlyKnown({"do", "id", "from", "mode"});
        break;
    case BusCommandKind::Alarm:
        fields.OnlyKnown(
            {"do", "id", "from", "mode", "source", "monitor", "seconds", "row", "node"});
        // Read before the row, which is compared with it.
        command.source = fields.Integer("source", 0, kSourceCount - 1, true);
        command.row = ReadRow(object, fields, command.source);
        // An alarm names a monitor but no cell, so the panel and cell of its target stay 0.
        command.target.monitor = fields.Integer("monitor", 1, kMaxMonitors, true);
        command.target.node = ReadNode(fields);
        command.seconds =
            fields.Integer("seconds", 1, kAlarmSecondsMax, false, kAlarmSecondsDefault);
        break;
    case BusCommandKind::AlarmClear:
        fields.OnlyKnown({"do", "id", "from", "mode", "monitor"});
        // Left out, the monitor is 0, which means no particular one. A 0 in the message is below
        // the range and refused, so the two cannot be confused.
        command.target.monitor = fields.Integer("monitor", 1, kMaxMonitors, false);
        break;
    }
    command.from = fields.Text("from", kBusFromMax, false);
    // Tested first so that an unnamed mode stays empty. 0 is a valid mode here and could not stand
    // for "not given".
    if (fields.Ok() && fields.Has("mode"))
        command.mode = fields.Integer("mode", 0, std::numeric_limits<int32_t>::max(), true);
}

} // namespace

// Walks the text once and counts brackets, without checking that they match. {"a":[[1]]} gives 3,
// and {"a":"[["} gives 1 because brackets inside a string are skipped. With a limit of 8 the walk
// ends at the ninth level and returns 9, which is enough for the caller's comparison.
int NestingDepth(std::string_view text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and an escaped backslash does not escape the quote behind it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            // Stray closing brackets can take this below zero. Such text is not JSON, and the
            // parser refuses it afterwards.
            --depth;
        }
    }
    return deepest;
}

const char* BusCommandWord(BusCommandKind kind)
{
    for (const KindWord& known : kKinds)
        if (known.kind == kind)
            return known.word;
    return "";
}

BusCommandRead ReadBusCommand(std::string_view payload)
{
    BusCommandRead read;
    if (payload.size() > kBusCommandMax) {
        read.error = "too large (at most " + std::to_string(kBusCommandMax) + " bytes)";
        return read;
    }
    if (NestingDepth(payload, kBusCommandDepthMax) > kBusCommandDepthMax) {
        read.error = "nested too deeply";
        return read;
    }
    // The last argument turns exceptions off: bad text gives a discarded value to test for, and
    // nothing is thrown.
    const json object = json::parse(payload.begin(), payload.end(), nullptr, false);
    if (object.is_discarded()) {
        read.error = "not JSON";
        return read;
    }
    if (!object.is_object()) {
        read.error = "not a JSON object";
        return read;
    }
    // The id is read before anything else in the object, so that each later refusal can be
    // answered under it.
    read.id = ReadId(object, read.error);
    if (!read.error.empty())
        return read;

    const auto word = object.find("do");
    if (word == object.end()) {
        read.error = "\"do\" is missing";
        return read;
    }
    if (!word->is_string()) {
        read.error = "\"do\" must be text";
        return read;
    }
    const std::string& name = word->get_ref<const std::string&>();
    const KindWord* kind = nullptr;
    for (const KindWord& known : kKinds)
        if (name == known.word)
            kind = &known;
    if (!kind) {
        read.error = "unknown command " + JsonString(name.substr(0, 64));
        return read;
    }

    BusCommand command;
    command.kind = kind->kind;
    command.id = read.id;
    // The reader refers to `object`, which lives until this function returns.
    Fields fields(object);
    ReadFields(kind->kind, object, fields, command);
    if (!fields.Ok()) {
        read.error = fields.Error();
        return read;
    }
    // Set only here, after every field has passed, so a result never holds both a command and an
    // error.
    read.command = std::move(command);
    return read;
}

std::string JsonString(std::string_view text)
{
    // Without the replace handler, dump would throw on bytes that are not UTF-8. Quotes and
    // control characters are escaped, so the result can be put into a larger JSON text.
    return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// `id` goes in unquoted and must be JSON already: a text id brings its own quotes, as in
// {"id":"a7","ok":true}. The error is plain text and is quoted here.
std::string BusReply(const std::string& id, const std::string& error)
{
    if (error.empty())
        return "{\"id\":" + id + ",\"ok\":true}";
    return "{\"id\":" + id + ",\"ok\":false,\"error\":" + JsonString(error) + "}";
}
