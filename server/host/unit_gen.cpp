// Build step: writes the systemd unit of a packaged server, so the package carries the same
// unit text as "Server --install".
//   orvane-unit-gen OUT EXECUTABLE HOME USER REQUIRED_FILE

#include <fstream>
#include <iostream>

#include "server/host/service.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: orvane-unit-gen OUT EXECUTABLE HOME USER REQUIRED_FILE\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << orvane::server::ServiceUnitText({argv[2], argv[3], argv[4], argv[5]});
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
