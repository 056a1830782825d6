// The exported operations: handles over OPC UA sessions.
//
// OPC UA has no groups or server-side items, so a group is a flag of its connection and an item
// is a node id with the data type read when it was added (a write converts the caller's value
// to that type, as a classic OPC server converts a variant).

#include "opcclient/cliente_opc.h"
#include "opcclient/ua_client.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using namespace tavro::opcua;

namespace {

using Clock = std::chrono::steady_clock;

// Each connection has at most one group, so a fixed handle is enough; a call with another group
// number is refused.
constexpr int32_t kGroupHandle = 1;
// A dropped connection is tried again at most this often, so a PLC that is down costs one
// refused connect per second, not one per poll.
constexpr auto kReconnectPause = std::chrono::seconds(1);
// The browse for the item names goes this deep below the Objects folder; the station reads at
// most 100 names.
constexpr int kBrowseDepth = 4;
constexpr size_t kMaxItemNames = 100;

// Limits both the wait for a connection's turn and the client's own calls. It is read anew at each
// call, so a change reaches connections that are already open.
std::atomic<int32_t> gTimeoutMs{3000};

// What an item handle stands for. The entry stays in its vector after removal, because handles are
// positions and erasing one would shift those behind it.
struct Item {
    NodeId node;
    uint32_t dataType = 0; // the node's DataType when it is a built-in type, else 0
    bool removed = false;
};

// One caller handle's session and state. The table and each running call share ownership, so a
// call still working while another thread disconnects keeps a valid object.
struct Connection {
    explicit Connection(std::string url)
        : endpoint(std::move(url))
        , client(std::chrono::milliseconds(gTimeoutMs.load()))
    {
    }
    std::string endpoint;
    // Serialises the calls of this connection (reads on the reading thread, writes and the
    // disconnection elsewhere); guards everything below.
    std::timed_mutex mutex;
    Client client;
    bool group = false;
    bool closed = false; // disconnected by the caller: no more reconnects
    std::vector<Item> items; // handle = index + 1
    std::vector<std::string> names;
    // Tells a server that was browsed and has no names from one not browsed yet. It is set at the
    // end of a complete browse, so one that failed halfway is started over.
    bool namesRead = false;
    // Start of the latest attempt to connect, failed ones included; ensureConnected measures its
    // pause from here.
    Clock::time_point lastAttempt;
};

// Held just for the look-up, insertion or removal, and not together with a connection's mutex, so
// a slow PLC on one connection does not block look-ups for the others.
std::mutex gTableMutex; // guards gConnections and gNextHandle
std::map<int32_t, std::shared_ptr<Connection>> gConnections;
// Grows only, so a handle kept after its disconnection finds nothing instead of someone else's
// connection.
int32_t gNextHandle = 1;

// Returns a shared copy, so the connection outlives the table lock even if it is erased right
// afterwards; null for an unknown handle.
std::shared_ptr<Connection> find(int32_t handle)
{
    std::lock_guard lock(gTableMutex);
    const auto it = gConnections.find(handle);
    return it == gConnections.end() ? nullptr : it->second;
}

// OPC UA sets the top bit of a bad status, so it reaches the caller as a negative number, while 0
// remains success.
int32_t code(uint32_t status)
{
    return static_cast<int32_t>(status);
}

// Runs `work` with the connection's turn; BadTimeout when the turn does not come in time.
template <typename F>
int32_t withConnection(int32_t handle, F &&work)
{
    const std::shared_ptr<Connection> c = find(handle);
    if (!c)
        return code(status::BadInvalidArgument);
    // The wait is bounded: a caller stuck behind a long read gets BadTimeout after the current
    // timeout instead of hanging. The client's own timeout starts after that, so a call can last
    // longer than one timeout.
    std::unique_lock lock(c->mutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(gTimeoutMs.load())))
        return code(status::BadTimeout);
    c->client.setTimeout(std::chrono::milliseconds(gTimeoutMs.load()));
    // Exceptions must not cross the C interface, so they end here as status codes. Work that
    // changes state before throwing leaves that change in place.
    try {
        return work(*c);
    } catch (const Failure &f) {
        // A failure that carries status 0 would look like success to the caller, hence the
        // replacement.
        return code(f.status ? f.status : status::BadUnexpectedError);
    } catch (const std::exception &) {
        return code(status::BadInternalError);
    }
}

