#include "protocol/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace orvane::protocol {
namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_mutex;  // guards the file state and keeps lines whole
std::string g_path = "Server.log";
int g_fd = -1;  // the open log file while g_path still names it
dev_t g_dev = 0;
ino_t g_ino = 0;
std::uint64_t g_size = 0;  // of the open file
std::uint64_t g_max_bytes = 0;
int g_keep = 5;

void CloseLogLocked() {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
}

// The file may be moved, replaced or truncated while the program runs: the open file is kept
// only while the path still names it (a stat is cheaper than opening per line).
int LogFdLocked() {
    struct stat by_path {};
    if (g_fd >= 0 && ::stat(g_path.c_str(), &by_path) == 0 && by_path.st_dev == g_dev && by_path.st_ino == g_ino) {
        return g_fd;
    }
    CloseLogLocked();
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("无法打开日志文件 " + g_path + ": " + std::strerror(errno));
    struct stat opened {};
    g_fd = fd;
    const bool known = ::fstat(fd, &opened) == 0;
    g_dev = known ? opened.st_dev : 0;
    g_ino = known ? opened.st_ino : 0;
    g_size = known ? static_cast<std::uint64_t>(opened.st_size) : 0;
    return fd;
}

// Moves the full file aside (path -> path.1 -> ... -> path.keep, the oldest dropped).
void RotateLocked() {
    CloseLogLocked();
    const auto aged = [](int n) { return g_path + "." + std::to_string(n); };
    ::unlink(aged(g_keep).c_str());
    for (int n = g_keep - 1; n >= 1; --n) ::rename(aged(n).c_str(), aged(n + 1).c_str());
    if (g_keep > 0) ::rename(g_path.c_str(), aged(1).c_str());
    else ::unlink(g_path.c_str());
}

}  // namespace

void SetLogFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    CloseLogLocked();
    g_path = path;
}

void SetLogRotation(std::uint64_t max_bytes, int keep) {
    std::lock_guard lock(g_mutex);
    g_max_bytes = max_bytes;
    g_keep = keep < 0 ? 0 : keep;
}

void SetLogEnabled(bool on) { g_enabled.store(on, std::memory_order_relaxed); }

bool LogEnabled() { return g_enabled.load(std::memory_order_relaxed); }

std::string Abridge(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return std::string(text.substr(0, cut)) + "...(截断，共" + std::to_string(text.size()) + "字节)";
}

void WriteLog(std::string_view text, bool force) {
    if (!force && !LogEnabled()) return;
    std::string line = Abridge(text, kMaxLogLine);
    line.append("\r\n");
    std::lock_guard lock(g_mutex);
    int fd = LogFdLocked();
    if (g_max_bytes > 0 && g_size > 0 && g_size + line.size() > g_max_bytes) {
        RotateLocked();
        fd = LogFdLocked();
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            CloseLogLocked();
            throw std::runtime_error("无法写入日志文件 " + g_path + ": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    g_size += line.size();
}

std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace orvane::protocol
