/*
 * Runs the servers and other programs of the build as children of the test. A ChildProcess forks,
 * sends the child's output to a pipe or to files, and collects its exit code once. The two server
 * wrappers start their program on a port the kernel picks, then block on the first line it prints
 * to learn that port. A port of 0 therefore means the server did not come up.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace duel::test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// In the child, between fork and exec: only async-signal-safe calls.
void RedirectTo(const char* path, int fd) {
    int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0) ::dup2(file, fd);
}

// A child ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9, gives 137.
int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

// Taken from the running test binary, so programs are found beside it whatever the current
// directory is.
fs::path BinDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           Output output, const fs::path& workingDirectory) {
    const std::string exe = (BinDir() / program).string();
    // Everything the child needs is prepared before the fork.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string stdoutFile = output.stdoutFile.string();
    const std::string stderrFile = output.stderrFile.string();
    // Opening one file twice would give two separate offsets, and the streams would overwrite each
    // other. The child shares a single descriptor instead.
    const bool sameFile = !stdoutFile.empty() && stdoutFile == stderrFile;
    const std::string workingDir = workingDirectory.string();

    int fds[2] = {-1, -1};
    // Both pipe ends close on exec, but the copy dup2 makes on standard output does not, so the
    // program keeps just that one.
    if (stdoutFile.empty() && ::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (stdoutFile.empty())
            ::dup2(fds[1], STDOUT_FILENO);
        else
            RedirectTo(stdoutFile.c_str(), STDOUT_FILENO);
        if (sameFile)
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        else if (!stderrFile.empty())
            RedirectTo(stderrFile.c_str(), STDERR_FILENO);
        // Done after the redirections, so relative output paths still refer to the parent's
        // directory.
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(127);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    // The parent must drop its write end, or reads would never see end of file once the child
    // exits.
    if (fds[1] >= 0) ::close(fds[1]);
    if (pid_ > 0)
        out_ = fds[0];
    else if (fds[0] >= 0)
        ::close(fds[0]);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !Exited()) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
}

// Returns the text without its newline, or whatever had arrived at the timeout or end of file.
// Reading single bytes leaves the following lines in the pipe for the next call.
std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    if (out_ < 0) return line;
    auto deadline = Clock::now() + timeout;
    char c = 0;
    while (true) {
        // Recomputed for each byte, so the timeout bounds the whole line and not each wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        if (::read(out_, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

std::optional<int> ChildProcess::Exited() {
    // A child can be reaped only once, so the code is kept and later calls return it.
    if (code_ || pid_ <= 0) return code_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    code_ = ExitCodeOf(status);
    return code_;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!Exited() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (auto code = Exited()) return code;
    // Too late: the child is killed and reaped, and the caller gets nothing. Exited then reports
    // the kill, normally as 137.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        code_ = ExitCodeOf(status);
    }
    return std::nullopt;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0 && !Exited()) ::kill(pid_, signal);
}

GameServerProcess::GameServerProcess(const fs::path& dir, const std::vector<std::string>& extraArgs)
    : process_("duel-gameserver", Arguments(dir, extraArgs),
               {.stdoutFile = {}, .stderrFile = dir / "server.log"}) {
    std::string line = process_.ReadLine(std::chrono::seconds(10));
    port_ = NumberAfter(line, "listening tcp=").value_or(0);
    // A port reported as -1 becomes 0, the same as when none is printed.
    httpPort_ = std::max(0, NumberAfter(line, " http=").value_or(0));
}

std::vector<std::string> GameServerProcess::Arguments(const fs::path& dir,
                                                      const std::vector<std::string>& extraArgs) {
    std::ofstream(dir / "config.json") << "{}";
    std::vector<std::string> args{"--db",        (dir / "game.db").string(),
                                  "--config",    (dir / "config.json").string(),
                                  "--port",      "0",
                                  "--http-port", "-1"};
    // The caller's arguments follow the defaults, so a repeated option such as --port comes later
    // in the list.
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
}

RoomServerProcess::RoomServerProcess(const std::vector<std::string>& extraArgs)
    : process_("duel-roomserver", Arguments(extraArgs)) {
    port_ = NumberAfter(process_.ReadLine(std::chrono::seconds(5)),
                        "duel-roomserver listening on 127.0.0.1:")
                .value_or(0);
}

std::vector<std::string> RoomServerProcess::Arguments(const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args{"--port", "0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return args;
}

std::optional<int> NumberAfter(const std::string& line, const std::string& prefix) {
    size_t at = line.find(prefix);
    if (at == std::string::npos) return std::nullopt;
    // atoi stops at the first character that is not a digit, so "tcp=4100 http=0" with the prefix
    // "tcp=" gives 4100.
    return std::atoi(line.c_str() + at + prefix.size());
}

}  // namespace duel::test
