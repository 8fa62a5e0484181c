// The desktop client.

#include "client/core/login.h"
#include "protocol/version_note.h"

// Passes the arguments on unchanged; the exit code is RunClient's.
int main(int argc, char** argv) {
    return orvane::client::RunClient(argc, argv);
}
