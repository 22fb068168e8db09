// Commands from the bus as the console reads them: each well-formed command
// with what it asks, and each malformed one with its refusal, its id still
// echoed where it could be read.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "bus/BusCommand.h"

namespace {

// Feeds payloads to ReadBusCommand, row by row from tables, and compares what comes back. A read
// yields either a command or an error text, with the id kept as JSON text in both cases. Good rows
// compare the fields of the command, including what a field holds when the payload leaves it out;
// bad rows compare the refusal word for word. The last test checks BusReply, which writes that id
// text into a reply as it stands.
struct Good {
    const char* payload;
    BusCommandKind kind;
    // A field the command does not carry is expected as -1 for source, because source 0 exists,
    // and as 0 for panel, monitor and cell, which count from 1.
    int source, panel, monitor, cell, seconds;
    const char* name;
    // JSON text, not the plain value: 7 stays 7, the text a1 keeps its quotes, and a payload
    // without an id gives null.
    const char* id;
};

TEST(BusCommand, ReadsEveryCommandWithWhatItAsks)
{
    // Some rows sit on the upper limits: panel 16, source 63, monitor 4 and 3600 seconds are still
    // taken. An alarm without seconds gets kAlarmSecondsDefault; for the other commands seconds
    // stays 0.
    const Good cases[] = {
        {R"({"do":"play","source":5,"panel":2,"id":7})", BusCommandKind::Play, 5, 2, 0, 0, 0, "",
         "7"},
        {R"({"do":"play","source":0,"monitor":2,"cell":6,"id":"a1"})", BusCommandKind::Play, 0, 0,
         2, 6, 0, "", "\"a1\""},
        {R"({"do":"stop","panel":16})", BusCommandKind::Stop, -1, 16, 0, 0, 0, "", "null"},
        {R"({"do":"stop","monitor":1,"cell":1})", BusCommandKind::Stop, -1, 0, 1, 1, 0, "", "null"},
        {R"({"do":"preset","name":"Night shift"})", BusCommandKind::Preset, -1, 0, 0, 0, 0,
         "Night shift", "null"},
        {R"({"do":"clear-wall","id":1.5})", BusCommandKind::ClearWall, -1, 0, 0, 0, 0, "", "1.5"},
        {R"({"do":"sequence","name":"Gates","monitor":1,"cell":2})", BusCommandKind::Sequence, -1,
         0, 1, 2, 0, "Gates", "null"},
        {R"({"do":"tour","name":"Day"})", BusCommandKind::Tour, -1, 0, 0, 0, 0, "Day", "null"},
        {R"({"do":"tour-stop"})", BusCommandKind::TourStop, -1, 0, 0, 0, 0, "", "null"},
        {R"({"do":"alarm","source":63,"monitor":4,"seconds":3600,"from":"door 3"})",
         BusCommandKind::Alarm, 63, 0, 4, 0, 3600, "", "null"},
        {R"({"do":"alarm","source":1,"monitor":1})", BusCommandKind::Alarm, 1, 0, 1, 0,
         kAlarmSecondsDefault, "", "null"},
        {R"({"do":"alarm-clear"})", BusCommandKind::AlarmClear, -1, 0, 0, 0, 0, "", "null"},
        {R"({"do":"alarm-clear","monitor":3})", BusCommandKind::AlarmClear, -1, 0, 3, 0, 0, "",
         "null"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.payload);
        const BusCommandRead read = ReadBusCommand(c.payload);
        // Must be an ASSERT: the next line dereferences the optional, which is undefined when the
        // read was refused. A failure here ends the test, so the rows after it do not run.
        ASSERT_TRUE(read.command) << read.error;
        const BusCommand& command = *read.command;
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.source, c.source);
        EXPECT_EQ(command.target.panel, c.panel);
        EXPECT_EQ(command.target.monitor, c.monitor);
        EXPECT_EQ(command.target.cell, c.cell);
        EXPECT_EQ(command.seconds, c.seconds);
        EXPECT_EQ(command.name, c.name);
        EXPECT_EQ(command.id, c.id);
    }
    const BusCommandRead from = ReadBusCommand(R"({"do":"clear-wall","from":"SCADA","mode":2})");
    ASSERT_TRUE(from.command);
    EXPECT_EQ(from.command->from, "SCADA");
    EXPECT_EQ(from.command->mode, 2);
}

