// The messages of the UA TCP transport and of the services the client uses: framing, chunks,
// the requests it sends and the responses it reads, on the encoder and decoder of ua_binary.cpp.

#include "opcclient/ua_binary.h"

#include <cstring>

namespace tavro::opcua {

// ---------------------------------------------------------------------------------------------
// UA TCP framing
// ---------------------------------------------------------------------------------------------

MessageHeader decodeHeader(const uint8_t *data, size_t size)
{
    if (size < kHeaderSize)
        throw DecodeError("short message header");
    MessageHeader h;
    h.type.assign(reinterpret_cast<const char *>(data), 3);
    static const char *const known[] = {"HEL", "ACK", "ERR", "OPN", "MSG", "CLO", "RHE"};
    bool ok = false;
    for (const char *k : known)
        ok = ok || h.type == k;
    if (!ok)
        throw DecodeError("unknown message type");
    h.chunk = char(data[3]);
    if (h.chunk != 'F' && h.chunk != 'C' && h.chunk != 'A')
        throw DecodeError("unknown chunk type");
    Decoder d(data + 4, 4);
    h.size = d.u32();
    if (h.size < kHeaderSize)
        throw DecodeError("message size below its header");
    return h;
}

namespace {

// Writes the header in front of `body` (type, chunk 'F', the whole size).
Bytes frame(const char *type, const Bytes &body)
{
    Encoder e;
    for (int i = 0; i < 3; ++i)
        e.u8(uint8_t(type[i]));
    e.u8('F');
    e.u32(uint32_t(body.size() + kHeaderSize));
    Bytes out = std::move(e.bytes());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void expectType(const Bytes &message, const char *type)
{
    const MessageHeader h = decodeHeader(message.data(), message.size());
    if (h.type != type)
        throw DecodeError(std::string("expected a ") + type + " message");
    if (h.size != message.size())
        throw DecodeError("message size differs from its header");
}

} // namespace

Bytes encodeHello(const std::string &endpointUrl, const TransportLimits &limits)
{
    Encoder e;
    e.u32(0); // protocol version
    e.u32(limits.receiveBufferSize);
    e.u32(limits.sendBufferSize);
    e.u32(limits.maxMessageSize);
    e.u32(limits.maxChunkCount);
    e.string(endpointUrl);
    return frame("HEL", e.bytes());
}

TransportLimits decodeAcknowledge(const Bytes &message)
{
    expectType(message, "ACK");
    Decoder d(message.data() + kHeaderSize, message.size() - kHeaderSize);
    d.u32(); // protocol version
    TransportLimits l;
    l.receiveBufferSize = d.u32();
    l.sendBufferSize = d.u32();
    l.maxMessageSize = d.u32();
    l.maxChunkCount = d.u32();
    // a buffer below the standard's minimum could not carry one chunk of ours
    if (l.receiveBufferSize < 8192 || l.sendBufferSize < 8192)
        throw DecodeError("buffer sizes below 8192");
    return l;
}

std::pair<uint32_t, std::string> decodeError(const Bytes &message)
{
    expectType(message, "ERR");
    Decoder d(message.data() + kHeaderSize, message.size() - kHeaderSize);
    const uint32_t code = d.u32();
    return {code, d.string()};
}

ChunkInfo decodeChunk(const Bytes &message, const MessageHeader &header)
{
    if (header.size != message.size())
        throw DecodeError("message size differs from its header");
    Decoder d(message.data() + kHeaderSize, message.size() - kHeaderSize);
    ChunkInfo c;
    c.secureChannelId = d.u32();
    if (header.type == "OPN") {
        if (d.string() != kSecurityPolicyNone)
            throw DecodeError("secure channel with a security policy");
        d.byteString(); // sender certificate
        d.byteString(); // receiver thumbprint
    } else if (header.type == "MSG" || header.type == "CLO") {
        c.tokenId = d.u32();
    } else {
        throw DecodeError("not a secure conversation message");
    }
    c.sequenceNumber = d.u32();
    c.requestId = d.u32();
    c.bodyOffset = kHeaderSize + d.position();
    return c;
}

Bytes encodeOpenChunk(uint32_t channelId, uint32_t sequenceNumber, uint32_t requestId, const Bytes &body)
{
    Encoder e;
    e.u32(channelId);
    e.string(kSecurityPolicyNone);
    e.nullString(); // sender certificate
    e.nullString(); // receiver certificate thumbprint
    e.u32(sequenceNumber);
    e.u32(requestId);
    e.bytes().insert(e.bytes().end(), body.begin(), body.end());
    return frame("OPN", e.bytes());
}

Bytes encodeSymmetricChunk(const char *type, uint32_t channelId, uint32_t tokenId, uint32_t sequenceNumber,
                           uint32_t requestId, const Bytes &body)
{
    Encoder e;
    e.u32(channelId);
    e.u32(tokenId);
    e.u32(sequenceNumber);
    e.u32(requestId);
    e.bytes().insert(e.bytes().end(), body.begin(), body.end());
    return frame(type, e.bytes());
}

// ---------------------------------------------------------------------------------------------
// Service requests
// ---------------------------------------------------------------------------------------------

namespace {

void requestHeader(Encoder &e, const RequestHeader &h)
{
    e.nodeId(h.authenticationToken);
    e.i64(h.timestamp);
    e.u32(h.requestHandle);
    e.u32(0); // return diagnostics: none
    e.nullString(); // audit entry id
    e.u32(h.timeoutHint);
    e.nullExtensionObject(); // additional header
}

Encoder start(uint32_t type, const RequestHeader &h)
{
    Encoder e;
    e.expandedNodeId(NodeId::numericId(type));
    requestHeader(e, h);
    return e;
}

} // namespace

Bytes encodeOpenSecureChannelRequest(const RequestHeader &h, bool renew, uint32_t requestedLifetimeMs)
{
    Encoder e = start(typeId::OpenSecureChannelRequest, h);
    e.u32(0);              // client protocol version
    e.i32(renew ? 1 : 0);  // request type: issue / renew
    e.i32(1);              // security mode None
    e.nullString();        // client nonce
    e.u32(requestedLifetimeMs);
    return std::move(e.bytes());
}

Bytes encodeCloseSecureChannelRequest(const RequestHeader &h)
{
    return std::move(start(typeId::CloseSecureChannelRequest, h).bytes());
}

Bytes encodeCreateSessionRequest(const RequestHeader &h, const std::string &endpointUrl, const std::string &sessionName,
                                 double requestedTimeoutMs, const std::string &clientNonce)
{
    Encoder e = start(typeId::CreateSessionRequest, h);
    // client description
    e.string("urn:tavro:estacao");
    e.string("urn:tavro");
    e.localizedText("Estação de produção");
    e.i32(1);        // application type: client
    e.nullString();  // gateway server URI
    e.nullString();  // discovery profile URI
    e.i32(-1);       // discovery URLs
    e.nullString();  // server URI
    e.string(endpointUrl);
    e.string(sessionName);
    e.string(clientNonce);
    e.nullString();  // client certificate
    e.f64(requestedTimeoutMs);
    e.u32(0);        // max response message size: no limit of ours beyond the transport's
    return std::move(e.bytes());
}

Bytes encodeActivateSessionRequest(const RequestHeader &h, const std::string &anonymousPolicyId)
{
    Encoder e = start(typeId::ActivateSessionRequest, h);
    e.nullString(); // client signature: algorithm
    e.nullString(); //                   signature
    e.i32(-1);      // client software certificates
    e.i32(-1);      // locale ids
    // user identity token: an anonymous token as an extension object
    Encoder token;
    token.string(anonymousPolicyId);
    e.expandedNodeId(NodeId::numericId(typeId::AnonymousIdentityToken));
    e.u8(0x01);
    e.i32(int32_t(token.bytes().size()));
    e.bytes().insert(e.bytes().end(), token.bytes().begin(), token.bytes().end());
    e.nullString(); // user token signature: algorithm
    e.nullString(); //                       signature
    return std::move(e.bytes());
}

Bytes encodeCloseSessionRequest(const RequestHeader &h)
{
    Encoder e = start(typeId::CloseSessionRequest, h);
    e.boolean(true); // delete subscriptions
    return std::move(e.bytes());
}

Bytes encodeReadRequest(const RequestHeader &h, const std::vector<ReadValueId> &nodes)
{
    Encoder e = start(typeId::ReadRequest, h);
    e.f64(0);  // max age: a fresh value
    e.i32(2);  // timestamps: both (the source's is kept, the server's stands in when absent)
    e.i32(int32_t(nodes.size()));
    for (const ReadValueId &n : nodes) {
        e.nodeId(n.node);
        e.u32(n.attribute);
        e.nullString();          // index range
        e.qualifiedName(0, {}); // data encoding
    }
    return std::move(e.bytes());
}

Bytes encodeWriteRequest(const RequestHeader &h, const std::vector<WriteValue> &nodes)
{
    Encoder e = start(typeId::WriteRequest, h);
    e.i32(int32_t(nodes.size()));
    for (const WriteValue &n : nodes) {
        e.nodeId(n.node);
        e.u32(kAttributeValue);
        e.nullString(); // index range
        DataValue dv;
        dv.value = n.value;
        e.dataValue(dv);
    }
    return std::move(e.bytes());
}

Bytes encodeBrowseRequest(const RequestHeader &h, const std::vector<NodeId> &nodes)
{
    Encoder e = start(typeId::BrowseRequest, h);
    e.nodeId({});   // view: the whole address space
    e.i64(0);
    e.u32(0);
    e.u32(0);       // references per node: the server's limit
    e.i32(int32_t(nodes.size()));
    for (const NodeId &n : nodes) {
        e.nodeId(n);
        e.i32(0);                          // forward
        e.nodeId(NodeId::numericId(33));   // hierarchical references
        e.boolean(true);                   // and their subtypes
        e.u32(0);                          // every node class
        e.u32(0x3F);                       // every result field
    }
    return std::move(e.bytes());
}

// ---------------------------------------------------------------------------------------------
// Responses
// ---------------------------------------------------------------------------------------------

Response decodeResponse(Decoder &d)
{
    Response r;
    const NodeId type = d.expandedNodeId();
    if (type.ns != 0 || type.kind != NodeId::Kind::Numeric)
        throw DecodeError("response type is no standard type");
    r.type = type.numeric;
    r.header.timestamp = d.i64();
    r.header.requestHandle = d.u32();
    r.header.serviceResult = d.u32();
    d.skipDiagnosticInfo();
    const uint32_t strings = d.arrayLength(4);
    for (uint32_t i = 0; i < strings; ++i)
        d.string();
    d.skipExtensionObject();
    return r;
}

OpenSecureChannelResult decodeOpenSecureChannelResponse(Decoder &d)
{
    OpenSecureChannelResult r;
    d.u32(); // server protocol version
    r.channelId = d.u32();
    r.tokenId = d.u32();
    d.i64(); // created at
    r.revisedLifetimeMs = d.u32();
    d.byteString(); // server nonce
    return r;
}

namespace {

void skipApplicationDescription(Decoder &d)
{
    d.string(); // application URI
    d.string(); // product URI
    d.localizedText();
    d.i32();    // application type
    d.string(); // gateway server URI
    d.string(); // discovery profile URI
    const uint32_t urls = d.arrayLength(4);
    for (uint32_t i = 0; i < urls; ++i)
        d.string();
}

} // namespace

CreateSessionResult decodeCreateSessionResponse(Decoder &d)
{
    CreateSessionResult r;
    r.sessionId = d.nodeId();
    r.authenticationToken = d.nodeId();
    r.revisedTimeoutMs = d.f64();
    d.byteString(); // server nonce
    d.byteString(); // server certificate
    const uint32_t endpoints = d.arrayLength(4);
    for (uint32_t i = 0; i < endpoints; ++i) {
        d.string(); // endpoint URL
        skipApplicationDescription(d);
        d.byteString(); // server certificate
        const int32_t mode = d.i32();
        const std::string policy = d.string();
        const uint32_t tokens = d.arrayLength(4);
        for (uint32_t k = 0; k < tokens; ++k) {
            std::string policyId = d.string();
            const int32_t tokenType = d.i32();
            d.string(); // issued token type
            d.string(); // issuer endpoint URL
            d.string(); // security policy URI
            if (tokenType == 0 && mode == 1 && policy == kSecurityPolicyNone && r.anonymousPolicyId.empty())
                r.anonymousPolicyId = std::move(policyId);
        }
        d.string(); // transport profile URI
        d.u8();     // security level
    }
    const uint32_t certificates = d.arrayLength(8);
    for (uint32_t i = 0; i < certificates; ++i) {
        d.byteString();
        d.byteString();
    }
    d.string();     // server signature: algorithm
    d.byteString(); //                   signature
    d.u32();        // max request message size
    return r;
}

namespace {

void skipDiagnosticInfos(Decoder &d)
{
    const uint32_t diagnostics = d.arrayLength(1);
    for (uint32_t i = 0; i < diagnostics; ++i)
        d.skipDiagnosticInfo();
}

// A service response's results array, then its diagnostic infos, which the station does not use.
// The array's length is the server's word: it is held to the number of nodes asked and the vector
// grows as results actually decode, so a reply claiming millions of results costs no more memory
// than the results it really carries.
template <typename Result, typename Read>
std::vector<Result> decodeResults(Decoder &d, uint32_t minSize, size_t nodesAsked, Read read)
{
    const uint32_t n = d.arrayLength(minSize);
    if (n > nodesAsked)
        throw DecodeError("more results than nodes asked");
    std::vector<Result> results;
    for (uint32_t i = 0; i < n; ++i)
        results.push_back(read());
    skipDiagnosticInfos(d);
    return results;
}

} // namespace

std::vector<DataValue> decodeReadResponse(Decoder &d, size_t nodesAsked)
{
    return decodeResults<DataValue>(d, 1, nodesAsked, [&d] { return d.dataValue(); });
}

std::vector<uint32_t> decodeWriteResponse(Decoder &d, size_t nodesAsked)
{
    return decodeResults<uint32_t>(d, 4, nodesAsked, [&d] { return d.u32(); });
}

void decodeActivateSessionResponse(Decoder &d)
{
    d.byteString(); // server nonce
    // one result per software certificate sent (none): read past, not kept
    const uint32_t results = d.arrayLength(4);
    for (uint32_t i = 0; i < results; ++i)
        d.u32();
    skipDiagnosticInfos(d);
}

std::vector<BrowseResult> decodeBrowseResponse(Decoder &d, size_t nodesAsked)
{
    // the least a reference takes on the wire: two-byte node ids, an empty name and text
    constexpr size_t kMinReference = 18;
    const uint32_t n = d.arrayLength(12);
    if (n > nodesAsked)
        throw DecodeError("more results than nodes asked");
    std::vector<BrowseResult> results;
    for (uint32_t i = 0; i < n; ++i) {
        BrowseResult r;
        r.status = d.u32();
        d.byteString(); // continuation point
        // no reserve: the count is the server's word, the references are what arrives
        const uint32_t refs = d.arrayLength(kMinReference);
        for (uint32_t k = 0; k < refs; ++k) {
            Reference ref;
            d.nodeId();  // reference type
            d.boolean(); // is forward
            ref.node = d.expandedNodeId();
            ref.browseName = d.qualifiedName();
            d.localizedText();
            ref.nodeClass = d.u32();
            d.expandedNodeId(); // type definition
            r.references.push_back(std::move(ref));
        }
        results.push_back(std::move(r));
    }
    skipDiagnosticInfos(d);
    return results;
}

} // namespace tavro::opcua
