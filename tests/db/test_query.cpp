// The query layer against a real server: values read and bound exactly as QtSql's driver read
// and bound them, statements parsed once per connection, values never inside the text.

#include "db/database_error.h"
#include "db/pg_protocol.h"
#include "db/query.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

#include <cmath>

using tavro::db::DatabaseError;
using tavro::db::Query;
using tavro::test::TestDatabase;

namespace {

// The name both finds the connection in QtSql and goes to each Query as its label; it is what
// appears in brackets in error messages.
const QString kConexao = QStringLiteral("query_test");

// Comparable text of a value: its type, null flag and contents (NaN equals NaN, a date-time
// carries its Qt::TimeSpec).
QString describe(const QVariant &v)
{
    // Type and null flag come first because the contents alone would hide differences: an int 42
    // and a text 42 print alike, as do a null text and an empty one. The int gives "int 42".
    QString text = QString::fromLatin1(v.metaType().name()) + (v.isNull() ? QStringLiteral(" null ") : QStringLiteral(" "));
    if (v.typeId() == QMetaType::QDateTime)
        text += v.toDateTime().toString(Qt::ISODateWithMs) + QStringLiteral(" timeSpec ")
                + QString::number(v.toDateTime().timeSpec());
    else if (v.typeId() == QMetaType::QByteArray)
        text += QString::fromLatin1(v.toByteArray().toHex());
    else if (v.typeId() == QMetaType::Double && std::isnan(v.toDouble()))
        text += QStringLiteral("nan");
    else
        text += v.toString();
    return text;
}

// Covers what a caller can learn about a column apart from its value, so that a wrong length or
// precision shows even when the value is right.
QString describe(const QSqlField &f)
{
    return QStringLiteral("%1 %2 len %3 prec %4")
        .arg(f.name(), QString::fromLatin1(f.metaType().name()))
        .arg(f.length())
        .arg(f.precision());
}

// The driver and Query work on the same connection, and thus in the same session and time zone, so
// a difference between their answers comes from the layer. Temporary tables and prepared
// statements outlive a test, because the connection is opened once for the suite.
class QueryLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConexao);
        c.setDatabaseName(db->name());
        ASSERT_TRUE(c.open()) << c.lastError().text().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The handle here is a temporary that is gone by the next line, since removeDatabase needs
        // the connection to have no handles in use. The session closes before db is deleted, as
        // PostgreSQL refuses to drop a database that still has sessions.
        QSqlDatabase::database(kConexao).close();
        QSqlDatabase::removeDatabase(kConexao);
        delete db;
    }
    void SetUp() override
    {
        // A session zone other than the process's, so that every conversion between the two
        // shows; half-hour offsets catch "+05" formatting.
        Query q(conexao(), kConexao);
        // SET lasts as long as the session, so this also has to run again after a test reopens the
        // connection.
        q.execDirect(QStringLiteral("SET TimeZone = 'Asia/Kolkata'"));
    }

    // Looked up by name each time instead of being kept in a member: a kept handle would still be
    // in use when the suite removes the connection.
    static QSqlDatabase conexao() { return QSqlDatabase::database(kConexao); }

    // The same statement through the driver, for comparison.
    static QSqlQuery driver(const QString &sql, const QVariant &v = QVariant(), bool bind = false)
    {
        QSqlQuery q(conexao());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return q;
        if (bind)
            q.bindValue(QStringLiteral(":v"), v);
        q.exec();
        return q;
    }

    static TestDatabase *db;
};

TestDatabase *QueryLayer::db = nullptr;

