// The station's log on its own: what a line says, the rotation (also with two writers of one
// file), and the folders and files it refuses on a shared PC.

#include "log/station_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavro::logging;

namespace {

QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modo(const QString &caminho)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(caminho).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A path of another account: as root, a folder of ours given to "nobody"; otherwise the root
// folder, which is root's.
QString deOutraConta(const QString &caminho)
{
    if (::geteuid() != 0)
        return QStringLiteral("/");
    QDir().mkpath(caminho);
    EXPECT_EQ(::chown(QFile::encodeName(caminho).constData(), 65534, 65534), 0);
    return caminho;
}

class VariavelAmbiente {
public:
    VariavelAmbiente(const char *nome, const QByteArray &valor)
        : FNome(nome)
        , FAntes(qgetenv(nome))
        , FHavia(qEnvironmentVariableIsSet(nome))
    {
        qputenv(nome, valor);
    }
    ~VariavelAmbiente()
    {
        if (FHavia)
            qputenv(FNome, FAntes);
        else
            qunsetenv(FNome);
    }

private:
    const char *FNome;
    QByteArray FAntes;
    bool FHavia;
};

} // namespace

TEST(StationLog, EveryLineSaysWhenWhichStationWhichLineAndWhichCategory)
{
    const QDateTime quando(QDate(2026, 3, 5), QTime(14, 3, 12, 345), QTimeZone(-3 * 3600));
    const struct {
        const char *caso;
        QString estacao;
        qint64 linha;
        QtMsgType tipo;
        QString texto;
        bool journal;
        QByteArray esperado;
    } casos[] = {
        {"file line", QStringLiteral("DEMO01"), 4, QtWarningMsg, QStringLiteral("banco de dados inacessível"), false,
         "2026-03-05T14:03:12.345-03:00 estacao=DEMO01 linha=4 station.production warning: banco de dados inacessível\n"},
        {"no line chosen", QStringLiteral("DEMO01"), -1, QtInfoMsg, QStringLiteral("início"), false,
         "2026-03-05T14:03:12.345-03:00 estacao=DEMO01 linha=- station.production info: início\n"},
        // each line of a message gets the header: a line never starts without one
        {"two lines", QStringLiteral("DEMO01"), 21, QtCriticalMsg, QStringLiteral("falha\r\nsegunda"), false,
         "2026-03-05T14:03:12.345-03:00 estacao=DEMO01 linha=21 station.production critical: falha\n"
         "2026-03-05T14:03:12.345-03:00 estacao=DEMO01 linha=21 station.production critical: segunda\n"},
        // bytes of a device or a controller cannot move the cursor or end the line
        {"control bytes", QStringLiteral("DEMO01"), 4, QtInfoMsg, QStringLiteral("a\rb\x1b[2Jc\x7f\td"), false,
         "2026-03-05T14:03:12.345-03:00 estacao=DEMO01 linha=4 station.production info: a\\x0db\\x1b[2Jc\\x7f\td\n"},
        // a name with blanks stays one word of the header
        {"station with blanks", QStringLiteral("PC DA LINHA"), 4, QtDebugMsg, QStringLiteral("x"), false,
         "2026-03-05T14:03:12.345-03:00 estacao=PC_DA_LINHA linha=4 station.production debug: x\n"},
        {"journal warning", QStringLiteral("LINHA21"), 21, QtWarningMsg, QStringLiteral("x"), true,
         "<4>estacao=LINHA21 linha=21 station.production warning: x\n"},
        {"journal critical, two lines", QStringLiteral("LINHA21"), 21, QtCriticalMsg, QStringLiteral("x\ny"), true,
         "<3>estacao=LINHA21 linha=21 station.production critical: x\n"
         "<3>estacao=LINHA21 linha=21 station.production critical: y\n"},
        {"journal info", QStringLiteral("LINHA21"), -1, QtInfoMsg, QStringLiteral("x"), true,
         "<6>estacao=LINHA21 linha=- station.production info: x\n"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(formatLogLines(quando, c.estacao, c.linha, "station.production", c.tipo, c.texto, c.journal), c.esperado)
            << c.caso;
}

// Lines of 100 bytes into files of 1000: three files are kept, none larger than its size, and
// what they hold is the newest lines, in order, none lost between them.
TEST(StationLog, RotationKeepsTheNewestFilesUpToTheirSize)
{
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath(QStringLiteral("DEMO01.log"));
    RotatingLogFile arquivo(caminho, 1000, 3);
    arquivo.open();
    for (int n = 0; n < 100; ++n)
        ASSERT_TRUE(arquivo.write(QByteArray::number(n).rightJustified(99, '.') + '\n'));

    QStringList arquivos = QDir(pasta.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(arquivos, (QStringList{QStringLiteral("DEMO01.log"), QStringLiteral("DEMO01.log.1"),
                                     QStringLiteral("DEMO01.log.2")}));
    QByteArray juntos;
    for (const QString &nome : {caminho + QStringLiteral(".2"), caminho + QStringLiteral(".1"), caminho}) {
        const QByteArray conteudo = lerArquivo(nome);
        EXPECT_LE(conteudo.size(), 1000) << nome.toStdString();
        EXPECT_EQ(modo(nome), 0600u) << nome.toStdString();
        juntos += conteudo;
    }
    const QList<QByteArray> linhas = juntos.trimmed().split('\n');
    ASSERT_EQ(linhas.size(), 30);
    for (int i = 0; i < linhas.size(); ++i)
        EXPECT_EQ(linhas.at(i).mid(linhas.at(i).lastIndexOf('.') + 1).toInt(), 70 + i) << linhas.at(i).toStdString();
}

// Two writers of one file, as two processes of one station (each its own open file, as another
// process would have): the one that rotates renames, the other follows it to the new file, and
// no line is written into a file after it was rotated away twice.
TEST(StationLog, TwoWritersOfOneFileFollowEachOthersRotation)
{
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath(QStringLiteral("DEMO01.log"));
    RotatingLogFile a(caminho, 1000, 4);
    RotatingLogFile b(caminho, 1000, 4);
    a.open();
    b.open();
    for (int n = 0; n < 40; ++n) {
        ASSERT_TRUE(a.write("a" + QByteArray::number(n).rightJustified(98, '.') + '\n'));
        ASSERT_TRUE(b.write("b" + QByteArray::number(n).rightJustified(98, '.') + '\n'));
    }
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files).size(), 4);
    // each file holds at most one line past its size (a follower's last line into the renamed one)
    for (const QString &nome : QDir(pasta.path()).entryList(QDir::Files))
        EXPECT_LE(lerArquivo(pasta.filePath(nome)).size(), 1100) << nome.toStdString();
    const QByteArray atual = lerArquivo(caminho);
    EXPECT_TRUE(atual.contains("a" + QByteArray::number(39).rightJustified(98, '.')));
    EXPECT_TRUE(atual.contains("b" + QByteArray::number(39).rightJustified(98, '.')));
}

TEST(StationLog, TheFileAndItsFolderAreTheAccountsOwnOnly)
{
    QTemporaryDir base;
    const VariavelAmbiente log("TAVRO_LOG", QFile::encodeName(base.filePath(QStringLiteral("log"))));
    const QString pasta = logFolder();
    EXPECT_EQ(pasta, base.filePath(QStringLiteral("log/")));
    EXPECT_EQ(modo(base.filePath(QStringLiteral("log"))), 0700u);

    // a file others could read is narrowed to the account
    const QString caminho = pasta + logFileName(QStringLiteral("DEMO/01 x"));
    EXPECT_EQ(caminho, pasta + QStringLiteral("DEMO_01_x.log"));
    QFile antigo(caminho);
    ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
    antigo.close();
    ::chmod(QFile::encodeName(caminho).constData(), 0644);
    RotatingLogFile arquivo(caminho);
    arquivo.open();
    EXPECT_EQ(modo(caminho), 0600u);
}

// Whatever makes the folder or the file unfit is refused with its reason, before a byte is
// written.
TEST(StationLog, AFolderOrFileNotTheAccountsOwnIsRefused)
{
    QTemporaryDir base;
    QFile alvo(base.filePath(QStringLiteral("segredo")));
    ASSERT_TRUE(alvo.open(QIODevice::WriteOnly));
    alvo.write("nada\n");
    alvo.close();

    // folders
    ASSERT_TRUE(QFile::link(base.path(), base.filePath(QStringLiteral("pasta_link"))));
    QDir().mkpath(base.filePath(QStringLiteral("aberta")));
    ::chmod(QFile::encodeName(base.filePath(QStringLiteral("aberta"))).constData(), 0777);
    const struct {
        const char *caso;
        QString pasta;
        QString motivo;
    } pastas[] = {
        {"a link", base.filePath(QStringLiteral("pasta_link")), QStringLiteral("link")},
        {"another account's", deOutraConta(base.filePath(QStringLiteral("alheia"))), QStringLiteral("pertence a outra conta")},
        {"writable by others", base.filePath(QStringLiteral("aberta")), QStringLiteral("outras contas podem gravar")},
    };
    for (const auto &c : pastas) {
        const VariavelAmbiente log("TAVRO_LOG", QFile::encodeName(c.pasta));
        try {
            logFolder();
            ADD_FAILURE() << c.caso << ": accepted";
        } catch (const std::runtime_error &e) {
            const QString texto = QString::fromUtf8(e.what());
            EXPECT_TRUE(texto.contains(c.motivo) && texto.contains(QStringLiteral("não é segura"))) << c.caso << ": " << e.what();
        }
    }

    // files, in a folder that is fine
    QDir().mkpath(base.filePath(QStringLiteral("log")));
    ::chmod(QFile::encodeName(base.filePath(QStringLiteral("log"))).constData(), 0700);
    ASSERT_TRUE(QFile::link(alvo.fileName(), base.filePath(QStringLiteral("log/link.log"))));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("nao_existe")), base.filePath(QStringLiteral("log/pendente.log"))));
    QDir().mkpath(base.filePath(QStringLiteral("log/pasta.log")));
    struct Caso {
        const char *caso;
        QString arquivo;
        QString motivo;
    };
    QList<Caso> arquivos = {
        {"a link to a file", base.filePath(QStringLiteral("log/link.log")), QStringLiteral("link")},
        {"a link to nothing (it would be created where it points)", base.filePath(QStringLiteral("log/pendente.log")),
         QStringLiteral("link")},
        {"a folder", base.filePath(QStringLiteral("log/pasta.log")), QString()},
    };
    if (::geteuid() == 0) {
        // only root can give a file away
        const QString alheio = base.filePath(QStringLiteral("log/alheio.log"));
        QFile f(alheio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(alheio).constData(), 65534, 65534), 0);
        arquivos << Caso{"another account's", alheio, QStringLiteral("pertence a outra conta")};
    }
    for (const Caso &c : arquivos) {
        RotatingLogFile arquivo(c.arquivo);
        try {
            arquivo.open();
            ADD_FAILURE() << c.caso << ": accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.motivo)) << c.caso << ": " << e.what();
        }
    }
    EXPECT_EQ(lerArquivo(alvo.fileName()), QByteArray("nada\n")) << "the link's target is untouched";
    EXPECT_FALSE(QFile::exists(base.filePath(QStringLiteral("nao_existe"))));
}

