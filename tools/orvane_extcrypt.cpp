// orvane-extcrypt: enciphers a Lua source into the .ext form of the server's scripts, or back.
//   orvane-extcrypt encrypt|decrypt IN OUT [--phrase PHRASE]

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "protocol/version_note.h"
#include "server/host/ext_script.h"

// Reads the whole of IN into memory, derives the cipher key from the phrase and writes the
// converted text to OUT. OUT is opened only after the input is read and the mode accepted, so a
// wrong mode leaves an existing OUT untouched. The --phrase option is looked for only straight
// after OUT; without it the default phrase applies. Exit code 2 means wrong usage, 1 a file error.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "Usage: orvane-extcrypt encrypt|decrypt IN OUT [--phrase PHRASE]\n";
        return 2;
    }
    const std::string mode = argv[1];
    std::string phrase(orvane::server::kDefaultScriptKey);
    if (argc >= 6 && std::string(argv[4]) == "--phrase") phrase = argv[5];
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::cerr << "orvane-extcrypt: cannot read " << argv[2] << "\n";
        return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string key = orvane::server::ScriptCipherKey(phrase);
    std::string out;
    if (mode == "encrypt") out = orvane::server::EncipherScript(key, ss.str());
    else if (mode == "decrypt") out = orvane::server::DecipherScript(key, ss.str());
    else {
        std::cerr << "orvane-extcrypt: mode must be encrypt or decrypt\n";
        return 2;
    }
    std::ofstream o(argv[3], std::ios::binary);
    o << out;
    if (!o) {
        std::cerr << "orvane-extcrypt: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
