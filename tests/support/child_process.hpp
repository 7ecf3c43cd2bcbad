#pragma once
// Programs built beside the running test or benchmark (duel, duel-gameserver,
// duel-roomserver), started as child processes that end with this process.
//
//   duel::test::GameServerProcess server(dir.path());  // a fresh database in dir
//   ASSERT_GT(server.Port(), 0);
//   duel::test::ChildProcess duel("duel", {"--headless", "--scene", "Bot"},
//                                 {.stdoutFile = log, .stderrFile = log});
//   std::optional<int> code = duel.WaitExit(std::chrono::seconds(5));
//
// No GoogleTest here: the benchmarks use it too.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duel::test {

// The folder of the running program, where the other programs are built.
std::filesystem::path BinDir();

class ChildProcess {
public:
    struct Output {
        // Empty: standard output comes through a pipe that ReadLine reads.
        std::filesystem::path stdoutFile;
        // Empty: standard error stays this process's. May name stdoutFile.
        std::filesystem::path stderrFile;
    };

    // `workingDir`, unless empty, is where the child's relative paths start.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 Output output = {}, const std::filesystem::path& workingDir = {});
    // A child still running is asked to stop (SIGTERM) and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // The next line of its standard output, without the newline; what came
    // before `timeout` ran out, which may be empty.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // Its exit code once it has ended (128 + the signal when killed by one);
    // nothing while it runs.
    std::optional<int> Exited();
    // Waits up to `timeout` for the end; a child still running then is killed and
    // nothing is returned.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    void Signal(int signal);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> code_;
};

// duel-gameserver on a fresh database in `dir`, on a loopback port it chose,
// without its HTTP side (unless `extraArgs` asks for one, e.g. "--http-port 0");
// its standard error goes to dir/server.log.
class GameServerProcess {
public:
    explicit GameServerProcess(const std::filesystem::path& dir,
                               const std::vector<std::string>& extraArgs = {});
    // 0 when the server did not start.
    int Port() const { return port_; }
    // The port of its HTTP side; 0 without one.
    int HttpPort() const { return httpPort_; }
    ChildProcess& process() { return process_; }

private:
    static std::vector<std::string> Arguments(const std::filesystem::path& dir,
                                              const std::vector<std::string>& extraArgs);
    ChildProcess process_;
    int port_ = 0;
    int httpPort_ = 0;
};

// duel-roomserver on a loopback port it chose, with `extraArgs` (e.g.
// "--max-users", "10").
class RoomServerProcess {
public:
    explicit RoomServerProcess(const std::vector<std::string>& extraArgs = {});
    // 0 when the server did not start.
    int Port() const { return port_; }
    ChildProcess& process() { return process_; }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string>& extraArgs);
    ChildProcess process_;
    int port_ = 0;
};

// The number after `prefix` in `line`; nothing when `line` does not hold `prefix`.
std::optional<int> NumberAfter(const std::string& line, const std::string& prefix);

}  // namespace duel::test