struct Bad {
    // A std::string because some payloads are joined at run time; a const char* into such a
    // temporary would dangle once the table is built.
    std::string payload;
    const char* error;
    const char* id;
};

TEST(BusCommand, RefusesWhatIsMalformedAndSaysWhy)
{
    // The expected texts fix the order of the checks: 4097 spaces are refused for their size, so
    // the length is checked before parsing, and 20 nested arrays for their depth, not for being no
    // object. Whole numbers go by their JSON type, so 5.0 is refused. 18446744073709551615 is 2^64
    // - 1, which would wrap to -1 in a signed 64-bit integer. A misspelt field such as sorce is
    // refused, not ignored.
    const Bad cases[] = {
        {"", "not JSON", "null"},
        {"{\"do\":\"play\"", "not JSON", "null"},
        {"play 5 on 2", "not JSON", "null"},
        {"[1,2]", "not a JSON object", "null"},
        {"\"play\"", "not a JSON object", "null"},
        {"{\"do\":\"pl\xff\"}", "not JSON", "null"},
        {std::string(20, '[') + std::string(20, ']'), "nested too deeply", "null"},
        {std::string(kBusCommandMax + 1, ' '), "too large (at most 4096 bytes)", "null"},
        {R"({"id":3})", "\"do\" is missing", "3"},
        {R"({"do":5,"id":3})", "\"do\" must be text", "3"},
        {R"({"do":"dance","id":"x"})", "unknown command \"dance\"", "\"x\""},
        {R"({"do":"play","panel":1,"id":4})", "\"source\" is missing", "4"},
        {R"({"do":"play","source":"5","panel":1})", "\"source\" must be a whole number", "null"},
        {R"({"do":"play","source":5.0,"panel":1})", "\"source\" must be a whole number", "null"},
        {R"({"do":"play","source":true,"panel":1})", "\"source\" must be a whole number", "null"},
        {R"({"do":"play","source":64,"panel":1})", "\"source\" must be 0..63", "null"},
        {R"({"do":"play","source":-1,"panel":1})", "\"source\" must be 0..63", "null"},
        {R"({"do":"play","source":18446744073709551615,"panel":1})", "\"source\" must be 0..63",
         "null"},
        {R"({"do":"play","source":1})", "give \"panel\", or \"monitor\" and \"cell\"", "null"},
        {R"({"do":"play","source":1,"panel":1,"monitor":1,"cell":1})",
         "give \"panel\", or \"monitor\" and \"cell\", not both", "null"},
        {R"({"do":"play","source":1,"monitor":1})", "\"cell\" is missing", "null"},
        {R"({"do":"play","source":1,"panel":17})", "\"panel\" must be 1..16", "null"},
        {R"({"do":"play","source":1,"panel":0})", "\"panel\" must be 1..16", "null"},
        {R"({"do":"play","source":1,"monitor":5,"cell":1})", "\"monitor\" must be 1..4", "null"},
        {R"({"do":"play","source":1,"monitor":1,"cell":17})", "\"cell\" must be 1..16", "null"},
        {R"({"do":"play","source":1,"panel":1,"sorce":2})", "unknown field \"sorce\"", "null"},
        {R"({"do":"preset"})", "\"name\" is missing", "null"},
        {R"({"do":"preset","name":""})", "\"name\" is empty", "null"},
        {R"({"do":"preset","name":["a"]})", "\"name\" must be text", "null"},
        {R"({"do":"preset","name":")" + std::string(256, 'n') + "\"}",
         "\"name\" is too long (at most 255 bytes)", "null"},
        {R"({"do":"alarm","source":1,"monitor":1,"seconds":0})", "\"seconds\" must be 1..3600",
         "null"},
        {R"({"do":"alarm","source":1})", "\"monitor\" is missing", "null"},
        {R"({"do":"alarm","source":1,"monitor":1,"from":7})", "\"from\" must be text", "null"},
        {R"({"do":"clear-wall","mode":-1})", "\"mode\" must be 0..2147483647", "null"},
        {R"({"do":"clear-wall","id":{"a":1}})", "\"id\" must be text or a number", "null"},
        {R"({"do":"clear-wall","id":")" + std::string(129, 'i') + "\"}",
         "\"id\" is too long (at most 128 bytes)", "null"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 80));
        const BusCommandRead read = ReadBusCommand(c.payload);
        EXPECT_FALSE(read.command);
        EXPECT_EQ(read.error, c.error);
        // The id is compared for refusals too, so that a sender can match an error to its command
        // even when "do" is missing. An id that is itself malformed comes back as null.
        EXPECT_EQ(read.id, c.id);
    }
}

