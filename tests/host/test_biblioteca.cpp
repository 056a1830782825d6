// The library's lifecycle: start routine, DBSync, the screen export with its server-time check,
// LibExit, and the routing of unhandled errors. A host session stands in for the ERP's.

#include "db/connection_registry.h"
#include "db/database_error.h"
#include "db/pg_protocol.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "host/biblioteca_producao.h"
#include "host/datamodule_library.h"
#include "host/evento_excecao.h"
#include "host/sessao.h"
#include "production/tf_producaoautomatizada.h"
#include "support/test_database.h"
#include "ui/captura_dialogos.h"
#include "ui/formatos.h"
#include "ui/tf_erro.h"
#include "ui/tf_pesquisaglobal.h"
#include "ui/tf_pesquisaglobal2.h"
#include "ui/tf_pesquisaglobal5.h"
#include "ui/tf_pesquisaglobal5report.h"
#include "ui/tratamento_excecao.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QTableView>
#include <QTemporaryDir>

#include <thread>

#include <libpq-fe.h>

using tavro::DataModule_Library;
using tavro::F_ProducaoAutomatizada;
using tavro::TBibliotecaProducao;
using tavro::TF_ProducaoAutomatizada;
using tavro::db::ConnectionRegistry;
using tavro::db::Query;
using tavro::test::CapturaModal;
using tavro::test::CapturaMensagens;
using tavro::test::TestDatabase;
namespace ui = tavro::ui;

namespace {

// kHost and kHostC must spell the same name: the first finds the connection in Qt's registry, the
// second is what DBSync receives. If they differed, DBSync would be asked for a connection
// SetUpTestSuite had not opened.
const QString kHost = QStringLiteral("erp_teste");
const char kHostC[] = "erp_teste";
// Compared whole with the text of the message box, so a change of wording or of the final full
// stop in the library must be made here too.
const QString kAviso = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

// One parameter row as the host leaves it in tavro_session: the name carries the *BDE* mark,
// n_value gives the position in the list and c_value the text.
struct LinhaBDE {
    const char *name;
    int n_value;
    const char *c_value;
};

// Counts by type over Qt's top-level widgets, which include hidden ones. A screen that was created
// and not shown, or closed and not yet deleted, is therefore counted as well.
int telasAbertas()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TF_ProducaoAutomatizada *>(w))
            ++n;
    return n;
}

// No event loop runs between the steps of a test, so an object released with deleteLater would
// stay alive. The null receiver delivers the pending deletions of every object of this thread.
void liberaAdiados()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The suite shares one database and one host session, while each test builds its own library
// object. What a test changes in the shared session has to be undone in TearDown, or the next test
// starts from it.
class Biblioteca : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        tavro::AbreSessaoHost(kHost, 1);
    }
    static void TearDownTestSuite()
    {
        {
            // The handle lives in a block of its own because Qt wants no QSqlDatabase copy left
            // when removeDatabase runs. The false argument keeps the lookup from opening the
            // connection again.
            QSqlDatabase host = QSqlDatabase::database(kHost, false);
            host.close();
        }
        QSqlDatabase::removeDatabase(kHost);
        delete db;
    }
    void TearDown() override
    {
        // Some tests leave rows behind on purpose, such as the refused DBSync calls, and the next
        // test would read them as its own parameters.
        executaHost(QStringLiteral("DELETE FROM tavro.tavro_session"));
        // One test moves the session to company 7; the others expect company 1, with which the
        // session was opened.
        executaHost(QStringLiteral("SELECT pkg_tavro.set_empresa(1)"));
        // The clock set by the server-time test refers to a local variable of that test, so it
        // must not stay installed once the test has returned.
        TBibliotecaProducao::DefineRelogio({});
    }

    // Runs on the host's own connection. That matters because session settings and tavro_session
    // rows belong to the backend that executes the statement.
    static void executaHost(const QString &sql)
    {
        Query q(QSqlDatabase::database(kHost), kHost);
        q.prepare(sql);
        q.exec();
    }
    // The host leaves its parameters under its own session.
    static void escreveBDE(const QList<LinhaBDE> &linhas)
    {
        Query q(QSqlDatabase::database(kHost), kHost);
        // The column sessao is left out, so the row's session is not chosen by the test. The
        // statement is prepared once and run again with fresh values for each row.
        q.prepare(QStringLiteral("INSERT INTO tavro.tavro_session (name, n_value, c_value) VALUES (:name, :n, :c)"));
        for (const LinhaBDE &l : linhas) {
            q.bind(QStringLiteral("name"), QString::fromUtf8(l.name));
            q.bind(QStringLiteral("n"), l.n_value);
            q.bind(QStringLiteral("c"), QString::fromUtf8(l.c_value));
            q.exec();
        }
    }
    static int linhasBDE()
    {
        // The pattern finds BDE anywhere in the name, so a row such as X*BDE*LANGUAGE, which
        // DBSync does not take, is counted too.
        return db->value(QStringLiteral("SELECT count(*) FROM tavro.tavro_session WHERE name LIKE '%BDE%'")).toInt();
    }
    // Query gets no connection here, so it uses the library's: the host's session after DBSync, or
    // a clone of it in a worker thread. The result of next() is not looked at, so the statement
    // must yield a row.
    static QString umValor(const QString &sql)
    {
        Query q;
        q.prepare(sql);
        q.exec();
        q.next();
        return q.record().value(0).toString();
    }

    // Owned by the suite: created before the first test and deleted after the last, once the host
    // session is closed.
    static TestDatabase *db;
};

