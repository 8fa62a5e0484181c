/*
 * Runs the server program as a child process and drives it from the test. Start forks, sends the
 * child's output to out.txt, then polls with a request until one is answered, while End signals
 * the child and reaps it. Both work through pid_, which is positive in the parent only while a
 * child is still to be reaped.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "protocol/records.h"
#include "tests/support/test_server.h"

namespace orvane::test {

bool ServerProcess::Start() {
    pid_ = ::fork();
    if (pid_ == 0) {
        const std::string out = (home_ / "out.txt").string();
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(program_.c_str(), "Server", "--home", (home_.string() + "/").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The 400 tries sleep 25 ms each, so at least ten seconds pass before giving up. The child
    // then keeps running with pid_ set, for End to stop.
    for (int i = 0; i < 400; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        try {
            CallOnce(port_, "GetDBDate");
            return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

int ServerProcess::End(int signal) {
    // Signalling pid -1 would reach every process the user may signal, so a child already reaped
    // must stop here.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServerProcess::Output() const {
    std::ifstream in(home_ / "out.txt", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ServerProcess::Login(const std::string& password) const {
    const Answer a = CallOnce(port_, "Login", {protocol::TTransfeParam::String("1"),
                                               protocol::TTransfeParam::String(Md5Hex(password))});
    return protocol::IsSuccess(a.out) ? a.out.back().Text : std::string();
}

}  // namespace orvane::test
