// The data server and the terminal's upload path (upload_client) as child processes, for the tests
// and the long loop that kill them: started, watched through their output, killed as a crash or the
// system would, and the rows the server stored read back. Every wait is bounded (longer in a sanitized
// build: tests/kit/Deadlines.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "UserTables.h"
#include "tests/kit/Deadlines.h"
#include "tests/platform/support/EndChild.h"

extern char** environ;

namespace killtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The demo account's unkeyed notes: an upload applied twice shows as two rows.
constexpr const char* kNotes = "userdb.user/notes";
constexpr const char* kUser = "10001";

inline std::vector<std::string> WithEnvironment(const std::vector<std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& s : set)
            if (strncmp(*e, s.c_str(), s.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// A child whose output (stdout and stderr) goes to a file it can be watched in.
class Child {
  public:
    ~Child() { kill(SIGKILL); }
    bool spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
               const std::vector<std::string>& env = {}) {
        m_out = out;
        // Everything the child needs is made before the fork: it only opens, duplicates and executes.
        std::vector<std::string> words = argv, vars = WithEnvironment(env);
        std::vector<char*> args, envp;
        for (std::string& w : words) args.push_back(w.data());
        for (std::string& v : vars) envp.push_back(v.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        return true;
    }
    std::string output() const {
        std::ifstream in(m_out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Polls the output until `done` holds or the limit passes (or the child ended).
    template <typename Done>
    bool waitOutput(Done done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (done(output())) return true;
            if (!running()) return done(output());
            std::this_thread::sleep_for(5ms);  // polling another process's output
        }
        return false;
    }
    bool running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            m_pid = -1;
            return false;
        }
        return true;
    }
    // Its wait status once it ended within the limit.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (running() && Clock::now() < end) std::this_thread::sleep_for(5ms);
        if (running()) return std::nullopt;
        return m_status;
    }
    void kill(int signal) {
        if (m_pid <= 0) return;
        m_status = testsupport::EndChild(m_pid, signal);
        m_pid = -1;
    }
    pid_t pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
    int m_status = 0;
    std::filesystem::path m_out;
};

// The data server over a data folder of its own (a small generated market), on a port it keeps.
class Server {
  public:
    Server(std::string program, std::filesystem::path folder)
        : m_program(std::move(program)), m_folder(std::move(folder)) {}
    // Its port, 0 when it did not come up within the limit.
    uint16_t start(uint16_t port = 0) {
        std::filesystem::create_directories(m_folder / "cache");
        m_child = std::make_unique<Child>();
        const auto out = m_folder / ("server-" + std::to_string(++m_runs) + ".out");
        if (!m_child->spawn({m_program, "--port", std::to_string(port), "--data", m_folder.string(),
                             "--generate", "40", "--sim-period", "0"},
                            out, {"XDG_CACHE_HOME=" + (m_folder / "cache").string()}))
            return 0;
        const std::string mark = "listening on 127.0.0.1 port ";
        std::string text;
        if (!m_child->waitOutput(
                [&](const std::string& t) {
                    text = t;
                    const size_t at = t.find(mark);
                    return at != std::string::npos && t.find('\n', at) != std::string::npos;
                },
                kit::scaled(60s)))
            return 0;
        m_port = static_cast<uint16_t>(std::stoi(text.substr(text.find(mark) + mark.size())));
        return m_port;
    }
    void kill(int signal) {
        if (m_child) m_child->kill(signal);
    }
    uint16_t port() const { return m_port; }
    const std::filesystem::path& folder() const { return m_folder; }

  private:
    std::string m_program;
    std::filesystem::path m_folder;
    std::unique_ptr<Child> m_child;
    uint16_t m_port = 0;
    int m_runs = 0;
};

