#pragma once

// OPC UA binary encoding and the UA TCP / secure conversation framing the client needs, as plain
// functions over byte vectors: no socket, no state, so every encoding can be checked against a
// byte table and every decoder fed whatever a server (or a fuzzer) sends. Node ids, values, the
// encoder and the decoder are in ua_binary.cpp; the transport's and services' messages in
// ua_messages.cpp.
//
// Only the subset this client speaks is here: security policy None, the services of a session
// (open/close channel, create/activate/close session, browse, read, write) and the built-in types
// they carry. Decoders raise DecodeError on anything short, oversized or malformed; they never
// read past the buffer and never reserve room from a length the peer sent: an array grows as its
// elements actually decode.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tavro::opcua {

using Bytes = std::vector<uint8_t>;

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- status codes this client produces or tests for ----
namespace status {
inline constexpr uint32_t Good = 0;
inline constexpr uint32_t BadUnexpectedError = 0x80010000;
inline constexpr uint32_t BadInternalError = 0x80020000;
inline constexpr uint32_t BadCommunicationError = 0x80050000;
inline constexpr uint32_t BadDecodingError = 0x80070000;
inline constexpr uint32_t BadTimeout = 0x800A0000;
inline constexpr uint32_t BadNodeIdInvalid = 0x80330000;
inline constexpr uint32_t BadNodeIdUnknown = 0x80340000;
inline constexpr uint32_t BadTypeMismatch = 0x80740000;
inline constexpr uint32_t BadNotConnected = 0x808A0000;
inline constexpr uint32_t BadInvalidArgument = 0x80AB0000;
inline constexpr uint32_t BadConnectionClosed = 0x80AE0000;
inline constexpr bool isGood(uint32_t s) { return (s & 0xC0000000u) == 0; }
inline constexpr bool isUncertain(uint32_t s) { return (s & 0xC0000000u) == 0x40000000u; }
inline constexpr bool isBad(uint32_t s) { return (s & 0x80000000u) != 0; }
} // namespace status

// ---- built-in types ----

// Built-in type ids of a Variant.
enum class BuiltinType : uint8_t {
    Null = 0, Boolean = 1, SByte = 2, Byte = 3, Int16 = 4, UInt16 = 5, Int32 = 6, UInt32 = 7,
    Int64 = 8, UInt64 = 9, Float = 10, Double = 11, String = 12, DateTime = 13, Guid = 14,
    ByteString = 15, XmlElement = 16, NodeId = 17, ExpandedNodeId = 18, StatusCode = 19,
    QualifiedName = 20, LocalizedText = 21, ExtensionObject = 22, DataValue = 23, Variant = 24,
    DiagnosticInfo = 25,
};

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid &) const = default;
};

struct NodeId {
    enum class Kind : uint8_t { Numeric, String, Guid, Opaque };
    uint16_t ns = 0;
    Kind kind = Kind::Numeric;
    uint32_t numeric = 0;
    std::string text; // String and Opaque (raw bytes) identifiers
    Guid guid;
    bool operator==(const NodeId &) const = default;

    static NodeId numericId(uint32_t id, uint16_t ns = 0);
    static NodeId stringId(std::string id, uint16_t ns);
    bool isNull() const { return ns == 0 && kind == Kind::Numeric && numeric == 0; }
};

// The text form of node ids: "i=85", "ns=1;s=Linha1.Ident", "ns=2;g=...", "ns=3;b=<base64>".
// std::nullopt when the text is no node id.
std::optional<NodeId> parseNodeId(const std::string &text);
std::string formatNodeId(const NodeId &id);

// A scalar value (arrays are decoded and skipped: a tag of the station is one value).
struct Variant {
    BuiltinType type = BuiltinType::Null;
    bool isArray = false; // an array arrived; the value itself is left empty
    std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, NodeId> value;
    bool operator==(const Variant &) const = default;

    static Variant boolean(bool b);
    static Variant int32(int32_t v);
    static Variant string(std::string s);
};

struct DataValue {
    std::optional<Variant> value;
    uint32_t status = status::Good;     // absent = Good
    std::optional<int64_t> sourceTimestamp;
    std::optional<int64_t> serverTimestamp;
    bool operator==(const DataValue &) const = default;
};