// Connects again a connection that dropped, at most once per kReconnectPause.
void ensureConnected(Connection &c)
{
    if (c.client.connected())
        return;
    // Covers a call that had found the connection before tavro_opc_disconnect erased it and got
    // its turn afterwards: it must not open the session again.
    if (c.closed)
        throw Failure(status::BadNotConnected, "disconnected");
    const Clock::time_point now = Clock::now();
    // With an attempt at 10.0 s, a call at 10.4 s fails at once without touching the network, and
    // one at 11.0 s tries again.
    if (c.lastAttempt.time_since_epoch().count() != 0 && now - c.lastAttempt < kReconnectPause)
        throw Failure(status::BadNotConnected, "not connected");
    // Recorded before connecting, because connect may throw and a failed attempt has to count for
    // the pause too.
    c.lastAttempt = now;
    c.client.connect(c.endpoint);
}

// Turns a handle into its entry: handle 1 is index 0, and with two items handle 3 gives null, as
// do 0, a removed item and a wrong group. The pointer goes into the vector, so it holds only until
// the next item is added; use it under the connection's mutex.
Item *findItem(Connection &c, int32_t group, int32_t item)
{
    if (!c.group || group != kGroupHandle || item < 1 || size_t(item) > c.items.size())
        return nullptr;
    Item &i = c.items[size_t(item) - 1];
    return i.removed ? nullptr : &i;
}

void copyText(char *out, size_t size, const std::string &text)
{
    if (size == 0)
        return;
    // Cuts text that does not fit and keeps room for the terminator: with size 8, "temperature"
    // becomes "tempera" and a zero. The rest of the buffer is zeroed too, so no old bytes remain
    // in it.
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, size - n);
}

// A received value as the caller's value; false for a type a tag of the link cannot carry.
bool toValue(const Variant &v, tavro_opc_value &out)
{
    // Cleared first, so a false return leaves an empty value behind.
    out = tavro_opc_value{};
    if (v.isArray)
        return false;
    switch (v.type) {
    case BuiltinType::Null:
        out.type = TAVRO_OPC_EMPTY;
        return true;
    case BuiltinType::Boolean:
        out.type = TAVRO_OPC_BOOLEAN;
        out.integer = std::get<bool>(v.value) ? 1 : 0;
        return true;
    case BuiltinType::SByte: case BuiltinType::Byte: case BuiltinType::Int16: case BuiltinType::UInt16:
    case BuiltinType::Int32: case BuiltinType::UInt32: case BuiltinType::Int64:
        out.type = TAVRO_OPC_INTEGER;
        out.integer = std::get<int64_t>(v.value);
        return true;
    case BuiltinType::UInt64: {
        const uint64_t u = std::get<uint64_t>(v.value);
        // The caller's integer is signed 64-bit; a larger number would turn negative, so it is
        // refused.
        if (u > uint64_t(INT64_MAX))
            return false;
        out.type = TAVRO_OPC_INTEGER;
        out.integer = int64_t(u);
        return true;
    }
    case BuiltinType::Float:
    case BuiltinType::Double:
        out.type = TAVRO_OPC_REAL;
        out.real = std::get<double>(v.value);
        return true;
    case BuiltinType::String:
    case BuiltinType::LocalizedText:
        out.type = TAVRO_OPC_TEXT;
        copyText(out.text, sizeof out.text, std::get<std::string>(v.value));
        return true;
    default:
        return false;
    }
}

// Accepts the text only when all of it is a number that fits: "12" passes, while "", "12a", "12.0"
// and an overflow fail. from_chars takes no leading plus sign, so it is stepped over here.
bool parseInteger(const std::string &text, int64_t &out)
{
    const char *b = text.data();
    const char *e = b + text.size();
    if (b != e && *b == '+')
        ++b;
    const auto r = std::from_chars(b, e, out);
    return b != e && r.ec == std::errc() && r.ptr == e;
}

