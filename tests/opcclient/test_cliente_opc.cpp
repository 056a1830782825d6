// The client's waits are bounded: a peer that never answers, one that hangs up, one that sends
// junk and a port where nobody listens all end the call with a status, in about the time limit.
// The exported operations fail cleanly on handles they never gave out.

#include "opcclient/cliente_opc.h"
#include "opcclient/ua_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tavro::opcua;
using namespace std::chrono_literals;

namespace {

// A loopback listener that does one thing with every connection it accepts.
class FakePeer {
public:
    // Silent and HugeChunk keep the connection open, so the client can't be released by a close:
    // Silent must run into the time limit, HugeChunk must be refused on its header alone. HangUp
    // ends the stream before any reply.
    enum class Behaviour { Silent, HangUp, Junk, HugeChunk };

    // Binding and listening finish before the thread starts, so Url() holds the real port at once
    // and a client may connect before the first accept; the kernel queues it.
    explicit FakePeer(Behaviour behaviour)
        : FBehaviour(behaviour)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // sin_port stays 0 from the braces, which makes the kernel pick a free port. getsockname
        // below reads back which one.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(FListener, 4);
        socklen_t len = sizeof a;
        ::getsockname(FListener, reinterpret_cast<sockaddr *>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~FakePeer()
    {
        // The flag is set before the shutdown, which wakes a blocked accept with an error.
        // FClients is walked only after the join, because until then Serve may still append to it.
        FStop = true;
        ::shutdown(FListener, SHUT_RDWR);
        ::close(FListener);
        FThread.join();
        for (int s : FClients)
            ::close(s);
    }
    std::string Url() const { return "opc.tcp://127.0.0.1:" + std::to_string(FPort); }

private:
    void Serve()
    {
        while (!FStop) {
            // A negative result is the normal way out: the destructor has shut the listener down.
            const int s = ::accept(FListener, nullptr, nullptr);
            if (s < 0)
                return;
            // A Hello is 32 bytes plus the URL, about 57 here, so it fits the buffer. Reading it
            // first matters for HangUp: closing a TCP socket with unread data can reset the
            // connection, and the client would see an error in place of an orderly end.
            char buf[256];
            ::recv(s, buf, sizeof buf, 0); // the Hello
            switch (FBehaviour) {
            case Behaviour::Silent:
                // Kept in the list rather than closed, so that the client waits on a live
                // connection until the destructor closes it.
                FClients.push_back(s);
                break;
            case Behaviour::HangUp:
                ::close(s);
                break;
            // The first three bytes, "HTT", are no message type. MSG_NOSIGNAL keeps a client that
            // has already left from ending the whole test program with SIGPIPE.
            case Behaviour::Junk:
                ::send(s, "HTTP/1.1 400 Bad Request\r\n\r\n", 28, MSG_NOSIGNAL);
                FClients.push_back(s);
                break;
            case Behaviour::HugeChunk: {
                // an acknowledge header announcing 1 GiB
                const unsigned char h[] = {'A', 'C', 'K', 'F', 0x00, 0x00, 0x00, 0x40};
                ::send(s, h, sizeof h, MSG_NOSIGNAL);
                FClients.push_back(s);
                break;
            }
            }
        }
    }

    Behaviour FBehaviour;
    int FListener = -1;
    uint16_t FPort = 0;
    // Written by the destructor's thread and read by Serve, hence atomic.
    std::atomic<bool> FStop{false};
    // Started in the constructor's body, not in its initialiser list: FClients is declared after
    // it and must exist before Serve runs.
    std::thread FThread;
    std::vector<int> FClients;
};

// Binds to port 0 to learn a free port, then closes the socket without ever listening, so that a
// connection to that port is refused.
uint16_t ClosedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

} // namespace

TEST(ClienteOpc, EveryConnectEndsWithAStatusWithinTheTimeLimit)
{
    struct Case {
        const char *name;
        // Null means that no peer is started and the URL keeps its closed port.
        std::optional<FakePeer::Behaviour> peer;
        uint32_t status;
    };
    const Case cases[] = {
        {"peer never answers", FakePeer::Behaviour::Silent, status::BadTimeout},
        {"peer hangs up", FakePeer::Behaviour::HangUp, status::BadConnectionClosed},
        {"peer sends something else", FakePeer::Behaviour::Junk, status::BadDecodingError},
        {"peer announces a huge chunk", FakePeer::Behaviour::HugeChunk, status::BadDecodingError},
        {"nobody listens", std::nullopt, status::BadNotConnected},
    };
    for (const Case &c : cases) {
        // Declared before the client, so it is destroyed after it and the peer outlives the
        // connection in each round.
        std::optional<FakePeer> peer;
        std::string url = "opc.tcp://127.0.0.1:" + std::to_string(ClosedPort());
        if (c.peer) {
            // Built in place, since a FakePeer can be neither copied nor moved: it holds an
            // atomic, and its thread captures this.
            peer.emplace(*c.peer);
            url = peer->Url();
        }
        Client client(400ms);
        const auto start = std::chrono::steady_clock::now();
        try {
            client.connect(url);
            ADD_FAILURE() << c.name << ": connected";
        } catch (const Failure &f) {
            EXPECT_EQ(f.status, c.status) << c.name << ": " << f.what();
        }
        // Five times the client's 400 ms limit, which leaves room for a slow machine yet still
        // catches a wait without a bound.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.name;
        EXPECT_FALSE(client.connected()) << c.name;
    }
}

// A path after the port is ignored, a missing port becomes 4840 and the brackets of an IPv6
// address are dropped. Port 65536 must be refused, not wrapped to 0 in the uint16_t. For refused
// URLs only the result is checked, so callers shouldn't count on host and port then.
TEST(ClienteOpc, EndpointUrlsAreParsedStrictly)
{
    struct Case {
        const char *url;
        bool ok;
        const char *host;
        uint16_t port;
    };
    const Case cases[] = {
        {"opc.tcp://127.0.0.1:4841", true, "127.0.0.1", 4841},
        {"opc.tcp://plc-linha1:4840/UA/Server", true, "plc-linha1", 4840},
        {"opc.tcp://plc", true, "plc", 4840},
        {"opc.tcp://[::1]:4842", true, "::1", 4842},
        {"http://plc:4840", false, "", 0},
        {"opc.tcp://:4840", false, "", 0},
        {"opc.tcp://plc:0", false, "", 0},
        {"opc.tcp://plc:65536", false, "", 0},
        {"opc.tcp://plc:48x0", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case &c : cases) {
        std::string host;
        uint16_t port = 0;
        EXPECT_EQ(parseEndpointUrl(c.url, host, port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
}

TEST(ClienteOpc, ExportedOperationsFailCleanlyWithoutAConnection)
{
    tavro_opc_set_timeout(300);
    const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(ClosedPort());
    // This URL is well formed and fails at the network; the empty and null ones below fail as
    // arguments. All three give -1, which is also the first handle tried in the loop, as a caller
    // who ignores the failure would pass it on.
    EXPECT_EQ(tavro_opc_connect("", url.c_str(), -1), -1);
    EXPECT_EQ(tavro_opc_connect("", "", -1), -1);
    EXPECT_EQ(tavro_opc_connect("", nullptr, -1), -1);

    // handles never given out
    for (int32_t handle : {-1, 0, 12345}) {
        EXPECT_EQ(tavro_opc_add_group(handle, "", nullptr, nullptr), -1);
        // The count is 0, not -1, so an unknown handle looks the same as one without items.
        EXPECT_EQ(tavro_opc_number_of_items(handle), 0);
        EXPECT_EQ(tavro_opc_add_item(handle, 1, "ns=1;s=X"), -1);
        tavro_opc_value v{};
        int64_t stamp = 7;
        // Starts at a value the call must replace, which shows that the quality is written on
        // failure too.
        int32_t quality = 7;
        EXPECT_NE(tavro_opc_read_item(handle, 1, 1, &v, &stamp, &quality), 0);
        EXPECT_EQ(v.type, TAVRO_OPC_EMPTY);
        EXPECT_EQ(quality, TAVRO_OPC_QUALITY_BAD);
        {
            // many items at once: the request's failure in every item's status
            const int32_t items[2] = {1, 2};
            tavro_opc_value values[2];
            // Preset to text so that the check for EMPTY proves both entries were overwritten. The
            // null argument in the call stands where the time stamps would go: outputs the caller
            // doesn't want may be left out.
            values[0].type = values[1].type = TAVRO_OPC_TEXT;
            int32_t qualities[2] = {7, 7};
            int32_t statuses[2] = {0, 0};
            const int32_t r = tavro_opc_read_items(handle, 1, 2, items, values, nullptr, qualities, statuses);
            EXPECT_NE(r, 0);
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(statuses[k], r);
                EXPECT_EQ(values[k].type, TAVRO_OPC_EMPTY);
                EXPECT_EQ(qualities[k], TAVRO_OPC_QUALITY_BAD);
            }
            // arguments no request could carry
            EXPECT_NE(tavro_opc_read_items(handle, 1, 1001, items, values, nullptr, nullptr, nullptr), 0);
            // Like the 1001 above, this count doesn't match the two-element arrays, so nothing may
            // be indexed by it.
            EXPECT_NE(tavro_opc_read_items(handle, 1, -1, items, values, nullptr, nullptr, nullptr), 0);
            EXPECT_NE(tavro_opc_read_items(handle, 1, 2, nullptr, values, nullptr, nullptr, nullptr), 0);
        }
        v.type = TAVRO_OPC_TEXT;
        v.text[0] = '1';
        EXPECT_NE(tavro_opc_write_item(handle, 1, 1, &v, 0), 0);
        EXPECT_NE(tavro_opc_remove_item(handle, 1, 1), 0);
        EXPECT_NE(tavro_opc_remove_group(handle, 1), 0);
        EXPECT_NE(tavro_opc_disconnect(handle), 0);
        // Left uninitialised on purpose: the terminator checked below can be relied on only if the
        // failing call wrote it.
        char name[100];
        EXPECT_NE(tavro_opc_get_item_name(handle, 0, name, sizeof name), 0);
        EXPECT_EQ(name[0], '\0');
    }
}

// File times count 100 ns ticks from 1601, 864000000000 to a day. For 1970, 116444736000000000
// ticks are 134774 days; less the 109205 days between 1601 and 1899-12-30 that gives 25569. Half a
// day, 432000000000 ticks, adds 0.5. Dates before 1899 come out negative.
TEST(ClienteOpc, FileTimesBecomeDatesCountedFrom1899)
{
    struct Case {
        int64_t ticks;
        double date;
    };
    const Case cases[] = {
        {0, -109205.0},                          // 1601-01-01
        {94353120000000000LL, 0.0},              // 1899-12-30
        {116444736000000000LL, 25569.0},         // 1970-01-01
        {116444736000000000LL + 432000000000LL, 25569.5}, // 1970-01-01 12:00
    };
    for (const Case &c : cases) {
        // No case expects -1, so a call that returns 0 without writing the date still fails the
        // check.
        double date = -1;
        EXPECT_EQ(tavro_opc_convert_filetime_to_date(&c.ticks, &date), 0);
        EXPECT_DOUBLE_EQ(date, c.date) << c.ticks;
    }
    double date;
    EXPECT_NE(tavro_opc_convert_filetime_to_date(nullptr, &date), 0);
}