TestDatabase *Biblioteca::db = nullptr;

TEST_F(Biblioteca, StartCreatesSixObjectsAndLibExitFreesThemInOrderOnce)
{
    TBibliotecaProducao lib;
    // Constructing the object only marks the library as loaded; the six objects come with Inicia.
    EXPECT_EQ(lib.estado(), TBibliotecaProducao::Estado::Carregada);
    lib.Inicia();
    ASSERT_EQ(lib.estado(), TBibliotecaProducao::Estado::Iniciada);
    ASSERT_TRUE(ui::F_PesquisaGlobal && ui::F_PesquisaGlobal2 && ui::F_PesquisaGlobal5 && ui::F_PesquisaGlobal5Report
                && ui::F_Erro && DataModule_Library);
    EXPECT_FALSE(ui::F_Erro->isVisible());
    EXPECT_EQ(ui::FormatoDataCurta(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(ui::TextoData(QDate(2024, 3, 7)), QStringLiteral("07/03/2024"));

    // A screen opened and closed before the exit.
    lib.DBSync(kHostC);
    lib.ExProducaoAutomatizada(false);
    // A non-modal screen is released through a deferred deletion, so the reference becomes empty
    // only after liberaAdiados has run.
    F_ProducaoAutomatizada->close();
    liberaAdiados();
    ASSERT_TRUE(F_ProducaoAutomatizada.isNull());

    // Each object, as it is freed: its reference must already be empty; the data module (last)
    // must still be there for the dialogs.
    QStringList liberados;
    // Adds the object's name to the list when it is destroyed, with a suffix if its reference is
    // still set or if the data module went first. Comparing the list with plain names therefore
    // checks the order and both conditions at once: a dialog freed too late would appear as
    // "F_Erro (depois do módulo)".
    const auto observa = [&liberados](QObject *objeto, const QString &nome, std::function<bool()> referenciaVazia) {
        QObject::connect(objeto, &QObject::destroyed, [&liberados, nome, referenciaVazia] {
            // The registered alias serves as the sign that the data module is alive. The module
            // itself is exempt below, since its alias may already be gone when it reports its own
            // end.
            const bool moduloVivo = ConnectionRegistry::instance().hasAlias(tavro::db::kDataBase);
            liberados << nome + (referenciaVazia() ? QString() : QStringLiteral(" (referência ainda setada)"))
                    + (moduloVivo || nome == QStringLiteral("DataModule_Library") ? QString()
                                                                                  : QStringLiteral(" (depois do módulo)"));
        });
    };
    observa(ui::F_PesquisaGlobal, QStringLiteral("F_PesquisaGlobal"), [] { return !ui::F_PesquisaGlobal; });
    observa(ui::F_PesquisaGlobal2, QStringLiteral("F_PesquisaGlobal2"), [] { return !ui::F_PesquisaGlobal2; });
    observa(ui::F_PesquisaGlobal5, QStringLiteral("F_PesquisaGlobal5"), [] { return !ui::F_PesquisaGlobal5; });
    observa(ui::F_PesquisaGlobal5Report, QStringLiteral("F_PesquisaGlobal5Report"), [] { return !ui::F_PesquisaGlobal5Report; });
    observa(ui::F_Erro, QStringLiteral("F_Erro"), [] { return !ui::F_Erro; });
    observa(DataModule_Library, QStringLiteral("DataModule_Library"), [] { return !DataModule_Library; });

    lib.LibExit();
    const QStringList ordem = {"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                               "F_PesquisaGlobal5Report", "F_Erro", "DataModule_Library"};
    EXPECT_EQ(liberados, ordem);
    EXPECT_FALSE(ConnectionRegistry::instance().hasAlias(tavro::db::kDataBase));
    EXPECT_FALSE(ui::ManipuladorInstalado());
    // The library only borrows the session in DBSync, so LibExit has to leave it open.
    EXPECT_TRUE(QSqlDatabase::database(kHost, false).isOpen()) << "the host's session is the host's";

    // An unchanged list afterwards shows that the second call freed nothing again.
    lib.LibExit(); // harmless
    EXPECT_EQ(liberados, ordem);

    // Nothing is usable afterwards, and saying so is all that happens.
    for (const auto &chamada : std::initializer_list<std::function<void()>>{
             [&lib] { lib.DBSync(kHostC); }, [&lib] { lib.ExProducaoAutomatizada(false); },
             [&lib] { lib.ExProducaoAutomatizada(true); }}) {
        try {
            chamada();
            ADD_FAILURE() << "an entry point worked after LibExit";
        } catch (const std::exception &e) {
            // The message has to name LibExit, so that the host's programmer learns why the call
            // was refused.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("LibExit"))) << e.what();
        }
    }
    EXPECT_EQ(telasAbertas(), 0);
    // The refused calls must not start the library again. A library that is merely loaded is
    // started by its first entry point, a finished one is not.
    EXPECT_EQ(lib.estado(), TBibliotecaProducao::Estado::Finalizada);
}

TEST_F(Biblioteca, DBSyncTakesTheHostParametersAndLanguage)
{
    // One library serves all the cases, so each DBSync must replace what the one before left. The
    // "no rows" case follows an English one and has to end with an empty list and language 1.
    TBibliotecaProducao lib;
    const struct {
        const char *caso;
        QList<LinhaBDE> linhas;
        // NAME=value in the order of n_value, not of insertion: LANGUAGE is written first with 2
        // and USER NAME second with 1, so USER NAME comes out first.
        QStringList parametros;
        // Only a known number selects a language. "inglês" and "9" are kept as parameters, but the
        // language falls back to 1.
        int idioma;
        const char *textoMenu; // the error dialog's copy item in that language
        // Rows whose name contains BDE after the call. X*BDE*LANGUAGE does not begin with the
        // mark, so it is neither read nor deleted and 1 remains; *BDE*A*BDE* does, and loses both
        // marks to give A=valor.
        int restantes;
    } casos[] = {
        {"language and account, by n_value",
         {{"*BDE*LANGUAGE", 2, "3"}, {"*BDE*USER NAME", 1, "conta_erp"}},
         {"USER NAME=conta_erp", "LANGUAGE=3"}, 3, "Copy technical information", 0},
        {"no rows", {}, {}, 1, "Copiar informações técnicas", 0},
        {"Spanish", {{"*BDE*LANGUAGE", 1, "2"}}, {"LANGUAGE=2"}, 2, "Copiar información técnica", 0},
        {"prefix only", {{"X*BDE*LANGUAGE", 1, "3"}, {"*BDE*A*BDE*", 2, "valor"}}, {"A=valor"}, 1,
         "Copiar informações técnicas", 1},
        {"not a number", {{"*BDE*LANGUAGE", 1, "inglês"}}, {"LANGUAGE=inglês"}, 1, "Copiar informações técnicas", 0},
        {"out of range", {{"*BDE*LANGUAGE", 1, "9"}}, {"LANGUAGE=9"}, 1, "Copiar informações técnicas", 0},
    };
    for (const auto &c : casos) {
        // The "prefix only" case leaves a row, which would spoil the count of the case after it.
        executaHost(QStringLiteral("DELETE FROM tavro.tavro_session"));
        escreveBDE(c.linhas);
        lib.DBSync(kHostC);
        // Qt posts the language change to the top-level windows instead of delivering it at once.
        // Without this line the menu item would still show the text of the previous case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        EXPECT_EQ(DataModule_Library->Params(), c.parametros) << c.caso;
        EXPECT_EQ(DataModule_Library->IdiomaAtivo(), c.idioma) << c.caso;
        EXPECT_EQ(ui::F_Erro->Copiarinformaestcnicas1()->text(), QString::fromUtf8(c.textoMenu)) << c.caso;
        EXPECT_EQ(linhasBDE(), c.restantes) << c.caso << ": the rows are consumed";
    }
    // every statement now runs in the host's session, untouched by the after-connect steps
    EXPECT_EQ(DataModule_Library->ConexaoAdotada(), kHost);
    EXPECT_EQ(DataModule_Library->Database1().connectionName(), kHost);
    // After adoption the module must not keep a second session of its own open beside the host's.
    EXPECT_FALSE(QSqlDatabase::database(tavro::TDataModule_Library::kConnectionName, false).isOpen());
    lib.LibExit();
}

// A statement sent into a pulled cable must fail within the link limit (15 s by default): the
// host program's session, the module's own connection and the clone a worker thread makes of it
// all hand the limit to libpq.
TEST_F(Biblioteca, TheStationsConnectionsCarryTheLinkLimitToLibpq)
{
    // Asks libpq for the options of the live connection, so the test sees what arrived there and
    // not what was handed to Qt. The array ends at a null keyword, options without a value are
    // skipped, and libpq's own function has to free it.
    const auto opcoes = [](const QSqlDatabase &conexao) {
        QHash<QString, QString> valores;
        PQconninfoOption *info = PQconninfo(tavro::db::pg::connectionOf(conexao));
        for (PQconninfoOption *o = info; o && o->keyword; ++o)
            if (o->val)
                valores.insert(QString::fromLatin1(o->keyword), QString::fromUtf8(o->val));
        PQconninfoFree(info);
        return valores;
    };
    // Reads the options from a new thread. A QSqlDatabase connection may be used only in the
    // thread that made it, so the registry gives the worker a clone, which the worker must release
    // before it ends. The join comes before the result is read, so no lock is needed.
    const auto doTrabalhador = [&] {
        QHash<QString, QString> clone;
        std::thread trabalhador([&] {
            clone = opcoes(ConnectionRegistry::instance().database(tavro::db::kDataBase));
            ConnectionRegistry::releaseThreadConnections();
        });
        trabalhador.join();
        return clone;
    };
    tavro::TDataModule_Library modulo;
    // Both readings must come before AdotaSessao, because from then on the module's alias leads to
    // the adopted session and not to its own connection.
    const QHash<QString, QString> propria = opcoes(modulo.Database1());
    const QHash<QString, QString> cloneDaPropria = doTrabalhador();
    // a host program that asks no limit of its own: its session stays as it is, the clones the
    // station opens of it get the station's
    const QString kAlheia = QStringLiteral("erp_sem_limite");
    {
        QSqlDatabase alheia = QSqlDatabase::cloneDatabase(kHost, kAlheia);
        // The clone starts with the options of kHost, link limit included. Emptying them before
        // open gives a session that asks for no limit.
        alheia.setConnectOptions(QString());
        ASSERT_TRUE(alheia.open()) << alheia.lastError().text().toStdString();
    }
    modulo.AdotaSessao(kAlheia);
    const QHash<QString, QString> cloneDaAlheia = doTrabalhador();
    // opcoes leaves out options without a value, so an empty result means the session was adopted
    // without keepalives being set on it.
    EXPECT_TRUE(opcoes(QSqlDatabase::database(kAlheia)).value(QStringLiteral("keepalives")).isEmpty());
    QSqlDatabase::database(kAlheia).close();
    QSqlDatabase::removeDatabase(kAlheia);
    const struct {
        const char *conexao;
        QHash<QString, QString> valores;
    } casos[] = {
        {"host program", opcoes(QSqlDatabase::database(kHost))},
        {"own", propria},
        {"worker's clone", cloneDaPropria},
        {"worker's clone of an adopted session", cloneDaAlheia},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(c.valores.value(QStringLiteral("keepalives")), QStringLiteral("1")) << c.conexao;
        // For the limit of 15 the idle time is 5 s. Two probes 5 s apart follow, so a dead link is
        // noticed after 5 + 2 × 5 = 15 s.
        EXPECT_EQ(c.valores.value(QStringLiteral("keepalives_idle")), QStringLiteral("5")) << c.conexao;
        EXPECT_EQ(c.valores.value(QStringLiteral("keepalives_count")), QStringLiteral("2")) << c.conexao;
        // This option counts in milliseconds while connect_timeout counts in seconds, hence 15000
        // beside 15 for the same limit.
        EXPECT_EQ(c.valores.value(QStringLiteral("tcp_user_timeout")), QStringLiteral("15000")) << c.conexao;
        EXPECT_EQ(c.valores.value(QStringLiteral("connect_timeout")), QStringLiteral("15")) << c.conexao;
    }
}

TEST_F(Biblioteca, AdoptedSessionKeepsTheHostsStateAndWorkersFollowItsCompany)
{
    // The false makes the setting last for the session and not just the transaction. It exists
    // only in this backend, so finding it later proves that the statement ran there.
    executaHost(QStringLiteral("SELECT set_config('tavro.marca_host', 'sessao do ERP', false)"));
    // Company 7 differs from the 1 the session was opened with, so a company set again during
    // adoption would show.
    executaHost(QStringLiteral("SELECT pkg_tavro.set_empresa(7)"));
    TBibliotecaProducao lib;
    lib.DBSync(kHostC);
    EXPECT_EQ(umValor(QStringLiteral("SELECT current_setting('tavro.marca_host', true)")), QStringLiteral("sessao do ERP"));
    EXPECT_EQ(tavro::EmpresaAtual().toInt(), 7) << "no after-connect company step";
    // The process id identifies the backend: an equal id below means the same session, a different
    // one a session apart.
    const QString pidHost = [] {
        Query q(QSqlDatabase::database(kHost), kHost);
        q.prepare(QStringLiteral("SELECT pg_backend_pid() AS p"));
        q.exec();
        q.next();
        return q.asString(QStringLiteral("p"));
    }();
    EXPECT_EQ(umValor(QStringLiteral("SELECT pg_backend_pid()")), pidHost);

    QString pid, papel, falha;
    int empresa = 0;
    // An exception leaving a thread's function would end the whole program, so its text is carried
    // out in falha. The variables are read only after the join.
    std::thread trabalhador([&] {
        try {
            pid = umValor(QStringLiteral("SELECT pg_backend_pid()"));
            // With USAGE, PostgreSQL answers whether the role's rights are in effect at once,
            // without a SET ROLE.
            papel = umValor(QStringLiteral("SELECT pg_has_role('tavro_user', 'USAGE')::text"));
            empresa = tavro::EmpresaAtual().toInt();
        } catch (const std::exception &e) {
            falha = QString::fromUtf8(e.what());
        }
    });
    trabalhador.join();
    // Checked first: if the worker failed, this shows its message, whereas the comparisons below
    // would only show values that were not filled in.
    EXPECT_EQ(falha, QString());
    EXPECT_NE(pid, pidHost) << "a worker has a session of its own";
    EXPECT_EQ(papel, QStringLiteral("true")) << "with the rights of tavro_user";
    EXPECT_EQ(empresa, 7) << "with the company of the host's session";
    lib.LibExit();
}

TEST_F(Biblioteca, RefusedDBSyncChangesNothing)
{
    // Registered but not opened, for the case of a name that exists without a usable session.
    QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("erp_fechada"));
    TBibliotecaProducao lib;
    lib.Inicia();
    const QStringList antes = DataModule_Library->Params();
    // A valid English row is waiting. If a refused call read it all the same, the parameters, the
    // language or the row count below would change.
    escreveBDE({{"*BDE*LANGUAGE", 1, "3"}});
    const struct {
        // Null and an empty name get the same answer. The last case is the library's own
        // connection, which it must refuse to adopt as if it were the host's.
        const char *conexao;
        const char *trecho;
    } casos[] = {
        {nullptr, "nenhuma conexão"},
        {"", "nenhuma conexão"},
        {"conexao_que_nao_existe", "conexao_que_nao_existe"},
        {"erp_fechada", "não está aberta"},
        {"tavro_Data_Base", "própria biblioteca"},
    };
    for (const auto &c : casos) {
        try {
            lib.DBSync(c.conexao);
            ADD_FAILURE() << "accepted " << (c.conexao ? c.conexao : "(null)");
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.trecho))) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("DBSync:"))) << e.what();
        }
        EXPECT_EQ(DataModule_Library->Params(), antes);
        EXPECT_EQ(DataModule_Library->ConexaoAdotada(), QString());
        EXPECT_EQ(DataModule_Library->IdiomaAtivo(), 1);
        EXPECT_FALSE(ui::ManipuladorInstalado());
        EXPECT_EQ(linhasBDE(), 1) << "the host's rows wait for a good call";
    }
    // and from another thread than the UI's
    QString falha;
    // The name is a valid one, so the thread is the only reason left for a refusal. The temporary
    // thread is joined at once, which keeps the captured references valid.
    std::thread([&lib, &falha] {
        try {
            lib.DBSync(kHostC);
        } catch (const std::exception &e) {
            falha = QString::fromUtf8(e.what());
        }
    }).join();
    EXPECT_TRUE(falha.contains(QStringLiteral("thread da interface"))) << falha.toStdString();
    EXPECT_EQ(linhasBDE(), 1);
    lib.LibExit();
    QSqlDatabase::removeDatabase(QStringLiteral("erp_fechada"));
}

