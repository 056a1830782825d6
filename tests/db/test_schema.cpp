// The plant database: its tables, loading it again, and the host objects the station relies on.

#include "db/query.h"
#include "db/u_tavro.h"
#include "host/datamodule_library.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>

#include <thread>

using tavro::TDataModule_Library;
using tavro::db::Query;
using tavro::test::TestDatabase;

namespace {

// Checks the plant database from outside, with SQL through db and with commands such as pg_dump
// and the load script, and then from the station's side through the host objects. The first group
// needs only a loaded test database; the second adds a data module on top and looks at what
// belongs to a session or thread. The script and the table list are found below TAVRO_SOURCE_DIR,
// which must be set: without it this function returns an empty string and the paths start at the
// file system root.
QString sourceDir()
{
    return qEnvironmentVariable("TAVRO_SOURCE_DIR");
}

// A full dump (schema and data) without the per-dump random restrict key.
QString dump(const QString &database)
{
    // Starts as a failure, so a command that never reports an exit code cannot pass for a success.
    int code = -1;
    QString out = tavro::test::runCommand(QStringLiteral("pg_dump"), {QStringLiteral("--no-owner"), database}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    out.remove(QRegularExpression(QStringLiteral("^\\\\(un)?restrict .*$"), QRegularExpression::MultilineOption));
    return out;
}

// One database serves the whole suite, so changes made by one test are there for the next. The
// static pointer is also the one the derived HostObjects suite fills for itself.
class Schema : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(); }
    static void TearDownTestSuite() { delete db; }
    static TestDatabase *db;
};

TestDatabase *Schema::db = nullptr;

TEST_F(Schema, EveryTableTheStationUsesExists)
{
    QFile list(sourceDir() + QStringLiteral("/tests/db/expected_tables.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
    int tables = 0;
    while (!list.atEnd()) {
        // readLine() keeps the line break, which would become part of the name if it were not
        // trimmed.
        const QString table = QString::fromUtf8(list.readLine()).trimmed();
        if (table.isEmpty())
            continue;
        ++tables;
        EXPECT_TRUE(db->value(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {table}).toBool()) << table.toStdString();
    }
    // An empty list would otherwise pass without a single table having been checked.
    EXPECT_GT(tables, 0);
}

TEST_F(Schema, LoadingAgainChangesNothing)
{
    // The dump holds data as well as schema, so a second load that duplicated rows or moved a
    // sequence would show up as a difference.
    const QString before = dump(db->name());
    int code = -1;
    const QString out = tavro::test::runCommand(sourceDir() + QStringLiteral("/schema/load.sh"),
                                                {QStringLiteral("--demo"), db->name()}, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(dump(db->name()), before);
}

TEST_F(Schema, DemoLoadWithoutLoginPasswordCreatesNothing)
{
    // A name of its own, derived from the test database's, so the check at the end cannot be
    // confused by a database that already exists.
    const QString name = db->name() + QStringLiteral("_x");
    // Starts at 0, the opposite of the other tests: failure is expected here, so an exit code that
    // was never set must not count as one.
    int code = 0;
    const QString out = tavro::test::runCommand(
        QStringLiteral("env"),
        {QStringLiteral("TAVRO_SETTINGS=/nonexistent/producao.conf"), sourceDir() + QStringLiteral("/schema/load.sh"),
         QStringLiteral("--demo"), name},
        &code);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("password"))) << out.toStdString();
    // With no matching row the value is invalid, which shows that the refusal came before the
    // database was created.
    EXPECT_FALSE(db->value(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}).isValid());
}

// The demo login's password verifier never reaches a command line: ps shows those to every
// account of the machine, and a verifier can be attacked offline.
TEST_F(Schema, TheDemoLoginsVerifierIsOnNoCommandLine)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString argumentos = pasta.filePath(QStringLiteral("argumentos"));
    // The recorder needs the full path of the real program. Calling psql by name would find the
    // recorder again, since its directory comes first in PATH, and it would go on starting itself.
    const QString psqlReal = QStandardPaths::findExecutable(QStringLiteral("psql"));
    ASSERT_FALSE(psqlReal.isEmpty());
    QFile psql(pasta.filePath(QStringLiteral("psql")));
    ASSERT_TRUE(psql.open(QIODevice::WriteOnly));
    // Writes one argument per line and appends, so repeated calls add up in the same file. exec
    // then hands over the unchanged arguments, and the real program's exit code reaches the load
    // script.
    psql.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\nexec '%2' \"$@\"\n")
                   .arg(argumentos, psqlReal)
                   .toUtf8());
    psql.close();
    // Without the execute permission the PATH search would pass over this file and run the real
    // psql unrecorded.
    psql.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    int code = -1;
    const QString out = tavro::test::runCommand(
        QStringLiteral("env"),
        {QStringLiteral("PATH=%1:%2").arg(pasta.path(), qEnvironmentVariable("PATH")),
         sourceDir() + QStringLiteral("/schema/load.sh"), QStringLiteral("--demo"), db->name()},
        &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    QFile visto(argumentos);
    // Only the recorder creates this file, so opening it fails if the recorder was never started.
    ASSERT_TRUE(visto.open(QIODevice::ReadOnly));
    const QString linhas = QString::fromUtf8(visto.readAll());
    EXPECT_TRUE(linhas.contains(QStringLiteral("membro_demo.sql"))) << "the load went through the recorder";
    // PostgreSQL's SCRAM verifiers begin with this text. Its absence means something only because
    // the check above proves that calls were recorded.
    EXPECT_FALSE(linhas.contains(QStringLiteral("SCRAM-SHA-256"))) << linhas.toStdString();
}

