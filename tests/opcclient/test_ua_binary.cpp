// The OPC UA binary encoding against byte tables worked out from the encoding rules (little
// endian, Int32 lengths with -1 for null, the NodeId forms, the Variant and DataValue masks).

#include "opcclient/ua_binary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>

using namespace tavro::opcua;

namespace {

// The largest single allocation since the last reset: a decoder that reserves from a length the
// server sent shows up here as one block the size of that length.
std::atomic<size_t> gLargestAllocation{0};

} // namespace

// Replaces the allocator for the whole test program, gtest included, so a reading means something
// only when the mark is reset just before the code under test. The array form of new ends up here
// too, by default.
void *operator new(std::size_t size)
{
    size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    // Raises the mark to the maximum without a lock. A failed exchange reloads seen, so the loop
    // ends once another thread has stored something at least as large. Relaxed order is enough
    // because the number guards no other data.
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, but operator new has to return a distinct pointer even for size
    // 0, hence the 1.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete must hand it to
// free; the sized form is the one compilers may call when they know the type.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// Takes bytes as hex pairs separated by white space, so "2C 01" gives 0x2C, 0x01. A pair run
// together, such as "2C01", would be read as one number and cut to its low byte.
Bytes hex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
    return out;
}

std::string hexOf(const Bytes &b)
{
    std::string out;
    // Two digits, the space and the terminator fill the four bytes exactly.
    char buf[4];
    for (uint8_t v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        out += buf;
    }
    // Drops the space after the last byte, as the tables have none there. An empty buffer gives an
    // empty string.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Runs one write on a fresh encoder, so each table row starts at offset 0.
Bytes encoded(const std::function<void(Encoder &)> &f)
{
    Encoder e;
    f(e);
    return e.bytes();
}

// Dereferences the parse result unchecked; NodeIdTextRoundTripsAndRejectsJunk checks that this
// very text parses.
NodeId guidNode()
{
    return *parseNodeId("ns=4;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63");
}

} // namespace