bool parseReal(const std::string &text, double &out)
{
    const char *b = text.data();
    const char *e = b + text.size();
    const auto r = std::from_chars(b, e, out);
    // from_chars also reads "inf" and "nan", which the finite check turns away. The whole text
    // must be used up, so "1.5" and "1e3" pass but "1,5" does not.
    return b != e && r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// The caller's value converted to the node's type (a node of no built-in type takes the value as
// it is); false when it does not convert (text that is no number, a number out of range).
bool toVariant(const tavro_opc_value &in, uint32_t dataType, Variant &out)
{
    // The value is first put in every form it can take (integer, real, text), with flags for the
    // forms that apply; the node's type then picks one of them.
    std::string text;
    int64_t integer = 0;
    double real = 0;
    bool isInteger = false;
    bool isReal = false;
    switch (in.type) {
    case TAVRO_OPC_EMPTY:
        return false;
    case TAVRO_OPC_BOOLEAN:
    case TAVRO_OPC_INTEGER:
        integer = in.integer;
        real = double(in.integer);
        isInteger = isReal = true;
        text = std::to_string(in.integer);
        break;
    case TAVRO_OPC_REAL:
        real = in.real;
        isReal = std::isfinite(in.real);
        // Whole numbers only: 3.0 may go to an integer node, 2.5 is refused rather than rounded.
        // The limit lies just under 2^63, which keeps the cast below within int64_t.
        isInteger = isReal && std::trunc(real) == real && std::fabs(real) < 9.2e18;
        integer = isInteger ? int64_t(real) : 0;
        text = std::to_string(in.real);
        break;
    case TAVRO_OPC_TEXT:
        // The length is bounded by the array, so text that fills it without a terminator is not
        // read past its end.
        text.assign(in.text, strnlen(in.text, sizeof in.text));
        isInteger = parseInteger(text, integer);
        isReal = parseReal(text, real);
        break;
    default:
        return false;
    }

    struct Range {
        BuiltinType type;
        int64_t min;
        int64_t max;
    };
    // Keyed by the type's numeric id, with the limits a value must keep: 300 to a Byte node (3) is
    // refused, not wrapped. UInt64 stops at INT64_MAX because the integer form is signed.
    static const std::map<uint32_t, Range> integers = {
        {2, {BuiltinType::SByte, -128, 127}},       {3, {BuiltinType::Byte, 0, 255}},
        {4, {BuiltinType::Int16, -32768, 32767}},   {5, {BuiltinType::UInt16, 0, 65535}},
        {6, {BuiltinType::Int32, INT32_MIN, INT32_MAX}}, {7, {BuiltinType::UInt32, 0, UINT32_MAX}},
        {8, {BuiltinType::Int64, INT64_MIN, INT64_MAX}}, {9, {BuiltinType::UInt64, 0, INT64_MAX}},
    };
    out = Variant{};
    // Takes 0 and 1 in any form that is a whole number, the text "1" included, besides the words;
    // 2 is refused.
    if (dataType == 1) { // Boolean
        if (in.type == TAVRO_OPC_TEXT && (text == "true" || text == "True"))
            integer = 1, isInteger = true;
        else if (in.type == TAVRO_OPC_TEXT && (text == "false" || text == "False"))
            integer = 0, isInteger = true;
        if (!isInteger || (integer != 0 && integer != 1))
            return false;
        out = Variant::boolean(integer == 1);
        return true;
    }
    if (const auto r = integers.find(dataType); r != integers.end()) {
        if (!isInteger || integer < r->second.min || integer > r->second.max)
            return false;
        out.type = r->second.type;
        // The value's storage must match its declared type: UInt64 is held as uint64_t, the other
        // integers as int64_t, the same alternatives toValue reads back.
        if (out.type == BuiltinType::UInt64)
            out.value = uint64_t(integer);
        else
            out.value = integer;
        return true;
    }
    if (dataType == 10 || dataType == 11) { // Float, Double
        if (!isReal)
            return false;
        out.type = dataType == 10 ? BuiltinType::Float : BuiltinType::Double;
        out.value = real;
        return true;
    }
    if (dataType == 12) { // String
        out = Variant::string(text);
        return true;
    }
    // no built-in type known: the value as the caller gave it
    switch (in.type) {
    // Data type 0 and the built-in types without a branch above (13 to 25) end here, so the type
    // sent depends on the caller's value alone.
    case TAVRO_OPC_BOOLEAN:
        out = Variant::boolean(in.integer != 0);
        return true;
    case TAVRO_OPC_INTEGER:
        out.type = BuiltinType::Int64;
        out.value = in.integer;
        return true;
    case TAVRO_OPC_REAL:
        out.type = BuiltinType::Double;
        out.value = in.real;
        return true;
    default:
        out = Variant::string(text);
        return true;
    }
}

// Variables below the Objects folder, depth first, in the server's order; standard nodes
// (namespace 0, the server's own object) are not the PLC's and are skipped.
void browseNames(Connection &c)
{
    c.names.clear();
    std::vector<NodeId> level{NodeId::numericId(85)};
    // One pass asks for a whole level in a single browse and collects the next one, so names
    // nearer the top take the limited places first. It ends at the depth limit, at an empty level
    // or once the name list is full.
    for (int depth = 0; depth < kBrowseDepth && !level.empty() && c.names.size() < kMaxItemNames; ++depth) {
        const std::vector<BrowseResult> results = c.client.browse(level);
        std::vector<NodeId> next;
        for (const BrowseResult &r : results) {
            // A node that cannot be browsed loses only its own branch; the rest of the level still
            // counts.
            if (status::isBad(r.status))
                continue;
            for (const Reference &ref : r.references) {
                if (ref.node.ns == 0)
                    continue;
                if (ref.nodeClass == 2 && c.names.size() < kMaxItemNames)
                    c.names.push_back(formatNodeId(ref.node));
                else if (ref.nodeClass == 1)
                    next.push_back(ref.node);
            }
        }
        level = std::move(next);
    }
    c.namesRead = true;
}

} // namespace

