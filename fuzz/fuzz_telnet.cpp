// libFuzzer target: what a Telnet / RFC 2217 server sends, split into pieces as the network may
// split it. The data handed out is exactly the input with the Telnet commands taken away, the
// same however the input is split; every option request is whole.
#include "core/link/TelnetReceiver.h"

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray receiveAll(const QByteArray& input, qsizetype piece, int* requests)
{
    TelnetReceiver receiver;
    receiver.optionRequested = [requests](unsigned char verb, unsigned char) {
        if (verb < TelnetReceiver::kWill) std::abort();
        ++*requests;
    };
    QByteArray data;
    for (qsizetype at = 0; at < input.size(); at += piece)
        receiver.takeIn(input.constData() + at, std::min(piece, input.size() - at), data);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1) return 0;
    const qsizetype piece = 1 + bytes[0] % 16;
    const QByteArray input(reinterpret_cast<const char*>(bytes + 1), qsizetype(size - 1));
    int wholeRequests = 0, piecesRequests = 0;
    const QByteArray whole = receiveAll(input, input.size() + 1, &wholeRequests);
    const QByteArray pieces = receiveAll(input, piece, &piecesRequests);
    if (whole != pieces || wholeRequests != piecesRequests) std::abort();
    if (whole.size() > input.size()) std::abort();
    return 0;
}
