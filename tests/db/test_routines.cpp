// The database utility routines against the demo plant.

#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "host/datamodule_library.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QImage>

using tavro::TDataModule_Library;
using tavro::db::DatabaseError;
using tavro::db::Query;
using tavro::test::TestDatabase;

namespace {

// Exercises the database utility routines against a real PostgreSQL database that the whole suite
// shares. Calls go down two paths: the routines and Query objects work in the data module's
// session, while db sends its statements through a different one. That split lets a test prepare
// or check rows from outside, and show that session-bound rows stay apart. Because tables and the
// current company outlive a test, a case that changes something others rely on has to put it back.
class Routines : public ::testing::Test {
protected:
    // The database must exist before the module, and Database1() comes before any test uses a
    // Query or a routine. Teardown goes the other way round, so the module is gone before its
    // database is.
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        dm = new TDataModule_Library();
        dm->Database1();
    }
    static void TearDownTestSuite()
    {
        delete dm;
        delete db;
    }

    // Has to go through Query and not db: pg_backend_pid() is evaluated in the session that runs
    // the statement, so through db it would select the other session's rows. An aggregate without
    // GROUP BY gives exactly one row, zero included, which is why the result of next() is not
    // looked at.
    static int clausulaCount(int chave)
    {
        Query q;
        // as the IN sub-queries read a list: this session's rows of the key
        q.prepare(QStringLiteral("SELECT count(*) AS n FROM tavro.clausula_in"
                                 " WHERE chave = :chave AND sessao = pg_backend_pid()"));
        q.bind(QStringLiteral("chave"), chave);
        q.exec();
        q.next();
        return static_cast<int>(q.asInteger(QStringLiteral("n")));
    }

    // Static because googletest builds a new fixture object for each test; ordinary members would
    // not survive from SetUpTestSuite to the tests.
    static TestDatabase *db;
    static TDataModule_Library *dm;
};

TestDatabase *Routines::db = nullptr;
TDataModule_Library *Routines::dm = nullptr;

TEST_F(Routines, DataServidorIsTheServerClockInTheStationsZone)
{
    const QDateTime server = tavro::DataServidor();
    // Must stop the test here: secsTo() gives 0 when either date is invalid, so the tolerance
    // check below would pass on an unreadable clock.
    ASSERT_TRUE(server.isValid());
    // secsTo() compares instants, not wall-clock readings. A server time placed in a zone one hour
    // off gives 3600 and fails, while small clock differences in either direction stay under 60.
    EXPECT_LT(qAbs(server.secsTo(QDateTime::currentDateTime())), 60);
}

TEST_F(Routines, ProximoSequencialTrimsAndRewritesFailures)
{
    const double first = tavro::ProximoSequencial(QStringLiteral("  tavro_pcp.sq_numero_caixa "));
    const double second = tavro::ProximoSequencial(QStringLiteral("TAVRO_PCP.SQ_NUMERO_CAIXA"));
    // Both spellings must reach the same sequence, the first after trimming, the second whatever
    // its case. Only growth is asked for, not a step of one, since sequences may skip numbers.
    EXPECT_GT(second, first);

    // The expected messages carry the trimmed name: the first entry goes in with a blank at both
    // ends and comes out without them. A missing sequence, a table and a malformed name all end in
    // the same wording.
    const struct {
        const char *name;
        const char *message;
    } failures[] = {
        {" tavro_pcp.sq_nao_existe ", "Sequence tavro_pcp.sq_nao_existe não existe!"},
        {"tavro_pcp.lote_entrada", "Sequence tavro_pcp.lote_entrada não existe!"}, // a table, not a sequence
        {"tavro_pcp.sq_numero_caixa; drop table tavro.clausula_in",
         "Sequence tavro_pcp.sq_numero_caixa; drop table tavro.clausula_in não existe!"},
    };
    for (const auto &f : failures) {
        try {
            tavro::ProximoSequencial(QString::fromUtf8(f.name));
            ADD_FAILURE() << "no error for " << f.name;
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(f.message));
        }
    }
    // to_regclass gives null for a relation that does not exist, so true here means the DROP
    // inside the third name was not carried out.
    EXPECT_EQ(db->value(QStringLiteral("SELECT to_regclass('tavro.clausula_in') IS NOT NULL")).toBool(), true);
}