extern "C" {

// Connects before the table is locked or a handle is given out, so a slow or failed connection
// neither holds up other callers nor leaves an entry behind. Failures give -1 without their
// reason.
int32_t tavro_opc_connect(const char * /*machine*/, const char *server, int32_t /*enable_buffering*/)
{
    if (!server || !*server)
        return -1;
    auto c = std::make_shared<Connection>(server);
    try {
        c->lastAttempt = Clock::now();
        c->client.connect(c->endpoint);
    } catch (const std::exception &) {
        return -1;
    }
    std::lock_guard lock(gTableMutex);
    if (gNextHandle == INT32_MAX)
        return -1;
    const int32_t handle = gNextHandle++;
    gConnections.emplace(handle, std::move(c));
    return handle;
}

// Only marks the connection as having a group, without asking the server. Calling it again returns
// the same handle and leaves the items as they are.
int32_t tavro_opc_add_group(int32_t connection, const char * /*group_name*/, int32_t * /*update_rate*/,
                            float * /*dead_band*/)
{
    const int32_t r = withConnection(connection, [](Connection &c) {
        c.group = true;
        return kGroupHandle;
    });
    return r == kGroupHandle ? kGroupHandle : -1;
}

// Browses on the first successful call and answers from the stored names afterwards, also after a
// reconnect, so nodes the server adds later do not appear. A failure returns 0, the same as a
// server without names.
int32_t tavro_opc_number_of_items(int32_t connection)
{
    int32_t count = 0;
    const int32_t r = withConnection(connection, [&](Connection &c) {
        if (!c.namesRead) {
            ensureConnected(c);
            browseNames(c);
        }
        count = int32_t(c.names.size());
        return 0;
    });
    return r == 0 ? count : 0;
}

// Reads the list that tavro_opc_number_of_items fills, so that call must come first: until then
// every index is refused. The index counts from 0, unlike item handles.
int32_t tavro_opc_get_item_name(int32_t connection, int32_t index, char *name, int32_t size)
{
    if (!name || size <= 0)
        return code(status::BadInvalidArgument);
    std::memset(name, 0, size_t(size));
    return withConnection(connection, [&](Connection &c) {
        if (index < 0 || size_t(index) >= c.names.size())
            return code(status::BadInvalidArgument);
        copyText(name, size_t(size), c.names[size_t(index)]);
        return 0;
    });
}

// Asks the server for the node's data type once and keeps it, so later writes convert without
// another read. Every failure gives -1, and an item is stored only after the server has answered
// for its node.
int32_t tavro_opc_add_item(int32_t connection, int32_t group, const char *item_name)
{
    if (!item_name)
        return -1;
    const std::optional<NodeId> node = parseNodeId(item_name);
    if (!node)
        return -1;
    int32_t handle = -1;
    withConnection(connection, [&](Connection &c) {
        if (!c.group || group != kGroupHandle)
            return code(status::BadInvalidArgument);
        ensureConnected(c);
        // the node must be a variable: its DataType tells what a write converts to
        const std::vector<DataValue> v = c.client.read({{*node, kAttributeDataType}});
        if (status::isBad(v[0].status) || !v[0].value)
            return code(v[0].status ? v[0].status : status::BadNodeIdUnknown);
        Item item;
        item.node = *node;
        // built-in types are ns=0 numbers; a write to a node of another type passes the value as given
        if (const NodeId *type = std::get_if<NodeId>(&v[0].value->value);
            type && type->ns == 0 && type->kind == NodeId::Kind::Numeric && type->numeric <= 25)
            item.dataType = type->numeric;
        c.items.push_back(std::move(item));
        // Taken after the push, so the first item gets handle 1 and index + 1 holds for findItem.
        handle = int32_t(c.items.size());
        return 0;
    });
    return handle;
}

int32_t tavro_opc_read_item(int32_t connection, int32_t group, int32_t item, tavro_opc_value *value,
                            int64_t *timestamp, int32_t *quality)
{
    // Set before anything can fail, so an unknown item or a lost connection leaves an empty value,
    // time 0 and bad quality instead of the caller's earlier reading.
    if (value)
        *value = tavro_opc_value{};
    if (timestamp)
        *timestamp = 0;
    if (quality)
        *quality = TAVRO_OPC_QUALITY_BAD;
    return withConnection(connection, [&](Connection &c) {
        Item *i = findItem(c, group, item);
        if (!i)
            return code(status::BadInvalidArgument);
        ensureConnected(c);
        const std::vector<DataValue> v = c.client.read({{i->node, kAttributeValue}});
        const DataValue &dv = v[0];
        // The source's time is preferred, then the server's, then 0. It is filled in even when the
        // status below is bad.
        if (timestamp)
            *timestamp = dv.sourceTimestamp.value_or(dv.serverTimestamp.value_or(0));
        if (status::isBad(dv.status))
            return code(dv.status);
        if (quality)
            *quality = status::isUncertain(dv.status) ? TAVRO_OPC_QUALITY_UNCERTAIN : TAVRO_OPC_QUALITY_GOOD;
        tavro_opc_value out{};
        if (dv.value && !toValue(*dv.value, out))
            return code(status::BadTypeMismatch);
        if (value)
            *value = out;
        return 0;
    });
}

// Reads all items with one request. The return value tells whether the request as a whole worked;
// `statuses` tells it per item, so 0 can come with single items that failed.
int32_t tavro_opc_read_items(int32_t connection, int32_t group, int32_t count, const int32_t *items,
                             tavro_opc_value *values, int64_t *timestamps, int32_t *qualities, int32_t *statuses)
{
    constexpr int32_t kMaximoItens = 1000;
    // Checked before the arrays are touched, since the loop below writes `count` entries into
    // them.
    if (count < 0 || count > kMaximoItens || (count > 0 && (!items || !values)))
        return code(status::BadInvalidArgument);
    const auto n = size_t(count);
    for (size_t k = 0; k < n; ++k) {
        values[k] = tavro_opc_value{};
        if (timestamps)
            timestamps[k] = 0;
        if (qualities)
            qualities[k] = TAVRO_OPC_QUALITY_BAD;
    }
    const int32_t r = withConnection(connection, [&](Connection &c) {
        std::vector<ReadValueId> nodes;
        nodes.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            const Item *i = findItem(c, group, items[k]);
            // One unknown handle fails the whole batch before anything is sent, and each entry of
            // `statuses` then carries that error.
            if (!i)
                return code(status::BadInvalidArgument);
            nodes.push_back({i->node, kAttributeValue});
        }
        // An empty batch succeeds without connecting, though the connection handle must still
        // exist.
        if (nodes.empty())
            return 0;
        ensureConnected(c);
        const std::vector<DataValue> v = c.client.read(nodes);
        for (size_t k = 0; k < n; ++k) {
            const DataValue &dv = v[k];
            int32_t resultado = 0;
            if (timestamps)
                timestamps[k] = dv.sourceTimestamp.value_or(dv.serverTimestamp.value_or(0));
            if (status::isBad(dv.status)) {
                resultado = code(dv.status);
            } else {
                tavro_opc_value out{};
                if (dv.value && !toValue(*dv.value, out)) {
                    resultado = code(status::BadTypeMismatch);
                } else {
                    values[k] = out;
                    if (qualities)
                        qualities[k] = status::isUncertain(dv.status) ? TAVRO_OPC_QUALITY_UNCERTAIN : TAVRO_OPC_QUALITY_GOOD;
                }
            }
            if (statuses)
                statuses[k] = resultado;
        }
        return 0;
    });
    // When the call itself failed, no item has a result of its own, so each gets the common status
    // and a caller may look at `statuses` alone.
    if (r != 0 && statuses)
        for (size_t k = 0; k < n; ++k)
            statuses[k] = r;
    return r;
}

