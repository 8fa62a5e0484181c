// Stands in for a newer client in the upgrade test: writes "started" and its arguments to the
// file named by ORVANE_STANDIN_MARK.

#undef ORVANE_VERSION_TEXT
#define ORVANE_VERSION_TEXT STANDIN_VERSION
#include <cstdio>
#include <cstdlib>

#include "protocol/version_note.h"

int main() {
    if (const char* mark = std::getenv("ORVANE_STANDIN_MARK")) {
        if (std::FILE* f = std::fopen(mark, "w")) {
            std::fputs("started", f);
            std::fclose(f);
        }
    }
    return 0;
}
