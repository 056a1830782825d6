/*
 * Speaks OPC UA over one non-blocking TCP socket, turning each service into a blocking request and
 * reply with a deadline. Connecting runs TCP, Hello/Acknowledge, secure channel, CreateSession and
 * ActivateSession in that order, since each step supplies ids or limits the next one needs. After
 * that, read, write and browse encode a body, pass it through a common call routine that frames,
 * sends and matches the reply, and decode what comes back. The socket, channel and token ids,
 * sequence and request counters and session token are shared by all of these. Transport and
 * decoding errors close the socket before throwing, while a service refusal during a call leaves
 * it open.
 */
#include "opcclient/ua_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace tavro::opcua {

namespace {

using Clock = std::chrono::steady_clock;

// What the client accepts from a server: a chunk of at most 64 KiB, a message of at most 4 MiB
// (a browse of a big address space fits; anything larger is no PLC's answer).
constexpr uint32_t kReceiveBuffer = 65536;
// 4194304 bytes, the content of 64 full 64 KiB chunks. It is announced in the Hello and checked
// again while chunks are joined, so a server that ignores the announcement is still stopped.
constexpr size_t kMaxMessage = 4u << 20;
// Requested from the server, and also used as the lifetime when the server's answer gives 0.
constexpr uint32_t kChannelLifetimeMs = 600000;
constexpr double kSessionTimeoutMs = 60000;

// UA DateTime: 100 ns ticks since 1601-01-01.
int64_t uaNow()
{
    using namespace std::chrono;
    // Dividing nanoseconds by 100 gives ticks since 1970; the constant adds the 134774 days
    // between 1601 and 1970. One second after the Unix epoch is 10000000 ticks, giving
    // 116444736010000000.
    const int64_t unix100ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return unix100ns + 116444736000000000LL;
}

// Result is a timeout for poll. It is clamped at 0 because a negative timeout makes poll wait
// forever; with 0, poll still reports data that is already there.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(left);
}

} // namespace

bool parseEndpointUrl(const std::string &url, std::string &host, uint16_t &port)
{
    const std::string scheme = "opc.tcp://";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It is case sensitive.
    if (url.rfind(scheme, 0) != 0)
        return false;
    std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    if (slash != std::string::npos)
        rest = rest.substr(0, slash);
    size_t colon;
    // The address itself contains colons, so the port separator is looked for only from the
    // bracket on: "[::1]:4840" gives host "::1" and the colon at index 5.
    if (!rest.empty() && rest[0] == '[') { // [IPv6]:port
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            return false;
        host = rest.substr(1, close - 1);
        colon = rest.find(':', close);
    } else {
        colon = rest.rfind(':');
        // Without a colon the length is npos, and substr then takes the whole text.
        host = rest.substr(0, colon);
    }
    if (host.empty())
        return false;
    if (colon == std::string::npos) {
        port = 4840;
        return true;
    }
    const std::string digits = rest.substr(colon + 1);
    // Limiting the text to one to five digits keeps stoul from throwing, on non-digits or on
    // overflow. A value such as 99999 still gets through here and is caught by the range test
    // below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long p = std::stoul(digits);
    if (p == 0 || p > 65535)
        return false;
    port = uint16_t(p);
    return true;
}

// The timeout is a budget per exchange, not for a whole connect: channel opening and each session
// call start a deadline of their own.
Client::Client(std::chrono::milliseconds timeout)
    : FTimeout(timeout)
{
}

// A server that no longer answers does not make destruction throw, since disconnect swallows
// Failure.
Client::~Client()
{
    disconnect();
}

// For errors after which the byte stream or channel cannot be continued. The socket is closed
// first, so later calls report BadNotConnected until connect is run again.
void Client::fail(uint32_t code, const std::string &what)
{
    closeSocket();
    throw Failure(code, what);
}

// Can be called repeatedly. Clearing the token matters for the next connect: header() copies it
// into each request, and CreateSession has to go out with a null one.
void Client::closeSocket()
{
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
    FSessionActive = false;
    FAuthToken = {};
}