// A day has 864000000000 ticks, so 94353120000000000 gives 0.0 (1899-12-30) and 432000000000 more
// gives 0.5, noon of that day. A timestamp of 0, which the reads give when there is no time,
// becomes -109205.
int32_t tavro_opc_convert_filetime_to_date(const int64_t *timestamp, double *date)
{
    if (!timestamp || !date)
        return code(status::BadInvalidArgument);
    // 100 ns ticks since 1601-01-01 -> days since 1899-12-30 (109205 days apart)
    *date = double(*timestamp) / 864000000000.0 - 109205.0;
    return 0;
}

int32_t tavro_opc_write_item(int32_t connection, int32_t group, int32_t item, const tavro_opc_value *value,
                             int32_t /*reserved*/)
{
    if (!value)
        return code(status::BadInvalidArgument);
    return withConnection(connection, [&](Connection &c) {
        Item *i = findItem(c, group, item);
        if (!i)
            return code(status::BadInvalidArgument);
        Variant v;
        // Converted before connecting, so a value the node's type cannot hold is refused without
        // any traffic, even while the PLC is down.
        if (!toVariant(*value, i->dataType, v))
            return code(status::BadTypeMismatch);
        ensureConnected(c);
        const std::vector<uint32_t> r = c.client.write({{i->node, v}});
        return status::isBad(r[0]) ? code(r[0]) : 0;
    });
}