TEST_F(QueryLayer, ReadsEveryTypeAsTheDriverDid)
{
    // Values are chosen at the edges of each type. For example, 9007199254740993 is 2^53 + 1,
    // which a double can't hold: read by way of a double it would come out as 9007199254740992.
    const char *const expressions[] = {
        "1::int2", "-7::int4", "9007199254740993::int8", "-5::int8", "NULL::int8", "NULL::int4",
        "1.5::numeric(10,3)", "12345678901234.567::numeric", "'NaN'::numeric", "NULL::numeric",
        "0.1::float8", "'-Infinity'::float8", "2.5::float4",
        "true", "false", "NULL::bool",
        "DATE '2026-12-15'", "NULL::date", "TIME '10:11:12.5'", "'10:11:12+02'::timetz",
        "TIMESTAMP '2026-12-15 10:11:12.345678'", "TIMESTAMP '2026-12-15 10:11:12'", "TIMESTAMPTZ '2026-12-15 10:11:12+05:30'",
        "TIMESTAMPTZ '2026-06-15 23:59:59.5-03'", "'infinity'::timestamp", "NULL::timestamp", "LOCALTIMESTAMP(0)",
        "'\\x00ff27'::bytea", "''::bytea", "NULL::bytea",
        "'açúcar ''x'''::text", "''::text", "NULL::text", "'ab'::char(4)", "'x'::varchar(10)", "NULL::varchar(10)",
        "'{\"a\": 1}'::json", "'1 day 02:00'::interval", "42::oid", "'t'::name", "B'101'::bit(3)",
    };
    for (const char *e : expressions) {
        const QString sql = QStringLiteral("SELECT %1 AS v").arg(QLatin1String(e));
        QSqlQuery d = driver(sql);
        ASSERT_TRUE(d.next()) << e << d.lastError().text().toStdString();
        const QString expected = describe(d.value(0));
        const QString expectedField = describe(d.record().field(0));
        // The answers are already kept as text, so the driver's forward-only result can be
        // released before Query uses the same connection.
        d.finish();

        Query q(conexao(), kConexao);
        q.prepare(sql);
        q.exec();
        ASSERT_TRUE(q.next()) << e;
        // The column is called v and asked for as V: names are found whatever their case. The
        // lines below reach the same value by position and through the record, and all of them
        // must agree with the driver.
        EXPECT_EQ(describe(q.value(QStringLiteral("V"))), expected) << e;
        EXPECT_EQ(describe(q.value(0)), expected) << e;
        EXPECT_EQ(describe(q.record().field(0)), expectedField) << e;
        EXPECT_EQ(describe(q.record().value(0)), expected) << e;
    }
}

TEST_F(QueryLayer, BindsEveryValueAsTheDriverDid)
{
    // Includes null and empty forms of the same type, which must stay apart, and numbers at the
    // limits: 4294967296 is 2^32, too large for integer but not for bigint, and 1e20 is too large
    // for both. The first byte array gives its length because it starts with a zero byte.
    const QVariant values[] = {
        QStringLiteral("it's a \\ \"q\" ç"), QString(QLatin1String("")), QString(), QVariant(),
        QVariant(QMetaType::fromType<double>()), 42, -7LL, 4294967296LL, 42.0, 2.5, -2.5, 0.1, 1e20, 1.5e-7, -0.0,
        true, false, QStringLiteral("12"), QStringLiteral("2026-12-15"),
        QDate(2026, 12, 15), QDate(), QTime(10, 11, 12, 345),
        QDateTime(QDate(2026, 12, 15), QTime(22, 11, 12, 345)), QDateTime(QDate(2026, 12, 15), QTime(1, 0), Qt::UTC),
        QDateTime(QDate(2026, 6, 15), QTime(10, 0), QTimeZone(-3 * 3600)), QDateTime(),
        QByteArray("\x00\xff'", 3), QByteArray(),
    };
    // The casts back to text make the server spell out what it understood, so the check is on the
    // value sent and not on how a result is read. The last two leave the parameter's type for the
    // server to settle.
    const char *const targets[] = {
        "CAST(:v AS text)", "CAST(:v AS varchar(60))", "CAST(:v AS integer)::text", "CAST(:v AS bigint)::text",
        "CAST(:v AS numeric)::text", "CAST(:v AS double precision)::text", "CAST(:v AS date)::text",
        "CAST(:v AS timestamp)::text", "CAST(:v AS timestamptz)::text", "CAST(:v AS time)::text",
        "CAST(:v AS boolean)::text", "encode(CAST(:v AS bytea), 'hex')", "coalesce(:v, 'nulo')", ":v",
    };
    for (const QVariant &v : values) {
        for (const char *t : targets) {
            const QString sql = QStringLiteral("SELECT %1 AS r").arg(QLatin1String(t));
            QSqlQuery d = driver(sql, v, true);
            // False when the driver could not prepare or run the statement, or got no row;
            // expected is then empty.
            const bool driverOk = d.isActive() && d.next();
            const QString expected = driverOk ? describe(d.value(0)) : QString();
            d.finish();

            QString got;
            bool ok = true;
            // A refusal at any stage, from prepare to next, counts the same. As got stays empty,
            // two refusals compare equal.
            try {
                Query q(conexao(), kConexao);
                q.prepare(sql);
                q.bind(QStringLiteral("v"), v);
                q.exec();
                ok = q.next();
                got = ok ? describe(q.value(0)) : QString();
            } catch (const DatabaseError &) {
                ok = false;
            }
            // Where the driver's literal could not become the wanted type, a text the server
            // reads in that type's own format may (0 as a boolean, a number's digits as bytes).
            // Refusing them again is no part of the value's meaning.
            if (!driverOk && ok)
                continue;
            // What remains is that both accepted the value, both refused it, or only the driver
            // took it, which fails. With 4294967296 as integer both refuse: ok and driverOk are
            // false and both texts are empty.
            EXPECT_EQ(ok, driverOk) << t << " with " << describe(v).toStdString();
            EXPECT_EQ(got, expected) << t << " with " << describe(v).toStdString();
        }
    }
}