TEST_F(Routines, BuscaCampoReturnsFirstColumnOrNull)
{
    // The null sif matters as much as the name: it provides the case of a row that is found but
    // has nothing in the wanted column.
    db->exec(QStringLiteral("INSERT INTO tavro_fis.empresa (codigo_empresa, razao_social, sif) "
                            "VALUES (9901, 'Frigorifico Teste', NULL) ON CONFLICT DO NOTHING"));
    const QString empresa = QStringLiteral("tavro_fis.empresa");
    const QString chave = QStringLiteral("codigo_empresa");

    EXPECT_EQ(tavro::BuscaCampo(empresa, QStringLiteral("razao_social"), chave, 9901).toString(),
              QStringLiteral("Frigorifico Teste"));
    // the key is bound as text, whatever its kind
    EXPECT_EQ(tavro::BuscaCampo(empresa, QStringLiteral("razao_social"), chave, QStringLiteral("9901")).toString(),
              QStringLiteral("Frigorifico Teste"));
    EXPECT_FALSE(tavro::BuscaCampo(empresa, QStringLiteral("razao_social"), chave, 424242).isValid());
    // a row whose column is null is still a row: null value, not "no row"
    EXPECT_TRUE(tavro::BuscaCampo(empresa, QStringLiteral("sif"), chave, 9901).isNull());
    // The optional last argument is a further condition on top of the key. With key 9901, 'Frig%'
    // still matches the row, whereas 'X%' leaves no row and the result is an invalid QVariant,
    // just as for the unknown key 424242.
    EXPECT_EQ(tavro::BuscaCampo(empresa, QStringLiteral("razao_social"), chave, 9901,
                                QStringLiteral("razao_social LIKE 'Frig%'")).toString(),
              QStringLiteral("Frigorifico Teste"));
    EXPECT_FALSE(tavro::BuscaCampo(empresa, QStringLiteral("razao_social"), chave, 9901,
                                   QStringLiteral("razao_social LIKE 'X%'")).isValid());
}

TEST_F(Routines, NamesThatAreNotIdentifiersAreRefusedBeforeAnythingIsSent)
{
    // One sample each of a second statement, quoted names, a trailing alias and an expression. The
    // loop puts each in the table, column and key position in turn with the other arguments valid,
    // so a missing throw points to the position that let it through.
    const QString bad[] = {
        QStringLiteral("tavro_fis.empresa; DROP TABLE tavro.clausula_in"),
        QStringLiteral("\"tavro_fis\".\"empresa\""),
        QStringLiteral("tavro_fis.empresa e"),
        QStringLiteral("razao_social||'x'"),
    };
    for (const QString &name : bad) {
        EXPECT_THROW(tavro::BuscaCampo(name, QStringLiteral("razao_social"), QStringLiteral("codigo_empresa"), 1),
                     DatabaseError);
        EXPECT_THROW(tavro::BuscaCampo(QStringLiteral("tavro_fis.empresa"), name, QStringLiteral("codigo_empresa"), 1),
                     DatabaseError);
        EXPECT_THROW(tavro::BuscaCampo(QStringLiteral("tavro_fis.empresa"), QStringLiteral("razao_social"), name, 1),
                     DatabaseError);
        EXPECT_THROW(tavro::ValorConfiguracao(name), DatabaseError);
    }
    // The exception type alone does not tell where the refusal came from, as an unknown column
    // raises DatabaseError too. The message text ties it to the identifier check.
    try {
        tavro::ValorConfiguracao(QStringLiteral("1; select 1"));
        ADD_FAILURE() << "accepted";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Identificador inválido"))) << e.what();
    }
    EXPECT_EQ(db->value(QStringLiteral("SELECT to_regclass('tavro.clausula_in') IS NOT NULL")).toBool(), true);
}

TEST_F(Routines, ValorConfiguracaoReadsTheConfigurationRow)
{
    // Has no WHERE and needs an existing row: on an empty table it would change nothing and the
    // reads below would find no value.
    db->exec(QStringLiteral("UPDATE tavro.config_tavro SET utiliza_rendimento = 1"));
    EXPECT_EQ(tavro::ValorConfiguracao(QStringLiteral("utiliza_rendimento")).toInt(), 1);
    EXPECT_EQ(tavro::ValorConfiguracao(QStringLiteral("UTILIZA_RENDIMENTO")).toInt(), 1);
    // A well-formed name that is no column is an error, whereas a missing row, tested next, is
    // only an invalid value.
    EXPECT_THROW(tavro::ValorConfiguracao(QStringLiteral("coluna_que_nao_existe")), DatabaseError);

    db->exec(QStringLiteral("DELETE FROM tavro.config_tavro"));
    EXPECT_FALSE(tavro::ValorConfiguracao(QStringLiteral("utiliza_rendimento")).isValid());
    // Puts a configuration row back for whatever runs later in this shared database; only these
    // two columns are given a value.
    db->exec(QStringLiteral("INSERT INTO tavro.config_tavro (id_config, utiliza_rendimento) VALUES (1, 1)"));
}