TEST(StationLog, TheJournalIsStandardErrorOnlyWhenJournalStreamNamesIt)
{
    struct stat st {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &st), 0);
    const QByteArray meu = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    const struct {
        QByteArray valor;
        bool journal;
    } casos[] = {
        {meu, true},
        // a service whose standard error was sent elsewhere keeps the variable of its start
        {QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino) + 1), false},
        {"", false},
        {"lixo", false},
    };
    for (const auto &c : casos) {
        const VariavelAmbiente journal("JOURNAL_STREAM", c.valor);
        EXPECT_EQ(stderrIsJournal(), c.journal) << c.valor.toStdString();
    }
}

// Installed, the log takes every message of the process, with the line the station names last,
// and the host program's own lines.
TEST(StationLog, InstalledItTakesEveryMessageOfTheProcess)
{
    QTemporaryDir base;
    const VariavelAmbiente log("TAVRO_LOG", QFile::encodeName(base.filePath(QStringLiteral("log"))));
    const VariavelAmbiente journal("JOURNAL_STREAM", "");
    const LogInstallation instalacao = installStationLog(QStringLiteral("DEMO01"));
    ASSERT_EQ(instalacao.target, LogTarget::File) << instalacao.error.toStdString();
    EXPECT_TRUE(instalacao.now);
    EXPECT_EQ(instalacao.file, base.filePath(QStringLiteral("log/DEMO01.log")));
    EXPECT_FALSE(installStationLog(QStringLiteral("OUTRA")).now) << "one log per process";

    qWarning("sem categoria");
    setLogLine(4);
    const QLoggingCategory categoria("station.teste");
    qCInfo(categoria, "com a linha");
    setLogLine(-1);
    logOwnLine(QtInfoMsg, "station.erp", QStringLiteral("do programa"));

    const QStringList linhas = QString::fromUtf8(lerArquivo(instalacao.file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString hora = QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");
    const QStringList esperadas = {
        hora + QStringLiteral("estacao=DEMO01 linha=- default warning: sem categoria$"),
        hora + QStringLiteral("estacao=DEMO01 linha=4 station.teste info: com a linha$"),
        hora + QStringLiteral("estacao=DEMO01 linha=- station.erp info: do programa$"),
    };
    ASSERT_EQ(linhas.size(), esperadas.size()) << linhas.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < linhas.size(); ++i)
        EXPECT_TRUE(QRegularExpression(esperadas.at(i)).match(linhas.at(i)).hasMatch()) << linhas.at(i).toStdString();
}
