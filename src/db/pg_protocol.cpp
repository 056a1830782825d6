/*
 * Runs prepared statements through libpq on the connection a QPSQL driver already holds, keeping
 * values, field metadata and error texts in the driver's shape. connectionOf fetches the raw
 * handle; StatementCache::prepare rewrites named placeholders with toPositional, then parses and
 * describes each text once per connection. The described parameter types steer encode on the way
 * in, while the result's column types steer value and record on the way out. One process-wide map
 * holds the statement caches: a mutex guards the map, but the cache of a connection relies on that
 * connection being used by one thread at a time.
 */
#include "db/pg_protocol.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>
#include <QTimeZone>

#include <libpq-fe.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace tavro::db::pg {

namespace {

// Server type oids (pg_type.dat). The driver's own table also maps 702/703 (abstime, reltime)
// and 2278 to the types below; they are kept so that a value reads back the same way.
enum : unsigned int {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kTimetz = 1266,
    kBit = 1560,
    kVarbit = 1562,
    kNumeric = 1700,
    kDriverOid = 2278,
};

// The server adds this amount to the declared size in the type modifiers of varchar, char and
// numeric, so record() takes it off again: varchar(40) arrives as 44.
constexpr int kVarHeader = 4;
// Statements kept per connection; the least recently used one is deallocated beyond it (label
// layouts bring statement texts of their own).
constexpr std::size_t kStatementsPerConnection = 256;

bool isInteger(unsigned int type)
{
    return type == kInt2 || type == kInt4 || type == kInt8;
}

// toPositional uses this both to find the end of a placeholder name and to tell a '$' inside a
// name from one that opens a quoted body. Letters outside ASCII count, so :descrição stays one
// placeholder.
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// ---------------------------------------------------------------------------------------------
// Statements per connection

struct CachedStatement {
    QSharedPointer<const Statement> statement;
    // The connection's clock at the last prepare() of this text; the entry with the smallest value
    // is evicted first.
    quint64 lastUse = 0;
};

struct ConnectionStatements {
    // Server process the statements were parsed in; statementsOf compares it to notice a
    // reconnect.
    int backendPid = 0;
    quint64 clock = 0;
    QHash<QString, CachedStatement> bySql;
};

// Guards the map only, not the ConnectionStatements its pointers lead to; those are read and
// changed after the lock is released.
std::mutex gCacheMutex;
std::unordered_map<const Connection *, QSharedPointer<ConnectionStatements>> gCache;

// Hands out a copy of the shared pointer, so the cache a caller works on stays alive even if the
// map rehashes or forget() erases the entry meanwhile.
QSharedPointer<ConnectionStatements> statementsOf(Connection *connection)
{
    const int pid = PQbackendPID(connection);
    std::lock_guard lock(gCacheMutex);
    auto &entry = gCache[connection];
    if (!entry || entry->backendPid != pid) {
        // A new connection (possibly at the address of a closed one): nothing is parsed there.
        entry = QSharedPointer<ConnectionStatements>::create();
        entry->backendPid = pid;
    }
    return entry;
}

QByteArray newStatementName()
{
    // Unique in the process, so a name can never meet a statement of another cache: the host
    // program and the plug-in each carry a copy of this layer and share the host's session.
    static const QByteArray copy = QByteArray::number(reinterpret_cast<quintptr>(&gCache), 36);
    // Atomic because threads name statements for their own connections at the same time, without a
    // common lock.
    static std::atomic<quint64> counter{0};
    return "tavro_" + copy + '_' + QByteArray::number(++counter, 36);
}

// The name goes in unquoted, which the server folds to lower case. It still matches because
// newStatementName uses only lower-case letters, digits and '_'; a name with capitals would need
// quotes here.
void deallocate(Connection *connection, const QByteArray &name)
{
    PGresult *r = PQexec(connection, ("DEALLOCATE " + name).constData());
    PQclear(r);
}

// ---------------------------------------------------------------------------------------------
// Values

QTimeZone sessionZone(Connection *connection)
{
    const char *name = connection ? PQparameterStatus(connection, "TimeZone") : nullptr;
    if (!name || !*name)
        return QTimeZone::systemTimeZone();
    // Each thread keeps the last zone it built and looks it up again only when the server reports
    // another name. A name Qt does not know is remembered too, with the system zone in its place.
    thread_local QByteArray lastName;
    thread_local QTimeZone lastZone;
    if (lastName != name) {
        lastName = name;
        lastZone = QTimeZone(lastName);
        if (!lastZone.isValid())
            lastZone = QTimeZone::systemTimeZone();
    }
    return lastZone;
}

// A number in plain decimal notation, as the server prints a numeric ("1e+20" -> "1000...").
QByteArray plainDecimal(const QByteArray &shortest)
{
    const qsizetype e = shortest.indexOf('e');
    if (e < 0)
        return shortest;
    QByteArray mantissa = shortest.left(e);
    const int exponent = shortest.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith('-');
    if (negative)
        mantissa.remove(0, 1);
    const qsizetype dot = mantissa.indexOf('.');
    QByteArray digits = mantissa;
    qsizetype integerDigits = mantissa.size();
    if (dot >= 0) {
        digits.remove(dot, 1);
        integerDigits = dot;
    }
    // From here integerDigits is where the decimal point falls within digits. "1.5e-07" gives
    // digits "15" and 1 - 7 = -6, so six zeros follow "0." and the result is 0.00000015; "1e+20"
    // gives 21, so twenty zeros are appended.
    integerDigits += exponent;
    QByteArray out;
    if (integerDigits <= 0)
        out = "0." + QByteArray(-integerDigits, '0') + digits;
    else if (integerDigits >= digits.size())
        out = digits + QByteArray(integerDigits - digits.size(), '0');
    else
        out = digits.left(integerDigits) + '.' + digits.mid(integerDigits);
    return negative ? '-' + out : out;
}

// How the server prints a timestamptz in the ISO date style.
QByteArray timestamptzText(const QDateTime &instant, const QTimeZone &zone)
{
    const QDateTime local = instant.toTimeZone(zone);
    QByteArray text = QLocale::c().toString(local, u"yyyy-MM-dd hh:mm:ss").toLatin1();
    // The fraction is padded before its trailing zeros go: 120 ms becomes ".12" and 5 ms becomes
    // ".005". Whole seconds get no fraction at all.
    if (const int ms = local.time().msec()) {
        QByteArray fraction = QByteArray::number(ms).rightJustified(3, '0');
        while (fraction.endsWith('0'))
            fraction.chop(1);
        text += '.' + fraction;
    }
    // Minutes appear only when the offset is not a whole hour: -10800 seconds gives "-03", 19800
    // gives "+05:30". The sign is written first because the divisions work on the absolute value.
    int offset = local.offsetFromUtc();
    text += offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    text += QByteArray::number(offset / 3600).rightJustified(2, '0');
    if (offset % 3600)
        text += ':' + QByteArray::number(offset % 3600 / 60).rightJustified(2, '0');
    return text;
}

// Picks the notation by the parameter's type. NaN and the infinities leave first, since neither
// the rounding nor the exponent handling below applies to them.
QByteArray doubleText(const QVariant &value, double d, unsigned int type)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-Infinity" : "Infinity";
    if (isInteger(type)) {
        // The driver's literal was a numeric; numeric to integer rounds half away from zero.
        const double rounded = std::round(d);
        // The bound stays just under the largest qint64 (about 9.22e18), so the cast cannot
        // overflow. Larger values go out as plain digits and the server decides whether they fit.
        // 2.5 is sent as 3 and -2.5 as -3.
        if (std::fabs(rounded) < 9.2e18)
            return QByteArray::number(static_cast<qint64>(rounded));
        return plainDecimal(value.toString().toLatin1());
    }
    const QByteArray shortest = value.toString().toLatin1();
    // These types read exponent notation themselves. For others, such as text, the notation would
    // become part of the stored value, so it is expanded.
    if (type == kNumeric || type == kFloat4 || type == kFloat8)
        return shortest;
    return plainDecimal(shortest);
}

} // namespace