void Client::connect(const std::string &endpointUrl)
{
    closeSocket();
    FEndpoint = endpointUrl;
    std::string host;
    uint16_t port = 0;
    if (!parseEndpointUrl(endpointUrl, host, port))
        throw Failure(status::BadInvalidArgument, "endpoint URL is not opc.tcp://host:port");

    // One deadline covers the attempts on every address found plus the Hello and Acknowledge.
    const Clock::time_point deadline = Clock::now() + FTimeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw Failure(status::BadCommunicationError, "host not found: " + host);
    std::string lastError = "no address";
    for (addrinfo *a = found; a && FSocket < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0)
            continue;
        // The socket is non-blocking, so EINPROGRESS is the usual result and the outcome has to be
        // awaited with poll.
        int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            rc = ::poll(&p, 1, remainingMs(deadline));
            int err = 0;
            socklen_t len = sizeof err;
            // Writability alone does not mean success, as a refused connection also wakes poll.
            // SO_ERROR holds the real outcome, with 0 meaning connected.
            if (rc == 1 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                rc = 0;
            else {
                lastError = rc == 0 ? "connect timed out" : std::strerror(err ? err : errno);
                rc = -1;
            }
        } else if (rc < 0) {
            lastError = std::strerror(errno);
        }
        if (rc == 0) {
            // Turns off Nagle's delay, so a small request leaves at once instead of waiting for
            // earlier data to be acknowledged.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            FSocket = s;
        } else {
            ::close(s);
        }
    }
    ::freeaddrinfo(found);
    if (FSocket < 0)
        throw Failure(status::BadNotConnected, "cannot connect to " + endpointUrl + ": " + lastError);

    // Numbering starts afresh with each connection; the counters are incremented before use, so
    // the first chunk carries sequence 1 and request 1. Channel id 0 in the first open request
    // asks for a new channel.
    FSequence = 0;
    FRequestId = 0;
    FChannelId = 0;
    FTokenId = 0;

    // Hello / Acknowledge
    TransportLimits ours;
    ours.receiveBufferSize = kReceiveBuffer;
    ours.sendBufferSize = kReceiveBuffer;
    ours.maxMessageSize = uint32_t(kMaxMessage);
    sendAll(encodeHello(endpointUrl, ours), deadline);
    // Read as a bare chunk: Hello replies have no channel id or sequence header, which receive()
    // would try to decode.
    const Bytes ack = receiveChunk(deadline);
    try {
        const MessageHeader h = decodeHeader(ack.data(), ack.size());
        if (h.type == "ERR") {
            const auto [code, reason] = decodeError(ack);
            fail(code, "server refused the connection: " + reason);
        }
        // The server's receive buffer size from here is the limit that call() applies to every
        // request chunk.
        FServerLimits = decodeAcknowledge(ack);
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("bad acknowledge: ") + e.what());
    }

    openChannel(false);

    std::string nonce(32, '\0');
    {
        std::random_device random;
        for (char &c : nonce)
            c = char(random() & 0xFF);
    }
    const Bytes created = call(typeId::CreateSessionResponse,
                               encodeCreateSessionRequest(header(), endpointUrl, "tavro estacao", kSessionTimeoutMs, nonce),
                               "CreateSession");
    CreateSessionResult session;
    try {
        Decoder d(created);
        session = decodeCreateSessionResponse(d);
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("CreateSession: ") + e.what());
    }
    // Must be stored before the next header() call, because ActivateSession identifies its session
    // by this token.
    FAuthToken = session.authenticationToken;
    // a server that names no anonymous policy may still take the usual one
    const std::string policy = session.anonymousPolicyId.empty() ? "anonymous" : session.anonymousPolicyId;
    const Bytes activated = call(typeId::ActivateSessionResponse, encodeActivateSessionRequest(header(), policy),
                                 "ActivateSession");
    try {
        Decoder d(activated);
        decodeActivateSessionResponse(d);
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("ActivateSession: ") + e.what());
    }
    // Set only once activation has succeeded, so disconnect sends CloseSession only for a session
    // that was really activated.
    FSessionActive = true;
}