TEST(BusCommand, APlayOrAnAlarmMayBringItsSourcesRowAsADesiredWallWritesIt)
{
    // The row as a console writes it into a node's desired wall.
    DesiredSource camera;
    // Has to equal the source in the payloads below, since a row with another number is refused.
    camera.number = 5;
    camera.type = 18;
    camera.address = "rtsp://127.0.0.1:8554/gate";
    camera.name = "Gate north";
    DesiredWall wall;
    DesiredWindow window;
    window.rect = {0, 0, 640, 480};
    window.source = camera;
    wall.windows.push_back(window);
    const std::string written = FormatDesiredWall(wall);
    // Relies on the writer putting no space after the colon. The text looked for is 10 characters
    // long, with its brace at offset 9.
    const size_t at = written.find("\"source\":{");
    ASSERT_NE(at, std::string::npos) << written;
    // Runs from the opening brace to the first closing one inclusive: with at = 20 and the closing
    // brace at 99, the length is 99 - 29 + 1 = 71. This works while the row has no nested object
    // and no closing brace in its texts.
    const std::string row = written.substr(at + 9, written.find('}', at) - (at + 9) + 1);

    for (const std::string& payload :
         {R"({"do":"play","source":5,"monitor":1,"cell":1,"row":)" + row + "}",
          R"({"do":"alarm","source":5,"monitor":2,"from":"pc-1","row":)" + row + "}"}) {
        const BusCommandRead read = ReadBusCommand(payload);
        ASSERT_TRUE(read.command) << payload << ": " << read.error;
        ASSERT_TRUE(read.command->row);
        EXPECT_EQ(*read.command->row, camera);
    }
    EXPECT_FALSE(ReadBusCommand(R"({"do":"play","source":5,"panel":1})").command->row);

    // Faults inside the row carry the prefix "row":, while a stop, which takes no row, reports it
    // as an unknown field. The overlong address of 2049 bytes still fits the 4096 bytes of a
    // command, so it is the address limit that refuses it.
    const Bad cases[] = {
        {R"({"do":"play","source":5,"panel":1,"row":[]})", "\"row\" must be a JSON object", "null"},
        {R"({"do":"play","source":5,"panel":1,"row":{"number":4,"type":18,"address":"x"}})",
         "\"row\" is the row of source 4, not of source 5", "null"},
        {R"({"do":"play","source":5,"panel":1,"row":{"number":5,"type":18}})",
         "\"row\": \"address\" is missing", "null"},
        {R"({"do":"play","source":5,"panel":1,"row":{"number":5,"address":"x"}})",
         "\"row\": \"type\" is missing", "null"},
        {R"({"do":"alarm","source":5,"monitor":1,"row":{"number":5,"type":2,"address":"x","user":"u"}})",
         "\"row\": unknown field \"user\"", "null"},
        {R"({"do":"stop","panel":1,"row":{"number":5,"type":18,"address":"x"}})",
         "unknown field \"row\"", "null"},
        {R"({"do":"play","source":5,"panel":1,"row":{"number":5,"type":18,"address":")" +
             std::string(kDesiredAddressMax + 1, 'a') + "\"}}",
         "\"row\": \"address\" is too long (at most 2048 bytes)", "null"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.payload.substr(0, 100));
        const BusCommandRead read = ReadBusCommand(c.payload);
        EXPECT_FALSE(read.command);
        EXPECT_EQ(read.error, c.error);
    }
}