// -------------------------------------------------------------------------------------------------

Connection *connectionOf(const QSqlDatabase &database)
{
    if (!database.isValid() || !database.driver())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    // The driver declares its handle as "PGconn*"; the name the meta-type system records is
    // that of the underlying struct.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of a PGconn* and is
    // read through once more. The cast does no checking, which is why the type name is compared
    // first. The connection remains the driver's to close.
    Connection *connection = *static_cast<Connection *const *>(handle.constData());
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return nullptr;
    return connection;
}

// Copies the text in one pass and replaces each :name by the next $n. A repeated name gets a new
// number each time: "a = :x OR b = :y OR c = :x" becomes $1, $2, $3 with names ":x", ":y", ":x",
// so values must be supplied per occurrence, in that order. Names keep their colon.
PositionalSql toPositional(const QString &sql)
{
    PositionalSql out;
    QString text;
    text.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // quoted text and quoted names: copied up to the closing quote ('' and "" stay inside)
        if (c == u'\'' || c == u'"') {
            // A doubled quote needs no special case: 'it''s' is copied as two adjacent quoted
            // runs. Text without a closing quote is copied to the end, as are the other unclosed
            // forms below.
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            text += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            text += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            text += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'$' && (i == 0 || !isIdentifierChar(sql.at(i - 1)))) {
            // $tag$ ... $tag$ (a function or DO body)
            qsizetype j = i + 1;
            // A digit cannot come first in a tag, so "$1" is no opening and is copied as it is.
            // "$$" leaves the loop at once and is a tag of its own.
            while (j < n && (sql.at(j).isLetter() || sql.at(j) == u'_' || (j > i + 1 && sql.at(j).isDigit())))
                ++j;
            if (j < n && sql.at(j) == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                const qsizetype stop = end < 0 ? n : end + tag.size();
                text += QStringView(sql).mid(i, stop - i);
                i = stop;
                continue;
            }
        }
        // Both colons of a cast such as x::text are copied: the first is followed by ':' rather
        // than a letter, the second is preceded by one.
        if (c == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n
            && (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_')) {
            qsizetype j = i + 2;
            while (j < n && isIdentifierChar(sql.at(j)))
                ++j;
            out.names << sql.mid(i, j - i);
            text += u'$' + QString::number(out.names.size());
            i = j;
            continue;
        }
        text += c;
        ++i;
    }
    out.text = text.toUtf8();
    return out;
}

