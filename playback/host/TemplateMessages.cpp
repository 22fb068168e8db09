#include "playback/host/TemplateMessages.h"

#include "playback/host/HostWire.h"

namespace host {

namespace {

// Apart from the kinds of a stream host's messages (below 100 and from
// 100), so that neither is ever taken for the other.
enum Kind : uint32_t {
    kForkHost = 50,
    kTemplateReady = 200,
    kHostForked = 201,
    kForkRefused = 202,
    kHostEnded = 203,
};

std::vector<uint8_t> Finish(const WireWriter& writer)
{
    return writer.Fits() ? writer.Bytes() : std::vector<uint8_t>();
}

struct ReportEncoder {
    std::vector<uint8_t> operator()(const TemplateReady&) const
    {
        return Finish(WireWriter(kTemplateReady));
    }
    std::vector<uint8_t> operator()(const HostForked& m) const
    {
        return Finish(WireWriter(kHostForked).I32(m.pid));
    }
    std::vector<uint8_t> operator()(const ForkRefused& m) const
    {
        return Finish(WireWriter(kForkRefused).Text(m.why));
    }
    std::vector<uint8_t> operator()(const HostEnded& m) const
    {
        return Finish(WireWriter(kHostEnded).I32(m.pid).Bool(m.signalled).I32(m.code));
    }
};

template <typename Variant, typename Message>
std::optional<Variant> IfWhole(bool read, const WireReader& r, Message m)
{
    if (!read || !r.Complete())
        return std::nullopt;
    return Variant(std::move(m));
}

} // namespace

std::vector<uint8_t> Encode(const TemplateRequest&)
{
    return Finish(WireWriter(kForkHost));
}

std::vector<uint8_t> Encode(const TemplateReport& message)
{
    return std::visit(ReportEncoder{}, message);
}

std::optional<TemplateRequest> DecodeTemplateRequest(const uint8_t* data, size_t size)
{
    if (size > kMaxMessageBytes)
        return std::nullopt;
    WireReader r(data, size);
    uint32_t kind = 0;
    if (!r.U32(kind) || kind != kForkHost)
        return std::nullopt;
    return IfWhole<TemplateRequest>(true, r, ForkHost{});
}

std::optional<TemplateReport> DecodeTemplateReport(const uint8_t* data, size_t size)
{
    using M = TemplateReport;
    if (size > kMaxMessageBytes)
        return std::nullopt;
    WireReader r(data, size);
    uint32_t kind = 0;
    if (!r.U32(kind))
        return std::nullopt;
    switch (kind) {
    case kTemplateReady:
        return IfWhole<M>(true, r, TemplateReady{});
    case kHostForked: {
        HostForked m;
        const bool read = r.I32(m.pid) && m.pid > 0;
        return IfWhole<M>(read, r, m);
    }
    case kForkRefused: {
        ForkRefused m;
        const bool read = r.Text(m.why);
        return IfWhole<M>(read, r, std::move(m));
    }
    case kHostEnded: {
        HostEnded m;
        const bool read = r.I32(m.pid) && m.pid > 0 && r.Bool(m.signalled) && r.I32(m.code);
        return IfWhole<M>(read, r, m);
    }
    }
    return std::nullopt;
}

} // namespace host