TEST_F(QueryLayer, APlaceholderUsedTwiceIsBoundInBothPlacesAndNamesKeepTheirCase)
{
    Query q(conexao(), kConexao);
    // Only real placeholders may be replaced. The colons inside the quoted ':x' and '::a', the one
    // in the comment and the :: of a cast must stay as they are, even where a cast directly
    // follows a placeholder, as in :a::text.
    q.prepare(QStringLiteral("SELECT CAST(:a AS integer) + CAST(:a AS integer) AS dobro, :a::text || ':x' AS texto,"
                             " :B::text AS outro, '::a' AS literal /* :a */"));
    // The name may be given with or without its colon. One bind fills every place where :a stands:
    // 21 + 21 gives 42, and the text column gives "21:x".
    q.bind(QStringLiteral(":a"), 21);
    q.bind(QStringLiteral("b"), QStringLiteral("minúsculo")); // not :B: stays null, as before
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(QStringLiteral("dobro")), 42);
    EXPECT_EQ(q.asString(QStringLiteral("texto")), QStringLiteral("21:x"));
    EXPECT_TRUE(q.isNull(QStringLiteral("outro")));
    EXPECT_EQ(q.asString(QStringLiteral("literal")), QStringLiteral("::a"));

    // bindings stay for the next run; a new prepare starts without them
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(QStringLiteral("dobro")), 42);
    q.prepare(QStringLiteral("SELECT CAST(:a AS integer) AS v"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.isNull(QStringLiteral("v")));
}

