// Network sign addresses as users type them: what is taken, and what is refused with its reason.
#include "core/link/NetworkAddress.h"

#include <gtest/gtest.h>

namespace {

// Each address goes through the parser twice: once as typed, once as toString writes it. An IPv6
// host shows why, since "::1" is held without brackets and must get them back, or the second parse
// would refuse it.
TEST(NetworkAddress, WellFormedAddressesAreTakenAndWrittenBackAlike)
{
    const struct {
        const char* text;
        NetworkAddress::Protocol protocol;
        // The host as held after parsing: brackets removed, an IPv6 zone kept, so "[fe80::1%eth0]"
        // becomes "fe80::1%eth0".
        const char* host;
        quint16 port;
    } cases[] = {
        {"tcp://127.0.0.1:4001", NetworkAddress::RawTcp, "127.0.0.1", 4001},
        {"RFC2217://sign-server.local:7000", NetworkAddress::Rfc2217, "sign-server.local", 7000},
        {"tcp://[::1]:4001", NetworkAddress::RawTcp, "::1", 4001},
        {"rfc2217://[fe80::1%eth0]:2001", NetworkAddress::Rfc2217, "fe80::1%eth0", 2001},
    };
    for (const auto& c : cases) {
        const std::optional<NetworkAddress> a = parseNetworkAddress(c.text);
        // Ends the test here on a refusal, because the lines below dereference the optional.
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->protocol, c.protocol) << c.text;
        EXPECT_EQ(a->host, c.host) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
        const std::optional<NetworkAddress> again = parseNetworkAddress(a->toString());
        ASSERT_TRUE(again) << a->toString().toStdString();
        EXPECT_EQ(again->host, a->host);
    }
}

TEST(NetworkAddress, MalformedAddressesAreRefusedWithTheirReason)
{
    const struct {
        const char* text;
        // A fragment looked for inside the detail, so the wording around it may change. Ports 0
        // and 65536 lie just outside the accepted range.
        const char* reason;
    } cases[] = {
        {"http://sign:80", "starts with tcp:// or rfc2217://"},
        {"tcp://sign", "port number is missing"},
        {"tcp://:4001", "host is missing"},
        {"tcp://sign:0", "from 1 to 65535"},
        {"tcp://sign:65536", "from 1 to 65535"},
        {"tcp://[::1:4001", "closing bracket"},
        {"rfc2217://f::1]:7000", "in brackets"},  // an IPv6 address without its opening bracket
        {"tcp://::1:4001", "in brackets"},
        {"tcp://si gn:4001", "not a name or an address"},
        {"tcp://user@sign:4001", "not a name or an address"},
        {"tcp://[::1/64]:4001", "not a name or an address"},
        {"tcp://[%%DD%]:7", "not a name or an address"},
        {"tcp://[127.0.0.1]:4001", "not a name or an address"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a reason left by the previous address cannot satisfy the
        // checks.
        UserMessage why;
        EXPECT_FALSE(parseNetworkAddress(c.text, &why)) << c.text;
        EXPECT_EQ(why.key, MessageKey::NetworkAddressInvalid);
        // The message must quote the address exactly as typed, as its only argument.
        EXPECT_EQ(why.arguments, QStringList{c.text});
        EXPECT_TRUE(why.detail.contains(c.reason)) << c.text << ": " << why.detail.toStdString();
    }
}

}  // namespace
