#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>

// The device source's protocol codes as data: for each code the transport,
// the default port and the URL template. Read from "protocols.txt" in the
// working directory so integrators can adapt paths to their firmware without
// rebuilding. One protocol per line:
//
//   code  transport  default-port  url-template  [sub-stream-template]
//
// The optional second template names the device's low-resolution stream
// (most cameras serve one beside the main stream), played where a small tile
// shows the device. transport is one of rtsp (RTP interleaved over the RTSP connection),
// rtsp-udp (RTP over UDP), http-mjpeg (multipart JPEG over HTTP) or udp-ts
// (MPEG transport stream over UDP, unicast or multicast). The template may use
// {ip}, {port} and {channel}. Lines starting with # and blank lines are
// skipped; malformed lines are skipped too, never fatal.

namespace device {

enum class Transport { Rtsp, RtspUdp, HttpMjpeg, UdpTs };

struct ProtocolEntry {
    uint32_t code = 0;
    Transport transport = Transport::Rtsp;
    uint16_t defaultPort = 0;
    std::string urlTemplate;
    // The low-resolution stream's template; empty when the device has none.
    std::string subStreamTemplate;
};

class ProtocolTable {
  public:
    // Later lines for a code already seen are ignored.
    static ProtocolTable Parse(std::istream& in);
    static ProtocolTable ParseText(const std::string& text);
    // An empty table when the file cannot be read.
    static ProtocolTable Load(const std::string& path);

    // Null when the code has no entry.
    const ProtocolEntry* Find(uint32_t code) const;
    size_t Size() const { return m_entries.size(); }

  private:
    std::map<uint32_t, ProtocolEntry> m_entries;
};

// False for names other than the four transports above.
bool ParseTransport(const std::string& name, Transport& transport);

// The template a Connect expands: the sub-stream's when it is asked for and
// the entry has one, else the main stream's.
const std::string& UrlTemplateFor(const ProtocolEntry& entry, bool subStream);

// Replaces {ip}, {port} and {channel}; other text, including unknown
// placeholders, is kept as it is.
std::string ExpandUrlTemplate(const std::string& urlTemplate, const std::string& ip, int port,
                              int channel);

// Dotted text of an IPv4 address held in network byte order.
std::string FormatIpv4(uint32_t networkOrder);

// True for 224.0.0.0/4.
bool IsMulticastIpv4(uint32_t networkOrder);

} // namespace device
