#include "playback/gstreamer/GstFactory.h"

#include "playback/device/DeviceSource.gst.h"
#include "playback/gstreamer/AxrtpuScheme.gst.h"
#include "playback/gstreamer/DebugCategory.gst.h"
#include "playback/gstreamer/GstGraph.gst.h"
#include "playback/gstreamer/VideoRenderer.gst.h"

GST_DEBUG_CATEGORY_STATIC(pxw_debug);

namespace gstx {

GstDebugCategory* DebugCategory()
{
    // Once, whichever thread logs first.
    static GstDebugCategory* const category = [] {
        GST_DEBUG_CATEGORY_INIT(pxw_debug, "pxw", 0, "PXW Manager's media backend");
        return pxw_debug;
    }();
    return category;
}

} // namespace gstx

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
    gstx::DebugCategory();
    return factory;
}

} // namespace media
