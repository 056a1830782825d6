// The plug-in as the host program sees it: a shared library exporting three entry points,
// loaded with dlopen into a process whose QApplication exists, driven only through them.

#include "db/query.h"
#include "host/evento_excecao.h"
#include "host/sessao.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <dlfcn.h>

using tavro::db::Query;
using tavro::test::TestDatabase;

namespace {

const QString kHost = QStringLiteral("erp_plugin");

using FuncaoDBSync = void (*)(void *, const char *, void *);
using FuncaoTela = void (*)(void *, bool);
using FuncaoLibExit = void (*)();

TEST(PluginSymbols, OnlyTheThreeEntryPointsAreExported)
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(TAVRO_PLUGIN)});
    ASSERT_TRUE(nm.waitForFinished(60000));
    QSet<QString> funcoes;
    QStringList outros;
    for (const QString &linha : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList partes = linha.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (partes.size() == 3 && partes.at(1) == QLatin1String("T"))
            funcoes << partes.at(2);
        else
            outros << linha;
    }
    EXPECT_EQ(funcoes, (QSet<QString>{"DBSync", "Ex_F_ProducaoAutomatizada", "LibExit"}));
    EXPECT_TRUE(outros.isEmpty()) << outros.join(QLatin1Char('\n')).toStdString();
}

// Closes the application-modal window that shows up next and records what it was.
class FechaModal {
public:
    FechaModal()
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto *janela = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!janela)
                return;
            classe = QString::fromLatin1(janela->metaObject()->className());
            nome = janela->objectName();
            if (auto *memo = janela->findChild<QPlainTextEdit *>(QStringLiteral("Memo1")))
                memo1 = memo->toPlainText();
            if (auto *copiar = janela->findChild<QAction *>(QStringLiteral("Copiarinformaestcnicas1")))
                itemCopiar = copiar->text();
            FTimer.stop();
            janela->reject();
        });
        FTimer.start();
    }
    QString classe, nome, memo1, itemCopiar;

private:
    QTimer FTimer;
};

class Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        tavro::AbreSessaoHost(kHost, 1);
    }
    static void TearDownTestSuite()
    {
        {
            QSqlDatabase host = QSqlDatabase::database(kHost, false);
            host.close();
        }
        QSqlDatabase::removeDatabase(kHost);
        delete db;
    }
    static int linhasBDE()
    {
        return db->value(QStringLiteral("SELECT count(*) FROM tavro.tavro_session WHERE name LIKE '*BDE*%'")).toInt();
    }
    static QWidget *tela()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_ProducaoAutomatizada"))
                return w;
        return nullptr;
    }

    static TestDatabase *db;
};

TestDatabase *Plugin::db = nullptr;

// One run of the library's whole life, as a host drives it: the library can only be finished
// once per process.
TEST_F(Plugin, HostDrivesTheLibraryThroughItsEntryPoints)
{
    void *biblioteca = dlopen(TAVRO_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca, nullptr) << dlerror();
    const auto dbSync = reinterpret_cast<FuncaoDBSync>(dlsym(biblioteca, "DBSync"));
    const auto exTela = reinterpret_cast<FuncaoTela>(dlsym(biblioteca, "Ex_F_ProducaoAutomatizada"));
    const auto libExit = reinterpret_cast<FuncaoLibExit>(dlsym(biblioteca, "LibExit"));
    ASSERT_TRUE(dbSync && exTela && libExit);

    {
        Query q(QSqlDatabase::database(kHost), kHost);
        q.prepare(QStringLiteral("INSERT INTO tavro.tavro_session (name, n_value, c_value) VALUES ('*BDE*LANGUAGE', 1, '3')"));
        q.exec();
    }

    // A refused hand-over reaches the host as an exception and consumes nothing.
    try {
        dbSync(nullptr, nullptr, nullptr);
        ADD_FAILURE() << "DBSync without a connection was accepted";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("nenhuma conexão"))) << e.what();
    }
    EXPECT_EQ(linhasBDE(), 1);

    dbSync(nullptr, kHost.toUtf8().constData(), nullptr);
    EXPECT_EQ(linhasBDE(), 0) << "the host's parameters were read and consumed";
    QCoreApplication::processEvents();

    // An error that escaped an event handler, handed over as the host's notify() does.
    {
        FechaModal fecha;
        EXPECT_TRUE(tavro::EntregaExcecaoBiblioteca(std::make_exception_ptr(std::runtime_error("ERROR:  division by zero"))));
        EXPECT_EQ(fecha.classe, QStringLiteral("tavro::ui::TF_Erro"));
        EXPECT_EQ(fecha.memo1, QStringLiteral("Divisão por zero."));
        EXPECT_EQ(fecha.itemCopiar, QStringLiteral("Copy technical information")) << "LANGUAGE=3 is English";
    }

    // Non-modal: the screen stays after the call and frees itself when closed.
    exTela(nullptr, false);
    QPointer<QWidget> naoModal = tela();
    ASSERT_FALSE(naoModal.isNull());
    EXPECT_TRUE(naoModal->isVisible());
    naoModal->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(naoModal.isNull());

    // Modal: the call returns when the screen closes, and the screen is gone.
    {
        FechaModal fecha;
        exTela(nullptr, true);
        EXPECT_EQ(fecha.nome, QStringLiteral("F_ProducaoAutomatizada"));
        EXPECT_EQ(tela(), nullptr);
    }

    libExit();
    libExit();
    EXPECT_FALSE(tavro::EntregaExcecaoBiblioteca(std::make_exception_ptr(std::runtime_error("x"))));
    for (const auto &chamada : std::initializer_list<std::function<void()>>{
             [&] { exTela(nullptr, false); }, [&] { dbSync(nullptr, kHost.toUtf8().constData(), nullptr); }}) {
        try {
            chamada();
            ADD_FAILURE() << "an entry point worked after LibExit";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("LibExit"))) << e.what();
        }
    }
    EXPECT_EQ(tela(), nullptr);
    EXPECT_TRUE(QSqlDatabase::database(kHost, false).isOpen());
    // The library stays loaded: the process may still refer to its code.
}

} // namespace
