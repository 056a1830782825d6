#pragma once

// One OPC UA session over opc.tcp: the socket, the secure channel (policy None) and an anonymous
// session, with the few services the station uses.
//
// Every call is bounded: connecting, sending and each wait for a reply end after the client's
// time limit. A call that fails on the transport (timeout, closed socket, malformed reply) closes
// the socket and leaves the client disconnected; the caller decides when to connect again.
//
// Threads: not thread-safe; the exported operations serialise the calls of one connection.

#include "opcclient/ua_binary.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tavro::opcua {

// A failed call: the status code (a Bad code of the server's or of the transport) and a text.
struct Failure : std::runtime_error {
    Failure(uint32_t code, const std::string &what)
        : std::runtime_error(what)
        , status(code)
    {
    }
    uint32_t status;
};

class Client {
public:
    explicit Client(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    void setTimeout(std::chrono::milliseconds timeout) { FTimeout = timeout; }

    // Hello, secure channel, session, activation. Raises Failure.
    void connect(const std::string &endpointUrl);
    // Closes the session and the channel (best effort, bounded), then the socket. Never raises.
    void disconnect();
    bool connected() const { return FSocket >= 0; }

    std::vector<DataValue> read(const std::vector<ReadValueId> &nodes);
    std::vector<uint32_t> write(const std::vector<WriteValue> &nodes);
    std::vector<BrowseResult> browse(const std::vector<NodeId> &nodes);

private:
    // One request/response; the response decoder is positioned after the response header.
    // Raises Failure on a transport fault (and closes), on a ServiceFault or a Bad service result.
    Bytes call(uint32_t expectedType, const Bytes &body, const char *what);
    RequestHeader header();
    void openChannel(bool renew);
    void renewWhenDue();
    void sendAll(const Bytes &data, std::chrono::steady_clock::time_point deadline);
    // One whole message (all its chunks reassembled for MSG/OPN); the header of its last chunk.
    Bytes receive(std::chrono::steady_clock::time_point deadline, MessageHeader &header, ChunkInfo &info);
    Bytes receiveChunk(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void fail(uint32_t code, const std::string &what);
    void closeSocket();

    std::chrono::milliseconds FTimeout;
    int FSocket = -1;
    std::string FEndpoint;
    TransportLimits FServerLimits;
    uint32_t FChannelId = 0;
    uint32_t FTokenId = 0;
    uint32_t FSequence = 0;
    uint32_t FRequestId = 0;
    uint32_t FRequestHandle = 0;
    std::chrono::steady_clock::time_point FTokenRenewAt;
    NodeId FAuthToken;
    bool FSessionActive = false;
};

// Text of an endpoint URL "opc.tcp://host:port[/path]": host and port; false when malformed.
bool parseEndpointUrl(const std::string &url, std::string &host, uint16_t &port);

} // namespace tavro::opcua