TEST_F(Routines, CompanyNameAndLogo)
{
    EXPECT_EQ(tavro::EmpresaAtual().toInt(), 1);
    const QString razao = db->value(QStringLiteral("SELECT razao_social FROM tavro_fis.empresa WHERE codigo_empresa = 1")).toString();
    EXPECT_EQ(tavro::NomeEmpresa(1), razao.toUpper());
    // Zero and negative codes stand for all companies and give the fixed label. A positive code
    // without a row, such as 424242, gives an empty string instead.
    EXPECT_EQ(tavro::NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(tavro::NomeEmpresa(-5), QStringLiteral("<Todas>"));
    EXPECT_EQ(tavro::NomeEmpresa(424242), QString());

    const QByteArray logo = tavro::LogotipoEmpresa();
    // fromData() returns a null image when it cannot decode the bytes, so this asks for a usable
    // picture and not merely a non-empty column.
    EXPECT_FALSE(QImage::fromData(logo).isNull()) << "demo company has a logo a report can show";

    dm->SetEmpresa(424242); // no such company: no logo, and no error
    EXPECT_EQ(tavro::EmpresaAtual().toInt(), 424242);
    EXPECT_TRUE(tavro::LogotipoEmpresa().isEmpty());
    // The company belongs to the session that the other tests also use; left at 424242, it would
    // carry over into them.
    dm->SetEmpresa(1);
}

TEST_F(Routines, UsuarioAtualIsTheLoginAccount)
{
    // the application role is enabled, but the user is still the account that logged in
    EXPECT_EQ(tavro::UsuarioAtual(), db->value(QStringLiteral("SELECT min(usuario) FROM tavro_pcp.usuario_linha_producao")).toString());
}

TEST_F(Routines, ClausulaInChoosesTheColumnByKind)
{
    struct Case {
        QVariant value;
        const char *column;
        QString stored;
    };
    // The date without a time must be stored as midnight. fromValue keeps the uchar kind, which
    // the plain constructor would promote to int. The fractions 2.5 and 1.25 are exact in binary,
    // so their text can be compared exactly.
    const Case cases[] = {
        {QVariant(42), "numero", QStringLiteral("42")},
        {QVariant(short(-7)), "numero", QStringLiteral("-7")},
        {QVariant(2.5), "numero", QStringLiteral("2.5")},
        {QVariant(1.25f), "numero", QStringLiteral("1.25")},
        {QVariant::fromValue<uchar>(200), "numero", QStringLiteral("200")},
        {QVariant(QStringLiteral("ação")), "caracter", QStringLiteral("ação")},
        {QVariant(QByteArray("abc")), "caracter", QStringLiteral("abc")},
        {QVariant(QDate(2026, 3, 4)), "data", QStringLiteral("2026-03-04 00:00:00")},
        {QVariant(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))), "data", QStringLiteral("2026-03-04 05:06:07")},
    };
    // List 31 is emptied up front because the end of this test expects exactly one row in it. List
    // 30 is emptied on every turn, so each case finds only its own row.
    tavro::LimpaClausulaIn(31);
    for (const Case &c : cases) {
        tavro::LimpaClausulaIn(30);
        tavro::InsereClausulaIn(30, c.value);
        Query q;
        // The server turns numbers and dates into text, so the comparison does not depend on how
        // the client would format them.
        q.prepare(QStringLiteral("SELECT numero::text AS numero, caracter,"
                                 " to_char(data, 'YYYY-MM-DD HH24:MI:SS') AS data"
                                 " FROM tavro.clausula_in WHERE chave = 30"));
        q.exec();
        ASSERT_TRUE(q.next()) << c.column;
        EXPECT_EQ(q.asString(QString::fromLatin1(c.column)), c.stored) << c.column;
        EXPECT_FALSE(q.next());
    }

    // kinds without a column are refused and nothing is written
    const QVariant refused[] = {QVariant(), QVariant(true), QVariant(qlonglong(5)), QVariant(qulonglong(5)),
                                QVariant(5u), QVariant::fromValue<ushort>(5), QVariant(QTime(1, 2))};
    // The kind decides, not the value: 5 would fit the numeric column, yet as a 64-bit or unsigned
    // value it is refused. ushort needs fromValue here, or it would arrive as an int and be
    // accepted.
    tavro::LimpaClausulaIn(30);
    for (const QVariant &v : refused) {
        try {
            tavro::InsereClausulaIn(30, v);
            ADD_FAILURE() << "accepted " << v.typeName();
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tipo de dado inválido!"));
        }
    }
    EXPECT_EQ(clausulaCount(30), 0);

    // emptying one key leaves the others
    tavro::InsereClausulaIn(30, 1);
    tavro::InsereClausulaIn(31, 2);
    tavro::LimpaClausulaIn(30);
    EXPECT_EQ(clausulaCount(30), 0);
    EXPECT_EQ(clausulaCount(31), 1);
}

