#include "support/MqttPeers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/ChildProcess.h"

namespace pxwtest {

PipedChild::PipedChild(const std::vector<std::string>& argv, bool feed, bool read,
                       const std::string& errors)
{
    // A child that ended makes a write to its input fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if ((feed && pipe2(in, O_CLOEXEC) != 0) || (read && pipe2(out, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(feed ? in[0] : null, STDIN_FILENO);
        dup2(read ? out[1] : null, STDOUT_FILENO);
        if (!errors.empty()) {
            const int log = open(errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0)
                dup2(log, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    if (feed) {
        close(in[0]);
        m_input = in[1];
    }
    if (read) {
        close(out[1]);
        m_output = out[0];
        fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
    }
    if (m_pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

PipedChild::~PipedChild()
{
    Kill(SIGKILL);
    if (m_input >= 0)
        close(m_input);
    if (m_output >= 0)
        close(m_output);
}

bool PipedChild::Running()
{
    if (m_pid <= 0)
        return false;
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void PipedChild::Kill(int signal)
{
    if (m_pid <= 0)
        return;
    kill(-m_pid, signal);
    kill(m_pid, signal);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool PipedChild::Feed(const std::string& text)
{
    size_t written = 0;
    while (m_input >= 0 && written < text.size()) {
        const ssize_t n = write(m_input, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return written == text.size();
}

void PipedChild::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

void PipedChild::Drain(std::string& into)
{
    char buffer[65536];
    while (m_output >= 0) {
        const ssize_t n = read(m_output, buffer, sizeof buffer);
        if (n <= 0)
            return;
        into.append(buffer, size_t(n));
    }
}

std::string BrokerScript()
{
    const char* source = std::getenv("PXW_SOURCE_DIR");
    if (source && *source)
        return std::string(source) + "/tests/support/start-broker.sh";
    // Beside this file of the tree the tests were built from.
    return std::filesystem::path(__FILE__).parent_path().string() + "/start-broker.sh";
}

MqttBroker::MqttBroker(std::string folder, std::string kind, int port)
    : m_folder(std::move(folder)), m_kind(std::move(kind)), m_port(port ? port : FreeTcpPort())
{
    m_started = Launch();
}

void MqttBroker::Spawn()
{
    m_process = std::make_unique<PipedChild>(
        std::vector<std::string>{"bash", BrokerScript(), m_folder, std::to_string(m_port), m_kind},
        false, false, m_folder + ".log");
}

bool MqttBroker::Launch()
{
    Spawn();
    if (WaitForTcpListener(m_port, std::chrono::seconds(10)))
        return true;
    m_failure = "the broker did not listen on 127.0.0.1:" + std::to_string(m_port) +
                (m_process->Running() ? "" : " (it ended; is mosquitto installed?)") + ": " + Log();
    return false;
}

std::string MqttBroker::Log() const
{
    std::ifstream log(m_folder + ".log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

void MqttBroker::Kill()
{
    if (m_process)
        m_process->Kill(SIGKILL);
    m_started = false;
}

void MqttBroker::BeginRestart(bool fresh)
{
    Kill();
    if (fresh) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    Spawn();
    m_started = true;
}

bool MqttBroker::Listening() const
{
    return WaitForTcpListener(m_port, std::chrono::milliseconds(0));
}

MqttWatch::MqttWatch(int port, const std::vector<std::string>& topics)
{
    std::vector<std::string> argv = {"mosquitto_sub",      "-h", "127.0.0.1", "-p",
                                     std::to_string(port), "-v", "-q",        "1"};
    for (const std::string& topic : topics) {
        argv.push_back("-t");
        argv.push_back(topic);
    }
    m_child = std::make_unique<PipedChild>(argv, false, true);
}

const std::vector<std::string>& MqttWatch::Lines()
{
    m_child->Drain(m_pending);
    size_t end;
    while ((end = m_pending.find('\n')) != std::string::npos) {
        m_lines.push_back(m_pending.substr(0, end));
        m_pending.erase(0, end + 1);
    }
    return m_lines;
}

std::vector<std::string> MqttWatch::Matching(const std::string& pattern)
{
    const std::regex wanted(pattern);
    std::vector<std::string> found;
    for (const std::string& line : Lines())
        if (std::regex_match(line, wanted))
            found.push_back(line);
    return found;
}

void MqttWatch::Clear()
{
    Lines();
    m_lines.clear();
}

MqttSender::MqttSender(int port, const std::string& topic)
    : m_child(std::make_unique<PipedChild>(
          std::vector<std::string>{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port),
                                   "-q", "1", "-t", topic, "-l"},
          true, false)),
      m_writer([this] { Write(); })
{
}

MqttSender::~MqttSender()
{
    Finish();
    m_writer.join();
}

void MqttSender::Send(const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(message + "\n");
    m_wake.notify_all();
}

void MqttSender::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finishing = true;
    m_wake.notify_all();
}

bool MqttSender::Done()
{
    return !m_child->Running();
}

void MqttSender::Write()
{
    for (;;) {
        std::string text;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_finishing || !m_queue.empty(); });
            if (m_queue.empty()) {
                m_child->CloseInput();
                return;
            }
            text = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A child that ended takes nothing more; the rest is dropped.
        if (!m_child->Feed(text)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.clear();
        }
    }
}

} // namespace pxwtest