// Closes in reverse order of opening: session, secure channel, socket. Without an active session
// only the channel close is sent, and without a socket nothing is.
void Client::disconnect()
{
    if (FSocket < 0)
        return;
    // bounded like every call; a failure only means the server is gone already
    const auto saved = FTimeout;
    // Lowered in the member itself because call() and header() read it from there. The cap of one
    // second applies to each exchange, and the old value is put back afterwards for a later
    // connect.
    FTimeout = std::min(FTimeout, std::chrono::milliseconds(1000));
    try {
        if (FSessionActive)
            call(typeId::CloseSessionResponse, encodeCloseSessionRequest(header()), "CloseSession");
        // Checked again because a failed CloseSession may already have closed the socket through
        // fail().
        if (FSocket >= 0) {
            // no reply: the server closes the socket
            sendAll(encodeSymmetricChunk("CLO", FChannelId, FTokenId, ++FSequence, ++FRequestId,
                                         encodeCloseSecureChannelRequest(header())),
                    Clock::now() + FTimeout);
        }
    } catch (const Failure &) {
    }
    FTimeout = saved;
    closeSocket();
}

RequestHeader Client::header()
{
    RequestHeader h;
    h.authenticationToken = FAuthToken;
    h.timestamp = uaNow();
    // Counts on across reconnects. Replies are matched by the chunk's request id, not by this
    // handle.
    h.requestHandle = ++FRequestHandle;
    h.timeoutHint = uint32_t(FTimeout.count());
    return h;
}

// Opens a channel, or with renew set gets a new token for the present one; both use an OPN
// exchange and then replace the stored ids. Any refusal closes the socket, since without a valid
// token no further request can be sent.
void Client::openChannel(bool renew)
{
    const Clock::time_point deadline = Clock::now() + FTimeout;
    const uint32_t requestId = ++FRequestId;
    sendAll(encodeOpenChunk(FChannelId, ++FSequence, requestId,
                            encodeOpenSecureChannelRequest(header(), renew, kChannelLifetimeMs)),
            deadline);
    MessageHeader h;
    ChunkInfo info;
    const Bytes body = receive(deadline, h, info);
    if (h.type != "OPN" || info.requestId != requestId)
        fail(status::BadCommunicationError, "OpenSecureChannel: unexpected reply " + h.type);
    try {
        Decoder d(body);
        const Response r = decodeResponse(d);
        // A fault can arrive with result code 0, which would read as Good in the Failure, so it is
        // replaced by BadUnexpectedError.
        if (r.type == typeId::ServiceFault || status::isBad(r.header.serviceResult))
            fail(r.header.serviceResult ? r.header.serviceResult : status::BadUnexpectedError,
                 "OpenSecureChannel refused");
        if (r.type != typeId::OpenSecureChannelResponse)
            fail(status::BadDecodingError, "OpenSecureChannel: unexpected response type");
        const OpenSecureChannelResult o = decodeOpenSecureChannelResponse(d);
        FChannelId = o.channelId;
        FTokenId = o.tokenId;
        // renew at three quarters of the lifetime, as the standard asks
        const uint32_t lifetime = o.revisedLifetimeMs ? o.revisedLifetimeMs : kChannelLifetimeMs;
        // The 3ull widens the product to 64 bits, so a very long lifetime cannot overflow. 600000
        // ms gives a renewal after 450000 ms.
        FTokenRenewAt = Clock::now() + std::chrono::milliseconds(lifetime * 3ull / 4);
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("OpenSecureChannel: ") + e.what());
    }
}

// No timer runs: the due time is looked at only when a call starts, so renewal never interleaves
// with a request awaiting its reply.
void Client::renewWhenDue()
{
    if (Clock::now() >= FTokenRenewAt)
        openChannel(true);
}