// Also fed with the description of a prepared statement, so the columns are known before it is
// first executed.
QSharedPointer<const Columns> Columns::of(const Result *result)
{
    auto columns = QSharedPointer<Columns>::create();
    const int count = PQnfields(result);
    columns->list.reserve(count);
    for (int i = 0; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(PQfname(result, i));
        c.type = PQftype(result, i);
        c.size = PQfsize(result, i);
        c.modifier = PQfmod(result, i);
        columns->byName.insert(c.name.toCaseFolded(), i); // later duplicates replace...
        columns->list.push_back(std::move(c));
    }
    // ...so the first column of a name wins, as in QSqlRecord::indexOf
    for (int i = count - 1; i >= 0; --i)
        columns->byName.insert(columns->list[i].name.toCaseFolded(), i);
    return columns;
}

// Case is folded here as it was when the map was filled, so both sides must change together.
// Returns -1 for an unknown name.
int Columns::indexOf(const QString &name) const
{
    const auto it = byName.constFind(name.toCaseFolded());
    return it == byName.constEnd() ? -1 : *it;
}

// Returns the statement parsed for this exact text, or parses it now. On failure it returns null,
// fills *error, which must not be null, and caches nothing, so the next call tries again.
QSharedPointer<const Statement> StatementCache::prepare(Connection *connection, const QString &sql, QString *error)
{
    const QSharedPointer<ConnectionStatements> statements = statementsOf(connection);
    auto it = statements->bySql.find(sql);
    if (it != statements->bySql.end()) {
        it->lastUse = ++statements->clock;
        return it->statement;
    }

    // Only a cache miss sends commands, so only here are results still in progress read and
    // dropped; a hit returns above without touching them.
    discardPending(connection);
    // Evicts before parsing, so the count never passes the limit. A caller still holding the
    // evicted Statement can read it, but its name may no longer exist on the server.
    if (static_cast<std::size_t>(statements->bySql.size()) >= kStatementsPerConnection) {
        auto oldest = statements->bySql.begin();
        for (auto s = statements->bySql.begin(); s != statements->bySql.end(); ++s)
            if (s->lastUse < oldest->lastUse)
                oldest = s;
        deallocate(connection, oldest->statement->name);
        statements->bySql.erase(oldest);
    }

    const PositionalSql positional = toPositional(sql);
    auto statement = QSharedPointer<Statement>::create();
    statement->name = newStatementName();
    statement->placeholders = positional.names;

    // No parameter types are passed, so the server infers them from the statement; the describe
    // step below reads them back for encode. unique_ptr clears the result on each way out.
    std::unique_ptr<PGresult, decltype(&PQclear)> parsed(
        PQprepare(connection, statement->name.constData(), positional.text.constData(), 0, nullptr), &PQclear);
    if (PQresultStatus(parsed.get()) != PGRES_COMMAND_OK) {
        *error = errorText(connection, parsed.get(), "Unable to prepare statement");
        return nullptr;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> described(
        PQdescribePrepared(connection, statement->name.constData()), &PQclear);
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
        *error = errorText(connection, described.get(), "Unable to prepare statement");
        // The parse succeeded, so the name exists on the server but will not enter the cache; it
        // is dropped here or nothing would refer to it again.
        deallocate(connection, statement->name);
        return nullptr;
    }
    const int parameters = PQnparams(described.get());
    statement->types.reserve(parameters);
    for (int i = 0; i < parameters; ++i)
        statement->types.push_back(PQparamtype(described.get(), i));
    statement->columns = Columns::of(described.get());

    // Inserted only once types and columns are complete, so a hit never yields a half-filled
    // statement.
    statements->bySql.insert(sql, CachedStatement{statement, ++statements->clock});
    return statement;
}

