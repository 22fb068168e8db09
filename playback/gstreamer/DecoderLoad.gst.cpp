#include "playback/gstreamer/DecoderLoad.gst.h"

#include "playback/gstreamer/DebugCategory.gst.h"
#include "playback/gstreamer/GstUserData.gst.h"
#include "playback/gstreamer/Lateness.gst.h"
#include "playback/media/DecoderThreads.h"
#include "playback/media/LoadShedding.h"
#include "playback/media/NonReferencePicture.h"

#include <gst/video/gstvideodecoder.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace gstx {

namespace {

const StaticQuark kLoadQuark("pxw-decoder-load");

// Lives as long as the decoder (attached to it); the probe on its input
// holds a plain pointer.
struct DecoderLoad {
    media::RunningDecoders::Ticket running;
    std::shared_ptr<media::StreamHealth> health;
    Lateness lateness;

    std::mutex mutex; // guards what follows
    media::LoadShedding shedding;
    media::VideoCodec codec = media::VideoCodec::Other;
    media::NalFraming framing;
    // A picture was left out at key frames only: the next one to decode
    // must be a key frame.
    bool needKeyFrame = false;
};

bool HasProperty(GstElement* element, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

void OnFormat(GstElement* decoder, DecoderLoad& load, GstCaps* caps)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* name = gst_structure_get_name(s);
    media::VideoCodec codec = media::VideoCodec::Other;
    if (std::strcmp(name, "video/x-h264") == 0)
        codec = media::VideoCodec::H264;
    else if (std::strcmp(name, "video/x-h265") == 0)
        codec = media::VideoCodec::H265;
    media::NalFraming framing;
    const char* format = gst_structure_get_string(s, "stream-format");
    framing.startCodes = format && std::strcmp(format, "byte-stream") == 0;
    if (!framing.startCodes) {
        const GValue* record = gst_structure_get_value(s, "codec_data");
        GstBuffer* buffer = record && G_VALUE_HOLDS(record, GST_TYPE_BUFFER)
                                ? gst_value_get_buffer(record)
                                : nullptr;
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            framing.lengthSize = media::NalLengthSize(codec, map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
    {
        std::lock_guard<std::mutex> lock(load.mutex);
        load.codec = codec;
        load.framing = framing;
    }

    int width = 0, height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    if (!HasProperty(decoder, "max-threads"))
        return;
    const int threads = media::DecoderThreadsFor(media::RunningDecoders::Count(), width, height,
                                                 std::thread::hardware_concurrency());
    g_object_set(decoder, "max-threads", threads, nullptr);
    GST_CAT_INFO_OBJECT(PXW_CAT, decoder, "%dx%d among %d decoders: %d thread(s)", width, height,
                        media::RunningDecoders::Count(), threads);
}

bool IsNonReference(GstBuffer* buffer, media::VideoCodec codec, media::NalFraming framing)
{
    GstMapInfo map;
    if (codec == media::VideoCodec::Other || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const bool nonReference = media::IsNonReferencePicture(codec, framing, map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    return nonReference;
}

// Decides whether a picture reaches the decoder.
GstPadProbeReturn OnPicture(GstElement* decoder, DecoderLoad& load, GstBuffer* buffer)
{
    const std::optional<GstClockTimeDiff> late = load.lateness.Of(decoder, buffer);
    const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    media::ShedLevel before, level;
    media::VideoCodec codec;
    media::NalFraming framing;
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(load.mutex);
        before = load.shedding.Level();
        level = late ? load.shedding.Sample(std::chrono::steady_clock::now(),
                                            std::chrono::milliseconds(*late / GST_MSECOND))
                     : before;
        if (level == media::ShedLevel::KeyFramesOnly && !key)
            load.needKeyFrame = true;
        else if (key)
            load.needKeyFrame = false;
        drop = load.needKeyFrame;
        codec = load.codec;
        framing = load.framing;
    }
    if (level != before) {
        GST_CAT_INFO_OBJECT(PXW_CAT, decoder, "%" GST_STIME_FORMAT " late: %s",
                            GST_STIME_ARGS(late.value_or(0)), media::ShedLevelName(level));
        if (load.health)
            load.health->ReportShedLevel(level);
    }
    if (!drop && level == media::ShedLevel::NonReference)
        drop = IsNonReference(buffer, codec, framing);
    if (!drop)
        return GST_PAD_PROBE_OK;
    if (load.health)
        load.health->CountShed();
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn OnInput(GstPad* pad, GstPadProbeInfo* info, gpointer)
{
    GstElement* decoder = GST_PAD_PARENT(pad);
    DecoderLoad* load = decoder ? AttachedTo<DecoderLoad>(decoder, kLoadQuark.Get()) : nullptr;
    if (!load)
        return GST_PAD_PROBE_OK;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        return OnPicture(decoder, *load, GST_PAD_PROBE_INFO_BUFFER(info));
    if (GstEvent* event = gst_pad_probe_info_get_event(info)) {
        load->lateness.OnEvent(event);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            OnFormat(decoder, *load, caps);
        }
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

void ManageDecoderLoad(GstElement* decoder, std::shared_ptr<media::StreamHealth> health)
{
    if (!GST_IS_VIDEO_DECODER(decoder) || AttachedTo<DecoderLoad>(decoder, kLoadQuark.Get()))
        return;
    AttachNew<DecoderLoad>(decoder, kLoadQuark.Get());
    AttachedTo<DecoderLoad>(decoder, kLoadQuark.Get())->health = std::move(health);
    GstPad* input = gst_element_get_static_pad(decoder, "sink");
    if (!input)
        return;
    gst_pad_add_probe(input,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                   GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      OnInput, nullptr, nullptr);
    gst_object_unref(input);
}

} // namespace gstx
