#include "playback/gstreamer/VideoRenderer.gst.h"

#include <gst/video/videooverlay.h>

namespace gstx {

namespace {

GQuark WindowQuark()
{
    static const GQuark quark = g_quark_from_static_string("pxw-window-handle");
    return quark;
}

ElementRef MakeSink()
{
    for (const char* factory : {"ximagesink", "xvimagesink"}) {
        ElementRef sink = MakeElement(factory, "sink");
        if (sink && GST_IS_VIDEO_OVERLAY(sink.get()))
            return sink;
    }
    return ElementRef();
}

} // namespace

std::shared_ptr<VideoRenderer> VideoRenderer::Create()
{
    ElementRef bin = ElementRef::Sink(gst_bin_new(nullptr));
    ElementRef scale = MakeElement("videoscale");
    ElementRef convert = MakeElement("videoconvert");
    ElementRef sink = MakeSink();
    if (!bin || !convert || !scale || !sink)
        return nullptr;
    // Scale first, while the picture is still YUV: a tile is mostly smaller
    // than the stream, so the conversion to the sink's RGB then works on
    // fewer pixels (and on 1.5 bytes a pixel instead of 4 while scaling).
    // Fill the window like a renderer given the window's rectangle:
    // stretched, no borders of its own. Bilinear, one thread: with many
    // tiles on few cores, extra threads per tile only add switching.
    g_object_set(scale.get(), "add-borders", FALSE, "method", 1 /* bilinear */, "n-threads", 1u,
                 nullptr);
    // Ordered dithering towards 8-bit RGB only adds a pattern and work.
    g_object_set(convert.get(), "dither", 0 /* none */, "n-threads", 1u, nullptr);
    g_object_set(sink.get(), "force-aspect-ratio", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(bin.get()), scale.get(), convert.get(), sink.get(), nullptr);
    if (!gst_element_link_many(scale.get(), convert.get(), sink.get(), nullptr))
        return nullptr;
    PadRef target = PadRef::Adopt(gst_element_get_static_pad(scale.get(), "sink"));
    GstPad* ghost = gst_ghost_pad_new("sink", target.get());
    if (!ghost || !gst_element_add_pad(bin.get(), ghost))
        return nullptr;
    return std::shared_ptr<VideoRenderer>(new VideoRenderer(bin, sink));
}

bool VideoRenderer::EnumPins(std::vector<media::PinPtr>& pins)
{
    pins.clear();
    return true;
}

std::shared_ptr<media::RendererConfig> VideoRenderer::QueryRendererConfig()
{
    return std::shared_ptr<media::RendererConfig>(shared_from_this(), this);
}

std::shared_ptr<media::WindowlessControl> VideoRenderer::QueryWindowlessControl()
{
    return std::shared_ptr<media::WindowlessControl>(shared_from_this(), this);
}

media::Result VideoRenderer::SetRenderingMode(media::RenderingMode mode)
{
    return mode == media::RenderingMode::Windowless ? media::Result::Ok : media::Result::Failed;
}

media::Result VideoRenderer::SetVideoClippingWindow(media::NativeWindow window)
{
    g_object_set_qdata(G_OBJECT(m_sink.get()), WindowQuark(), reinterpret_cast<gpointer>(window));
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(m_sink.get()), window);
    return media::Result::Ok;
}

media::Result VideoRenderer::SetVideoPosition(const media::Rect& destination)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_position = destination;
    return media::Result::Ok;
}

media::Rect VideoRenderer::VideoPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_position;
}

void VideoRenderer::RepaintVideo()
{
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(m_sink.get()));
}

bool HandleWindowRequest(GstMessage* message)
{
    if (!gst_is_video_overlay_prepare_window_handle_message(message))
        return false;
    GstObject* source = GST_MESSAGE_SRC(message);
    auto window = reinterpret_cast<guintptr>(g_object_get_qdata(G_OBJECT(source), WindowQuark()));
    if (window && GST_IS_VIDEO_OVERLAY(source))
        gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(source), window);
    return true;
}

} // namespace gstx