// Makes the next prepare() of this text parse it afresh under a new name. Unknown texts are
// ignored.
void StatementCache::discard(Connection *connection, const QString &sql)
{
    const QSharedPointer<ConnectionStatements> statements = statementsOf(connection);
    const auto it = statements->bySql.find(sql);
    if (it == statements->bySql.end())
        return;
    // Copied first, because erasing the entry may destroy the Statement that owns the name.
    const QByteArray name = it->statement->name;
    statements->bySql.erase(it);
    // Within a transaction or a running command nothing is sent, and the statement stays on the
    // server until the session ends. That cannot clash later, as names are not reused.
    if (PQtransactionStatus(connection) == PQTRANS_IDLE)
        deallocate(connection, name);
}

// Drops the local bookkeeping only; nothing is sent to the server.
void StatementCache::forget(Connection *connection)
{
    std::lock_guard lock(gCacheMutex);
    gCache.erase(connection);
}

int StatementCache::count(Connection *connection)
{
    return static_cast<int>(statementsOf(connection)->bySql.size());
}

// Reads until PQgetResult returns null, which is how libpq marks a command as finished. Rows not
// yet fetched are lost, and the call waits for the server if they are still on their way.
void discardPending(Connection *connection)
{
    if (PQtransactionStatus(connection) != PQTRANS_ACTIVE)
        return;
    while (PGresult *r = PQgetResult(connection))
        PQclear(r);
}