TEST_F(Schema, DemoPlantIsReadyForToday)
{
    // dated relative to the day of loading: today's orders and pre-labels are there
    EXPECT_GT(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.tabela_pcp"
                                       " WHERE data_programacao::date = current_date")).toInt(), 0);
    EXPECT_GT(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.pre_etiqueta"
                                       " WHERE data_criacao::date = current_date")).toInt(), 0);
    // one line of each equipment kind, the last one with the station's own reader and scale
    const QStringList kinds = db->column(QStringLiteral(
        "SELECT DISTINCT coalesce(fornecedor_esteira_automat, '') FROM tavro_pcp.linha_producao"
        " WHERE ativa = 1 AND utiliza_esteira_automatizada = 1 ORDER BY 1"));
    for (const char *kind : {"Aplipack", "Asuan", "Torfresma"})
        EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << kind;
    // Three named kinds plus at least one further value make 4. The query turns a null maker into
    // an empty text, so lines without one also count as a kind.
    EXPECT_GE(kinds.size(), 4);
}

TEST_F(Schema, PackedGrossWeightOfAProduct)
{
    // demo products: 1001 packed in box 1 (1.2 kg, no wrapping per piece), 1003 in box 2 (1.2 kg,
    // 0.1 kg of wrapping per piece)
    const struct {
        const char *caso;
        QVariantList argumentos; // product, net weight, pieces, boxes, the order's tare
        // Compared as text, so the three decimals are part of the expectation: 1.2 would not match
        // "1.200".
        const char *peso;
    } casos[] = {
        {"the box's tare", {1, 0, 5, 1, 0}, "1.200"},
        {"wrapping per piece", {3, 0, 5, 1, 0}, "1.700"},
        {"net weight and two boxes", {3, 20, 5, 2, 0}, "22.900"},
        {"the order's tare replaces the box", {3, 0, 5, 1, 0.8}, "1.300"},
        {"unknown pieces and boxes: one box, no wrapping", {3, 0, QVariant(), QVariant(), 0}, "1.200"},
        {"unknown product: the net weight only", {999999, 10, 5, 1, 0}, "10.000"},
    };
    // Traced for product 3 with 5 pieces: wrapping is 5 x 0.1 = 0.5, and one box of 1.2 makes 1.7.
    // With 20 net and two boxes it is 20 + 0.5 + 2.4 = 22.9. A tare of 0.8 takes the place of the
    // 1.2 and gives 1.3, while a tare of 0 means the box's own is used.
    for (const auto &c : casos)
        EXPECT_EQ(db->value(QStringLiteral("SELECT tavro_ven.peso_bruto_produto(CAST(? AS numeric), CAST(? AS numeric),"
                                           " CAST(? AS numeric), CAST(? AS numeric), CAST(? AS numeric))::text"),
                            c.argumentos)
                      .toString(),
                  QLatin1String(c.peso))
            << c.caso;
}

// These static functions hide those of Schema, and googletest calls only the ones of the suite it
// runs, so the base versions must be called explicitly. The database is created before the module
// and deleted after it.
class HostObjects : public Schema {
protected:
    static void SetUpTestSuite()
    {
        Schema::SetUpTestSuite();
        dm = new TDataModule_Library();
        dm->Database1();
    }
    static void TearDownTestSuite()
    {
        delete dm;
        Schema::TearDownTestSuite();
    }
    static TDataModule_Library *dm;
};

TDataModule_Library *HostObjects::dm = nullptr;