TEST_F(Biblioteca, ServerTimeCheckOfTheModalScreen)
{
    TBibliotecaProducao lib;
    lib.DBSync(kHostC);
    // One server time for the whole check: inside a transaction LOCALTIMESTAMP stands still, so
    // the station clock can be put an exact distance from it.
    QSqlDatabase host = QSqlDatabase::database(kHost);
    // The transaction is opened on the host's connection because, after DBSync, the library asks
    // for the server time through that same session.
    ASSERT_TRUE(host.transaction());

    constexpr int h = 3600;
    const struct {
        const char *caso;
        // Negative means the server is ahead. The limit of 0.125 day is 3 h or 10800 s and is
        // itself allowed: -10740 and ±10800 open the screen, ±10801 refuse it.
        int localMenosServidor; // seconds
        bool modal;
        bool abre;
    } casos[] = {
        {"server 2 h 59 min ahead", -(2 * h + 59 * 60), true, true},
        {"server 4 h behind", 4 * h, true, false},
        {"server exactly 0.125 day ahead", -3 * h, true, true},
        {"server exactly 0.125 day behind", 3 * h, true, true},
        {"server 0.125 day and 1 s ahead", -(3 * h + 1), true, false},
        {"server 0.125 day and 1 s behind", 3 * h + 1, true, false},
        {"non-modal, a day off", 24 * h, false, true},
    };
    for (const auto &c : casos) {
        // The station clock is derived from the server's time at each call. As that time stands
        // still in the transaction, the difference is exactly the one in the table.
        TBibliotecaProducao::DefineRelogio([&c] { return tavro::DataServidor().addSecs(c.localMenosServidor); });
        CapturaMensagens mensagens;
        bool eraATelaAtual = false;
        CapturaModal captura([&eraATelaAtual](QDialog &janela) {
            // Runs while the dialog is open, the only moment at which the reference to a modal
            // screen can be checked. Returning Accepted ends the dialog, so the call does not wait
            // for a user.
            eraATelaAtual = qobject_cast<TF_ProducaoAutomatizada *>(&janela) && F_ProducaoAutomatizada == &janela;
            return int(QDialog::Accepted);
        });
        lib.ExProducaoAutomatizada(c.modal);

        // A refusal shows exactly one message. The non-modal case is a whole day off and still
        // expects none, since that way of opening does not compare the clocks.
        EXPECT_EQ(mensagens.textos(), c.abre ? QStringList() : QStringList{kAviso}) << c.caso;
        if (!c.abre) {
            EXPECT_EQ(mensagens.mensagens().first().icone, QMessageBox::Warning);
        }
        if (c.modal) {
            EXPECT_EQ(captura.vezes(), c.abre ? 1 : 0) << c.caso;
            EXPECT_EQ(eraATelaAtual, c.abre) << c.caso;
            // No deferred deletions are run here: whether shown or refused, the modal screen must
            // be gone by the time the call returns.
            EXPECT_TRUE(F_ProducaoAutomatizada.isNull()) << c.caso << ": the screen is freed";
            EXPECT_EQ(telasAbertas(), 0) << c.caso;
        } else {
            EXPECT_EQ(captura.vezes(), 0);
            ASSERT_FALSE(F_ProducaoAutomatizada.isNull());
            EXPECT_TRUE(F_ProducaoAutomatizada->isVisible());
            F_ProducaoAutomatizada->close();
            liberaAdiados();
            EXPECT_TRUE(F_ProducaoAutomatizada.isNull()) << "a non-modal screen frees itself when closed";
        }
    }
    // Ends the transaction before the session goes back, or the statements in TearDown would run
    // inside it.
    host.rollback();
    lib.LibExit();
}