// ---- the low-level writer and reader ----

class Encoder {
public:
    Bytes &bytes() { return FBytes; }
    void u8(uint8_t v) { FBytes.push_back(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i64(int64_t v);
    void f64(double v);
    void string(const std::string &s);      // Int32 length + UTF-8 bytes
    void nullString() { i32(-1); }
    void nodeId(const NodeId &id);
    void expandedNodeId(const NodeId &id) { nodeId(id); } // no namespace URI, no server index
    void variant(const Variant &v);
    void dataValue(const DataValue &v);
    void qualifiedName(uint16_t ns, const std::string &name);
    void localizedText(const std::string &text);
    void nullExtensionObject() { nodeId({}); u8(0); }

private:
    Bytes FBytes;
};

class Decoder {
public:
    Decoder(const uint8_t *data, size_t size) : FData(data), FSize(size) {}
    explicit Decoder(const Bytes &b) : Decoder(b.data(), b.size()) {}
    size_t remaining() const { return FSize - FPos; }
    size_t position() const { return FPos; }

    uint8_t u8();
    bool boolean() { return u8() != 0; }
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64();
    double f64();
    float f32();
    std::string string();            // null string -> empty
    std::string byteString() { return string(); }
    NodeId nodeId();
    NodeId expandedNodeId();         // namespace URI and server index dropped
    Variant variant();
    DataValue dataValue();
    std::string qualifiedName();     // the name only
    std::string localizedText();     // the text only
    void skipExtensionObject();
    void skipDiagnosticInfo();
    void skip(size_t n);
    // An array length: -1 (null) reads as 0; a length that the rest of the buffer could not hold
    // at `minElementSize` bytes a piece is an error.
    uint32_t arrayLength(size_t minElementSize = 1);

private:
    const uint8_t *need(size_t n);
    NodeId nodeIdBody(uint8_t form);
    Variant variantAt(int depth);
    DataValue dataValueAt(int depth);
    void skipDiagnosticInfoAt(int depth);
    const uint8_t *FData;
    size_t FSize;
    size_t FPos = 0;
};

// ---- UA TCP and secure conversation ----

inline constexpr const char *kSecurityPolicyNone = "http://opcfoundation.org/UA/SecurityPolicy#None";

struct MessageHeader {
    std::string type; // "HEL", "ACK", "ERR", "OPN", "MSG", "CLO", "RHE"
    char chunk = 'F'; // 'F' final, 'C' intermediate, 'A' abort
    uint32_t size = 0; // whole message, header included
};
inline constexpr size_t kHeaderSize = 8;
// The 8 bytes of a message header; raises on an unknown type or chunk, or a size below 8.
MessageHeader decodeHeader(const uint8_t *data, size_t size);

struct TransportLimits {
    uint32_t receiveBufferSize = 65536;
    uint32_t sendBufferSize = 65536;
    uint32_t maxMessageSize = 0; // 0: no limit
    uint32_t maxChunkCount = 0;
};
Bytes encodeHello(const std::string &endpointUrl, const TransportLimits &limits);
TransportLimits decodeAcknowledge(const Bytes &message);
// An ERR message: the status code and its reason.
std::pair<uint32_t, std::string> decodeError(const Bytes &message);

// What follows the header of an OPN, MSG or CLO chunk.
struct ChunkInfo {
    uint32_t secureChannelId = 0;
    uint32_t tokenId = 0;     // MSG and CLO
    uint32_t sequenceNumber = 0;
    uint32_t requestId = 0;
    size_t bodyOffset = 0;    // where the body starts within the message
};
ChunkInfo decodeChunk(const Bytes &message, const MessageHeader &header);

// One whole chunk: header, security header, sequence header and body.
Bytes encodeOpenChunk(uint32_t channelId, uint32_t sequenceNumber, uint32_t requestId, const Bytes &body);
Bytes encodeSymmetricChunk(const char *type, uint32_t channelId, uint32_t tokenId, uint32_t sequenceNumber,
                           uint32_t requestId, const Bytes &body);

// ---- services ----

// Binary encoding ids of the service types.
namespace typeId {
inline constexpr uint32_t ServiceFault = 397;
inline constexpr uint32_t AnonymousIdentityToken = 321;
inline constexpr uint32_t OpenSecureChannelRequest = 446;
inline constexpr uint32_t OpenSecureChannelResponse = 449;
inline constexpr uint32_t CloseSecureChannelRequest = 452;
inline constexpr uint32_t CreateSessionRequest = 461;
inline constexpr uint32_t CreateSessionResponse = 464;
inline constexpr uint32_t ActivateSessionRequest = 467;
inline constexpr uint32_t ActivateSessionResponse = 470;
inline constexpr uint32_t CloseSessionRequest = 473;
inline constexpr uint32_t CloseSessionResponse = 476;
inline constexpr uint32_t BrowseRequest = 527;
inline constexpr uint32_t BrowseResponse = 530;
inline constexpr uint32_t ReadRequest = 631;
inline constexpr uint32_t ReadResponse = 634;
inline constexpr uint32_t WriteRequest = 673;
inline constexpr uint32_t WriteResponse = 676;
} // namespace typeId

// Attribute ids read by the client.
inline constexpr uint32_t kAttributeDataType = 14;
inline constexpr uint32_t kAttributeValue = 13;

struct RequestHeader {
    NodeId authenticationToken;
    int64_t timestamp = 0;
    uint32_t requestHandle = 0;
    uint32_t timeoutHint = 0;
};

struct ResponseHeader {
    int64_t timestamp = 0;
    uint32_t requestHandle = 0;
    uint32_t serviceResult = status::Good;
};

Bytes encodeOpenSecureChannelRequest(const RequestHeader &h, bool renew, uint32_t requestedLifetimeMs);
Bytes encodeCloseSecureChannelRequest(const RequestHeader &h);
// `clientNonce`: 32 random bytes; servers refuse a nonce they have seen, even without security.
Bytes encodeCreateSessionRequest(const RequestHeader &h, const std::string &endpointUrl, const std::string &sessionName,
                                 double requestedTimeoutMs, const std::string &clientNonce);
Bytes encodeActivateSessionRequest(const RequestHeader &h, const std::string &anonymousPolicyId);
Bytes encodeCloseSessionRequest(const RequestHeader &h);

struct ReadValueId {
    NodeId node;
    uint32_t attribute = kAttributeValue;
};
Bytes encodeReadRequest(const RequestHeader &h, const std::vector<ReadValueId> &nodes);

struct WriteValue {
    NodeId node;
    Variant value;
};
Bytes encodeWriteRequest(const RequestHeader &h, const std::vector<WriteValue> &nodes);

// Forward hierarchical references of each node, every node class.
Bytes encodeBrowseRequest(const RequestHeader &h, const std::vector<NodeId> &nodes);

// ---- responses ----
// Every response body starts with its type id and the response header; a ServiceFault carries
// only the header. decodeResponse reads both; the specific decoders below take the decoder
// positioned after the header.

struct Response {
    uint32_t type = 0;
    ResponseHeader header;
};
Response decodeResponse(Decoder &d);

struct OpenSecureChannelResult {
    uint32_t channelId = 0;
    uint32_t tokenId = 0;
    uint32_t revisedLifetimeMs = 0;
};
OpenSecureChannelResult decodeOpenSecureChannelResponse(Decoder &d);

struct CreateSessionResult {
    NodeId sessionId;
    NodeId authenticationToken;
    double revisedTimeoutMs = 0;
    // the policy id of an anonymous token on an endpoint without security; empty when none
    std::string anonymousPolicyId;
};
CreateSessionResult decodeCreateSessionResponse(Decoder &d);

// One result per node asked: a reply with more is malformed (fewer is the caller's to judge).
std::vector<DataValue> decodeReadResponse(Decoder &d, size_t nodesAsked);
std::vector<uint32_t> decodeWriteResponse(Decoder &d, size_t nodesAsked);

struct Reference {
    NodeId node;
    std::string browseName;
    uint32_t nodeClass = 0; // 1 Object, 2 Variable, ...
};
struct BrowseResult {
    uint32_t status = status::Good;
    std::vector<Reference> references;
};
std::vector<BrowseResult> decodeBrowseResponse(Decoder &d, size_t nodesAsked);

// ActivateSession: the server nonce, then the per-certificate results (read past).
void decodeActivateSessionResponse(Decoder &d);

} // namespace tavro::opcua
