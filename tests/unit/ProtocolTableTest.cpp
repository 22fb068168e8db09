#include "playback/device/ProtocolTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using device::ProtocolTable;
using device::Transport;

namespace {

std::string ShippedTablePath()
{
    const char* root = std::getenv("PXW_SOURCE_DIR");
    return std::string(root ? root : ".") + "/resources/protocols.txt";
}

} // namespace

TEST(ProtocolTable, ParsesFieldsAndSkipsCommentsAndBlankLines)
{
    ProtocolTable table = ProtocolTable::ParseText("# header\n"
                                                   "\n"
                                                   "   # indented comment\n"
                                                   "2 rtsp 554 rtsp://{ip}:{port}/a\n"
                                                   "3\thttp-mjpeg\t80\thttp://{ip}/v # note\r\n"
                                                   "18 udp-ts 1234 udp://{ip}:{port}\n");
    ASSERT_EQ(table.Size(), 3u);
    const device::ProtocolEntry* axis = table.Find(2);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->transport, Transport::Rtsp);
    EXPECT_EQ(axis->defaultPort, 554);
    EXPECT_EQ(axis->urlTemplate, "rtsp://{ip}:{port}/a");
    ASSERT_NE(table.Find(3), nullptr);
    EXPECT_EQ(table.Find(3)->transport, Transport::HttpMjpeg);
    EXPECT_EQ(table.Find(3)->urlTemplate, "http://{ip}/v");
    EXPECT_EQ(table.Find(18)->transport, Transport::UdpTs);
    EXPECT_EQ(table.Find(0), nullptr);
}

TEST(ProtocolTable, ASecondTemplateNamesTheSubStream)
{
    ProtocolTable table = ProtocolTable::ParseText(
        "2 rtsp 554 rtsp://{ip}:{port}/axis-media/media.amp "
        "rtsp://{ip}:{port}/axis-media/media.amp?resolution=640x360 # sub-stream\n"
        "7 rtsp 554 rtsp://{ip}:{port}/live.sdp\n");
    ASSERT_NE(table.Find(2), nullptr);
    EXPECT_EQ(table.Find(2)->urlTemplate, "rtsp://{ip}:{port}/axis-media/media.amp");
    EXPECT_EQ(table.Find(2)->subStreamTemplate,
              "rtsp://{ip}:{port}/axis-media/media.amp?resolution=640x360");
    ASSERT_NE(table.Find(7), nullptr);
    EXPECT_EQ(table.Find(7)->subStreamTemplate, "");
}

TEST(ProtocolTable, SkipsMalformedLinesAndKeepsTheFirstOfDuplicates)
{
    const char* lines[] = {
        "5 rtsp 554",                            // no template
        "5 rtsp 554 rtsp://x extra",             // a second template that is no URL
        "5 rtsp 554 rtsp://x rtsp://y rtsp://z", // one word too many
        "x rtsp 554 rtsp://x",                   // code not a number
        "-1 rtsp 554 rtsp://x",                  // negative code
        "4294967296 rtsp 554 rtsp://x",          // code out of range
        "5 smtp 25 smtp://x",                    // unknown transport
        "5 rtsp 0 rtsp://x",                     // port 0
        "5 rtsp 65536 rtsp://x",                 // port out of range
        "5 rtsp 80a rtsp://x",                   // port with trailing text
        "5 RTSP 554 rtsp://x",                   // transports are lower case
    };
    for (const char* line : lines)
        EXPECT_EQ(ProtocolTable::ParseText(line).Size(), 0u) << line;

    ProtocolTable table = ProtocolTable::ParseText("7 rtsp 554 rtsp://first\n"
                                                   "7 rtsp-udp 555 rtsp://second\n");
    ASSERT_NE(table.Find(7), nullptr);
    EXPECT_EQ(table.Find(7)->urlTemplate, "rtsp://first");
    EXPECT_EQ(table.Find(4294967295u), nullptr);
}

TEST(ProtocolTable, SurvivesHostileContent)
{
    std::string hostile(10000, 'x');
    hostile += "\n2 rtsp 554 rtsp://ok\n";
    hostile += std::string("\0\xff\n", 3);
    ProtocolTable table = ProtocolTable::ParseText(hostile);
    ASSERT_NE(table.Find(2), nullptr);
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(ProtocolTable::Load("/nonexistent/protocols.txt").Size(), 0u);
}

TEST(ProtocolTable, ShippedTableCoversEveryCodeTheWorkerHandsOver)
{
    ProtocolTable table = ProtocolTable::Load(ShippedTablePath());
    for (uint32_t code :
         {0u, 2u, 3u, 4u, 7u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u}) {
        const device::ProtocolEntry* entry = table.Find(code);
        ASSERT_NE(entry, nullptr) << "code " << code;
        EXPECT_NE(entry->urlTemplate.find("{ip}"), std::string::npos) << "code " << code;
    }
    EXPECT_EQ(table.Find(0)->transport, Transport::Rtsp);
    EXPECT_EQ(table.Find(18)->transport, Transport::UdpTs);
}

TEST(ExpandUrlTemplate, ReplacesEveryPlaceholderAndKeepsOtherText)
{
    struct Case {
        const char* tmpl;
        int port, channel;
        const char* expected;
    } cases[] = {
        {"rtsp://{ip}:{port}/ch{channel}", 554, 3, "rtsp://10.1.2.3:554/ch3"},
        {"{ip}{ip}", 1, 1, "10.1.2.310.1.2.3"},
        {"http://{ip}/{unknown}/{port", 80, 0, "http://10.1.2.3/{unknown}/{port"},
        {"x?c={channel}", 1, -2, "x?c=-2"},
        {"", 1, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device::ExpandUrlTemplate(c.tmpl, "10.1.2.3", c.port, c.channel), c.expected)
            << c.tmpl;
}

TEST(FormatIpv4, WritesNetworkOrderAsDottedText)
{
    EXPECT_EQ(device::FormatIpv4(inet_addr("10.1.2.3")), "10.1.2.3");
    EXPECT_EQ(device::FormatIpv4(inet_addr("127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(device::FormatIpv4(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_TRUE(device::IsMulticastIpv4(inet_addr("239.1.2.3")));
    EXPECT_TRUE(device::IsMulticastIpv4(inet_addr("224.0.0.1")));
    EXPECT_FALSE(device::IsMulticastIpv4(inet_addr("10.1.2.3")));
    EXPECT_FALSE(device::IsMulticastIpv4(inet_addr("240.0.0.1")));
}
