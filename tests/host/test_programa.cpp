// The host program: its report names the station by the library's own rule; it saves the line
// board as a picture.

#include "db/u_tavro.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using tavro::test::TestDatabase;

namespace {

struct Execucao {
    bool terminou = false;
    int codigo = -1;
    QString saida; // standard output and error, as they came
};

// The host program offscreen with `argumentos`, the test's environment plus `variaveis`.
Execucao executaHost(const QStringList &argumentos, const QList<QPair<QString, QString>> &variaveis = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const auto &[nome, valor] : variaveis)
        env.insert(nome, valor);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TAVRO_ERP), argumentos);
    Execucao e;
    e.terminou = p.waitForFinished(60000);
    e.codigo = p.exitCode();
    e.saida = QString::fromUtf8(p.readAll());
    return e;
}

} // namespace

TEST(ProgramaHost, TheReportNamesTheStationAsTheLibraryDoes)
{
    TestDatabase db;
    const struct {
        const char *clientName;
        QString station;
    } cases[] = {
        {"demo01", QStringLiteral("DEMO01")},
        // a console session names no client: the computer's name, as the library takes it
        {"Console", tavro::EscolheNomeEstacao(QStringLiteral("Console"), QSysInfo::machineHostName())},
    };
    for (const auto &c : cases) {
        const Execucao e = executaHost({QStringLiteral("--report")}, {{QStringLiteral("ClientName"), QString::fromLatin1(c.clientName)}});
        ASSERT_TRUE(e.terminou);
        const QString out = e.saida;
        EXPECT_EQ(e.codigo, 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Parâmetros da estação %1:").arg(c.station))) << out.toStdString();
        // the lines by their number, not by their text ("Linha 21" before "Linha 4")
        QList<qint64> linhas;
        bool naLista = false;
        for (const QString &l : out.split(QLatin1Char('\n'))) {
            if (l.startsWith(QStringLiteral("Linhas de produção:"))) {
                naLista = true;
                continue;
            }
            if (naLista && !l.startsWith(QStringLiteral("  ")))
                break;
            if (naLista)
                linhas << l.trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
        }
        EXPECT_GE(linhas.size(), 2) << out.toStdString();
        EXPECT_TRUE(std::is_sorted(linhas.begin(), linhas.end())) << out.toStdString();
    }
}

// --painel opens the line board through the screen's button; with --png the board is saved as a
// picture and the program ends; --png alone is refused.
TEST(ProgramaHost, TheBoardIsSavedAsAPicture)
{
    TestDatabase db;
    const QDate dia = QDate::currentDate().addDays(-2);
    db.exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
                           " data_criacao, mensagem_erro)"
                           " SELECT 17200 + n, 4, CAST(? AS timestamp) + make_interval(secs => n * 20),"
                           "        CASE WHEN n % 3 = 0 THEN 'ERROR_0002: Não leitura de peso na balança'"
                           "             ELSE 'ERROR_0005: Caixa já utilizada' END"
                           "   FROM generate_series(1, 30) AS n"),
            {dia.toString(Qt::ISODate) + QStringLiteral(" 08:00:00")});
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("painel.png"));
    const struct {
        QStringList argumentos;
        int codigo;
        QString saida;
    } casos[] = {
        {{QStringLiteral("--painel"), QStringLiteral("--linha"), QStringLiteral("4"), QStringLiteral("--data"),
          dia.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("--png"), arquivo},
         0, QStringLiteral("Painel salvo em %1").arg(arquivo)},
        {{QStringLiteral("--png"), arquivo}, 1, QStringLiteral("--png: só com --painel.")},
    };
    for (const auto &c : casos) {
        QFile::remove(arquivo);
        const Execucao e = executaHost(c.argumentos, {{QStringLiteral("ClientName"), QStringLiteral("demo01")}});
        ASSERT_TRUE(e.terminou);
        const QString out = e.saida;
        EXPECT_EQ(e.codigo, c.codigo) << out.toStdString();
        EXPECT_TRUE(out.contains(c.saida)) << out.toStdString();
        QFile png(arquivo);
        EXPECT_EQ(png.open(QIODevice::ReadOnly) && png.read(4) == QByteArray("\x89PNG", 4), c.codigo == 0);
    }
}

// --sem-tela runs one line's cycle by the station's core alone: without a line, on the pseudo-line
// of every line, or on a line that is not an active automated one, it ends at once with exit 1.
TEST(ProgramaHost, TheCoreAloneRunsOnlyALineThisStationMayRun)
{
    TestDatabase db;
    const struct {
        QStringList argumentos;
        QString saida;
    } casos[] = {
        {{QStringLiteral("--sem-tela")}, QStringLiteral("--sem-tela: informe a linha com --linha ID")},
        {{QStringLiteral("--sem-tela"), QStringLiteral("--linha"), QStringLiteral("0")},
         QStringLiteral("--sem-tela: informe a linha com --linha ID")},
        {{QStringLiteral("--sem-tela"), QStringLiteral("--linha"), QStringLiteral("987654")},
         QStringLiteral("A linha 987654 não é uma linha automatizada ativa que esta estação possa executar.")},
    };
    for (const auto &c : casos) {
        const Execucao e = executaHost(c.argumentos, {{QStringLiteral("ClientName"), QStringLiteral("demo01")}});
        ASSERT_TRUE(e.terminou);
        const QString out = e.saida;
        EXPECT_EQ(e.codigo, 1) << out.toStdString();
        EXPECT_TRUE(out.contains(c.saida)) << out.toStdString();
    }
}