TEST_F(Biblioteca, TwoNonModalScreensAndTheReferenceOnTheSecond)
{
    TBibliotecaProducao lib;
    lib.DBSync(kHostC);
    lib.ExProducaoAutomatizada(false);
    // The global reference moves on to the newest screen, so the first can be followed only
    // through a pointer of its own. QPointer turns null when the screen is deleted.
    QPointer<TF_ProducaoAutomatizada> primeira = F_ProducaoAutomatizada;
    lib.ExProducaoAutomatizada(false);
    QPointer<TF_ProducaoAutomatizada> segunda = F_ProducaoAutomatizada;
    ASSERT_TRUE(primeira && segunda);
    EXPECT_NE(primeira, segunda);
    EXPECT_EQ(telasAbertas(), 2);
    EXPECT_TRUE(primeira->isVisible() && segunda->isVisible());

    // Screens the host left open do not outlive the library.
    lib.LibExit();
    EXPECT_TRUE(primeira.isNull());
    EXPECT_TRUE(segunda.isNull());
    EXPECT_EQ(telasAbertas(), 0);
}

TEST_F(Biblioteca, TheScreenSpeaksTheHostsLanguage)
{
    // The button reads "Iniciar" in both Portuguese and Spanish, so it is the column header that
    // tells language 2 from 1.
    const struct {
        const char *language;
        const char *button; // the start button's caption
        const char *header; // a column of the grid
    } cases[] = {
        {"1", "Iniciar", "Peso Liquido"},
        {"2", "Iniciar", "Peso Neto"},
        {"3", "Start", "Net Weight"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        escreveBDE({{"*BDE*LANGUAGE", 1, c.language}});
        TBibliotecaProducao lib;
        lib.DBSync(kHostC);
        lib.ExProducaoAutomatizada(false);
        ASSERT_TRUE(F_ProducaoAutomatizada);
        QStringList buttons;
        // Searches the texts of all buttons and grid columns instead of object names or positions,
        // so the test holds when the layout changes.
        for (const QPushButton *b : F_ProducaoAutomatizada->findChildren<QPushButton *>())
            buttons << b->text();
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.button))) << buttons.join(QLatin1Char('|')).toStdString();
        QStringList headers;
        for (const QTableView *grid : F_ProducaoAutomatizada->findChildren<QTableView *>())
            if (grid->model())
                for (int i = 0; i < grid->model()->columnCount(); ++i)
                    headers << grid->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_TRUE(headers.contains(QString::fromUtf8(c.header))) << headers.join(QLatin1Char('|')).toStdString();
        // Also frees the screen still open, so the next round starts with no library and no screen
        // left from this one.
        lib.LibExit();
    }
}

