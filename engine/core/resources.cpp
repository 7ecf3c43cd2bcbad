/*
 * Turns relative asset names into paths below one root, loads them as text or JSON, and reads and
 * writes whole files by path. Resolve is the gate the asset lookups pass through, and the root it
 * joins onto is shared state guarded by gRootMutex. Missing or malformed assets come back as
 * nullopt.
 */
#include "engine/core/resources.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/core/log.hpp"

namespace engine {
namespace fs = std::filesystem;
namespace {
std::mutex gRootMutex;
fs::path gRoot;
}  // namespace

fs::path Resources::Root() {
    std::lock_guard lock(gRootMutex);
    // Chosen on first use and then kept, so a later change of the variable has no effect. Setting
    // an empty root makes the next call choose again.
    if (gRoot.empty()) {
        const char* env = std::getenv("DUEL_ASSETS");
        gRoot = env && *env ? fs::path(env) : fs::path(DUEL_ASSETS_DIR);
    }
    return gRoot;
}

void Resources::SetRoot(fs::path root) {
    std::lock_guard lock(gRootMutex);
    gRoot = std::move(root);
}

std::optional<fs::path> Resources::Resolve(const std::string& relative) {
    fs::path rel(relative);
    if (rel.empty() || rel.is_absolute()) return std::nullopt;
    // Compared by whole path component: "a/../b" is refused although it stays inside, while "a..b"
    // is an ordinary name.
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    return Root() / rel;
}

bool Resources::Exists(const std::string& relative) {
    auto p = Resolve(relative);
    std::error_code ec;
    return p && fs::is_regular_file(*p, ec);
}

std::optional<std::string> Resources::ReadText(const std::string& relative) {
    auto p = Resolve(relative);
    if (!p) {
        Log::Error("asset path '{}' is not a relative path inside the assets folder", relative);
        return std::nullopt;
    }
    return ReadFile(*p);
}

std::optional<nlohmann::json> Resources::ReadJson(const std::string& relative) {
    auto text = ReadText(relative);
    if (!text) {
        Log::Error("missing asset '{}'", relative);
        return std::nullopt;
    }
    try {
        return nlohmann::json::parse(*text, nullptr, true, /*ignore_comments=*/true);
    } catch (const std::exception& e) {
        Log::Error("asset '{}' is not valid JSON: {}", relative, e.what());
        return std::nullopt;
    }
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path AtomicWriteTemporary(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

bool WriteFileAtomic(const fs::path& path, const std::string& contents) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // Being in the same folder keeps both names on one file system, which rename needs to replace
    // the target in one step.
    fs::path tmp = AtomicWriteTemporary(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("cannot write '{}'", tmp.string());
        return false;
    }
    const char* data = contents.data();
    size_t left = contents.size();
    bool ok = true;
    // write may take only part of the data: if 4 of 10 bytes go out, the next pass starts at byte
    // 4 with 6 left.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // Flushed before the rename, so the target name is not moved onto data that has yet to reach
    // the disk.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        Log::Error("cannot write '{}'", path.string());
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
