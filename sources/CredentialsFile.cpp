#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/EventLog.h"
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
        if (!(fields >> number >> user >> password >> address) || !IsSecretKey(number))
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

bool MakeDirectory(const std::string& directory)
{
    if (::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    return MakeDirectory(DirectoryOfPath(directory)) &&
           (::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST);
}

// What the file held, or why it was not read.
struct Loaded {
    bool ok = false;
    std::map<int, Kept> kept;
    std::string problem;
};

// The file is only ever a regular file at its own name: a link there is not
// followed (the save would otherwise change whatever it points to), a FIFO
// is never waited on (nothing would end the wait). Either is reported and
// left alone; nothing is kept until it is gone.
class CredentialsFileStore : public SecretStore {
  public:
    explicit CredentialsFileStore(std::string path) : m_path(std::move(path)) {}

    std::string Name() const override { return "the file " + m_path; }

    std::optional<Credentials> Lookup(int source) override
    {
        const Loaded loaded = Read();
        if (!loaded.ok) {
            ReportOnce(loaded.problem + "; no credentials are read from it");
            return std::nullopt;
        }
        const auto found = loaded.kept.find(source);
        if (found == loaded.kept.end())
            return std::nullopt;
        return found->second.credentials;
    }

    bool Save(int source, const std::string& address, const Credentials& credentials,
              std::string& error) override
    {
        Loaded loaded = Read();
        if (!loaded.ok) {
            error = loaded.problem;
            return false;
        }
        loaded.kept[source] = {address, credentials};
        return Write(loaded.kept, error);
    }

    bool Remove(int source, std::string& error) override
    {
        // Nothing was ever kept through a name that is refused, so there is
        // nothing to remove: a source without credentials can still be
        // applied.
        Loaded loaded = Read();
        if (!loaded.ok) {
            ReportOnce(loaded.problem + "; no credentials are read from it");
            return true;
        }
        if (loaded.kept.erase(source) == 0)
            return true;
        return Write(loaded.kept, error);
    }

  private:
    std::string Called() const { return "the credentials file " + m_path; }

    // A file that cannot be read is not replaced: the credentials of the
    // other sources in it would be lost.
    Loaded Read()
    {
        Loaded loaded;
        const PrivateFileRead file = ReadPrivateTextFile(m_path);
        if (file.madePrivateFrom != 0) {
            char modes[64];
            std::snprintf(modes, sizeof modes,
                          " was open to others (mode %04o); made private (0600)",
                          static_cast<unsigned>(file.madePrivateFrom));
            WriteProgramLog(Called() + modes);
        }
        if (!file.notPrivate.empty())
            ReportOnce("is open to others and cannot be made private: " + file.notPrivate);
        if (file.outcome == PrivateFileRead::Outcome::Refused) {
            loaded.problem = Called() + " " + file.problem;
            return loaded;
        }
        loaded.ok = true;
        loaded.kept = ParseCredentialsFile(file.text);
        return loaded;
    }

    bool Write(const std::map<int, Kept>& kept, std::string& error) const
    {
        if (!MakeDirectory(DirectoryOfPath(m_path))) {
            error = "cannot create " + DirectoryOfPath(m_path) + ": " + std::strerror(errno);
            return false;
        }
        error = ReplacePrivateFileAtomically(m_path, FormatCredentialsFile(kept));
        return error.empty();
    }

    // One line in the log for each thing wrong with the file, however often
    // the sources ask for their credentials.
    void ReportOnce(const std::string& what)
    {
        const std::string line = what.rfind(Called(), 0) == 0 ? what : Called() + " " + what;
        if (m_reported.insert(line).second)
            WriteProgramLog(line);
    }

    std::string m_path;
    std::set<std::string> m_reported;
};

} // namespace

bool IsSecretKey(long key)
{
    return IsSourceNumber(key) || key == kBusSecretKey;
}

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
