#pragma once

// The first `count` sources pointed at dead cameras, so that every road of
// a network source (RTSP and HTTP MJPEG device roads, a stream URL, an HTTP
// "file") meets every kind of dead port in `deadPorts` in turn: one that
// refuses, one that accepts and never answers, one where nothing listens.

#include <string>

#include "app/Globals.wx.h"
#include "sources/SourceTable.h"

inline void PointSourcesAtDeadCameras(int count, const int (&deadPorts)[3])
{
    for (int n = 0; n < count; ++n) {
        SourceEntry& row = (*g_sourceTable)[n];
        row.used = 1;
        row.channel = 0;
        const std::string hostPort = "127.0.0.1:" + std::to_string(deadPorts[n % 3]);
        switch (n % 4) {
        case 0:
            row.type = 0; // "N/A": RTSP
            row.address = hostPort;
            break;
        case 1:
            row.type = 6; // "D-Link DCS-900 (camera)": HTTP MJPEG
            row.address = hostPort;
            break;
        case 2:
            row.type = SourceTypeStreamUrl;
            row.address = hostPort;
            break;
        default:
            row.type = SourceTypeLocalFile;
            row.address = "http://" + hostPort + "/clip.mp4";
        }
    }
}
