#include "base/RegularFile.h"

#include "base/FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Trace(const std::string& path, const char* what)
{
    std::fprintf(stderr, "pxw-manager: %s: %s\n", path.c_str(), what);
}

} // namespace

std::optional<std::string> ReadRegularTextFile(const std::string& path, size_t limit)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait until some
    // process opens it for writing. The type is checked on what was opened,
    // so a swap between a check and the open changes nothing.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            Trace(path, std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        Trace(path, std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        Trace(path, "not a regular file, taken as missing");
        return std::nullopt;
    }

    std::string text(limit + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            Trace(path, std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > limit) {
        // A line cut at the limit would be read as a different line.
        const size_t lineEnd = limit == 0 ? std::string::npos : text.rfind('\n', limit - 1);
        got = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        Trace(path, "longer than any file the program writes; the rest is not read");
    }
    text.resize(got);
    return text;
}
