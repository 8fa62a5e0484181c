// Frame reader: the bytes a peer sends on a connection, read by ReceiveStream, and a payload
// alone through DecodePayload (inflate, then the cipher).

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/cipher.h"
#include "protocol/frame.h"

using namespace orvane::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const WireOptions options = [] {
        InitCrypto();
        WireOptions o;
        // A fuzzer input may not claim more memory than this.
        o.max_payload = o.max_envelope = 1 << 20;
        return o;
    }();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        try {
            (void)DecodePayload(bytes, options);
        } catch (const std::exception&) {
        }
        return 0;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    Socket reader(fds[0]);
    {
        Socket writer(fds[1]);
        // Inputs stay far below the socket buffer, so this never blocks.
        writer.WriteAll(bytes.data(), bytes.size());
    }  // the peer closes: a short frame ends in an error, never a wait
    try {
        (void)ReceiveStream(reader, options);
    } catch (const std::exception&) {
    }
    return 0;
}