// Sends one request and returns the reply body from just after the response header, ready for the
// service's own decoder. The caller builds the body beforehand with header().
Bytes Client::call(uint32_t expectedType, const Bytes &body, const char *what)
{
    if (FSocket < 0)
        throw Failure(status::BadNotConnected, std::string(what) + ": not connected");
    // Has to come before the chunk is built, because renewal replaces the token id and uses up a
    // sequence number and a request id.
    renewWhenDue();
    // Taken after the renewal, so the request gets its full time. It is fixed outside the loop, so
    // skipped replies do not extend the wait.
    const Clock::time_point deadline = Clock::now() + FTimeout;
    const uint32_t requestId = ++FRequestId;
    // Requests of this client are small; one that does not fit the server's buffer is refused
    // here rather than split.
    const Bytes chunk = encodeSymmetricChunk("MSG", FChannelId, FTokenId, ++FSequence, requestId, body);
    if (chunk.size() > FServerLimits.receiveBufferSize)
        throw Failure(status::BadInvalidArgument, std::string(what) + ": request larger than the server's buffer");
    sendAll(chunk, deadline);
    for (;;) {
        MessageHeader h;
        ChunkInfo info;
        Bytes reply = receive(deadline, h, info);
        if (h.type != "MSG")
            fail(status::BadCommunicationError, std::string(what) + ": unexpected " + h.type + " message");
        // a late answer to an earlier request that timed out is dropped
        if (info.requestId != requestId)
            continue;
        try {
            Decoder d(reply);
            const Response r = decodeResponse(d);
            // Thrown directly rather than through fail(): the exchange itself was well formed, so
            // the connection and session stay usable for the next call.
            if (r.type == typeId::ServiceFault)
                throw Failure(r.header.serviceResult ? r.header.serviceResult : status::BadUnexpectedError,
                              std::string(what) + ": service fault");
            if (r.type != expectedType)
                fail(status::BadDecodingError, std::string(what) + ": unexpected response type");
            if (status::isBad(r.header.serviceResult))
                throw Failure(r.header.serviceResult, std::string(what) + ": refused by the server");
            // The decoder's position is now past the type id and response header, which the
            // specific decoders expect to have been read already.
            return Bytes(reply.begin() + long(d.position()), reply.end());
        } catch (const DecodeError &e) {
            fail(status::BadDecodingError, std::string(what) + ": " + e.what());
        }
    }
}

// Loops because a non-blocking send may take only part of the data. The deadline is consulted only
// when the socket's send buffer is full.
void Client::sendAll(const Bytes &data, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(FSocket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{FSocket, POLLOUT, 0};
            const int rc = ::poll(&p, 1, remainingMs(deadline));
            if (rc == 0)
                fail(status::BadTimeout, "send timed out");
            if (rc < 0 && errno != EINTR)
                fail(status::BadCommunicationError, std::string("send: ") + std::strerror(errno));
            continue;
        }
        fail(status::BadConnectionClosed, std::string("send: ") + std::strerror(errno));
    }
}

// Reads exactly one chunk, first the 8 header bytes and then the rest of the size they announce. A
// size of 100 leaves 92 bytes to fetch.
Bytes Client::receiveChunk(Clock::time_point deadline)
{
    Bytes buf(kHeaderSize);
    size_t have = 0;
    size_t want = kHeaderSize;
    while (have < want) {
        pollfd p{FSocket, POLLIN, 0};
        const int rc = ::poll(&p, 1, remainingMs(deadline));
        if (rc == 0)
            fail(status::BadTimeout, "no reply in time");
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            fail(status::BadCommunicationError, std::string("poll: ") + std::strerror(errno));
        }
        // Asking for no more than want - have keeps the start of a following chunk in the socket
        // for the next call.
        const ssize_t n = ::recv(FSocket, buf.data() + have, want - have, 0);
        if (n == 0)
            fail(status::BadConnectionClosed, "connection closed by the server");
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            fail(status::BadConnectionClosed, std::string("recv: ") + std::strerror(errno));
        }
        have += size_t(n);
        if (have == kHeaderSize && want == kHeaderSize) {
            MessageHeader h;
            try {
                h = decodeHeader(buf.data(), buf.size());
            } catch (const DecodeError &e) {
                fail(status::BadDecodingError, e.what());
            }
            // Tested before the resize, so a peer cannot make the buffer grow beyond 64 KiB: 65536
            // is accepted, 65537 is not.
            if (h.size > kReceiveBuffer)
                fail(status::BadDecodingError, "chunk larger than the agreed buffer");
            want = h.size;
            buf.resize(want);
        }
    }
    return buf;
}

