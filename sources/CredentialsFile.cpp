#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/FileDescriptor.h"
#include "base/RegularFile.h"
#include "sources/SecretStore.h"
#include "sources/SourceTable.h"

namespace {

struct Kept {
    std::string address;
    Credentials credentials;
};

std::map<int, Kept> ParseCredentialsFile(const std::string& text)
{
    std::map<int, Kept> kept;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        long number = -1;
        std::string user, password, address;
        if (!(fields >> number >> user >> password >> address) || !IsSourceNumber(number))
            continue;
        kept[static_cast<int>(number)] = {PercentDecoded(address),
                                          {PercentDecoded(user), PercentDecoded(password)}};
    }
    return kept;
}

std::string FormatCredentialsFile(const std::map<int, Kept>& kept)
{
    std::string text;
    for (const auto& [number, entry] : kept)
        text += std::to_string(number) + " " + PercentEncoded(entry.credentials.user) + " " +
                PercentEncoded(entry.credentials.password) + " " + PercentEncoded(entry.address) +
                "\n";
    return text;
}

// The file exists with mode 0600 before anything is written into it: the
// atomic replacement takes the mode over from the file it replaces, before
// the first byte reaches the temporary file.
bool MakePrivate(const std::string& path, std::string& error)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0 || ::fchmod(fd.get(), 0600) != 0) {
        error = "cannot make " + path + " private: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool MakeDirectory(const std::string& directory)
{
    if (::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    return MakeDirectory(DirectoryOfPath(directory)) &&
           (::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST);
}

class CredentialsFileStore : public SecretStore {
  public:
    explicit CredentialsFileStore(std::string path) : m_path(std::move(path)) {}

    std::string Name() const override { return "the file " + m_path; }

    std::optional<Credentials> Lookup(int source) override
    {
        const std::map<int, Kept> kept = Read();
        const auto found = kept.find(source);
        if (found == kept.end())
            return std::nullopt;
        return found->second.credentials;
    }

    bool Save(int source, const std::string& address, const Credentials& credentials,
              std::string& error) override
    {
        std::map<int, Kept> kept = Read();
        kept[source] = {address, credentials};
        return Write(kept, error);
    }

    bool Remove(int source, std::string& error) override
    {
        std::map<int, Kept> kept = Read();
        if (kept.erase(source) == 0)
            return true;
        return Write(kept, error);
    }

  private:
    std::map<int, Kept> Read() const
    {
        const std::optional<std::string> text = ReadRegularTextFile(m_path);
        return text ? ParseCredentialsFile(*text) : std::map<int, Kept>();
    }

    bool Write(const std::map<int, Kept>& kept, std::string& error) const
    {
        if (!MakeDirectory(DirectoryOfPath(m_path))) {
            error = "cannot create " + DirectoryOfPath(m_path) + ": " + std::strerror(errno);
            return false;
        }
        if (!MakePrivate(m_path, error))
            return false;
        error = ReplaceFileAtomically(m_path, FormatCredentialsFile(kept));
        return error.empty();
    }

    std::string m_path;
};

} // namespace

std::unique_ptr<SecretStore> OpenCredentialsFileStore(const std::string& path)
{
    return std::make_unique<CredentialsFileStore>(path);
}

std::string CredentialsFilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/pxw-manager/credentials";
}
