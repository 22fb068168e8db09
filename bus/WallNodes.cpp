/*
 * Writes the wall's documents as JSON and reads them back. The reading helpers throw a Problem at
 * the first bad value, and the document parsers catch it, put its sentence in `error` and return
 * nothing, so a half-read document never gets out. On success `error` is left as it was. The
 * formatting side checks no limits, so a value out of range is noticed only when it is read.
 * Fields the readers don't ask for are ignored.
 */
#include "bus/WallNodes.h"

#include <nlohmann/json.hpp>

#include "bus/BusCommand.h"
#include "sources/SourceTable.h"

using nlohmann::json;

namespace {

// Arrays in objects in arrays in objects: a desired wall's steps are the
// deepest, at five levels.
constexpr int kWallDocumentDepthMax = 8;
// Desktop coordinates and sizes a window or monitor may have.
constexpr int kCoordinateMax = 65535;
// One day, 86400 seconds.
constexpr int kStepSecondsMax = 24 * 3600;

// Reads one document; the first problem found goes to `error` as a short
// sentence and ends the reading (the reader throws it).
struct Problem {
    std::string what;
};

// Size and nesting are checked on the raw text, before the parser builds anything from it. The
// order matters: parsing first would spend memory and stack on a document that is refused anyway.
json ParseDocument(std::string_view text)
{
    if (text.size() > kWallDocumentMax)
        throw Problem{"larger than " + std::to_string(kWallDocumentMax) + " bytes"};
    if (NestingDepth(text, kWallDocumentDepthMax) > kWallDocumentDepthMax)
        throw Problem{"nested too deep"};
    // The last argument turns the parser's exceptions off; bad text comes back as a discarded
    // value, which becomes a Problem like every other fault.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        throw Problem{"not JSON"};
    if (!document.is_object())
        throw Problem{"not a JSON object"};
    return document;
}

// The result refers into `object`, so it must not outlive the document.
const json& Field(const json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end())
        throw Problem{std::string("\"") + name + "\" is missing"};
    return *found;
}

// Both bounds are inclusive, and callers cast the result to narrower types relying on them. A
// number written as 3.0 or 1e3 is a floating-point value to the library and is refused.
int64_t Whole(const json& object, const char* name, int64_t low, int64_t high)
{
    const json& value = Field(object, name);
    if (!value.is_number_integer())
        throw Problem{std::string("\"") + name + "\" must be a whole number"};
    // JSON numbers above INT64_MAX arrive unsigned and would turn negative in a plain cast.
    // Clamped first, a width of 9223372036854775808 becomes INT64_MAX and fails the upper bound of
    // 65535.
    const int64_t number =
        value.is_number_unsigned()
            ? static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), uint64_t(INT64_MAX)))
            : value.get<int64_t>();
    if (number < low || number > high)
        throw Problem{std::string("\"") + name + "\" must be " + std::to_string(low) + " to " +
                      std::to_string(high)};
    return number;
}

// The fallback stands in for an absent field only; one that is present but null or out of range is
// still refused.
int64_t WholeOr(const json& object, const char* name, int64_t low, int64_t high, int64_t fallback)
{
    return object.contains(name) ? Whole(object, name, low, high) : fallback;
}

// The limit counts bytes of UTF-8, not characters: 255 bytes hold only 127 two-byte letters.
std::string Text(const json& object, const char* name, size_t most)
{
    const json& value = Field(object, name);
    if (!value.is_string())
        throw Problem{std::string("\"") + name + "\" must be text"};
    std::string text = value.get<std::string>();
    if (text.size() > most)
        throw Problem{std::string("\"") + name + "\" is longer than " + std::to_string(most) +
                      " bytes"};
    return text;
}

std::string TextOr(const json& object, const char* name, size_t most)
{
    return object.contains(name) ? Text(object, name, most) : std::string();
}

// An absent flag reads as false, but 0, 1 or "true" in quotes is refused.
bool Flag(const json& object, const char* name)
{
    if (!object.contains(name))
        return false;
    const json& value = object.at(name);
    if (!value.is_boolean())
        throw Problem{std::string("\"") + name + "\" must be true or false"};
    return value.get<bool>();
}

// Only the upper limit is checked here; a caller that can't use an empty list has to test for it.
const json& Array(const json& object, const char* name, size_t most)
{
    const json& value = Field(object, name);
    if (!value.is_array())
        throw Problem{std::string("\"") + name + "\" must be a list"};
    if (value.size() > most)
        throw Problem{std::string("\"") + name + "\" holds more than " + std::to_string(most)};
    return value;
}