TEST_F(Routines, ClausulaInListsArePrivateToTheirSession)
{
    // Inserted through db, so the row belongs to the other session. The count in the module's
    // session must be 0, and emptying key 32 from there must leave the row, which db still sees as
    // 1.
    db->exec(QStringLiteral("INSERT INTO tavro.clausula_in (chave, numero) VALUES (32, 1)"));
    EXPECT_EQ(clausulaCount(32), 0);
    tavro::LimpaClausulaIn(32);
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro.clausula_in WHERE chave = 32")).toInt(), 1);
}

TEST_F(Routines, MarcaUtilizacaoLayoutStampsTheLayout)
{
    // Starts from a stamp years in the past, so the 60-second check can pass only if the call
    // rewrote it.
    db->exec(QStringLiteral("INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, data_utilizacao)"
                            " VALUES (990001, 'teste', timestamp '2020-01-01')"));
    tavro::MarcaUtilizacaoLayout(QStringLiteral("DATA_BASE"), 990001);
    const QDateTime stamped = db->value(QStringLiteral("SELECT data_utilizacao FROM tavro_ven.layout_exp WHERE id_layout_exp = 990001")).toDateTime();
    EXPECT_LT(qAbs(stamped.secsTo(QDateTime::currentDateTime())), 60);
    // The layout id is the same valid one as before, so the unknown alias is the only reason to
    // throw.
    EXPECT_THROW(tavro::MarcaUtilizacaoLayout(QStringLiteral("alias_desconhecido"), 990001), DatabaseError);
}

TEST_F(Routines, LeParametrosSessaoBDEReadsInOrderAndConsumes)
{
    {
        Query q;
        q.prepare(QStringLiteral("INSERT INTO tavro.tavro_session (name, n_value, c_value) VALUES (:name, :n, :c)"));
        // Deliberately not in n_value order. The rows come back as 1, 2, 3, 4, so LANGUAGE
        // precedes USER NAME, and "*BDE*A*BDE*" shrinks to "A". "X*BDE*MEIO" has the lowest
        // number, 0, and would head the result if the marker were accepted anywhere in the name.
        const struct {
            const char *name;
            int n;
            const char *value;
        } rows[] = {
            {"*BDE*USER NAME", 2, "operador"},
            {"*BDE*LANGUAGE", 1, "3"},
            {"X*BDE*MEIO", 0, "fica"},  // the prefix is required
            {"*BDE*A*BDE*", 3, "v"},     // every occurrence of the marker is removed
            {"*BDE*VAZIO", 4, nullptr},  // a null value reads as empty
        };
        for (const auto &r : rows) {
            q.bind(QStringLiteral("name"), QString::fromLatin1(r.name));
            q.bind(QStringLiteral("n"), r.n);
            q.bind(QStringLiteral("c"), r.value ? QVariant(QString::fromLatin1(r.value)) : QVariant());
            q.exec();
        }
    }
    // another session's rows are neither read nor consumed
    db->exec(QStringLiteral("INSERT INTO tavro.tavro_session (name, n_value, c_value) VALUES ('*BDE*OUTRA', 0, 'x')"));

    EXPECT_EQ(tavro::LeParametrosSessaoBDE(),
              QStringLiteral("LANGUAGE=3\r\nUSER NAME=operador\r\nA=v\r\nVAZIO=\r\n"));
    // The first call deleted the rows it returned, so an immediate second call has nothing left to
    // read.
    EXPECT_EQ(tavro::LeParametrosSessaoBDE(), QString());
    // Read through db, which sees the rows of both sessions: what remains is the other session's
    // row and the one without the prefix.
    EXPECT_EQ(db->column(QStringLiteral("SELECT name FROM tavro.tavro_session ORDER BY name")),
              (QStringList{QStringLiteral("*BDE*OUTRA"), QStringLiteral("X*BDE*MEIO")}));
}

} // namespace
