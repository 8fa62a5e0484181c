// orvane-passwd: the stored form of the database password for Server.ini [DBMS] Password.
//   orvane-passwd encrypt PASSWORD [--key WIREKEY]
//   orvane-passwd decrypt STORED   [--key WIREKEY]

#include <iostream>
#include <string>

#include "protocol/cipher.h"
#include "protocol/version_note.h"
#include "server/host/settings.h"

// Converts one password between its plain and stored form and prints the result alone on standard
// output, with messages going to standard error. The key is checked for its 24 characters before
// any conversion, and --key is looked for only straight after the text. Exceptions from the
// conversion end in exit code 1, while wrong usage gives 2.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: orvane-passwd encrypt|decrypt TEXT [--key WIREKEY]\n";
        return 2;
    }
    std::string key(orvane::protocol::kDefaultWireKey);
    if (argc >= 5 && std::string(argv[3]) == "--key") key = argv[4];
    if (key.size() != 24) {
        std::cerr << "orvane-passwd: the wire key must be 24 characters\n";
        return 2;
    }
    const std::string mode = argv[1];
    try {
        if (mode == "encrypt") std::cout << orvane::server::EncipherDbPassword(key, argv[2]) << "\n";
        else if (mode == "decrypt") std::cout << orvane::server::DecipherDbPassword(key, argv[2]) << "\n";
        else {
            std::cerr << "orvane-passwd: mode must be encrypt or decrypt\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "orvane-passwd: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