const json& Object(const json& value, const std::string& what)
{
    if (!value.is_object())
        throw Problem{what + " must be a JSON object"};
    return value;
}

// Positions may be negative, as for a monitor left of or above the origin, but a size must be at
// least 1. The limits keep sums such as x plus width far inside the range of int.
WallRect ReadRect(const json& object)
{
    WallRect rect;
    rect.x = static_cast<int>(Whole(object, "x", -kCoordinateMax, kCoordinateMax));
    rect.y = static_cast<int>(Whole(object, "y", -kCoordinateMax, kCoordinateMax));
    rect.width = static_cast<int>(Whole(object, "width", 1, kCoordinateMax));
    rect.height = static_cast<int>(Whole(object, "height", 1, kCoordinateMax));
    return rect;
}

json RectJson(const WallRect& rect)
{
    return json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

// The type is only held to the range of int32_t here; whether the program can play it is decided
// by CheckDesiredSource. A missing channel reads as 0 and a missing name as empty, while number,
// type and address are required.
DesiredSource ReadSource(const json& value)
{
    const json& object = Object(value, "\"source\"");
    DesiredSource source;
    source.number = static_cast<int>(Whole(object, "number", 0, kSourceCount - 1));
    source.type = static_cast<int32_t>(Whole(object, "type", 0, INT32_MAX));
    source.channel = static_cast<int32_t>(WholeOr(object, "channel", 0, INT32_MAX, 0));
    source.address = Text(object, "address", kDesiredAddressMax);
    source.name = TextOr(object, "name", kDesiredNameMax);
    return source;
}

json SourceJson(const DesiredSource& source)
{
    return json{{"number", source.number},
                {"type", source.type},
                {"channel", source.channel},
                {"address", source.address},
                {"name", source.name}};
}

// For source and sequence, null means the same as absent; WindowJson writes a null source for a
// window without one. A window may carry both, and both are then kept.
DesiredWindow ReadWindow(const json& value)
{
    const json& object = Object(value, "a window");
    DesiredWindow window;
    window.rect = ReadRect(object);
    if (object.contains("source") && !object.at("source").is_null())
        window.source = ReadSource(object.at("source"));
    if (object.contains("sequence") && !object.at("sequence").is_null()) {
        const json& sequence = Object(object.at("sequence"), "\"sequence\"");
        window.sequence = Text(sequence, "name", kDesiredNameMax);
        // An empty name means "no sequence" in DesiredWindow, so steps under one would be carried
        // along and never played.
        if (window.sequence.empty())
            throw Problem{"a sequence's \"name\" is empty"};
        for (const json& step : Array(sequence, "steps", kDesiredStepsMax)) {
            const json& stepObject = Object(step, "a step");
            DesiredStep desired;
            desired.source = ReadSource(Field(stepObject, "source"));
            desired.seconds = static_cast<int>(Whole(stepObject, "seconds", 1, kStepSecondsMax));
            window.steps.push_back(std::move(desired));
        }
        // Refusing this here means a window with a sequence name has at least one step.
        if (window.steps.empty())
            throw Problem{"the sequence " + JsonString(window.sequence) + " has no step"};
    }
    window.floating = Flag(object, "floating");
    window.fullScreen = Flag(object, "full_screen");
    return window;
}

json WindowJson(const DesiredWindow& window)
{
    json object = RectJson(window.rect);
    object["source"] = window.source ? SourceJson(*window.source) : json(nullptr);
    // The name decides: steps without one are not written. The key is left out instead of written
    // as null, which ReadWindow takes the same way.
    if (!window.sequence.empty()) {
        json steps = json::array();
        for (const DesiredStep& step : window.steps)
            steps.push_back(json{{"source", SourceJson(step.source)}, {"seconds", step.seconds}});
        object["sequence"] = json{{"name", window.sequence}, {"steps", steps}};
    }
    object["floating"] = window.floating;
    object["full_screen"] = window.fullScreen;
    return object;
}

// What the console writes is its own text; whatever else a message holds
// (a name typed by the operator) goes out as valid JSON all the same.
std::string Dump(const json& document)
{
    // By default the library throws on text that is not valid UTF-8; with this handler each bad
    // sequence becomes the replacement character. The -1 keeps the document on one line.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// The word goes into the announcement, so it must stay the one ParseWallRole accepts.
const char* WallRoleWord(WallRole role)
{
    return role == WallRole::Console ? "console" : "node";
}

// The match is exact, so "Console" or " node" gives nothing.
std::optional<WallRole> ParseWallRole(std::string_view word)
{
    if (word == "console")
        return WallRole::Console;
    if (word == "node")
        return WallRole::Node;
    return std::nullopt;
}

std::string FormatNodeAnnouncement(const NodeAnnouncement& announcement)
{
    json monitors = json::array();
    for (const WallRect& monitor : announcement.monitors)
        monitors.push_back(RectJson(monitor));
    return Dump(json{{"role", WallRoleWord(announcement.role)},
                     {"arrangement", announcement.arrangement},
                     {"monitors", monitors}});
}

// The role and at least one monitor are required; an absent arrangement reads as 0.
std::optional<NodeAnnouncement> ParseNodeAnnouncement(std::string_view text, std::string& error)
{
    try {
        const json document = ParseDocument(text);
        NodeAnnouncement announcement;
        const std::optional<WallRole> role = ParseWallRole(Text(document, "role", 16));
        if (!role)
            throw Problem{"\"role\" must be \"console\" or \"node\""};
        announcement.role = *role;
        announcement.arrangement = static_cast<int>(WholeOr(document, "arrangement", 0, 1000, 0));
        for (const json& monitor : Array(document, "monitors", kWallMonitorsMax))
            announcement.monitors.push_back(ReadRect(Object(monitor, "a monitor")));
        // Array limits only the highest count, so the empty list has to be refused separately.
        if (announcement.monitors.empty())
            throw Problem{"\"monitors\" is empty"};
        return announcement;
    } catch (const Problem& problem) {
        error = problem.what;
        return std::nullopt;
    }
}

std::string FormatDesiredWall(const DesiredWall& wall)
{
    json windows = json::array();
    for (const DesiredWindow& window : wall.windows)
        windows.push_back(WindowJson(window));
    return Dump(json{{"console", wall.console},
                     {"serial", wall.serial},
                     {"mode", wall.mode},
                     {"windows", windows}});
}

// Checks each value by itself but not how windows relate: source 3 with two different rows passes
// here and is caught by DesiredRows. An empty window list is valid, and PlanWall turns it into
// closing every shown window.
std::optional<DesiredWall> ParseDesiredWall(std::string_view text, std::string& error)
{
    try {
        const json document = ParseDocument(text);
        DesiredWall wall;
        wall.console = Text(document, "console", kDesiredNameMax);
        // The field is unsigned, but its values stop at INT64_MAX because Whole works in signed 64
        // bits.
        wall.serial = static_cast<uint64_t>(Whole(document, "serial", 0, INT64_MAX));
        wall.mode = static_cast<int32_t>(Whole(document, "mode", 0, 1000));
        for (const json& window : Array(document, "windows", kDesiredWindowsMax))
            wall.windows.push_back(ReadWindow(window));
        return wall;
    } catch (const Problem& problem) {
        error = problem.what;
        return std::nullopt;
    }
}

// The passwords stand readable in the returned text, so keep it out of logs and retained messages.
std::string FormatNodeCredentials(const std::vector<NodeCredential>& credentials)
{
    json list = json::array();
    for (const NodeCredential& credential : credentials)
        list.push_back(json{{"source", credential.source},
                            {"user", credential.user},
                            {"password", credential.password}});
    return Dump(json{{"credentials", list}});
}

// One bad entry refuses the whole list, so credentials are never taken in part. The error
// sentences name the field and its limit but not the value, which keeps a password out of them. An
// empty list is accepted, and a source listed twice stays twice, in the order of the document.
std::optional<std::vector<NodeCredential>> ParseNodeCredentials(std::string_view text,
                                                                std::string& error)
{
    try {
        const json document = ParseDocument(text);
        std::vector<NodeCredential> credentials;
        for (const json& value : Array(document, "credentials", kSourceCount)) {
            const json& object = Object(value, "a credential");
            NodeCredential credential;
            credential.source = static_cast<int>(Whole(object, "source", 0, kSourceCount - 1));
            credential.user = Text(object, "user", kDesiredNameMax);
            credential.password = Text(object, "password", kDesiredNameMax);
            credentials.push_back(std::move(credential));
        }
        return credentials;
    } catch (const Problem& problem) {
        error = problem.what;
        return std::nullopt;
    }
}