TEST_F(QueryLayer, ATextWithANulCharacterIsRefusedBeforeAnythingRuns)
{
    Query setup(conexao(), kConexao);
    // The temporary table belongs to the session, which outlives the test, hence IF NOT EXISTS.
    setup.execDirect(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS nul_teste (t text)"));
    Query q(conexao(), kConexao);
    q.prepare(QStringLiteral("INSERT INTO nul_teste (t) VALUES (:texto)"));
    // The part after the NUL serves as a marker: the error must name the parameter but show
    // nothing of its value.
    q.bind(QStringLiteral("texto"), QStringLiteral("antes") + QChar(u'\0') + QStringLiteral("segredo"));
    try {
        q.exec();
        FAIL() << "a NUL character was sent";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral(":texto"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("caractere nulo"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("segredo"))) << e.what();
    }
    Query n(conexao(), kConexao);
    n.prepare(QStringLiteral("SELECT count(*) AS n FROM nul_teste"));
    n.exec();
    ASSERT_TRUE(n.next());
    // No row at all, which also rules out a text cut at the NUL and stored as "antes".
    EXPECT_EQ(n.asInteger(QStringLiteral("n")), 0);
}

TEST_F(QueryLayer, ValuesNeverReachTheStatementText)
{
    const QString segredo = QStringLiteral("senha-secreta-123");
    Query q(conexao(), kConexao);
    // The statement reads its own entry in the server's list of activity, so the column holds the
    // text just as the server received it. The parameter sits in the condition, and being bound it
    // isn't null, so the row comes back.
    q.prepare(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = pg_backend_pid() AND :segredo::text IS NOT NULL"));
    q.bind(QStringLiteral("segredo"), segredo);
    q.exec();
    ASSERT_TRUE(q.next());
    const QString texto = q.asString(QStringLiteral("query"));
    EXPECT_FALSE(texto.contains(segredo)) << texto.toStdString();
    // The named placeholder reached the server as a numbered parameter, which shows that the value
    // travelled apart from the text.
    EXPECT_TRUE(texto.contains(QStringLiteral("$1"))) << texto.toStdString();

    // nor a failing statement's error
    Query f(conexao(), kConexao);
    f.prepare(QStringLiteral("SELECT CAST(:segredo AS integer) AS n"));
    f.bind(QStringLiteral("segredo"), segredo);
    try {
        f.exec();
        FAIL() << "a text was read as a number";
    } catch (const DatabaseError &e) {
        // 22P02 is PostgreSQL's code for text that isn't valid for the wanted type. The message
        // quotes the statement as the caller wrote it, with :segredo and not $1, after the
        // connection's name.
        EXPECT_TRUE(e.message().contains(QStringLiteral("(22P02)"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("[query_test] SELECT CAST(:segredo"))) << e.what();
    }
}

TEST_F(QueryLayer, AStatementIsParsedOncePerConnectionAndParsedAgainWhenTheServerLostIt)
{
    // Counts the session's prepared statements that contain the marker. The marker is put together
    // from two pieces because this query is itself prepared: written whole, it would find and
    // count itself.
    const auto parsed = [] {
        Query q(conexao(), kConexao);
        q.prepare(QStringLiteral("SELECT count(*) AS n FROM pg_prepared_statements WHERE strpos(statement, '/*re' || 'uso*/') > 0"));
        q.exec();
        q.next();
        return q.asInteger(QStringLiteral("n"));
    };
    const QString sql = QStringLiteral("SELECT /*reuso*/ CAST(:n AS integer) * 2 AS v");
    // Makes a new Query for each run, so a statement found again must have been kept with the
    // connection and not with the object.
    const auto run = [&sql](int n) {
        Query q(conexao(), kConexao);
        q.prepare(sql);
        q.bind(QStringLiteral("n"), n);
        q.exec();
        q.next();
        return q.asInteger(QStringLiteral("v"));
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run(i), 2 * i);
    EXPECT_EQ(parsed(), 1);

    // the session's statements dropped behind the layer's back
    Query(conexao(), kConexao).execDirect(QStringLiteral("DEALLOCATE ALL"));
    // The layer still believes the statement exists, while the server has dropped it. The run has
    // to recover unseen by the caller, give 14 and leave exactly one prepared statement again.
    EXPECT_EQ(run(7), 14);
    EXPECT_EQ(parsed(), 1);

    // a new connection under the same name starts with nothing parsed
    tavro::db::pg::Connection *antes = tavro::db::pg::connectionOf(conexao());
    QSqlDatabase c = conexao();
    // Prepared statements end with the session. What the layer remembered for the old one must not
    // be used on the new one, although the connection's name is the same.
    c.close();
    ASSERT_TRUE(c.open());
    // The new session starts with its default time zone, so the fixture's setting is made again.
    SetUp();
    EXPECT_EQ(run(8), 16);
    EXPECT_EQ(parsed(), 1);
    (void)antes;

    // a table changed under a kept statement: parsed again, the new column is there
    Query(conexao(), kConexao).execDirect(QStringLiteral("CREATE TEMP TABLE mudanca (a integer); INSERT INTO mudanca VALUES (1)"));
    // PostgreSQL fixes the columns of SELECT * when the statement is prepared and refuses to run
    // it once the result would have others. Getting 2 after the ALTER therefore takes a new
    // prepare.
    const auto colunas = [] {
        Query q(conexao(), kConexao);
        q.prepare(QStringLiteral("SELECT * FROM mudanca"));
        q.exec();
        q.next();
        return q.record().count();
    };
    EXPECT_EQ(colunas(), 1);
    Query(conexao(), kConexao).execDirect(QStringLiteral("ALTER TABLE mudanca ADD COLUMN b integer"));
    EXPECT_EQ(colunas(), 2);
}

TEST_F(QueryLayer, RowsAreReadWholeSoOtherStatementsMayRunWhileReading)
{
    Query lista(conexao(), kConexao);
    lista.prepare(QStringLiteral("SELECT generate_series(1, 5) AS n"));
    lista.exec();
    qint64 soma = 0;
    while (lista.next()) {
        // Uses the same connection while lista is only partly walked, which works only if the rows
        // of lista are already in memory. The sum is 10 + 20 + 30 + 40 + 50 = 150.
        Query outra(conexao(), kConexao);
        outra.prepare(QStringLiteral("SELECT CAST(:n AS integer) * 10 AS d"));
        outra.bind(QStringLiteral("n"), lista.asInteger(QStringLiteral("n")));
        outra.exec();
        outra.next();
        soma += outra.asInteger(QStringLiteral("d"));
    }
    EXPECT_EQ(soma, 150);

    // a driver query left half-read on the connection does not block the next statement
    QSqlQuery d(conexao());
    // In forward-only mode the driver fetches rows as they are asked for, so after one next() the
    // other 99 are still due on the connection when Query starts.
    d.setForwardOnly(true);
    ASSERT_TRUE(d.exec(QStringLiteral("SELECT generate_series(1, 100)")));
    ASSERT_TRUE(d.next());
    Query q(conexao(), kConexao);
    q.prepare(QStringLiteral("SELECT 1 AS um"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.asInteger(QStringLiteral("um")), 1);
}

TEST_F(QueryLayer, FailuresNameTheStatementAndCarryTheServersMessage)
{
    Query q(conexao(), kConexao);
    try {
        // The server checks the table while preparing, so the error comes here and not at exec().
        // 42P01 is its code for an undefined table.
        q.prepare(QStringLiteral("SELECT * FROM tabela_inexistente"));
        FAIL() << "prepared a statement on a missing table";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.databaseText().contains(QStringLiteral("tabela_inexistente"))) << e.what();
        EXPECT_TRUE(e.databaseText().contains(QStringLiteral("(42P01)"))) << e.what();
        EXPECT_EQ(e.statement(), QStringLiteral("SELECT * FROM tabela_inexistente"));
    }
    // Preparing succeeds, as the zero is known only when the statement runs. After the failure the
    // same Query takes a new value and runs without another prepare.
    q.prepare(QStringLiteral("SELECT 1 / CAST(:d AS integer) AS r"));
    q.bind(QStringLiteral("d"), 0);
    EXPECT_THROW(q.exec(), DatabaseError);
    q.bind(QStringLiteral("d"), 1);
    q.exec();
    ASSERT_TRUE(q.next());
    // An unknown column name throws instead of giving a null, which could pass for data. The row
    // stays current, and R still finds column r at position 0.
    EXPECT_THROW(q.value(QStringLiteral("nenhuma")), DatabaseError);
    EXPECT_EQ(q.column(QStringLiteral("R")), 0);

    Query semPreparo(conexao(), kConexao);
    // Without a prepared statement exec() throws instead of doing nothing.
    EXPECT_THROW(semPreparo.exec(), DatabaseError);
}

TEST_F(QueryLayer, RowsAffectedAndStatementsWithoutRows)
{
    Query setup(conexao(), kConexao);
    // One text carries several statements. The DELETE empties what an earlier run on this session
    // may have left, so the table holds exactly 1 to 4.
    setup.execDirect(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS afetadas (n integer); DELETE FROM afetadas;"
                                    " INSERT INTO afetadas SELECT generate_series(1, 4)"));
    Query q(conexao(), kConexao);
    q.prepare(QStringLiteral("UPDATE afetadas SET n = n + 1 WHERE n > :limite"));
    q.bind(QStringLiteral("limite"), 1);
    q.exec();
    // Rows 2, 3 and 4 are above the limit of 1, hence 3. The condition is judged on the values
    // before the update, so the 1 is left out.
    EXPECT_EQ(q.rowsAffected(), 3);
    // A statement without a result set isn't an error to read from: next() just gives false and
    // the record has no fields.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.record().isEmpty());
}

} // namespace
