#include "base/AtomicFile.h"

#include "base/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// Removes the temporary file unless the replacement got as far as renaming it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }
    void Release() { m_path.clear(); }

private:
    std::string m_path;
};

std::string ErrorText(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

// A new hidden file next to `path`, opened for writing. Created with 0666 so
// the file-creation mask applies as for any new file (mkstemp would make it
// private).
int CreateTemporaryBeside(const std::string& directory, const std::string& name,
                          std::string& temporaryPath)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = directory + "/." + name + ".";
        for (int i = 0; i < 8; ++i)
            temporaryPath += kLetters[pick(random)];
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool WriteAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself survive a power loss. Failing here changes nothing
// for a reader of the file, so it is not reported.
void SyncDirectory(const std::string& directory)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

} // namespace

std::string DirectoryOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    if (path.find('\0') != std::string::npos)
        return "a file name cannot hold a NUL character";
    const std::string directory = DirectoryOfPath(path);
    const std::string name = path.substr(path.rfind('/') + 1);

    std::string temporaryPath;
    FileDescriptor fd(CreateTemporaryBeside(directory, name, temporaryPath));
    if (fd.get() < 0)
        return ErrorText("cannot create a temporary file in", directory, errno);
    TemporaryFile temporary(temporaryPath);

    if (!WriteAll(fd.get(), content))
        return ErrorText("cannot write", temporary.path(), errno);
    if (::fsync(fd.get()) != 0)
        return ErrorText("cannot flush", temporary.path(), errno);
    if (!fd.Close())
        return ErrorText("cannot close", temporary.path(), errno);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        return ErrorText("cannot replace", path, errno);
    temporary.Release();
    SyncDirectory(directory);
    return {};
}