TEST(BusCommand, AWallTileOrAnAlarmMayNameTheNodeItIsOn)
{
    // A node name may hold '-', '_' and '.', and a missing node reads as empty text. An alarm can
    // name a node with a monitor and no cell.
    const struct {
        const char* payload;
        const char* node;
    } good[] = {
        {R"({"do":"play","source":0,"node":"pc-2","monitor":1,"cell":1})", "pc-2"},
        {R"({"do":"stop","node":"pc_3.lan","monitor":4,"cell":16})", "pc_3.lan"},
        {R"({"do":"sequence","name":"Gates","node":"n1","monitor":2,"cell":3})", "n1"},
        {R"({"do":"alarm","source":7,"node":"pc-2","monitor":2,"seconds":9})", "pc-2"},
        {R"({"do":"play","source":0,"monitor":1,"cell":1})", ""},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.payload);
        const BusCommandRead read = ReadBusCommand(c.payload);
        ASSERT_TRUE(read.command) << read.error;
        EXPECT_EQ(read.command->target.node, c.node);
    }
    // An empty node is refused like a malformed one, not read as missing. A panel cannot go with a
    // node, and a preset does not know the field at all.
    const struct {
        const char* payload;
        const char* error;
    } bad[] = {
        {R"({"do":"play","source":0,"node":"pc-2","panel":1})",
         R"(a node's tile is a "monitor" and "cell", not a "panel")"},
        {R"({"do":"play","source":0,"node":"pc/2","monitor":1,"cell":1})",
         R"("node" must be a node name (letters, digits, '-', '_', '.'))"},
        {R"({"do":"play","source":0,"node":"","monitor":1,"cell":1})",
         R"("node" must be a node name (letters, digits, '-', '_', '.'))"},
        {R"({"do":"stop","node":7,"monitor":1,"cell":1})", R"("node" must be text)"},
        {R"({"do":"preset","name":"Night","node":"pc-2"})", R"(unknown field "node")"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.payload);
        const BusCommandRead read = ReadBusCommand(c.payload);
        EXPECT_FALSE(read.command);
        EXPECT_EQ(read.error, c.error);
    }
}

TEST(BusCommand, RepliesAreJsonThatEchoesTheId)
{
    // The first argument is JSON text and goes in without added quotes, so 7 stays a number. An
    // empty error means success and leaves out the error field.
    EXPECT_EQ(BusReply("7", ""), R"({"id":7,"ok":true})");
    EXPECT_EQ(BusReply("\"a\"", "no preset \"x\""),
              R"({"id":"a","ok":false,"error":"no preset \"x\""})");
    // Whatever an error quotes stays one valid JSON document.
    const std::string reply = BusReply("null", "unknown command \"\x01\xff\"");
    // The false turns off exceptions: a broken reply comes back as a discarded value, which the
    // next line catches. To parse, the reply must escape the control character and must not pass
    // on the byte 0xff, which is never valid in UTF-8.
    const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << reply;
    EXPECT_FALSE(parsed["ok"].get<bool>());
    EXPECT_TRUE(parsed["id"].is_null());
}

} // namespace
