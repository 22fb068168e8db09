// Start-up time of the whole program: from exec of the binary to its main
// window ("Ostrel PXW Manager") mapped on the display, watched as an X event
// (MapNotify on the root window's children). Prints each run and the median.
//   bench_startup [BINARY [RUNS]]
// BINARY defaults to the pxw-manager built beside this program, RUNS to 5.
// Run it under a display without a window manager, e.g. through
// scripts/bench-startup, or
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/bench_startup
// Every run starts from the same freshly laid out working directory and an
// empty settings directory, and is killed once its window is up.
// Environment: PXW_SOURCE_DIR (resources/ and scripts/; default: the tree
// this file was built from).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMainTitle = "Ostrel PXW Manager";
constexpr int kTimeoutMs = 60000;

std::string DirName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string SourceDir()
{
    const char* dir = std::getenv("PXW_SOURCE_DIR");
    return dir && *dir ? dir : DirName(DirName(__FILE__));
}

std::string DefaultBinary()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "pxw-manager";
    return DirName(DirName(std::string(self, static_cast<size_t>(n)))) + "/pxw-manager";
}

std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// True when `window` or one of its descendants (a window manager's frame
// holds the client) carries the main window's title.
bool HoldsMainWindow(Display* display, Window window, int depth = 0)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool match = std::strcmp(name, kMainTitle) == 0;
        XFree(name);
        if (match)
            return true;
    }
    if (depth >= 2)
        return false;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = HoldsMainWindow(display, children[i], depth + 1);
    if (children)
        XFree(children);
    return found;
}

// Starts the program and returns the milliseconds until its main window is
// mapped, or -1.
double TimeOneStart(Display* display, const std::string& binary, const std::string& work,
                    const std::string& config)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // forget events of earlier runs

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(work.c_str()) != 0)
            _exit(126);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0)
        return -1;

    double ms = -1;
    const int fd = ConnectionNumber(display);
    while (ms < 0) {
        while (XPending(display) && ms < 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && HoldsMainWindow(display, event.xmap.window))
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        if (ms >= 0)
            break;
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited > kTimeoutMs || waitpid(child, nullptr, WNOHANG) == child)
            break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 100);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    XSelectInput(display, root, NoEventMask);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string binary = argc > 1 ? argv[1] : DefaultBinary();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (access(binary.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "bench_startup: no program at %s\n", binary.c_str());
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: no display (run it under xvfb-run)\n");
        return 2;
    }

    char scratch[] = "/tmp/pxw-bench-startup-XXXXXX";
    if (!mkdtemp(scratch)) {
        std::perror("bench_startup: mkdtemp");
        return 2;
    }
    const std::string dir = scratch;
    const std::string work = dir + "/work";
    const std::string layout = "bash " + Quoted(SourceDir() + "/scripts/prepare-workdir") + " " +
                               Quoted(SourceDir() + "/resources") + " " + Quoted(work);
    if (std::system(layout.c_str()) != 0) {
        std::fprintf(stderr, "bench_startup: could not lay out %s\n", work.c_str());
        return 2;
    }

    std::vector<double> times;
    std::printf("start-up, exec to main window mapped (%s)\n", binary.c_str());
    for (int i = 0; i < runs; ++i) {
        const std::string config = dir + "/config-" + std::to_string(i);
        const double ms = TimeOneStart(display, binary, work, config);
        if (ms < 0) {
            std::printf("  run %d: the main window did not appear\n", i + 1);
            continue;
        }
        std::printf("  run %d: %7.1f ms\n", i + 1, ms);
        times.push_back(ms);
    }
    XCloseDisplay(display);
    if (std::system(("rm -rf " + Quoted(dir)).c_str()) != 0)
        std::fprintf(stderr, "bench_startup: could not remove %s\n", dir.c_str());
    if (times.empty())
        return 1;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const size_t mid = sorted.size() / 2;
    const double median = sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
    std::printf("median of %zu: %.1f ms (min %.1f, max %.1f)\n", sorted.size(), median,
                sorted.front(), sorted.back());
    return 0;
}