TEST(UaBinary, EncodesTheBuiltInFormsByteForByte)
{
    struct Case {
        const char *name;
        std::function<void(Encoder &)> write;
        const char *bytes;
    };
    // The encoder has to choose the shortest node id form that fits: 85 in namespace 0 takes two
    // bytes, 1025 in namespace 5 takes four, while 70000 (0x11170) in namespace 300 (0x12C)
    // overflows both short forms. In the GUID the first three groups are little endian and the
    // last eight bytes keep their text order.
    const Case cases[] = {
        {"two-byte node id", [](Encoder &e) { e.nodeId(NodeId::numericId(85)); }, "00 55"},
        {"four-byte node id", [](Encoder &e) { e.nodeId(NodeId::numericId(1025, 5)); }, "01 05 01 04"},
        {"numeric node id", [](Encoder &e) { e.nodeId(NodeId::numericId(70000, 300)); }, "02 2C 01 70 11 01 00"},
        {"string node id", [](Encoder &e) { e.nodeId(NodeId::stringId("Ab", 1)); }, "03 01 00 02 00 00 00 41 62"},
        {"guid node id", [](Encoder &e) { e.nodeId(guidNode()); },
         "04 04 00 91 2B 96 72 75 FA E6 4A 8D 28 B4 04 DC 7D AF 63"},
        {"string", [](Encoder &e) { e.string("1"); }, "01 00 00 00 31"},
        {"null string", [](Encoder &e) { e.nullString(); }, "FF FF FF FF"},
        {"int32 variant", [](Encoder &e) { e.variant(Variant::int32(-2)); }, "06 FE FF FF FF"},
        {"boolean variant", [](Encoder &e) { e.variant(Variant::boolean(true)); }, "01 01"},
        {"string variant", [](Encoder &e) { e.variant(Variant::string("0")); }, "0C 01 00 00 00 30"},
        {"double", [](Encoder &e) { e.f64(1.0); }, "00 00 00 00 00 00 F0 3F"},
        {"data value with a value only",
         [](Encoder &e) {
             // Mask 01 announces just the value; 06 is the Int32 type and 0x31 is 49. Fields left
             // unset must not appear on the wire.
             DataValue dv;
             dv.value = Variant::int32(49);
             e.dataValue(dv);
         },
         "01 06 31 00 00 00"},
        {"data value with status and source time",
         [](Encoder &e) {
             // Mask 06 is 02 for the status plus 04 for the source time. BadNodeIdUnknown,
             // 0x80340000, goes out as 00 00 34 80.
             DataValue dv;
             dv.status = status::BadNodeIdUnknown;
             dv.sourceTimestamp = 1;
             e.dataValue(dv);
         },
         "06 00 00 34 80 01 00 00 00 00 00 00 00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexOf(encoded(c.write)), c.bytes) << c.name;
}

TEST(UaBinary, FramesTheTransportAndSecureConversationMessages)
{
    // 65536 appears as 00 00 01 00. The 45 bytes are 8 of header, five 4-byte numbers, the
    // string's 4-byte length and the 13 characters of the URL.
    TransportLimits limits;
    limits.receiveBufferSize = 65536;
    limits.sendBufferSize = 65536;
    limits.maxMessageSize = 0;
    limits.maxChunkCount = 0;
    EXPECT_EQ(hexOf(encodeHello("opc.tcp://a:1", limits)),
              "48 45 4C 46 2D 00 00 00 "          // "HELF", 45 bytes
              "00 00 00 00 00 00 01 00 00 00 01 00 " // version, buffers
              "00 00 00 00 00 00 00 00 "          // message size, chunk count
              "0D 00 00 00 6F 70 63 2E 74 63 70 3A 2F 2F 61 3A 31");

    // Four different numbers show up any swap among the channel, token, sequence and request ids.
    // The size 0x19 is 25: 8 bytes of header, 16 for those ids and one of body.
    EXPECT_EQ(hexOf(encodeSymmetricChunk("MSG", 7, 2, 3, 4, hex("AA"))),
              "4D 53 47 46 19 00 00 00 07 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 AA");

    // Checked by decoding it again instead of against a table. The single body byte must be the
    // last of the chunk, which fixes bodyOffset exactly.
    const Bytes open = encodeOpenChunk(0, 1, 1, hex("BB"));
    const MessageHeader h = decodeHeader(open.data(), open.size());
    EXPECT_EQ(h.type, "OPN");
    EXPECT_EQ(h.size, open.size());
    const ChunkInfo info = decodeChunk(open, h);
    EXPECT_EQ(info.sequenceNumber, 1u);
    EXPECT_EQ(info.requestId, 1u);
    EXPECT_EQ(open[info.bodyOffset], 0xBB);
    EXPECT_EQ(info.bodyOffset + 1, open.size());

    // the request body starts with its type id in the four-byte form, then the request header
    RequestHeader rh;
    // The time stamp and authentication token keep their defaults, so the bytes are the same on
    // each run; 3000 ms appears as B8 0B.
    rh.requestHandle = 9;
    rh.timeoutHint = 3000;
    EXPECT_EQ(hexOf(encodeCloseSessionRequest(rh)),
              "01 00 D9 01 "                  // 473
              "00 00 "                        // authentication token: null
              "00 00 00 00 00 00 00 00 "      // timestamp
              "09 00 00 00 00 00 00 00 "      // handle, diagnostics
              "FF FF FF FF B8 0B 00 00 "      // audit id, timeout hint
              "00 00 00 "                     // additional header
              "01");                          // delete subscriptions

    const auto ack = decodeAcknowledge(hex("41 43 4B 46 1C 00 00 00 00 00 00 00 00 00 01 00 00 80 00 00 "
                                           "00 00 00 01 00 00 00 00"));
    // The three limits differ, so reading them in the wrong order can't pass: 00 00 01 00 is
    // 65536, 00 80 00 00 is 32768 and 00 00 00 01 is 16777216.
    EXPECT_EQ(ack.receiveBufferSize, 65536u);
    EXPECT_EQ(ack.sendBufferSize, 32768u);
    EXPECT_EQ(ack.maxMessageSize, 16777216u);

    // Size 0x14 is 20: 8 bytes of header, the 4-byte code and the reason with its length prefix.
    // The code 00 00 AC 80 reads as 0x80AC0000.
    const auto [code, reason] = decodeError(hex("45 52 52 46 14 00 00 00 00 00 AC 80 04 00 00 00 6E 6F 70 65"));
    EXPECT_EQ(code, 0x80AC0000u);
    EXPECT_EQ(reason, "nope");
}

TEST(UaBinary, DecodesWhatAServerSends)
{
    // a Read response: type 634, header (Good), two results, no diagnostics
    const Bytes body = hex("01 00 7A 02 "                   // 634
                           "00 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 " // time, handle 5, Good
                           "00 FF FF FF FF 00 00 00 "       // diagnostics, string table, header
                           "02 00 00 00 "                   // 2 results
                           "1D 06 31 00 00 00 "             // value, source time and picoseconds, server time
                           "0A 00 00 00 00 00 00 00 07 00 "
                           "14 00 00 00 00 00 00 00 "
                           "02 00 00 34 80 "                // status only: BadNodeIdUnknown
                           "FF FF FF FF");                  // diagnostic infos: null
    Decoder d(body);
    // Takes only the type id and the response header and leaves the decoder at the start of the
    // body. decodeReadResponse carries on from there, so the two must run in this order on the
    // same decoder.
    const Response r = decodeResponse(d);
    EXPECT_EQ(r.type, typeId::ReadResponse);
    EXPECT_EQ(r.header.requestHandle, 5u);
    const std::vector<DataValue> values = decodeReadResponse(d, 2);
    // Asserts rather than expects, since the lines below index the vector and read through the
    // optional.
    ASSERT_EQ(values.size(), 2u);
    ASSERT_TRUE(values[0].value);
    EXPECT_EQ(values[0].value->type, BuiltinType::Int32);
    EXPECT_EQ(std::get<int64_t>(values[0].value->value), 49);
    // Mask 1D is 01 value, 04 source time, 08 server time and 10 source picoseconds. The
    // picoseconds lie between the two times, so skipping them wrongly would spoil the server time.
    EXPECT_EQ(values[0].sourceTimestamp, 10);
    EXPECT_EQ(values[0].serverTimestamp, 20); // after the source picoseconds
    EXPECT_EQ(values[1].status, status::BadNodeIdUnknown);
    // The second result has mask 02, a status alone. Its value must stay unset, not turn into a
    // Null variant.
    EXPECT_FALSE(values[1].value);
    EXPECT_EQ(d.remaining(), 0u);

    // scalars of the other types a tag may hold, and an array (kept out of the value)
    struct Case {
        const char *name;
        const char *bytes;
        BuiltinType type;
        // Comparing variants compares the alternative held as well as its content, so the rows
        // also pin down the C++ type in which each value arrives.
        std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, NodeId> value;
        bool array;
    };
    // The integers here are widened to int64_t, except UInt64, whose top half wouldn't fit, and
    // Float becomes double. A localized text keeps its text and loses the locale; a null string
    // reads as an empty one. In C6, 80 marks an array, 40 its dimensions and 06 Int32.
    const Case cases[] = {
        {"byte", "03 30", BuiltinType::Byte, int64_t(48), false},
        {"sbyte", "02 FF", BuiltinType::SByte, int64_t(-1), false},
        {"uint16", "05 FF FF", BuiltinType::UInt16, int64_t(65535), false},
        {"uint64", "09 FF FF FF FF FF FF FF FF", BuiltinType::UInt64, ~uint64_t(0), false},
        {"float", "0A 00 00 80 3F", BuiltinType::Float, 1.0, false},
        {"string", "0C 02 00 00 00 31 32", BuiltinType::String, std::string("12"), false},
        {"null string", "0C FF FF FF FF", BuiltinType::String, std::string(), false},
        {"localized text", "15 03 02 00 00 00 70 74 01 00 00 00 58", BuiltinType::LocalizedText, std::string("X"), false},
        {"node id (a DataType)", "11 00 06", BuiltinType::NodeId, NodeId::numericId(6), false},
        {"empty", "00", BuiltinType::Null, std::monostate{}, false},
        {"int32 array with dimensions", "C6 02 00 00 00 01 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00",
         BuiltinType::Int32, std::monostate{}, true},
        {"extension object skipped", "16 01 00 41 01 01 02 00 00 00 AA BB", BuiltinType::ExtensionObject,
         std::monostate{}, false},
    };
    for (const Case &c : cases) {
        const Bytes b = hex(c.bytes);
        Decoder v(b);
        const Variant got = v.variant();
        EXPECT_EQ(got.type, c.type) << c.name;
        EXPECT_EQ(got.value, c.value) << c.name;
        EXPECT_EQ(got.isArray, c.array) << c.name;
        // Array elements and extension object bodies are left out of the result but must still be
        // consumed, or the next field would be read from the middle of them.
        EXPECT_EQ(v.remaining(), 0u) << c.name;
    }
}

// Each row breaks one rule, and the decoder has to answer with DecodeError, not with a default
// value.
TEST(UaBinary, RefusesMalformedInputWithoutReadingPastIt)
{
    struct Case {
        const char *name;
        const char *bytes;
        std::function<void(Decoder &)> read;
    };
    // Lengths are checked against the bytes left, which can't work for an array of nulls: its
    // elements take no bytes, so 0x0FFFFFFF of them would always seem to fit. In the nesting rows
    // each 18 is a variant holding a variant and each 40 a diagnostic holding another; without a
    // depth limit the input would decide how deep the decoder recurses.
    const Case cases[] = {
        {"short int32", "01 02 03", [](Decoder &d) { d.u32(); }},
        {"string longer than the buffer", "05 00 00 00 41", [](Decoder &d) { d.string(); }},
        {"string length below -1", "FE FF FF FF", [](Decoder &d) { d.string(); }},
        {"array too long for the buffer", "FF FF FF 7F 00", [](Decoder &d) { d.arrayLength(1); }},
        {"unknown node id form", "07 00", [](Decoder &d) { d.nodeId(); }},
        {"node id with expanded flags", "80 00", [](Decoder &d) { d.nodeId(); }},
        {"unknown variant type", "3F", [](Decoder &d) { d.variant(); }},
        {"dimensions on a scalar", "46 00 00 00 00", [](Decoder &d) { d.variant(); }},
        {"array of nulls", "80 FF FF FF 0F", [](Decoder &d) { d.variant(); }},
        {"variants nested too deep", "18 18 18 18 18 18 18 18 18 18 18 18 00", [](Decoder &d) { d.variant(); }},
        {"diagnostics nested too deep", "40 40 40 40 40 40 40 40 40 40 40 40 00",
         [](Decoder &d) { d.skipDiagnosticInfo(); }},
        {"unknown extension object encoding", "00 00 03", [](Decoder &d) { d.skipExtensionObject(); }},
    };
    for (const Case &c : cases) {
        const Bytes b = hex(c.bytes);
        Decoder d(b);
        EXPECT_THROW(c.read(d), DecodeError) << c.name;
    }

    // In order: fewer than the 8 bytes of a header, the unknown type XXX, the unknown chunk flag
    // X, and a size of 7, smaller than the header itself.
    const char *headers[] = {"48 45 4C", "58 58 58 46 08 00 00 00", "4D 53 47 58 08 00 00 00", "4D 53 47 46 07 00 00 00"};
    for (const char *h : headers) {
        const Bytes b = hex(h);
        EXPECT_THROW(decodeHeader(b.data(), b.size()), DecodeError) << h;
    }
    // a message whose size field disagrees with what arrived
    const Bytes ack = hex("41 43 4B 46 30 00 00 00 00 00 00 00");
    // The size field says 0x30, 48 bytes, and 12 arrived.
    EXPECT_THROW(decodeAcknowledge(ack), DecodeError);
    // buffers below the standard minimum
    EXPECT_THROW(decodeAcknowledge(hex("41 43 4B 46 1C 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 "
                                       "00 00 00 00 00 00 00 00")),
                 DecodeError);
}

TEST(UaBinary, NodeIdTextRoundTripsAndRejectsJunk)
{
    // Namespace and number stand at their largest values in ns=65535;i=4294967295. In ns=1;s=a;b=c
    // only the first semicolon separates, and the identifier is a;b=c. Namespace 0 is left out
    // when formatting, as in i=85.
    const char *good[] = {"i=85", "ns=1;s=Linha1.Ident", "ns=1;s=Linha1.Dado[31]", "ns=65535;i=4294967295",
                          "ns=4;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63", "ns=2;b=AQID", "ns=1;s=a;b=c"};
    for (const char *text : good) {
        const auto id = parseNodeId(text);
        ASSERT_TRUE(id) << text;
        EXPECT_EQ(formatNodeId(*id), text);
    }
    EXPECT_EQ(parseNodeId("ns=1;s=Linha1.Ident")->text, "Linha1.Ident");
    // An opaque id keeps its decoded bytes in text, not the base64 it was written in.
    EXPECT_EQ(parseNodeId("ns=2;b=AQID")->text, std::string("\x01\x02\x03"));

    // Includes the first values past each range, 4294967296 and 65536, which must not wrap round
    // to 0. An empty identifier, a GUID without dashes, a character outside base64 and a trailing
    // space are refused too.
    const char *bad[] = {"", "85", "i=", "i=-1", "i=4294967296", "ns=65536;i=1", "ns=1", "ns=x;i=1", "s=",
                         "x=1", "ns=1;g=72962B91FA754AE68D28B404DC7DAF63", "ns=1;b=A*==", "ns=1;i=1 "};
    for (const char *text : bad)
        EXPECT_FALSE(parseNodeId(text)) << text;
}

TEST(UaBinary, CreateSessionResponseYieldsTheAnonymousPolicyOfAnUnsecuredEndpoint)
{
    // two endpoints: a signed one offering "anon-signed", then a None one offering a user name
    // token and "anon-none"; only the latter may be used by this client
    auto endpoint = [](Encoder &e, int32_t mode, const char *policy, std::vector<std::pair<std::string, int32_t>> tokens) {
        // The fields follow the wire order of an endpoint: its URL, then the server's application
        // description up to the null list of discovery URLs, then certificate, mode, policy and
        // tokens. The decoder must step over the unused ones to reach the tokens.
        e.string("opc.tcp://x:1");
        e.string("urn:s");
        e.string("urn:p");
        e.localizedText("S");
        e.i32(0);
        e.nullString();
        e.nullString();
        e.i32(-1);
        // A byte string has the same form as a string, a length and then the bytes, so string()
        // can write the certificate.
        e.string(std::string(40, 'C')); // certificate
        e.i32(mode);
        e.string(policy);
        e.i32(int32_t(tokens.size()));
        for (auto &[id, type] : tokens) {
            e.string(id);
            // Type 0 is an anonymous token and 1 a user name. The three nulls after it are
            // optional texts that still take four bytes each.
            e.i32(type);
            e.nullString();
            e.nullString();
            e.nullString();
        }
        e.string("http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary");
        e.u8(0);
    };
    Encoder e;
    e.nodeId(NodeId::numericId(9001, 1));             // session id
    e.nodeId(NodeId::stringId("token", 1));           // authentication token
    e.f64(60000);
    e.string(std::string(32, 'n'));
    e.nullString();
    e.i32(2);
    // Comes first and offers an anonymous token too, so a decoder that took the first anonymous
    // policy it met would answer "anon-signed".
    endpoint(e, 2, "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256", {{"anon-signed", 0}});
    endpoint(e, 1, kSecurityPolicyNone, {{"user", 1}, {"anon-none", 0}});
    // These 16 bytes after the endpoints hold nothing the result is checked for, yet they must be
    // read for remaining() to reach 0.
    e.i32(0);
    e.nullString();
    e.nullString();
    e.u32(0);
    Decoder d(e.bytes());
    const CreateSessionResult r = decodeCreateSessionResponse(d);
    EXPECT_EQ(r.authenticationToken, NodeId::stringId("token", 1));
    EXPECT_EQ(r.anonymousPolicyId, "anon-none");
    EXPECT_EQ(r.revisedTimeoutMs, 60000);
    EXPECT_EQ(d.remaining(), 0u);

    // the same message cut anywhere fails cleanly
    for (size_t cut = 0; cut < e.bytes().size(); cut += 7) {
        // cut is always below the full size, so each prefix lacks something. Steps of 7 also land
        // in the 16 closing bytes, where the token and policy have already been read and the call
        // must throw all the same.
        Decoder shortened(e.bytes().data(), cut);
        EXPECT_THROW(decodeCreateSessionResponse(shortened), DecodeError) << cut;
    }
}

TEST(UaBinary, ResultCountsAreHeldToTheNodesAskedAndNeverReservedFromTheWire)
{
    // A hostile server's 4 MiB reply: a results array claiming as many elements as its bytes could
    // hold (an empty DataValue is one byte), or references the server never sends. Each must fail
    // before anything near the claimed size is allocated.
    constexpr size_t kReply = 4u << 20;
    // Builds a body from a claimed count and filler that really is there, so the count agrees with
    // the bytes left and only the number of nodes asked can show it to be false.
    const auto results = [](int32_t count, size_t filler, uint8_t fill) {
        Encoder e;
        e.i32(count);
        e.bytes().resize(e.bytes().size() + filler, fill);
        return e.bytes();
    };
    // one browse result whose reference count claims the whole reply: one good reference, then junk
    Encoder browse;
    browse.i32(1);
    browse.u32(status::Good);
    browse.nullString(); // continuation point
    // The smallest reference takes 18 bytes, so this count, 233016, passes a check against the
    // bytes left. The list therefore has to grow as references arrive; reserving for the count
    // would show up as one huge block.
    browse.i32(int32_t(kReply / 18));
    browse.nodeId(NodeId::numericId(35));
    browse.boolean(true);
    browse.expandedNodeId(NodeId::numericId(1, 1));
    browse.qualifiedName(1, "Linha1");
    browse.localizedText("Linha1");
    browse.u32(1);
    browse.expandedNodeId(NodeId::numericId(61));
    // The reference above is well formed, so decoding gets as far as the second one before it
    // fails.
    browse.bytes().resize(browse.bytes().size() + kReply, 0xFF); // no node id form

    struct Case {
        const char *name;
        Bytes body;
        std::function<void(Decoder &)> decode;
    };
    // The divisors are the smallest size of one element: 1 byte for an empty value, 4 for a status
    // code, and 12 for a browse result made of a status, a null continuation point and a reference
    // count.
    const Case cases[] = {
        {"read: millions of empty values for 32 nodes", results(int32_t(kReply), kReply, 0),
         [](Decoder &d) { decodeReadResponse(d, 32); }},
        {"write: a million status codes for one node", results(int32_t(kReply / 4), kReply, 0),
         [](Decoder &d) { decodeWriteResponse(d, 1); }},
        {"browse: a result per 12 bytes for 4 nodes", results(int32_t(kReply / 12), kReply, 0xFF),
         [](Decoder &d) { decodeBrowseResponse(d, 4); }},
        {"browse: references that never come", browse.bytes(), [](Decoder &d) { decodeBrowseResponse(d, 1); }},
    };
    for (const Case &c : cases) {
        Decoder d(c.body);
        // Reset after the 4 MiB bodies and the decoder exist, so that only the decoding is
        // measured.
        gLargestAllocation = 0;
        EXPECT_THROW(c.decode(d), DecodeError) << c.name;
        // The mark is the largest single block, not a total. 64 KiB leaves room for small results
        // and the exception's text but is far below a reservation for the claimed count.
        EXPECT_LT(gLargestAllocation.load(), size_t(64) << 10) << c.name;
    }

    // one result more than asked is malformed; as many as asked is read
    const Bytes three = hex("03 00 00 00 00 00 00 FF FF FF FF");
    // Three values of one zero byte each, followed by null diagnostics. Reading them for two nodes
    // must throw, not drop the third.
    Decoder more(three);
    EXPECT_THROW(decodeReadResponse(more, 2), DecodeError);
    Decoder exact(three);
    EXPECT_EQ(decodeReadResponse(exact, 3).size(), 3u);
    EXPECT_EQ(exact.remaining(), 0u);
    // Two codes, Good and 0x80740000, then null diagnostics. The same bytes are malformed for one
    // node and valid for two.
    const Bytes written = hex("02 00 00 00 00 00 00 00 00 00 74 80 FF FF FF FF");
    Decoder writeMore(written);
    EXPECT_THROW(decodeWriteResponse(writeMore, 1), DecodeError);
    Decoder writeExact(written);
    EXPECT_EQ(decodeWriteResponse(writeExact, 2), (std::vector<uint32_t>{status::Good, status::BadTypeMismatch}));
}

TEST(UaBinary, BrowseResponseYieldsTheReferencesThatArrive)
{
    // two nodes browsed: a folder with a variable and an object, then an unknown node
    Encoder e;
    e.i32(2);
    e.u32(status::Good);
    e.nullString();
    e.i32(2);
    const struct {
        NodeId node;
        const char *name;
        uint32_t nodeClass;
    } refs[] = {{NodeId::stringId("Linha1.Ident", 1), "Ident", 2}, {NodeId::stringId("Linha1", 1), "Linha1", 1}};
    // Each reference is written as type, direction, target, browse name, display name, node class
    // and type definition. Only target, browse name and class are checked, and the second entry is
    // reached only if the rest are consumed correctly.
    for (const auto &r : refs) {
        e.nodeId(NodeId::numericId(47)); // HasComponent
        e.boolean(true);
        e.expandedNodeId(r.node);
        e.qualifiedName(1, r.name);
        e.localizedText(r.name);
        e.u32(r.nodeClass);
        e.expandedNodeId(NodeId::numericId(63));
    }
    e.u32(status::BadNodeIdUnknown);
    e.nullString();
    // A null list of references, length -1, must decode as an empty one.
    e.i32(-1);
    e.i32(-1); // diagnostic infos
    Decoder d(e.bytes());
    const std::vector<BrowseResult> got = decodeBrowseResponse(d, 2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].references.size(), 2u);
    EXPECT_EQ(got[0].references[0].node, NodeId::stringId("Linha1.Ident", 1));
    EXPECT_EQ(got[0].references[0].browseName, "Ident");
    EXPECT_EQ(got[0].references[1].nodeClass, 1u);
    // A bad status for one node is kept in its own result and doesn't fail the response, so
    // results stay in the order of the nodes asked.
    EXPECT_EQ(got[1].status, status::BadNodeIdUnknown);
    EXPECT_TRUE(got[1].references.empty());
    EXPECT_EQ(d.remaining(), 0u);
    // Needs a new decoder, as d has reached the end. Two results for one node asked are refused
    // even though both are well formed.
    Decoder one(e.bytes());
    EXPECT_THROW(decodeBrowseResponse(one, 1), DecodeError);
}
