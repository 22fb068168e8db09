/*
 * Keeps source credentials as items of the desktop's Secret Service through blocking libsecret
 * calls. Each operation creates its own Deadline, whose watcher thread cancels the call once the
 * wait is over, so a stuck service surfaces as an ordinary error. Items are found by program and
 * source number, and their secret is one text made by SecretText and split by FromSecretText.
 * OpenSecretStore probes the service first and falls back to the credentials file when the probe
 * gives null.
 */
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/EventLog.h"
#include "sources/SecretStore.h"

namespace {

// The entry with a null name ends the attribute list. Attribute types must agree with the variadic
// arguments passed below: "source" is read as an int, the others as C strings.
const SecretSchema kSchema = {kSecretSchemaName,
                              SECRET_SCHEMA_NONE,
                              {
                                  {"program", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"source", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                  {"address", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A cancellable that cancels itself once `wait` has passed, so that a
// Secret Service that does not answer (a service stuck behind a prompt, a
// bus that swallows calls) holds its caller for no longer than that.
class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds wait)
        : m_cancellable(g_cancellable_new()), m_watch([this, wait] {
              std::unique_lock<std::mutex> lock(m_mutex);
              // The predicate keeps a spurious wakeup from cancelling early, and returns at once
              // if the destructor ran before this thread began to wait.
              if (!m_done.wait_for(lock, wait, [this] { return m_finished; }))
                  g_cancellable_cancel(m_cancellable.get());
          })
    {
    }
    ~Deadline()
    {
        {
            // Setting the flag under the mutex keeps it from changing between the watcher's check
            // and its sleep; otherwise the notify could be missed and the join would last the
            // whole wait.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // The thread uses this object's members, so it must end before they are destroyed.
        m_watch.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Borrowed: valid only while the Deadline lives.
    GCancellable* get() const { return m_cancellable.get(); }

  private:
    ObjectPtr<GCancellable> m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last so that the mutex, condition and flag exist before the thread starts using
    // them.
    std::thread m_watch;
};

// The secret of an item: the user name, percent-encoded so it holds no line
// feed, a line feed, and the password.
std::string SecretText(const Credentials& credentials)
{
    return PercentEncoded(credentials.user) + "\n" + credentials.password;
}

Credentials FromSecretText(const std::string& text)
{
    // Only the first line feed separates, so a password may hold more: "ann\nx\ny" gives user
    // "ann" and password "x\ny".
    const size_t feed = text.find('\n');
    // Text without a line feed is taken as a user name with an empty password.
    if (feed == std::string::npos)
        return {PercentDecoded(text), {}};
    return {PercentDecoded(text.substr(0, feed)), text.substr(feed + 1)};
}

std::string ErrorMessage(const GError* error)
{
    return error ? error->message : "unknown error";
}

class SecretServiceStore : public SecretStore {
  public:
    explicit SecretServiceStore(std::chrono::milliseconds wait) : m_wait(wait) {}

    std::string Name() const override { return "the desktop's Secret Service"; }

    std::optional<Credentials> Lookup(int source) override
    {
        Deadline deadline(m_wait);
        GError* raw = nullptr;
        // The address is not part of the search, so an item is found whichever address it was
        // saved under. The null ends the attribute pairs.
        gchar* secret = secret_password_lookup_sync(&kSchema, deadline.get(), &raw, "program",
                                                    kSecretProgramName, "source", source, nullptr);
        ErrorPtr error(raw);
        if (error) {
            WriteProgramLog("credentials of source " + std::to_string(source) +
                            " cannot be read from the Secret Service: " + ErrorMessage(raw));
            return std::nullopt;
        }
        // Null without an error means that no item matches, which is not logged.
        if (!secret)
            return std::nullopt;
        Credentials credentials = FromSecretText(secret);
        secret_password_free(secret);
        return credentials;
    }

    bool Save(int source, const std::string& address, const Credentials& credentials,
              std::string& error) override
    {
        // One item per source: an item under the old address goes first.
        if (!Remove(source, error))
            return false;
        // Remove has already used a deadline of its own, so a save may block for up to twice
        // m_wait: about 4 s when that is 2000 ms.
        Deadline deadline(m_wait);
        GError* raw = nullptr;
        const std::string label = source == kBusSecretKey
                                      ? std::string("PXW Manager: message bus")
                                      : "PXW Manager: source " + std::to_string(source);
        const gboolean stored = secret_password_store_sync(
            &kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), SecretText(credentials).c_str(),
            deadline.get(), &raw, "program", kSecretProgramName, "source", source, "address",
            address.c_str(), nullptr);
        ErrorPtr failure(raw);
        if (!stored) {
            error = "the Secret Service does not store them: " + ErrorMessage(raw);
            return false;
        }
        return true;
    }

    bool Remove(int source, std::string& error) override
    {
        Deadline deadline(m_wait);
        GError* raw = nullptr;
        // The result is not checked: false without an error means there was nothing to remove,
        // which counts as success here.
        secret_password_clear_sync(&kSchema, deadline.get(), &raw, "program", kSecretProgramName,
                                   "source", source, nullptr);
        ErrorPtr failure(raw);
        if (failure) {
            error = "the Secret Service does not remove them: " + ErrorMessage(raw);
            return false;
        }
        return true;
    }

  private:
    std::chrono::milliseconds m_wait;
};

} // namespace

std::unique_ptr<SecretStore> OpenSecretServiceStore(std::chrono::milliseconds wait)
{
    // Without a session bus libsecret would try to start one through X11.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return nullptr;
    // One deadline covers both calls below, so the whole probe shares a single `wait`.
    Deadline deadline(wait);
    GError* raw = nullptr;
    ObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, deadline.get(), &raw));
    ErrorPtr error(raw);
    if (!service)
        return nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &raw));
    error.reset(raw);
    if (!collection || secret_collection_get_locked(collection.get()))
        return nullptr;
    // The service and collection objects served only the probe and are released here; the store
    // keeps just the wait.
    return std::make_unique<SecretServiceStore>(wait);
}

std::unique_ptr<SecretStore> OpenSecretStore()
{
    std::unique_ptr<SecretStore> store = OpenSecretServiceStore(std::chrono::milliseconds(2000));
    if (!store)
        store = OpenCredentialsFileStore(CredentialsFilePath());
    WriteProgramLog("source credentials are kept in " + store->Name());
    return store;
}