int32_t tavro_opc_remove_item(int32_t connection, int32_t group, int32_t item)
{
    return withConnection(connection, [&](Connection &c) {
        Item *i = findItem(c, group, item);
        if (!i)
            return code(status::BadInvalidArgument);
        // Only marked: the other handles keep their positions, and this one is not given out
        // again.
        i->removed = true;
        return 0;
    });
}

int32_t tavro_opc_remove_group(int32_t connection, int32_t group)
{
    return withConnection(connection, [&](Connection &c) {
        if (!c.group || group != kGroupHandle)
            return code(status::BadInvalidArgument);
        c.group = false;
        // The items go with their group. Adding the group again does not bring them back; they
        // must be added anew and get new handles.
        for (Item &i : c.items)
            i.removed = true;
        return 0;
    });
}

int32_t tavro_opc_disconnect(int32_t connection)
{
    const int32_t r = withConnection(connection, [](Connection &c) {
        // Set before the client disconnects, so even if that throws, later calls will not
        // reconnect.
        c.closed = true;
        c.client.disconnect();
        return 0;
    });
    // Erased only after success: when the turn timed out or the disconnection failed, the handle
    // remains and the caller can try again. The connection's mutex is already released here, which
    // keeps the two locks apart.
    if (r == 0) {
        std::lock_guard lock(gTableMutex);
        gConnections.erase(connection);
    }
    return r;
}

// Takes 100 to 60000 ms and ignores anything else. It returns the value in force, so passing 0
// just asks for it.
int32_t tavro_opc_set_timeout(int32_t milliseconds)
{
    if (milliseconds >= 100 && milliseconds <= 60000)
        gTimeoutMs.store(milliseconds);
    return gTimeoutMs.load();
}

} // extern "C"