// The per-backend rows are keyed on the backend's process id, which the server reuses: a new
// session must not take a dead backend's rows (its host parameters, its IN-lists) for its own.
TEST_F(Biblioteca, ASessionsSetUpClearsRowsLeftUnderItsBackendsId)
{
    const QString sessao = QStringLiteral("erp_pid_reusado");
    // A session of its own, so that the rows planted and cleared below do not touch the one the
    // suite shares.
    tavro::AbreSessaoHost(sessao, 1);
    {
        QSqlDatabase conexao = QSqlDatabase::database(sessao, false);
        Query q(conexao, sessao);
        q.prepare(QStringLiteral("SELECT pg_backend_pid() AS pid"));
        q.exec();
        q.next();
        const int pid = q.record().value(0).toInt();
        // what a backend that had this id before left behind, and another session's rows
        const QVariantList ids{pid, pid + 1};
        for (const QVariant &id : ids) {
            db->exec(QStringLiteral("INSERT INTO tavro.tavro_session (sessao, name, n_value, c_value)"
                                    " VALUES (?, '*BDE*USER NAME', 1, 'alheio')"), {id});
            db->exec(QStringLiteral("INSERT INTO tavro.clausula_in (sessao, chave, numero) VALUES (?, 9, 161)"), {id});
            db->exec(QStringLiteral("INSERT INTO tavro_fis.inconsistencia_contabilizacao (sessao, descricao_erro)"
                                    " VALUES (?, 'alheia')"), {id});
        }
        // The server cannot be made to reuse an id on demand, so the set-up is run again on the
        // open connection. To it, the planted rows look like those of an earlier backend with the
        // same id.
        tavro::PreparaSessao(conexao, sessao, tavro::ConfiguracaoBanco::carrega(), 1);
        const QString conta = QStringLiteral(
            "SELECT (SELECT count(*) FROM tavro.tavro_session WHERE sessao = ?)"
            " + (SELECT count(*) FROM tavro.clausula_in WHERE sessao = ?)"
            " + (SELECT count(*) FROM tavro_fis.inconsistencia_contabilizacao WHERE sessao = ?)");
        EXPECT_EQ(db->value(conta, {pid, pid, pid}).toInt(), 0);
        // One row per table gives 1 + 1 + 1 = 3. A lower number would mean that the set-up deletes
        // without regard to the session.
        EXPECT_EQ(db->value(conta, {pid + 1, pid + 1, pid + 1}).toInt(), 3) << "other sessions' rows are kept";
        // No session will clear these rows, and the *BDE* one would be counted by linhasBDE in
        // other tests.
        db->exec(QStringLiteral("DELETE FROM tavro.tavro_session WHERE sessao = ?"), {pid + 1});
        db->exec(QStringLiteral("DELETE FROM tavro.clausula_in WHERE sessao = ?"), {pid + 1});
        db->exec(QStringLiteral("DELETE FROM tavro_fis.inconsistencia_contabilizacao WHERE sessao = ?"), {pid + 1});
        conexao.close();
    }
    QSqlDatabase::removeDatabase(sessao);
}

