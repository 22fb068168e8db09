#pragma once

// The bus tests' peers: a Mosquitto broker (start-broker.sh) and Mosquitto's
// own clients, mosquitto_sub and mosquitto_pub, as child processes on
// 127.0.0.1. Nothing here waits on them: a GUI test reads and writes them
// between turns of its event loop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <memory>
#include <regex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pxwtest {

// A child process with pipes to its standard input and output (either may
// be left out), killed with its process group and reaped when this goes.
class PipedChild {
  public:
    // `errors`: a file its standard error goes to (empty: the test's).
    PipedChild(const std::vector<std::string>& argv, bool feed, bool read,
               const std::string& errors = "");
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    pid_t Pid() const { return m_pid; }
    // Whether it still runs (reaps it once it ended).
    bool Running();
    // Ends it with `signal` and reaps it.
    void Kill(int signal);
    // Writes all of `text` to its input (waits while the pipe is full).
    bool Feed(const std::string& text);
    void CloseInput();
    // Appends what its output holds now to `into`; never waits.
    void Drain(std::string& into);

  private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

// A Mosquitto broker of tests/support/start-broker.sh on a free port of
// 127.0.0.1; Started() is false, and Failure() says why, when it did not
// come up.
class MqttBroker {
  public:
    // `kind`: "plain" or "secure"; `folder`: where it keeps its state.
    MqttBroker(std::string folder, std::string kind = "plain", int port = 0);
    bool Started() const { return m_started; }
    std::string Failure() const { return m_failure; }
    int Port() const { return m_port; }
    const std::string& Folder() const { return m_folder; }
    // Ends it at once (SIGKILL): what it saved last is what it finds at the
    // next start.
    void Kill();
    // Starts it again on the same port; `fresh`: with an empty folder
    // (nothing saved, no sessions, no retained messages). Returns at once:
    // Listening() says when it is there.
    void BeginRestart(bool fresh = false);
    bool Listening() const;
    // What it wrote (its log), for a failure message.
    std::string Log() const;

  private:
    void Spawn();
    bool Launch();

    std::string m_folder;
    std::string m_kind;
    int m_port;
    bool m_started = false;
    std::string m_failure;
    std::unique_ptr<PipedChild> m_process;
};

// mosquitto_sub -v on `topics`: every message it gets as "topic payload".
class MqttWatch {
  public:
    MqttWatch(int port, const std::vector<std::string>& topics);
    // The lines so far, after reading what came.
    const std::vector<std::string>& Lines();
    // The lines that match `pattern` whole.
    std::vector<std::string> Matching(const std::string& pattern);
    size_t Count(const std::string& pattern) { return Matching(pattern).size(); }
    // Forgets the lines read so far.
    void Clear();
    bool Running() { return m_child->Running(); }

  private:
    std::unique_ptr<PipedChild> m_child;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

// mosquitto_pub -l: each line sent is one message on `topic`, QoS 1. A
// thread of its own writes them, so that sending never holds the caller.
class MqttSender {
  public:
    MqttSender(int port, const std::string& topic);
    ~MqttSender();
    MqttSender(const MqttSender&) = delete;
    MqttSender& operator=(const MqttSender&) = delete;
    // `message` is one line (or several messages, one a line).
    void Send(const std::string& message);
    // No more to send: mosquitto_pub ends once it sent everything.
    void Finish();
    // It has ended (having sent everything after Finish).
    bool Done();

  private:
    void Write();

    std::unique_ptr<PipedChild> m_child;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue; // guarded by m_mutex
    bool m_finishing = false;        // guarded by m_mutex
    std::thread m_writer;
};

// The script's path in this source tree.
std::string BrokerScript();

} // namespace pxwtest