// Joins the bodies of a message's chunks until the final one. All chunks share the caller's
// deadline, and on return header and info describe the last chunk.
Bytes Client::receive(Clock::time_point deadline, MessageHeader &header, ChunkInfo &info)
{
    Bytes body;
    for (;;) {
        const Bytes chunk = receiveChunk(deadline);
        try {
            header = decodeHeader(chunk.data(), chunk.size());
            if (header.type == "ERR") {
                const auto [code, reason] = decodeError(chunk);
                fail(code ? code : status::BadCommunicationError, "server error: " + reason);
            }
            info = decodeChunk(chunk, header);
        } catch (const DecodeError &e) {
            fail(status::BadDecodingError, e.what());
        }
        // OPN is exempt because on the first open FChannelId is still 0 and the reply is what
        // brings the real id.
        if (header.type != "OPN" && info.secureChannelId != FChannelId)
            fail(status::BadCommunicationError, "reply on another secure channel");
        if (header.chunk == 'A')
            fail(status::BadCommunicationError, "message aborted by the server");
        body.insert(body.end(), chunk.begin() + long(info.bodyOffset), chunk.end());
        // Checked after every chunk, so the body exceeds the limit by less than one chunk before
        // the message is rejected.
        if (body.size() > kMaxMessage)
            fail(status::BadDecodingError, "message larger than the client accepts");
        if (header.chunk == 'F')
            return body;
    }
}

// Values come back one per node asked. A bad status of a single node is returned inside its
// DataValue and does not throw.
std::vector<DataValue> Client::read(const std::vector<ReadValueId> &nodes)
{
    const Bytes reply = call(typeId::ReadResponse, encodeReadRequest(header(), nodes), "Read");
    try {
        Decoder d(reply);
        std::vector<DataValue> values = decodeReadResponse(d, nodes.size());
        // With equal counts a caller can pair results and nodes by index; a shorter list would
        // leave some nodes without an answer.
        if (values.size() != nodes.size())
            fail(status::BadDecodingError, "Read: result count differs from the request");
        return values;
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("Read: ") + e.what());
    }
}

// Returns one status code per value. The caller must check each of them, as a rejected write to
// one node does not raise a Failure.
std::vector<uint32_t> Client::write(const std::vector<WriteValue> &nodes)
{
    const Bytes reply = call(typeId::WriteResponse, encodeWriteRequest(header(), nodes), "Write");
    try {
        Decoder d(reply);
        std::vector<uint32_t> results = decodeWriteResponse(d, nodes.size());
        if (results.size() != nodes.size())
            fail(status::BadDecodingError, "Write: result count differs from the request");
        return results;
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("Write: ") + e.what());
    }
}

// Each result has its own status, so one unknown node does not spoil the references of the others.
std::vector<BrowseResult> Client::browse(const std::vector<NodeId> &nodes)
{
    const Bytes reply = call(typeId::BrowseResponse, encodeBrowseRequest(header(), nodes), "Browse");
    try {
        Decoder d(reply);
        std::vector<BrowseResult> results = decodeBrowseResponse(d, nodes.size());
        if (results.size() != nodes.size())
            fail(status::BadDecodingError, "Browse: result count differs from the request");
        return results;
    } catch (const DecodeError &e) {
        fail(status::BadDecodingError, std::string("Browse: ") + e.what());
    }
}

} // namespace tavro::opcua