TEST_F(Biblioteca, UnreadableServerDateLeavesTheExportAndNoScreen)
{
    const QString efemera = QStringLiteral("erp_efemera");
    // The test closes the session under the library's feet, which must not happen to the one the
    // other tests share.
    tavro::AbreSessaoHost(efemera, 1);
    TBibliotecaProducao lib;
    // The byte array is a temporary, so the pointer is valid only until DBSync returns.
    lib.DBSync(efemera.toUtf8().constData());
    QSqlDatabase::database(efemera, false).close();
    CapturaModal captura;
    CapturaMensagens mensagens;
    EXPECT_THROW(lib.ExProducaoAutomatizada(true), tavro::db::DatabaseError);
    EXPECT_EQ(captura.vezes(), 0);
    // A time that could not be read is an error passed to the caller, not a clock difference, so
    // the warning must stay away.
    EXPECT_TRUE(mensagens.textos().isEmpty());
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
    EXPECT_EQ(telasAbertas(), 0) << "the screen made before the check is freed";
    lib.LibExit();
    QSqlDatabase::removeDatabase(efemera);
}

TEST_F(Biblioteca, UnhandledErrorsReachTheErrorDialogOnceTheSessionIsHandedOver)
{
    TBibliotecaProducao lib;
    lib.Inicia();
    // False tells the caller that the library did not take the error and that it is still the
    // caller's to show.
    EXPECT_FALSE(tavro::EntregaExcecaoBiblioteca(std::make_exception_ptr(std::runtime_error("x"))))
        << "before DBSync the host shows its errors itself";

    lib.DBSync(kHostC);
    // The object that receives the errors hangs under the application by name, so finding it shows
    // that routing is on.
    ASSERT_NE(qApp->findChild<QObject *>(QLatin1String(tavro::kNomeAplicacaoBiblioteca)), nullptr);
    QString exibido;
    CapturaModal captura([&exibido](QDialog &janela) {
        // The text is read while the dialog is open. The cast is unchecked and relies on TF_Erro
        // being the only dialog shown, which the class list below confirms.
        exibido = static_cast<ui::TF_Erro &>(janela).Memo1()->toPlainText();
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(tavro::EntregaExcecaoBiblioteca(
        std::make_exception_ptr(std::runtime_error("ERROR:  division by zero"))));
    EXPECT_EQ(captura.classes(), QStringList{QStringLiteral("tavro::ui::TF_Erro")});
    EXPECT_EQ(exibido, QStringLiteral("Divisão por zero."));
    // The user reads the translated sentence, while the server's original text is kept for the
    // technical information.
    EXPECT_EQ(ui::F_Erro->sMensagemTecnica, QStringLiteral("ERROR:  division by zero"));

    // Something that is not a std::exception still arrives as an error.
    EXPECT_TRUE(tavro::EntregaExcecaoBiblioteca(std::make_exception_ptr(42)));
    // The capture counts across both deliveries, so 2 means that the integer opened a dialog as
    // well.
    EXPECT_EQ(captura.vezes(), 2);

    lib.LibExit();
    EXPECT_EQ(qApp->findChild<QObject *>(QLatin1String(tavro::kNomeAplicacaoBiblioteca)), nullptr);
    EXPECT_FALSE(tavro::EntregaExcecaoBiblioteca(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST_F(Biblioteca, UnreadableTranslationFileFailsTheStartClearly)
{
    QTemporaryDir pasta;
    // A folder with the file's name exists but cannot be read as a file, which gives a read
    // failure that does not depend on the account running the test.
    ASSERT_TRUE(QDir(pasta.path()).mkdir(QStringLiteral("traducaodevexpress.ini"))); // there, but no file
    {
        TBibliotecaProducao lib(pasta.path());
        try {
            lib.Inicia();
            ADD_FAILURE() << "started with an unreadable translation file";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Não foi possível ler"))) << e.what();
        }
        EXPECT_EQ(lib.estado(), TBibliotecaProducao::Estado::Falhou);
        EXPECT_FALSE(ui::F_PesquisaGlobal || ui::F_PesquisaGlobal2 || ui::F_PesquisaGlobal5
                     || ui::F_PesquisaGlobal5Report || ui::F_Erro || DataModule_Library)
            << "what was made before the failure is freed";
        EXPECT_FALSE(ConnectionRegistry::instance().hasAlias(tavro::db::kDataBase));
        try {
            // A failed start is not forgotten: the entry point repeats the original cause, so the
            // host sees why nothing works.
            lib.DBSync(kHostC);
            ADD_FAILURE() << "DBSync after a failed start";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Não foi possível ler"))) << e.what();
        }
        lib.LibExit();
    }
    {
        // At load time the failure is kept for the first entry point.
        TBibliotecaProducao lib(pasta.path());
        // Unlike Inicia, this call must return normally after the failure; only the state shows it
        // until an entry point throws.
        lib.IniciaNaCarga();
        EXPECT_EQ(lib.estado(), TBibliotecaProducao::Estado::Falhou);
        EXPECT_THROW(lib.ExProducaoAutomatizada(false), std::runtime_error);
        EXPECT_EQ(telasAbertas(), 0);
    }
}

TEST_F(Biblioteca, TheFirstEntryPointStartsALibraryLoadedBeforeTheApplication)
{
    // Inicia is not called here, so the start has to happen inside DBSync, before the parameters
    // are read into the data module.
    TBibliotecaProducao lib;
    escreveBDE({{"*BDE*DEFAULT COMPANY", 1, "1"}});
    lib.DBSync(kHostC);
    EXPECT_EQ(lib.estado(), TBibliotecaProducao::Estado::Iniciada);
    EXPECT_EQ(DataModule_Library->Params(), QStringList{QStringLiteral("DEFAULT COMPANY=1")});
    lib.LibExit();
}

TEST_F(Biblioteca, TranslationFileTextsReachTheToolkitsWidgetsOnly)
{
    QTemporaryDir pasta;
    QFile arquivo(pasta.filePath(QStringLiteral("traducaodevexpress.ini")));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    // The language at position 1 is the one in use; "Mensagem" is a text of the program's own.
    arquivo.write("[Portuguese]\nOK=Confirmar\n\n[Espanol]\nOK=Aceptar\nCancel=Cancelar\nMensagem=Mensaje\n");
    arquivo.close();

    // Builds a new box at each call, so the caption is the one in force at that moment and not one
    // left from an earlier box.
    const auto textoOk = [] {
        QDialogButtonBox caixa(QDialogButtonBox::Ok);
        return caixa.button(QDialogButtonBox::Ok)->text();
    };
    const QString original = textoOk();
    {
        TBibliotecaProducao lib(pasta.path());
        lib.Inicia();
        ASSERT_TRUE(DataModule_Library->LocalizadorAtivo());
        EXPECT_EQ(textoOk(), QStringLiteral("Aceptar"));
        // The first argument is the translation context. A context of the toolkit is served from
        // the file, while the one of TF_Erro keeps "Mensagem" although the file offers "Mensaje".
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        EXPECT_EQ(QCoreApplication::translate("tavro::ui::TF_Erro", "Mensagem"), QStringLiteral("Mensagem"))
            << "the program's own texts follow the language, not this file";
        lib.LibExit();
    }
    EXPECT_EQ(textoOk(), original) << "the toolkit's texts come back when the library exits";
}

} // namespace