TEST_F(HostObjects, SequenceValuesAreUniqueAcrossConcurrentSessions)
{
    constexpr int perThread = 300;
    // One list per thread, so the threads need no lock. The lists are read only after both joins.
    QList<double> drawn[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&drawn, i] {
            for (int n = 0; n < perThread; ++n)
                drawn[i] << tavro::ProximoSequencial(QStringLiteral("tavro_pcp.sq_lote_entrada"));
        });
    for (auto &t : threads)
        t.join();
    QSet<double> all;
    for (const auto &values : drawn) {
        ASSERT_EQ(values.size(), perThread);
        for (double v : values)
            all.insert(v);
    }
    // The set drops duplicates: 2 x 300 draws must leave 600 values, and any number handed out
    // twice would make it smaller.
    EXPECT_EQ(all.size(), 2 * perThread);
}

TEST_F(HostObjects, CompanyIsPerSession)
{
    dm->SetEmpresa(1);
    int seenByThread = 0;
    std::thread other([&seenByThread] {
        Query q;
        // Sets the company from inside the second thread, whose Query works in a session of its
        // own. EmpresaAtual() must then answer 77 there and still 1 in the main thread.
        q.prepare(QStringLiteral("SELECT pkg_tavro.set_empresa(:empresa)"));
        q.bind(QStringLiteral("empresa"), 77);
        q.exec();
        seenByThread = tavro::EmpresaAtual().toInt();
    });
    other.join();
    EXPECT_EQ(seenByThread, 77);
    EXPECT_EQ(tavro::EmpresaAtual().toInt(), 1);
    // a session where no company was ever set
    EXPECT_EQ(db->value(QStringLiteral("SELECT pkg_tavro.get_empresa() IS NULL OR pkg_tavro.get_empresa() <> 77")).toBool(), true);
}

TEST_F(HostObjects, DeletingAnEntryWhileCancellingRecordsTheReasonAndUndoesItsStock)
{
    // entries the station recorded on its line 4 (a station deletes only its own)
    const QString station = [] {
        // Asked through Query, because the account wanted is the one the deletes below run under,
        // not the one db uses.
        Query q;
        q.prepare(QStringLiteral("SELECT session_user AS conta"));
        q.exec();
        q.next();
        return q.asString(QStringLiteral("conta"));
    }();
    // Creates a lot entry and one stock row pointing to it, in that order because the second
    // refers to the first. min() picks some existing product, so no particular product key is
    // assumed.
    const auto entry = [&station](int id) {
        db->exec(QStringLiteral(
            "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
            " id_linha_producao, usuario_criacao)"
            " SELECT ?, 'CX' || ?::text, current_date, min(sequencial_produto), 10, 4, ? FROM tavro_ven.produto"),
                 {id, id, station});
        db->exec(QStringLiteral("INSERT INTO tavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, data_criacao)"
                                " VALUES (nextval('tavro_pcp.sq_conta_corrente_lote'), ?, localtimestamp(0))"),
                 {id});
    };
    const auto stockRows = [](int id) {
        return db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.conta_corrente_lote WHERE id_lote_entrada = ?"), {id}).toInt();
    };
    const auto reasons = [](const QString &reason) {
        return db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE mensagem_erro LIKE ?"),
                         {QStringLiteral("%") + reason + QStringLiteral("%")}).toInt();
    };

    entry(880001);
    entry(880002);
    // Makes sure the stock row was there, so that the later 0 shows a removal and not a row that
    // never existed.
    ASSERT_EQ(stockRows(880001), 1);

    // the label job's cancellation, as it runs it: variables set, delete, flag cleared
    Query q;
    // The false in set_config keeps the setting for the session and not just the transaction, so
    // the separate DELETE that follows on the same connection still sees it.
    q.prepare(QStringLiteral("SELECT set_config('pkg_lote_entrada.v_cancelando_impressao', '1', false),"
                             " set_config('pkg_lote_entrada.v_motivo_nao_impressao', :motivo, false)"));
    q.bind(QStringLiteral("motivo"), QStringLiteral("ETQ-TESTE falha na impressora"));
    q.exec();
    q.prepare(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"));
    q.bind(QStringLiteral("id"), 880001);
    q.exec();
    // Since the setting lasts for the session, the flag must be cleared by hand or the next delete
    // would count as a cancellation too. The reason text stays set; only the flag changes.
    q.prepare(QStringLiteral("SELECT set_config('pkg_lote_entrada.v_cancelando_impressao', '0', false)"));
    q.exec();

    EXPECT_EQ(stockRows(880001), 0);
    EXPECT_EQ(reasons(QStringLiteral("ETQ-TESTE falha na impressora")), 1);

    // an ordinary delete records nothing
    q.prepare(QStringLiteral("DELETE FROM tavro_pcp.lote_entrada WHERE id_lote_entrada = :id"));
    q.bind(QStringLiteral("id"), 880002);
    q.exec();
    EXPECT_EQ(reasons(QStringLiteral("880002")), 0);
}

} // namespace
