#include "playback/gstreamer/GstFactory.h"

#include "playback/device/DeviceSource.gst.h"
#include "playback/gstreamer/AxrtpuScheme.gst.h"
#include "playback/gstreamer/GstGraph.gst.h"
#include "playback/gstreamer/VideoRenderer.gst.h"

namespace media {

namespace {

class GStreamerBackend : public Factory {
  public:
    GraphPtr CreateGraph(const CancellationPtr& cancel) override
    {
        return gstx::GstGraph::Create(cancel);
    }
    FilterPtr CreateVideoRenderer(const CancellationPtr&) override
    {
        return gstx::VideoRenderer::Create();
    }
    FilterPtr CreateDeviceSource(const CancellationPtr& cancel) override
    {
        return device::DeviceSource::Create(cancel);
    }
};

} // namespace

Factory& GStreamerFactory()
{
    static GStreamerBackend factory;
    gstx::RegisterAxrtpuScheme();
    return factory;
}

} // namespace media