// A number option that is not a number, or out of its range, ends the program at once with a
// message naming it: taken as 0 it changed the run without a word (--caixas abc ran without end,
// --idioma 9 ran in Portuguese).
TEST(ProgramaHost, BadNumberOptionsAreRefused)
{
    const struct {
        QStringList argumentos;
        QString saida;
    } casos[] = {
        {{QStringLiteral("--idioma"), QStringLiteral("9")}, QStringLiteral("--idioma: informe 1 (português), 2 (espanhol) ou 3 (inglês).")},
        {{QStringLiteral("--idioma"), QStringLiteral("en")}, QStringLiteral("--idioma: informe 1")},
        {{QStringLiteral("--caixas"), QStringLiteral("abc")}, QStringLiteral("--caixas: informe quantas caixas (0: sem limite).")},
        {{QStringLiteral("--caixas"), QStringLiteral("-2")}, QStringLiteral("--caixas: informe quantas caixas")},
        {{QStringLiteral("--tempo-maximo"), QStringLiteral("1h")}, QStringLiteral("--tempo-maximo: informe os segundos (0: sem limite).")},
        {{QStringLiteral("--empresa"), QStringLiteral("0")}, QStringLiteral("--empresa: informe o número da empresa.")},
    };
    for (const auto &c : casos) {
        const Execucao e = executaHost(c.argumentos, {});
        ASSERT_TRUE(e.terminou);
        const QString out = e.saida;
        EXPECT_EQ(e.codigo, 1) << c.argumentos.join(QLatin1Char(' ')).toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(c.saida)) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Parâmetros da estação"))) << "nothing ran";
    }
}

// A login the server refuses, or one the station refuses (no settings file to name it, the
// server's superuser, the database's owner), is said in the plant's words, naming the setting to
// check, with the server's own text below it when there is one.
TEST(ProgramaHost, ARefusedLoginNamesTheSettingToCheck)
{
    TestDatabase db;
    QFile original(qEnvironmentVariable("TAVRO_SETTINGS"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly)) << original.fileName().toStdString();
    const QString texto = QString::fromUtf8(original.readAll());
    QTemporaryDir pasta;
    // an account that owns the test's database, with a password the settings file gives
    db.exec(QStringLiteral("DROP ROLE IF EXISTS tavro_dono_teste"));
    db.exec(QStringLiteral("CREATE ROLE tavro_dono_teste LOGIN PASSWORD 'dono-teste-1'"));
    db.exec(QStringLiteral("GRANT tavro_user TO tavro_dono_teste"));
    db.exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO tavro_dono_teste").arg(db.name()));
    struct Devolve {
        TestDatabase &db;
        ~Devolve()
        {
            db.exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO CURRENT_USER").arg(db.name()));
            db.exec(QStringLiteral("DROP ROLE IF EXISTS tavro_dono_teste"));
        }
    } devolve{db};
    const QRegularExpression conta(QStringLiteral("(?m)^user_name=.*$"));
    const QRegularExpression senha(QStringLiteral("(?m)^password=.*$"));
    const struct {
        const char *caso;
        std::function<QString(QString)> arquivo; // the settings file's text; empty: no file
        QString explicacao, servidor;
    } casos[] = {
        {"a wrong password", [](QString t) { return t.replace(QStringLiteral("password="), QStringLiteral("password=errada\n#")); },
         QStringLiteral("O servidor recusou a senha do usuário"), QStringLiteral("password authentication failed")},
        {"a database the server does not have",
         [](QString t) { return t.replace(QStringLiteral("[database]"), QStringLiteral("[database]\ndatabase=nao_existe_aqui")); },
         QStringLiteral("O banco de dados \"nao_existe_aqui\" não existe no servidor: confira database no arquivo de "
                        "configuração"),
         QStringLiteral("does not exist")},
        // the environment alone would log in as the server's administrator
        {"no settings file", nullptr, QStringLiteral("não existe: a estação não sabe com que conta entrar no banco de dados"),
         QString()},
        {"the server's superuser",
         [&](QString t) { return t.replace(conta, QStringLiteral("user_name=postgres")).replace(senha, QString()); },
         QStringLiteral("A estação não entra no banco de dados com a conta \"postgres\": ela é superusuário do servidor de "
                        "banco de dados"),
         QString()},
        {"the database's owner",
         [&](QString t) {
             return t.replace(conta, QStringLiteral("user_name=tavro_dono_teste")).replace(senha, QStringLiteral("password=dono-teste-1"));
         },
         QStringLiteral("A estação não entra no banco de dados com a conta \"tavro_dono_teste\": ela é a dona do banco de "
                        "dados \"%1\"").arg(db.name()),
         QString()},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const QString arquivo = pasta.filePath(QString::fromLatin1(c.caso).replace(QLatin1Char(' '), QLatin1Char('_')));
        if (c.arquivo) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(c.arquivo(texto).toUtf8());
        }
        const Execucao e = executaHost({QStringLiteral("--report")}, {{QStringLiteral("TAVRO_SETTINGS"), arquivo}});
        ASSERT_TRUE(e.terminou);
        const QString out = e.saida;
        EXPECT_EQ(e.codigo, 1) << out.toStdString();
        EXPECT_TRUE(out.contains(c.explicacao)) << out.toStdString();
        EXPECT_TRUE(out.contains(arquivo)) << "the file to change is named: " << out.toStdString();
        if (!c.servidor.isEmpty())
            EXPECT_TRUE(out.contains(c.servidor)) << "the server's own text stays: " << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Parâmetros da estação"))) << "nothing ran";
    }
}
