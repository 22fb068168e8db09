#include "base/AtomicFile.h"

#include "base/FileDescriptor.h"
#include "base/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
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

// How much of the file's name the temporary name repeats: enough to tell
// whose it is, short enough that every name the file system takes (up to 255
// bytes) still leaves room for the dot and the random part.
constexpr size_t kTemporaryStem = 200;

// A new hidden file next to `path`, opened for writing. Created with `mode`
// (0666 so the file-creation mask applies as for any new file; mkstemp would
// make it private).
int CreateTemporaryBeside(const std::string& directory, const std::string& name, mode_t mode,
                          std::string& temporaryPath)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = directory + "/." + name.substr(0, kTemporaryStem) + ".";
        for (int i = 0; i < 8; ++i)
            temporaryPath += kLetters[pick(random)];
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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

// The replacement takes over the permission bits of the file it replaces, and
// its owner and group where this process may give them away, so that a file
// the operator made private (or shared with a group) stays that way. A new
// file keeps the default permissions it was created with.
bool TakeOverModeAndOwner(int fd, const std::string& path)
{
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return true;
    struct stat created {};
    if (::fstat(fd, &created) != 0)
        return false;
    if (created.st_uid != old.st_uid || created.st_gid != old.st_gid) {
        // Only a privileged process may give a file away; failing that, the
        // group alone may be one this user belongs to. Neither failure is an
        // error: the content is what must not be lost.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            static_cast<void>(groupOnly);
        }
    }
    // After the owner, which may reset the bits. Set-id bits are not carried
    // over: they mean nothing on a data file.
    return ::fchmod(fd, old.st_mode & 0777) == 0;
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

namespace {

enum class Permissions { TakeOver, Private };

std::string Replace(const std::string& path, std::string_view content, Permissions permissions)
{
    if (path.find('\0') != std::string::npos)
        return "a file name cannot hold a NUL character";
    const std::string directory = DirectoryOfPath(path);
    const std::string name = path.substr(path.rfind('/') + 1);

    std::string temporaryPath;
    FileDescriptor fd(CreateTemporaryBeside(
        directory, name, permissions == Permissions::Private ? 0600 : 0666, temporaryPath));
    if (fd.get() < 0)
        return ErrorText("cannot create a temporary file in", directory, errno);
    TemporaryFile temporary(temporaryPath);
    // Exactly 0600, however the file-creation mask cut it.
    const bool permissionsSet = permissions == Permissions::Private
                                    ? ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0
                                    : TakeOverModeAndOwner(fd.get(), path);
    if (!permissionsSet)
        return ErrorText("cannot set the permissions of", temporary.path(), errno);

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

} // namespace

std::string ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    return Replace(path, content, Permissions::TakeOver);
}

std::string ReplaceFileThroughLink(const std::string& path, std::string_view content)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return ReplaceFileAtomically(path, content);
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return ReplaceFileAtomically(path, content);
    const std::string target = resolved;
    std::free(resolved);
    return ReplaceFileAtomically(target, content);
}

std::string ReplacePrivateFileAtomically(const std::string& path, std::string_view content)
{
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            return path + " " + NotARegularFile(old.st_mode) + ", not a regular file";
    } else if (errno != ENOENT) {
        return ErrorText("cannot look at", path, errno);
    }
    return Replace(path, content, Permissions::Private);
}
