#pragma once

#include "playback/device/ProtocolTable.h"
#include "playback/gstreamer/GstRef.gst.h"

#include <string>
#include <vector>

namespace device {

// The elements that reach one device over its transport, not yet in a bin.
// `output` is the element whose (dynamic) source pads carry the device's
// streams; the elements are listed upstream first, to be linked in that
// order once they are in a bin.
struct DeviceChain {
    std::vector<gstx::ElementRef> elements;
    GstElement* output = nullptr;
};

// rtspsrc for rtsp (RTP over TCP only) / rtsp-udp (RTP over UDP, or TCP
// when the server refuses UDP); souphttpsrc ! multipartdemux for http-mjpeg;
// udpsrc ! tsdemux for udp-ts (a multicast group is joined, any other
// address listens on the port on every interface). Empty when an element is
// missing. `ipv4` is the device's address in network byte order.
DeviceChain BuildDeviceChain(Transport transport, const std::string& url, uint32_t ipv4);

} // namespace device
