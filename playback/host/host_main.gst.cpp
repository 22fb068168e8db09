// pxw-stream-host: plays one stream of one console tile, in a process of its
// own, behind a sandbox. The console starts it with the socket of their pair
// as descriptor 3, the counters page as descriptor 4 and its own process id
// as the only argument; the rest comes in the start record. With the
// argument "template" after the id, it plays nothing: it loads what every
// stream needs and forks the console's hosts (ForkingTemplate.h), each of
// which goes on from there as a host started by itself would.

#include <gst/gst.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/AllocatorTuning.h"
#include "playback/device/GstFactory.h"
#include "playback/gst/glib/DebugLog.gst.h"
#include "playback/gst/render/XvServerProbe.gst.h"
#include "playback/policy/DecoderThreads.h"
#include "playback/host/ForkingTemplate.h"
#include "playback/host/HostCounters.h"
#include "playback/host/HostMessages.h"
#include "playback/host/HostSandbox.h"
#include "playback/host/MemoryExhaustion.h"
#include "playback/host/StreamHostSession.h"

namespace {

constexpr int kSocketFd = 3;
constexpr int kCountersFd = 4;

// Only what the console handed over stays open: a descriptor the console
// leaked by mistake must not be reachable from a stream's code.
void CloseInheritedDescriptors()
{
    ::close_range(kCountersFd + 1, ~0U, 0);
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : fallback;
}

// What a stream reads: the system's libraries, plugins and settings,
// GStreamer's plugin registry, the X authority, the working directory (the
// protocol table) and the file it plays.
std::vector<std::string> ReadablePaths(const host::StartStream& record)
{
    const std::string home = EnvOr("HOME", "/nonexistent");
    std::vector<std::string> paths{"/usr",  "/lib", "/lib64",       "/etc",
                                   "/proc", "/sys", "/dev/urandom", "/dev/null"};
    paths.push_back(
        EnvOr("GST_REGISTRY", EnvOr("XDG_CACHE_HOME", home + "/.cache") + "/gstreamer-1.0"));
    paths.push_back(EnvOr("XAUTHORITY", home + "/.Xauthority"));
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd))
        paths.push_back(cwd);
    if (record.source.type == SourceTypeLocalFile && !record.source.address.empty() &&
        record.source.address[0] == '/')
        paths.push_back(record.source.address);
    return paths;
}

// The memory a host may take: enough for a 4K H.265 stream's decoder, its
// pictures and its threads' stacks.
constexpr uint64_t kMemoryLimitBytes = 1024ull << 20;

// Tests ask a host to try what its sandbox refuses; nothing else does.
bool TestHooksOn()
{
    const char* hooks = std::getenv("PXW_HOST_TEST_HOOKS");
    return hooks && std::string(hooks) == "1";
}

// What every road's stream is made of, loaded and set up once while the
// host waits as the console's spare: the plugins' libraries, and each
// element's class (made once and dropped). A stream then starts as fast as
// in a process that has played one before.
void WarmUp()
{
    static const char* const kElements[] = {
        "decodebin",      "typefind",     "queue",           "capsfilter", "qtdemux",
        "avdec_h264",     "h264parse",    "videoconvert",    "videoscale", "ximagesink",
        "rtspsrc",        "rtph264depay", "rtpjitterbuffer", "udpsrc",     "souphttpsrc",
        "multipartdemux", "jpegdec",      "tsdemux",
    };
    for (const char* name : kElements)
        if (GstElement* element = gst_element_factory_make(name, nullptr))
            gst_object_unref(gst_object_ref_sink(element));
}

// Takes what the console knows of the wall, then puts the sandbox up.
std::string PrepareForStream(const host::StartStream& record)
{
    media::RunningDecoders::SetElsewhere(record.decodersElsewhere);
    if (record.videoSink == 1 || record.videoSink == 2)
        gstx::SetVideoSinkPathForDisplay(record.videoSink == 2 ? media::VideoSinkPath::XVideo
                                                               : media::VideoSinkPath::Software);
    host::SandboxPlan plan;
    plan.memoryLimitBytes = kMemoryLimitBytes;
    plan.readablePaths = ReadablePaths(record);
    const host::SandboxReport report = host::EnterSandbox(plan);
    std::string text = report.summary;
    for (const std::string& missing : report.missing)
        text += "; without " + missing;
    return text;
}

host::HostCounters* MapCounters()
{
    void* page =
        ::mmap(nullptr, host::kCountersBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kCountersFd, 0);
    ::close(kCountersFd);
    return page == MAP_FAILED ? nullptr : static_cast<host::HostCounters*>(page);
}

// What a host forked from the template must not share with it and its
// other hosts: GLib's random numbers (RTP sessions take their source ids
// from them), and the template's name on its command line.
void BecomeForkedHost(char* templateArgument)
{
    guint32 seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) != sizeof seed)
        seed = static_cast<guint32>(::getpid()) ^ static_cast<guint32>(g_get_monotonic_time());
    g_random_set_seed(seed);
    std::memset(templateArgument, 0, std::strlen(templateArgument));
}

} // namespace

int main(int argc, char** argv)
{
    // Dies with the console from here on; a console that died before this
    // line would never send the signal, so its id is checked after it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const bool asTemplate = argc == 3 && std::strcmp(argv[2], "template") == 0;
    if ((argc != 2 && !asTemplate) || std::to_string(::getppid()) != argv[1]) {
        std::fprintf(stderr, "pxw-stream-host: only PXW Manager starts stream hosts\n");
        return 2;
    }
    CloseInheritedDescriptors();
    host::HostCounters* counters = MapCounters();
    if (!counters) {
        std::fprintf(stderr, "pxw-stream-host: no counters page\n");
        return 2;
    }
    TuneAllocatorForStreamThreads();
    // GStreamer's debug output with secrets masked, as the console's; into
    // the console's debug file, after what is there.
    gstx::InstallDebugLog(gstx::DebugFileStart::Appended);
    gst_init(nullptr, nullptr);
    host::SessionOptions options;
    if (asTemplate) {
        WarmUp();
        const host::TemplateOutcome outcome = host::ServeAsTemplate(kSocketFd, kCountersFd);
        if (!outcome.forked) {
            std::fflush(stderr);
            ::_exit(outcome.status);
        }
        // A host now, with a counters page of its own.
        ::munmap(counters, host::kCountersBytes);
        counters = MapCounters();
        if (!counters) {
            std::fprintf(stderr, "pxw-stream-host: no counters page\n");
            ::_exit(2);
        }
        BecomeForkedHost(argv[2]);
    } else {
        options.warmUp = WarmUp;
    }
    host::WatchForMemoryExhaustion(counters, kMemoryLimitBytes);
    options.enterSandbox = PrepareForStream;
    options.testHooks = TestHooksOn();
    const int status =
        host::RunStreamHostSession(media::GStreamerFactory(), kSocketFd, *counters, options);
    // The stream has been taken down; GStreamer's and the toolkit's exit
    // handlers have nothing left to do that the kernel does not do faster.
    std::fflush(stderr);
    ::_exit(status);
}