// Both value() and record() rely on this mapping, so a type added here also needs a case in
// value() unless one for its Qt type exists. Unlisted types come back as text.
QMetaType metaTypeOf(unsigned int type)
{
    switch (type) {
    case kBool:
        return QMetaType::fromType<bool>();
    case kInt8:
        return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kDriverOid:
    case kRegproc:
    case kXid:
    case kCid:
        return QMetaType::fromType<int>();
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return QMetaType::fromType<double>();
    case kAbstime:
    case kReltime:
    case kDate:
        return QMetaType::fromType<QDate>();
    case kTime:
    case kTimetz:
        return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestamptz:
        return QMetaType::fromType<QDateTime>();
    case kBytea:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// Converts one field of a text-format result. NULL becomes a null variant that still carries the
// column's type.
QVariant value(const Result *result, int row, int column)
{
    const unsigned int type = PQftype(result, column);
    const QMetaType meta = metaTypeOf(type);
    if (PQgetisnull(result, row, column))
        return QVariant(meta);
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (meta.id()) {
    case QMetaType::Bool:
        return QVariant(text[0] == 't');
    case QMetaType::LongLong:
        // Only negative numbers are parsed as signed; the others come back as an unsigned 64-bit
        // variant. fromRawData reads libpq's buffer in place, which is fine as nothing keeps the
        // array.
        if (text[0] == '-')
            return QByteArray::fromRawData(text, length).toLongLong();
        return QByteArray::fromRawData(text, length).toULongLong();
    case QMetaType::Int:
        return std::atoi(text);
    case QMetaType::Double: {
        bool ok = false;
        double d = QByteArray::fromRawData(text, length).toDouble(&ok);
        if (!ok) {
            if (qstricmp(text, "NaN") == 0)
                d = qQNaN();
            else if (qstricmp(text, "Infinity") == 0)
                d = qInf();
            else if (qstricmp(text, "-Infinity") == 0)
                d = -qInf();
            else
                return QVariant();
        }
        return d;
    }
    case QMetaType::QDate:
        return QDate::fromString(QLatin1String(text, length), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(QLatin1String(text, length), Qt::ISODate);
    case QMetaType::QDateTime: {
        QString stamp = QString::fromLatin1(text, length);
        // "infinity" has 8 characters and "-infinity" 9, while a date alone has 10; this also
        // keeps the size() - 3 below in range.
        if (stamp.size() < 10)
            return QDateTime(); // infinity
        // "-03" is an offset the ISO reader wants as "-03:00"
        const QChar sign = stamp.at(stamp.size() - 3);
        // In "2024-05-01 10:00:00-03" the third character from the end is the sign. With "+05:30",
        // or no offset at all, it is a ':', and the text stays as it is.
        if (sign == u'-' || sign == u'+')
            stamp += QLatin1String(":00");
        return QDateTime::fromString(stamp, Qt::ISODate).toLocalTime();
    }
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        QByteArray out(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(size));
        // libpq allocated the buffer, so libpq must free it, after QByteArray has made its copy.
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(text, length);
    }
}

// Without a result, or with a negative row, the fields carry names, types and sizes but null
// values, which describes a statement that has no current row.
QSqlRecord record(const Result *result, const Columns &columns, int row)
{
    QSqlRecord out;
    for (int i = 0; i < static_cast<int>(columns.list.size()); ++i) {
        const Columns::Column &c = columns.list[i];
        QSqlField field(c.name, metaTypeOf(c.type));
        int length = c.size;
        int precision = c.modifier;
        switch (c.type) {
        case kTimestamp:
        case kTimestamptz:
            precision = 3;
            break;
        case kNumeric:
            if (precision != -1) {
                // numeric(10,2) arrives as 655366, that is 10 * 65536 + 2 + 4: the shift gives
                // length 10, and taking off the 4 leaves precision 2 in the low 16 bits. -1 means
                // no size was declared.
                length = precision >> 16;
                precision = (precision - kVarHeader) & 0xffff;
            }
            break;
        case kBit:
        case kVarbit:
            length = precision;
            precision = -1;
            break;
        default:
            // Variable-length types report size -1 and keep the declared length in the modifier:
            // varchar(40) gives 44, hence length 40. Plain text has modifier -1 and keeps both at
            // -1.
            if (length == -1 && precision >= kVarHeader) {
                length = precision - kVarHeader;
                precision = -1;
            }
        }
        field.setLength(length);
        field.setPrecision(precision);
        field.setValue(result && row >= 0 ? value(result, row, i) : QVariant(field.metaType()));
        out.append(field);
    }
    return out;
}

QByteArray sqlState(const Result *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

// Puts together the server's message, the SQLSTATE in brackets and the driver's text, falling back
// to the connection's message when the result has none. connectionLostText searches error texts
// for such codes, so keep the SQLSTATE in.
QString errorText(Connection *connection, const Result *result, const char *driverText)
{
    const char *message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = connection ? PQerrorMessage(connection) : "";
    QString text = QString::fromUtf8(message);
    if (result)
        text += QStringLiteral("(%1)").arg(QString::fromLatin1(sqlState(result)));
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u' ';
    return text + QStringLiteral("QPSQL: ") + QLatin1String(driverText);
}

// Turns a variant into the form the parameter's type expects. Returning true with out->null still
// set means NULL is to be sent; false means the value cannot be sent, and only then is *problem
// written.
bool encode(const QVariant &value, unsigned int type, Connection *connection, Parameter *out, QString *problem)
{
    out->null = true;
    out->binary = false;
    out->data.clear();
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        // In Qt 6 a variant holding a null QString is not itself null, so this is checked apart.
        // An empty but non-null string goes on as empty text, not as NULL.
        if (text.isNull())
            return true;
        if (text.contains(QChar(u'\0'))) {
            *problem = QStringLiteral("contém um caractere nulo (código 0), que o banco de dados não aceita em texto");
            return false;
        }
        out->data = text.toUtf8();
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isNull())
            return true;
        // Raw bytes go out in binary format only where bytea is wanted; elsewhere the value
        // becomes hex text, so bytes 01 FF read "\x01ff".
        if (type == kBytea) {
            out->data = bytes;
            out->binary = true;
        } else {
            out->data = "\\x" + bytes.toHex();
        }
        break;
    }
    case QMetaType::Bool:
        out->data = value.toBool() ? "true" : "false";
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out->data = doubleText(value, value.toDouble(), type);
        break;
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return true;
        out->data = date.toString(Qt::ISODate).toLatin1();
        break;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        if (!time.isValid())
            return true;
        out->data = QLocale::c().toString(time, u"hh:mm:ss.zzz").toLatin1();
        break;
    }
    case QMetaType::QDateTime: {
        // The driver wrote an instant (a timestamptz literal): the server turned it into the
        // session's wall clock wherever a plain timestamp, date or time was wanted.
        const QDateTime instant = value.toDateTime();
        if (!instant.isValid())
            return true;
        // An instant of 13:00 UTC in a session at -03 is sent as 10:00 for a timestamp or time.
        // Near midnight the zone also decides the date: 01:00 UTC falls on the previous day there.
        const QTimeZone zone = sessionZone(connection);
        switch (type) {
        case kTimestamp:
            out->data = QLocale::c().toString(instant.toTimeZone(zone), u"yyyy-MM-dd hh:mm:ss.zzz").toLatin1();
            break;
        case kDate:
            out->data = instant.toTimeZone(zone).date().toString(Qt::ISODate).toLatin1();
            break;
        case kTime:
            out->data = QLocale::c().toString(instant.toTimeZone(zone).time(), u"hh:mm:ss.zzz").toLatin1();
            break;
        default:
            // Other types get the offset in the text, so the instant stays unambiguous whatever
            // the server does with it.
            out->data = timestamptzText(instant, zone);
        }
        break;
    }
    // Integers and remaining types go through their QVariant text, with the same refusal of a zero
    // character as strings.
    default: {
        const QString text = value.toString();
        if (text.contains(QChar(u'\0'))) {
            *problem = QStringLiteral("contém um caractere nulo (código 0), que o banco de dados não aceita em texto");
            return false;
        }
        out->data = text.toUtf8();
    }
    }
    // Reached only once data is filled; the early returns above depend on null having been set at
    // the start.
    out->null = false;
    return true;
}

} // namespace tavro::db::pg
