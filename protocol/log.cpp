#include "protocol/log.h"

#include <fcntl.h>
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
std::mutex g_mutex;  // guards g_path and keeps lines whole
std::string g_path = "Server.log";

}  // namespace

void SetLogFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_path = path;
}

void SetLogEnabled(bool on) { g_enabled.store(on, std::memory_order_relaxed); }

bool LogEnabled() { return g_enabled.load(std::memory_order_relaxed); }

void WriteLog(std::string_view text, bool force) {
    if (!force && !LogEnabled()) return;
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text).append("\r\n");
    std::lock_guard lock(g_mutex);
    // Opened per line so that the file can be moved or truncated while the program runs.
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("无法打开日志文件 " + g_path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            throw std::runtime_error("无法写入日志文件 " + g_path + ": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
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
