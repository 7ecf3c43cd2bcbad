/*
 * Answers device calls from the operating system: network interfaces through getifaddrs, the
 * screen saver through SDL, the battery from sysfs files, and addresses through a spawned
 * xdg-open. Network and battery queries read the system anew on each call. Started browser
 * processes are remembered in a list that Poll has to visit regularly to reap them.
 */
#include "engine/platform/desktop_device.hpp"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/core/log.hpp"
#include "engine/core/settings.hpp"
#include "engine/core/world.hpp"
#include "engine/platform/dev_analytics.hpp"

// POSIX leaves this declaration to the program; it hands the child this process's environment,
// display variables included.
extern char** environ;

namespace engine {

namespace fs = std::filesystem;

namespace {

// The first line of a small sysfs file, without its line end; empty when unreadable.
std::string ReadLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    // getline has already taken the newline; a leftover carriage return or space would defeat the
    // exact comparisons with "Battery" and "Device".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as not set.
    return value && *value;
}

}  // namespace

float ReadSysfsBatteryLevel(const fs::path& root) {
    std::error_code error;
    std::vector<fs::path> supplies;
    // The error code overloads keep a missing folder from throwing: the loop then ends with no
    // supplies, and kNoBattery is returned.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        supplies.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice repeatable, so BAT0 is tried before
    // BAT1.
    std::sort(supplies.begin(), supplies.end());
    for (const fs::path& supply : supplies) {
        if (ReadLine(supply / "type") != "Battery") continue;
        if (ReadLine(supply / "scope") == "Device") continue;
        std::string text = ReadLine(supply / "capacity");
        int percent = -1;
        auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), percent);
        // The whole text must be a number from 0 to 100: "87" gives 0.87, while "87%", "101" or an
        // empty line moves on to the next supply.
        if (parsed != std::errc() || end != text.data() + text.size() || percent < 0 ||
            percent > 100)
            continue;
        return static_cast<float>(percent) / 100.f;
    }
    return Device::kNoBattery;
}

DesktopDevice::DesktopDevice(World& world) : world_(world) {}

bool DesktopDevice::IsNetworkReachable() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return true;  // cannot tell: let the servers decide
    // The local stand-in servers live on this machine: with them a machine that
    // has only its loopback interface can still play ("NetworkCountsLoopback").
    const bool loopbackCounts = Settings::GetBool("NetworkCountsLoopback", false);
    bool reachable = false;
    for (ifaddrs* a = list; a && !reachable; a = a->ifa_next) {
        bool up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
        bool loopback = (a->ifa_flags & IFF_LOOPBACK) && !loopbackCounts;
        // ifa_addr is null for an interface without an address, so it is tested before the family
        // is read.
        bool addressed = a->ifa_addr &&
                         (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
        reachable = up && !loopback && addressed;
    }
    freeifaddrs(list);
    return reachable;
}

void DesktopDevice::KeepScreenOn(bool on) {
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

void DesktopDevice::SetTargetFrameRate(int framesPerSecond) {
    // Negative rates are stored as 0.
    targetFrameRate_ = std::max(framesPerSecond, 0);
}

void DesktopDevice::Share(const std::string& subject, const std::string& text) {
    Log::Info("device: share {} {}", QuotedForLog(subject), QuotedForLog(text));
}

float DesktopDevice::BatteryLevel() {
    float level = ReadSysfsBatteryLevel(powerSupplyRoot_);
    return level == kNoBattery ? 1.f : level;  // on mains power
}

bool DesktopDevice::HasDisplay() const {
    return !world_.options().headless && (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"));
}

bool DesktopDevice::OpenCheckedUrl(const std::string& url) {
    if (!HasDisplay()) {
        Log::Info("device: no display to open {}", QuotedForLog(url));
        return false;
    }
    // The address is one argument of its own: nothing in it reaches a shell.
    std::string program = "xdg-open";
    // The spawn call wants mutable char pointers and a null at the end of the list. The pointers
    // borrow from program and url, which both outlive the call.
    std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The result is the error number itself, not errno. Success means the process was started, not
    // that a page was opened.
    int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed) {
        Log::Warn("device: cannot start xdg-open: {}", std::generic_category().message(failed));
        return false;
    }
    browsers_.push_back(pid);
    return true;
}

void DesktopDevice::Poll() {
    // With WNOHANG, 0 means still running and keeps the entry. A process id means it ended and is
    // now reaped, -1 that it cannot be waited for; both drop the entry. Unreaped children would
    // stay behind as zombies.
    std::erase_if(browsers_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace engine
