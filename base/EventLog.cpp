#include "base/EventLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint64_t kProgramLogCap = 1024 * 1024;

std::string TimeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t used = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + used, sizeof text - used, ".%03d", static_cast<int>(millis));
    return text;
}

// Creates each missing directory of `path` (mode 0700, as the base directory
// rules ask for state). True when it exists as a directory afterwards.
bool MakeDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string StateDirectoryPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/pxw-manager";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/pxw-manager";
    return "";
}

EventLog::EventLog(std::string path, uint64_t capBytes) : m_path(std::move(path)), m_cap(capBytes)
{
}

std::string EventLog::Path()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

void EventLog::Retarget(std::string path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (path == m_path)
        return;
    m_file.Reset(-1);
    m_path = std::move(path);
    m_failed = false;
    m_size = 0;
}

bool EventLog::OpenFile()
{
    if (m_file.get() >= 0)
        return true;
    if (m_failed || m_path.empty())
        return false;
    const size_t slash = m_path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(m_path.substr(0, slash))) {
        std::fprintf(stderr, "pxw-manager: no log file: cannot create the folder of %s: %s\n",
                     m_path.c_str(), std::strerror(errno));
        m_failed = true;
        return false;
    }
    // Never through a link, never a FIFO or device that could block or grow.
    const int fd = ::open(
        m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "pxw-manager: no log file: %s is not a writable regular file\n",
                     m_path.c_str());
        if (fd >= 0)
            ::close(fd);
        m_failed = true;
        return false;
    }
    m_file.Reset(fd);
    m_size = static_cast<uint64_t>(info.st_size);
    return true;
}

void EventLog::Rotate()
{
    m_file.Reset(-1);
    const std::string previous = m_path + ".1";
    if (::rename(m_path.c_str(), previous.c_str()) != 0)
        ::unlink(m_path.c_str());
    m_size = 0;
}

void EventLog::Write(const std::string& line)
{
    std::string text = TimeStamp() + " " + line;
    // One event, one line, whatever the text held.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    text += '\n';
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fputs(("pxw-manager: " + text).c_str(), stderr);
    if (!OpenFile())
        return;
    if (m_size > 0 && m_size + text.size() > m_cap) {
        Rotate();
        if (!OpenFile())
            return;
    }
    if (!WriteAll(m_file.get(), text)) {
        std::fprintf(stderr, "pxw-manager: log file %s: %s; not written any more\n", m_path.c_str(),
                     std::strerror(errno));
        m_file.Reset(-1);
        m_failed = true;
        return;
    }
    m_size += text.size();
}

std::string ProgramLogPath()
{
    const std::string directory = StateDirectoryPath();
    return directory.empty() ? "" : directory + "/pxw-manager.log";
}

void WriteProgramLog(const std::string& line)
{
    static EventLog log("", kProgramLogCap);
    log.Retarget(ProgramLogPath());
    log.Write(line);
}