// upload_client over a user folder: commits, drains, prints "pending N" as the queue shrinks.
class UploadClient {
  public:
    // `outFolder`: where its output goes (the user folder when empty).
    UploadClient(std::string program, std::filesystem::path folder, std::filesystem::path outFolder = {})
        : m_program(std::move(program)), m_folder(std::move(folder)), m_outFolder(std::move(outFolder)) {}
    bool start(uint16_t port, int first, int count, bool drain, int tickMs = 100) {
        std::filesystem::create_directories(m_folder);
        std::vector<std::string> args = {m_program,         "--port",    std::to_string(port),  "--folder",
                                         m_folder.string(), "--tick-ms", std::to_string(tickMs)};
        if (count > 0) args.insert(args.end(), {"--commit", std::to_string(first), std::to_string(count)});
        if (drain) args.push_back("--drain");
        child = std::make_unique<Child>();
        return child->spawn(args, (m_outFolder.empty() ? m_folder : m_outFolder) /
                                      ("client-" + std::to_string(++m_runs) + ".out"));
    }
    // The last number of uploads it reported waiting (-1 before any).
    static long Pending(const std::string& output) {
        const size_t at = output.rfind("pending ");
        return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 8);
    }
    bool waitPendingAtMost(long n, std::chrono::milliseconds limit) {
        return child->waitOutput(
            [&](const std::string& out) {
                const long p = Pending(out);
                return p >= 0 && p <= n && out.find("connected") != std::string::npos;
            },
            limit);
    }
    std::unique_ptr<Child> child;

  private:
    std::string m_program;
    std::filesystem::path m_folder;
    std::filesystem::path m_outFolder;
    int m_runs = 0;
};

// The code of every stored note in order, read from the stopped server's folder.
inline std::vector<std::string> StoredNotes(const std::filesystem::path& serverFolder, std::string* error) {
    dataserver::UserTables tables;
    std::vector<std::string> codes;
    if (!tables.open(serverFolder.string(), *error)) return codes;
    dataserver::MarketResult r = tables.select(kNotes, {kUser});
    if (!r.ok) {
        *error = r.error;
        return codes;
    }
    for (size_t i = 0; i < r.rows.size(); ++i) codes.push_back(r.text(i, "CODE"));
    return codes;
}

// What went wrong with the stored notes against the codes first .. first + count - 1 (empty: none).
inline std::string CheckNotes(const std::vector<std::string>& stored, int first, int count) {
    std::map<std::string, int> seen;
    for (const std::string& c : stored) ++seen[c];
    int lost = 0, doubled = 0;
    for (int i = first; i < first + count; ++i) {
        auto it = seen.find(std::to_string(i));
        if (it == seen.end())
            ++lost;
        else if (it->second > 1)
            doubled += it->second - 1;
    }
    const int strangers = static_cast<int>(stored.size()) - (count - lost) - doubled;
    if (!lost && !doubled && !strangers) return {};
    return std::to_string(lost) + " lost, " + std::to_string(doubled) + " doubled, " +
           std::to_string(strangers) + " unknown of " + std::to_string(count);
}

struct KillRun {
    int uploads = 1000;
    int kills = 100;
    std::chrono::milliseconds limit = 600s;  // the whole run
};

// One run: the server killed (SIGKILL) and started again on its port `kills` times while the client
// drains `uploads` uploads, each kill after some more were answered. Empty when no upload was lost
// or doubled; else what happened.
inline std::string RunServerKills(const std::string& serverProgram, const std::string& clientProgram,
                                  const std::filesystem::path& folder, const KillRun& run) {
    Server server(serverProgram, folder / "server");
    const uint16_t port = server.start();
    if (!port) return "the data server did not start";
    UploadClient client(clientProgram, folder / "client");
    if (!client.start(port, 0, run.uploads, true)) return "the client did not start";
    const auto end = Clock::now() + kit::scaled(run.limit);
    const long step = std::max<long>(1, run.uploads / (run.kills + 1));
    long pending = run.uploads;
    for (int k = 0; k < run.kills; ++k) {
        // Some more answered since the last start, then a crash in the middle of whatever is on the wire.
        const long target = std::max<long>(0, pending - step);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !client.waitPendingAtMost(target, left))
            return "no progress before kill " + std::to_string(k + 1) + " (pending " +
                   std::to_string(UploadClient::Pending(client.child->output())) + ")";
        pending = UploadClient::Pending(client.child->output());
        server.kill(SIGKILL);
        if (server.start(port) != port) return "the data server did not come back on its port";
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    std::optional<int> status = client.child->wait(std::max(left, std::chrono::milliseconds(1)));
    if (!status) return "the client did not drain its queue in time";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return "the client failed: " + client.child->output();
    server.kill(SIGTERM);
    std::string error;
    std::vector<std::string> stored = StoredNotes(folder / "server", &error);
    if (!error.empty()) return error;
    return CheckNotes(stored, 0, run.uploads);
}

}  // namespace killtest
