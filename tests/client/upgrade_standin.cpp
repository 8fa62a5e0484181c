// Stands in for a newer client in the upgrade tests: writes "started", its working folder and
// its own executable, one a line, to the file named by ORVANE_STANDIN_MARK.

#undef ORVANE_VERSION_TEXT
#define ORVANE_VERSION_TEXT STANDIN_VERSION
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "protocol/version_note.h"

int main() {
    if (const char* mark = std::getenv("ORVANE_STANDIN_MARK")) {
        char cwd[PATH_MAX] = {};
        char exe[PATH_MAX] = {};
        if (!::getcwd(cwd, sizeof cwd - 1)) cwd[0] = '\0';
        if (::readlink("/proc/self/exe", exe, sizeof exe - 1) < 0) exe[0] = '\0';
        if (std::FILE* f = std::fopen(mark, "w")) {
            std::fprintf(f, "started\n%s\n%s\n", cwd, exe);
            std::fclose(f);
        }
    }
    return 0;
}
