/*
 * Turns node ids, variants and data values into OPC UA binary and back, and node ids into their
 * text form and back. Encoder appends little-endian bytes to FBytes, larger structures being built
 * from the scalar writers. Decoder walks a buffer with FPos, and its reads go through need, which
 * throws DecodeError before passing the end. The format has no field tags, so values must be read
 * in exactly the order they were written, and even unwanted fields must be read to reach the next
 * one. Bad node id text gives nullopt, while bad received bytes throw.
 */
#include "opcclient/ua_binary.h"

#include <cstdio>
#include <cstring>

namespace tavro::opcua {

namespace {

// Nesting allowed in a received Variant / DataValue / DiagnosticInfo: a server never needs more,
// and a hostile one must not drive the decoder's recursion.
constexpr int kMaxDepth = 8;

// The position of a character is its 6-bit value: the encoder indexes this table and the decoder
// searches it, so the order must not change.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four characters, highest bits first. A tail of one or
// two bytes is padded to four characters: the single byte 0x4D gives 19 and 16, then two pads,
// "TQ==".
std::string base64Encode(const std::string &in)
{
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte from 0x80 up would otherwise
        // sign-extend and overwrite the bits of its neighbours.
        const uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += kBase64[(n >> s) & 63];
    }
    if (i < in.size()) {
        uint32_t n = uint8_t(in[i]) << 16;
        if (i + 1 < in.size())
            n |= uint8_t(in[i + 1]) << 8;
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Collects 6 bits per character and emits a byte whenever 8 are ready. "TQ==" gives 19 and 16, so
// acc is 1232 with 12 bits; 1232 >> 4 is 77, the byte 0x4D, and the 4 bits left over are not
// emitted. Empty input gives an empty string, not nullopt.
std::optional<std::string> base64Decode(const std::string &in)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : in) {
        if (c == '=') {
            ++padding;
            continue;
        }
        // Padding may only stand at the end, so a data character after '=' fails the whole text.
        if (padding)
            return std::nullopt;
        const char *p = std::strchr(kBase64, c);
        // strchr also finds the terminating NUL of the table, so a NUL character in the input
        // needs its own test or it would decode as 64.
        if (!p || c == '\0')
            return std::nullopt;
        // Old bits fall off the top of acc harmlessly: at most 6 bits are pending before a
        // character is added, so only the low 12 are ever used.
        acc = (acc << 6) | uint32_t(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    if (padding > 2)
        return std::nullopt;
    return out;
}

// Reads exactly n hex digits from pos, in either case. The value in out has meaning only when the
// result is true, since a bad digit stops the loop halfway.
bool parseHex(const std::string &s, size_t pos, size_t n, uint64_t &out)
{
    if (pos + n > s.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        const char c = s[i];
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        out = (out << 4) | uint64_t(v);
    }
    return true;
}

// Decimal digits only, with no sign or spaces. Ten digits are enough for the largest 32-bit value
// and cannot overflow the 64-bit sum, so comparing with max at the end is sufficient. Leading
// zeros count towards the ten.
bool parseUnsigned(const std::string &s, uint64_t max, uint64_t &out)
{
    if (s.empty() || s.size() > 10)
        return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + uint64_t(c - '0');
    }
    return out <= max;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Node ids and values
// ---------------------------------------------------------------------------------------------

NodeId NodeId::numericId(uint32_t id, uint16_t ns)
{
    NodeId n;
    n.ns = ns;
    n.numeric = id;
    return n;
}

NodeId NodeId::stringId(std::string id, uint16_t ns)
{
    NodeId n;
    n.ns = ns;
    n.kind = Kind::String;
    n.text = std::move(id);
    return n;
}

// Splits off an optional "ns=N;" and then chooses the kind by the letter before '='.
// "ns=1;s=Linha1.Ident" gives namespace 1, leaving "s=Linha1.Ident". Without the prefix the
// namespace keeps the initial value of NodeId.
std::optional<NodeId> parseNodeId(const std::string &text)
{
    NodeId id;
    std::string rest = text;
    if (rest.rfind("ns=", 0) == 0) {
        // Only the first semicolon ends the namespace; later ones stay in the identifier, so a
        // string id may contain them.
        const size_t semi = rest.find(';');
        if (semi == std::string::npos)
            return std::nullopt;
        uint64_t ns;
        if (!parseUnsigned(rest.substr(3, semi - 3), 0xFFFF, ns))
            return std::nullopt;
        id.ns = uint16_t(ns);
        rest = rest.substr(semi + 1);
    }
    // At least two characters are needed before rest[0] and rest[1] are looked at; this also
    // rejects an empty text or a bare "ns=1;".
    if (rest.size() < 2 || rest[1] != '=')
        return std::nullopt;
    const std::string value = rest.substr(2);
    switch (rest[0]) {
    case 'i': {
        uint64_t n;
        if (!parseUnsigned(value, 0xFFFFFFFFu, n))
            return std::nullopt;
        id.kind = NodeId::Kind::Numeric;
        id.numeric = uint32_t(n);
        return id;
    }
    case 's':
        if (value.empty())
            return std::nullopt;
        id.kind = NodeId::Kind::String;
        id.text = value;
        return id;
    case 'g': {
        // 8-4-4-4-12 hex digits
        if (value.size() != 36 || value[8] != '-' || value[13] != '-' || value[18] != '-' || value[23] != '-')
            return std::nullopt;
        uint64_t a, b, c, d, e;
        // The groups start one past each hyphen, at 0, 9, 14, 19 and 24. Fixing the length and
        // hyphens first means these offsets are always inside the text.
        if (!parseHex(value, 0, 8, a) || !parseHex(value, 9, 4, b) || !parseHex(value, 14, 4, c)
            || !parseHex(value, 19, 4, d) || !parseHex(value, 24, 12, e))
            return std::nullopt;
        id.kind = NodeId::Kind::Guid;
        id.guid.data1 = uint32_t(a);
        id.guid.data2 = uint16_t(b);
        id.guid.data3 = uint16_t(c);
        // The last two groups are plain bytes in the order they are written, unlike the three
        // integers before them. A fourth group of ABCD gives data4[0] = 0xAB and data4[1] = 0xCD;
        // the loop then takes the six bytes of the last group from the top, shifting by 40 down to
        // 0.
        id.guid.data4[0] = uint8_t(d >> 8);
        id.guid.data4[1] = uint8_t(d);
        for (int k = 0; k < 6; ++k)
            id.guid.data4[2 + k] = uint8_t(e >> (8 * (5 - k)));
        return id;
    }
    case 'b': {
        auto raw = base64Decode(value);
        if (!raw)
            return std::nullopt;
        id.kind = NodeId::Kind::Opaque;
        // Opaque ids hold the raw bytes in text, not the base64 form; formatNodeId encodes them
        // again and Encoder::nodeId sends them as they are.
        id.text = *raw;
        return id;
    }
    default:
        return std::nullopt;
    }
}

// The inverse of parseNodeId. Namespace 0 is left out, and a Guid comes out in upper case even if
// it was parsed from lower case.
std::string formatNodeId(const NodeId &id)
{
    std::string out = id.ns ? "ns=" + std::to_string(id.ns) + ";" : std::string();
    switch (id.kind) {
    case NodeId::Kind::Numeric:
        return out + "i=" + std::to_string(id.numeric);
    case NodeId::Kind::String:
        return out + "s=" + id.text;
    case NodeId::Kind::Opaque:
        return out + "b=" + base64Encode(id.text);
    case NodeId::Kind::Guid: {
        // A Guid takes 36 characters and the terminating NUL, so 40 bytes are enough.
        char buf[40];
        const Guid &g = id.guid;
        std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                      g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
        return out + "g=" + buf;
    }
    }
    return out;
}

Variant Variant::boolean(bool b)
{
    Variant v;
    v.type = BuiltinType::Boolean;
    v.value = b;
    return v;
}

Variant Variant::int32(int32_t i)
{
    Variant v;
    v.type = BuiltinType::Int32;
    // The cast selects the int64_t alternative. Encoder::variant fetches all integers but UInt64
    // from there, and std::get throws if another alternative is held.
    v.value = int64_t(i);
    return v;
}

Variant Variant::string(std::string s)
{
    Variant v;
    v.type = BuiltinType::String;
    v.value = std::move(s);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------------------------

void Encoder::u16(uint16_t v)
{
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
}

void Encoder::u32(uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        u8(uint8_t(v >> s));
}

void Encoder::i64(int64_t v)
{
    // Shifting an unsigned copy brings in zeros from the top, and negative numbers go out in two's
    // complement.
    const uint64_t u = uint64_t(v);
    for (int s = 0; s < 64; s += 8)
        u8(uint8_t(u >> s));
}

void Encoder::f64(double v)
{
    uint64_t u;
    // memcpy takes the bit pattern of the double without breaking the aliasing rules; a cast to
    // uint64_t would convert the number instead.
    std::memcpy(&u, &v, sizeof u);
    i64(int64_t(u));
}

// A 32-bit byte count, then the bytes without a terminator. An empty string is written with length
// 0, which is distinct from the null string on the wire.
void Encoder::string(const std::string &s)
{
    i32(int32_t(s.size()));
    FBytes.insert(FBytes.end(), s.begin(), s.end());
}

// The first byte tells the reader which form follows. For numeric ids, i=84 in namespace 0 becomes
// 00 54, ns=1;i=1000 becomes 01 01 E8 03, and ns=300;i=5 needs the full form, 02 2C 01 05 00 00
// 00.
void Encoder::nodeId(const NodeId &id)
{
    switch (id.kind) {
    case NodeId::Kind::Numeric:
        // the compact forms, as the standard asks for when they fit
        if (id.ns == 0 && id.numeric <= 0xFF) {
            u8(0x00);
            u8(uint8_t(id.numeric));
        } else if (id.ns <= 0xFF && id.numeric <= 0xFFFF) {
            u8(0x01);
            u8(uint8_t(id.ns));
            u16(uint16_t(id.numeric));
        } else {
            u8(0x02);
            u16(id.ns);
            u32(id.numeric);
        }
        return;
    case NodeId::Kind::String:
        u8(0x03);
        u16(id.ns);
        string(id.text);
        return;
    case NodeId::Kind::Guid:
        u8(0x04);
        u16(id.ns);
        u32(id.guid.data1);
        u16(id.guid.data2);
        u16(id.guid.data3);
        for (uint8_t b : id.guid.data4)
            u8(b);
        return;
    case NodeId::Kind::Opaque:
        u8(0x05);
        u16(id.ns);
        string(id.text);
        return;
    }
}

// Writes a scalar: the type byte carries no array flag. The alternative held in v.value must match
// v.type, or std::get throws.
void Encoder::variant(const Variant &v)
{
    u8(uint8_t(v.type));
    switch (v.type) {
    case BuiltinType::Null:
        return;
    case BuiltinType::Boolean:
        boolean(std::get<bool>(v.value));
        return;
    case BuiltinType::SByte:
    case BuiltinType::Byte:
        // Only the low bits of the stored int64_t are sent, here and in the 16- and 32-bit cases,
        // so the caller must have checked the range: 300 as a Byte would go out as 44. Signed and
        // unsigned types can share a case because the bytes are the same.
        u8(uint8_t(std::get<int64_t>(v.value)));
        return;
    case BuiltinType::Int16:
    case BuiltinType::UInt16:
        u16(uint16_t(std::get<int64_t>(v.value)));
        return;
    case BuiltinType::Int32:
    case BuiltinType::UInt32:
        u32(uint32_t(std::get<int64_t>(v.value)));
        return;
    case BuiltinType::Int64:
        i64(std::get<int64_t>(v.value));
        return;
    case BuiltinType::UInt64:
        // UInt64 has its own alternative because values above the int64_t maximum must survive;
        // the cast here keeps all 64 bits.
        i64(int64_t(std::get<uint64_t>(v.value)));
        return;
    case BuiltinType::Float: {
        const float f = float(std::get<double>(v.value));
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        u32(u);
        return;
    }
    case BuiltinType::Double:
        f64(std::get<double>(v.value));
        return;
    case BuiltinType::String:
        string(std::get<std::string>(v.value));
        return;
    default:
        // The type byte is already in the buffer when this throws, so the partly built message
        // must be discarded. Some types that the decoder keeps, such as DateTime and StatusCode,
        // end up here.
        throw std::invalid_argument("variant type not written by this client");
    }
}

// The mask announces which fields follow, and they must come in this order. A Good status is left
// out to save four bytes.
void Encoder::dataValue(const DataValue &v)
{
    uint8_t mask = 0;
    if (v.value)
        mask |= 0x01;
    if (v.status != status::Good)
        mask |= 0x02;
    if (v.sourceTimestamp)
        mask |= 0x04;
    if (v.serverTimestamp)
        mask |= 0x08;
    u8(mask);
    if (v.value)
        variant(*v.value);
    if (mask & 0x02)
        u32(v.status);
    if (v.sourceTimestamp)
        i64(*v.sourceTimestamp);
    if (v.serverTimestamp)
        i64(*v.serverTimestamp);
}

void Encoder::qualifiedName(uint16_t ns, const std::string &name)
{
    u16(ns);
    if (name.empty())
        nullString();
    else
        string(name);
}

void Encoder::localizedText(const std::string &text)
{
    // Mask 0x02 means text only, so no locale string is written before it.
    u8(0x02);
    string(text);
}

// ---------------------------------------------------------------------------------------------
// Decoder
// ---------------------------------------------------------------------------------------------

const uint8_t *Decoder::need(size_t n)
{
    // Comparing with remaining() rather than adding n to FPos keeps a huge n from wrapping around.
    // FPos moves only after the check, so a failed read consumes nothing.
    if (n > remaining())
        throw DecodeError("message ends early");
    const uint8_t *p = FData + FPos;
    FPos += n;
    return p;
}

uint8_t Decoder::u8()
{
    return *need(1);
}

uint16_t Decoder::u16()
{
    const uint8_t *p = need(2);
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t Decoder::u32()
{
    const uint8_t *p = need(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

int64_t Decoder::i64()
{
    const uint8_t *p = need(8);
    // Starts at the highest byte, p[7], and shifts each lower one in, which undoes the
    // little-endian order whatever the byte order of the machine.
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | p[i];
    return int64_t(u);
}

double Decoder::f64()
{
    const uint64_t u = uint64_t(i64());
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

float Decoder::f32()
{
    const uint32_t u = u32();
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void Decoder::skip(size_t n)
{
    need(n);
}

// Length -1 is the null string and comes back as an empty one, so callers cannot tell the two
// apart. Other negative lengths are refused before the conversion to size_t would make them
// enormous.
std::string Decoder::string()
{
    const int32_t n = i32();
    if (n < 0) {
        if (n != -1)
            throw DecodeError("negative string length");
        return {};
    }
    const uint8_t *p = need(size_t(n));
    return std::string(reinterpret_cast<const char *>(p), size_t(n));
}

// Reads an element count and checks it against the bytes left, so a false count cannot start a
// long loop or a large allocation. With 10 bytes left and elements of at least 4, a count of 3 is
// refused because 10 / 4 is 2. Null arrays (-1) count as empty.
uint32_t Decoder::arrayLength(size_t minElementSize)
{
    const int32_t n = i32();
    if (n < 0) {
        if (n != -1)
            throw DecodeError("negative array length");
        return 0;
    }
    if (size_t(n) > remaining() / (minElementSize ? minElementSize : 1))
        throw DecodeError("array longer than the message");
    return uint32_t(n);
}

NodeId Decoder::nodeId()
{
    const uint8_t form = u8();
    // the expanded flags belong to expandedNodeId only
    if ((form & 0xC0) != 0)
        throw DecodeError("node id with expanded flags");
    return nodeIdBody(form);
}

// The two top bits of the form byte announce extra fields after the id: first the URI, then the
// server index. Both are read past and dropped, so the result carries only the namespace index
// from the body.
NodeId Decoder::expandedNodeId()
{
    const uint8_t form = u8();
    NodeId id = nodeIdBody(form & 0x3F);
    if (form & 0x80)
        string(); // namespace URI
    if (form & 0x40)
        u32(); // server index
    return id;
}

// Decodes what follows the form byte, which the callers have already read and checked for flags.
// The numeric forms leave kind at its initial value.
NodeId Decoder::nodeIdBody(uint8_t form)
{
    NodeId id;
    switch (form) {
    case 0x00:
        id.numeric = u8();
        break;
    case 0x01:
        id.ns = u8();
        id.numeric = u16();
        break;
    case 0x02:
        id.ns = u16();
        id.numeric = u32();
        break;
    case 0x03:
        id.ns = u16();
        id.kind = NodeId::Kind::String;
        id.text = string();
        break;
    case 0x04:
        id.ns = u16();
        id.kind = NodeId::Kind::Guid;
        id.guid.data1 = u32();
        id.guid.data2 = u16();
        id.guid.data3 = u16();
        for (uint8_t &b : id.guid.data4)
            b = u8();
        break;
    case 0x05:
        id.ns = u16();
        id.kind = NodeId::Kind::Opaque;
        id.text = string();
        break;
    default:
        throw DecodeError("unknown node id form");
    }
    return id;
}

// The namespace index is read only to get past it; the name alone is returned.
std::string Decoder::qualifiedName()
{
    u16();
    return string();
}

// The locale comes before the text and is dropped. If the text is absent the result is empty.
std::string Decoder::localizedText()
{
    const uint8_t mask = u8();
    if (mask & 0x01)
        string();
    return (mask & 0x02) ? string() : std::string();
}

// Steps over the type id and the body without interpreting them. Encoding 0 has no body; 1 (bytes)
// and 2 (XML) both start with a 32-bit length, so string() gets past either.
void Decoder::skipExtensionObject()
{
    nodeId();
    const uint8_t encoding = u8();
    if (encoding == 0)
        return;
    if (encoding > 2)
        throw DecodeError("unknown extension object encoding");
    string();
}

void Decoder::skipDiagnosticInfo()
{
    skipDiagnosticInfoAt(0);
}

// Follows the mask: up to four 32-bit indexes, a string, a status code, then a nested diagnostic
// info one level deeper. The outermost is depth 0, so depth 8 is still accepted and 9 throws.
void Decoder::skipDiagnosticInfoAt(int depth)
{
    if (depth > kMaxDepth)
        throw DecodeError("diagnostic info nested too deep");
    const uint8_t mask = u8();
    for (uint8_t bit : {0x01, 0x02, 0x04, 0x08})
        if (mask & bit)
            i32();
    if (mask & 0x10)
        string();
    if (mask & 0x20)
        u32();
    if (mask & 0x40)
        skipDiagnosticInfoAt(depth + 1);
}

Variant Decoder::variant()
{
    return variantAt(0);
}

DataValue Decoder::dataValue()
{
    return dataValueAt(0);
}

Variant Decoder::variantAt(int depth)
{
    if (depth > kMaxDepth)
        throw DecodeError("variant nested too deep");
    Variant v;
    const uint8_t mask = u8();
    const uint8_t type = mask & 0x3F;
    if (type > uint8_t(BuiltinType::DiagnosticInfo))
        throw DecodeError("unknown variant type");
    v.type = BuiltinType(type);

    // One element of the type; `keep` stores it as the value.
    auto element = [&](bool keep) {
        switch (v.type) {
        case BuiltinType::Null:
            break;
        case BuiltinType::Boolean: {
            const bool b = boolean();
            if (keep)
                v.value = b;
            break;
        }
        case BuiltinType::SByte: {
            // The cast to int8_t restores the sign before widening: 0xFF becomes -1, where the
            // Byte case below gives 255.
            const int8_t x = int8_t(u8());
            if (keep)
                v.value = int64_t(x);
            break;
        }
        case BuiltinType::Byte: {
            const uint8_t x = u8();
            if (keep)
                v.value = int64_t(x);
            break;
        }
        case BuiltinType::Int16: {
            const int16_t x = int16_t(u16());
            if (keep)
                v.value = int64_t(x);
            break;
        }
        case BuiltinType::UInt16: {
            const uint16_t x = u16();
            if (keep)
                v.value = int64_t(x);
            break;
        }
        case BuiltinType::Int32: {
            const int32_t x = i32();
            if (keep)
                v.value = int64_t(x);
            break;
        }
        case BuiltinType::UInt32:
        case BuiltinType::StatusCode: {
            const uint32_t x = u32();
            if (keep)
                v.value = int64_t(x);
            break;
        }
        case BuiltinType::Int64:
        case BuiltinType::DateTime: {
            const int64_t x = i64();
            if (keep)
                v.value = x;
            break;
        }
        case BuiltinType::UInt64: {
            const uint64_t x = uint64_t(i64());
            if (keep)
                v.value = x;
            break;
        }
        case BuiltinType::Float: {
            const float x = f32();
            if (keep)
                v.value = double(x);
            break;
        }
        case BuiltinType::Double: {
            const double x = f64();
            if (keep)
                v.value = x;
            break;
        }
        case BuiltinType::String:
        case BuiltinType::ByteString:
        case BuiltinType::XmlElement: {
            std::string s = string();
            if (keep)
                v.value = std::move(s);
            break;
        }
        case BuiltinType::Guid:
            // A Guid is always 16 bytes on the wire: 4 + 2 + 2 + 8.
            skip(16);
            break;
        case BuiltinType::NodeId: {
            NodeId n = nodeId();
            if (keep)
                v.value = std::move(n);
            break;
        }
        case BuiltinType::ExpandedNodeId:
            expandedNodeId();
            break;
        case BuiltinType::QualifiedName: {
            std::string s = qualifiedName();
            if (keep)
                v.value = std::move(s);
            break;
        }
        case BuiltinType::LocalizedText: {
            std::string s = localizedText();
            if (keep)
                v.value = std::move(s);
            break;
        }
        case BuiltinType::ExtensionObject:
            skipExtensionObject();
            break;
        case BuiltinType::DataValue:
            // The depth passes through variants, data values and diagnostic infos alike, so a
            // chain that alternates between them meets the same limit.
            dataValueAt(depth + 1);
            break;
        case BuiltinType::Variant:
            variantAt(depth + 1);
            break;
        case BuiltinType::DiagnosticInfo:
            skipDiagnosticInfoAt(depth + 1);
            break;
        }
    };

    if (mask & 0x80) {
        v.isArray = true;
        const uint32_t n = arrayLength(v.type == BuiltinType::Null ? 0 : 1);
        // Null elements take no bytes, so the count would have no data behind it.
        if (v.type == BuiltinType::Null && n > 0)
            throw DecodeError("array of null values");
        for (uint32_t i = 0; i < n; ++i)
            element(false);
        if (mask & 0x40) {
            // The dimensions are an array of 32-bit numbers placed after the elements;
            // arrayLength(4) has already checked that they fit.
            const uint32_t dims = arrayLength(4);
            skip(size_t(dims) * 4);
        }
    } else {
        if (mask & 0x40)
            throw DecodeError("dimensions on a scalar");
        element(true);
    }
    return v;
}

// Fields absent from the mask keep the initial values of DataValue. An absent value leaves
// dv.value empty, which differs from a present Variant of type Null.
DataValue Decoder::dataValueAt(int depth)
{
    if (depth > kMaxDepth)
        throw DecodeError("data value nested too deep");
    DataValue dv;
    const uint8_t mask = u8();
    if (mask & 0x01)
        dv.value = variantAt(depth + 1);
    if (mask & 0x02)
        dv.status = u32();
    if (mask & 0x04)
        dv.sourceTimestamp = i64();
    // The fields do not follow the order of their bits: the source picoseconds (0x10) stand
    // between the two time stamps, and the server ones (0x20) come last. Both are dropped, but
    // testing the bits in numeric order would misread the server time stamp.
    if (mask & 0x10)
        u16();
    if (mask & 0x08)
        dv.serverTimestamp = i64();
    if (mask & 0x20)
        u16();
    return dv;
}

} // namespace tavro::opcua
