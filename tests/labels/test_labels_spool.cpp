// The spooler and the default printer through a real CUPS: the suite starts a private cupsd on a
// socket of its own under the build folder, with a raw queue whose device is the printer
// simulator, and stops it at the end. Works as root and as an unprivileged user.

#include "label_db_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

using namespace tavro::labels;
using tavro::test::LabelDatabaseTest;
using tavro::test::PrinterSimulator;
using tavro::test::waitUntil;

namespace {

// A private CUPS scheduler: its own configuration, spool, state and log folders and its own
// socket, so it neither needs nor touches the machine's CUPS.
class PrivateCups {
public:
    // The order matters: folders, configuration, environment, then the daemon, because cupsd and
    // the CUPS tools inherit this process's environment when they start. If a step throws, the
    // destructor does not run, but the QProcess member still kills a daemon that is already up.
    PrivateCups()
    {
        QString base = qEnvironmentVariable("TAVRO_BUILD_DIR");
        if (base.isEmpty() || !QFileInfo(base).isWritable())
            base = QDir::tempPath();
        // The process id keeps test programs running at the same time apart; leftovers of an
        // earlier process with the same id are removed first.
        FRoot = QStringLiteral("%1/labels-cups-%2").arg(base).arg(::getpid());
        QDir(FRoot).removeRecursively();
        for (const char *sub : {"etc", "spool", "cache", "state", "tmp", "log", "run", "home"}) {
            if (!QDir().mkpath(FRoot + QLatin1Char('/') + QLatin1String(sub)))
                throw std::runtime_error("cannot create the CUPS folders");
        }
        FSocket = FRoot + QStringLiteral("/run/cups.sock");
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                             "</Policy>\n")
                  .arg(FSocket));
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                             "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                             "PageLog %1/log/page_log\nPrintcap %1/etc/printcap\nServerBin /usr/lib/cups\n"
                             "DataDir /usr/share/cups\n")
                  .arg(FRoot));

        // Everything this process asks CUPS from now on goes to this scheduler; the user's own
        // default printer settings are out of the way.
        qputenv("CUPS_SERVER", QFile::encodeName(FSocket));
        qputenv("HOME", QFile::encodeName(FRoot + QStringLiteral("/home")));
        // The CUPS tools look at LPDEST and PRINTER before the server's default, so either one
        // would hide the default queue that addRawQueue sets.
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");

        FDaemon.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        // -f keeps cupsd in the foreground. Without it the started process would fork and exit,
        // FDaemon would read as NotRunning, and the destructor would have no daemon to stop.
        FDaemon.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), FRoot + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), FRoot + QStringLiteral("/cups-files.conf")});
        FDaemon.setProcessChannelMode(QProcess::ForwardedChannels);
        FDaemon.start();
        if (!FDaemon.waitForStarted(10000))
            throw std::runtime_error("cupsd did not start");
        // A started process may not answer on its socket yet, so lpstat is asked until it reports
        // the scheduler. The wait also ends when the daemon exits, which is why the state is
        // checked again below.
        const bool running = waitUntil([this] {
            return FDaemon.state() == QProcess::NotRunning || run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                                                                      .contains(QStringLiteral("scheduler is running"));
        }, std::chrono::seconds(30));
        if (!running || FDaemon.state() == QProcess::NotRunning)
            throw std::runtime_error(("cupsd is not running: " + log()).toStdString());
    }

    ~PrivateCups()
    {
        // The daemon has to be gone before its folder is removed, since it may still write there
        // while shutting down.
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(10000)) {
            FDaemon.kill();
            FDaemon.waitForFinished(5000);
        }
        qunsetenv("CUPS_SERVER");
        QDir(FRoot).removeRecursively();
    }

    // A raw queue whose device is a raw TCP printer.
    void addRawQueue(const QString &name, int port, bool isDefault)
    {
        // -E has to come after -p, where it enables the queue and makes it accept jobs; before it,
        // lpadmin reads it as a request for encryption. The raw model skips the filters, which the
        // byte comparisons in the tests rely on.
        run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                        QStringLiteral("socket://127.0.0.1:%1").arg(port), QStringLiteral("-m"),
                                        QStringLiteral("raw")});
        if (isDefault)
            run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
    }
    void removeQueue(const QString &name) { run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}); }

    // Blocks for up to 30 seconds and returns standard output and error together, without the exit
    // code. A program that cannot start yields an empty string, which the wait in the constructor
    // takes as not ready yet.
    QString run(const QString &program, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAll());
    }

    QString log() const
    {
        QFile f(FRoot + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    QString root() const { return FRoot; }

private:
    void write(const QString &name, const QString &text)
    {
        QFile f(FRoot + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write the CUPS configuration");
    }

    QString FRoot;
    QString FSocket;
    QProcess FDaemon;
};

// The scheduler and both simulators are static and serve the whole suite, while googletest builds
// a new fixture object per test, so folder, label and messages start fresh.
class Spooler : public LabelDatabaseTest {
protected:
    static void SetUpTestSuite()
    {
        LabelDatabaseTest::SetUpTestSuite();
        // jobsSeen counts into printer->jobs(), so it goes back to zero together with a new
        // simulator.
        jobsSeen = 0;
        printer = new PrinterSimulator();
        down = new PrinterSimulator({QStringLiteral("--mode"), QStringLiteral("refuse")});
        // The simulators come up first because the queues need their ports.
        cups = new PrivateCups();
        cups->addRawQueue(QStringLiteral("etiquetas"), printer->port(), true);
        cups->addRawQueue(QStringLiteral("desligada"), down->port(), false);
    }
    static void TearDownTestSuite()
    {
        // The scheduler stops before the printers its queues point to.
        delete cups;
        delete down;
        delete printer;
        LabelDatabaseTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        LabelDatabaseTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        label = folder.path() + QStringLiteral("/etiqueta_1");
        // Leaving SetUp destroys f, which flushes and closes the label before a test passes its
        // path on.
        QFile f(label);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kLabel);
    }

    int spool(const QString &file, const QString &queue = QString())
    {
        return ImprimeSpool(file, queue, [this](const QString &m) { messages.append(m); });
    }

    // Jobs reach the printer asynchronously, through the scheduler and its backend.
    static QByteArray nextJob()
    {
        // The third call waits until the simulator holds 3 jobs and returns the one at index 2. A
        // job sent to this printer therefore needs its own call, in order, or later tests read the
        // wrong one. On a timeout the CUPS log comes back in place of the job, so the failed
        // comparison shows it.
        const int want = ++jobsSeen;
        if (!printer->waitForJobs(want, std::chrono::seconds(60)))
            return QByteArray("<no job>: ") + cups->log().toUtf8();
        return printer->jobs().at(want - 1);
    }

    // The literal is split after \xE7 because the a that follows is a hex digit and would join the
    // escape. E7 followed by a letter is not valid UTF-8, so a re-encoding on the way would show.
    static inline const QByteArray kLabel = QByteArray("^XA\r\n^FDPe\xE7" "as^FS\r\n^XZ\r\n");
    static inline PrinterSimulator *printer = nullptr;
    static inline PrinterSimulator *down = nullptr;
    static inline PrivateCups *cups = nullptr;
    static inline int jobsSeen = 0;
    QTemporaryDir folder;
    QString label;
    QStringList messages;
};

} // namespace

TEST_F(Spooler, TheSpoolerGetsTheLabelFileUnchanged)
{
    EXPECT_EQ(spool(label), 0);
    EXPECT_EQ(nextJob(), kLabel);
    EXPECT_EQ(spool(label, QStringLiteral("etiquetas")), 0);
    EXPECT_EQ(nextJob(), kLabel);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // a printer that is down: the job is queued and the station does not wait for it
    QElapsedTimer clock;
    clock.start();
    // This job goes to the other simulator, so nextJob is not called for it and jobsSeen keeps its
    // value.
    EXPECT_EQ(spool(label, QStringLiteral("desligada")), 0);
    EXPECT_LT(clock.elapsed(), 30000);
}

TEST_F(Spooler, TheDefaultPrinterTakesPortTextAndDirectText)
{
    // On this route the label's inner line breaks disappear and one CRLF closes the text, while ç
    // stays the single byte E7. The text sent directly further down arrives as UTF-8 instead.
    EXPECT_EQ(ImprimePorta(label, QStringLiteral("TSPRN"), [this](const QString &m) { messages.append(m); }), 0);
    EXPECT_EQ(nextJob(), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));
    EXPECT_EQ(ImprimePorta(label, QStringLiteral("PRN"), [this](const QString &m) { messages.append(m); }), 0);
    EXPECT_EQ(nextJob(), QByteArray("^XA^FDPe\xE7" "as^FS^XZ\r\n"));
    EnviaImpressoraPorta(QStringLiteral("^FDΩμέγα^FS"), QStringLiteral("TSPRN"));
    EXPECT_EQ(nextJob(), QStringLiteral("^FDΩμέγα^FS\r\n").toUtf8());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(Spooler, FailuresOfTheSpoolerRoute)
{
    const QString semPadrao = QStringLiteral(
        "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
        "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!");
    // An unknown queue name gives the same message as a station without a default printer.
    EXPECT_NE(spool(label, QStringLiteral("nao_existe")), 0);
    EXPECT_EQ(messages, QStringList{semPadrao});

    messages.clear();
    const int code = spool(folder.path() + QStringLiteral("/nao_existe"));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Problemas ao transferir dados da impressão para fila de "
                                                   "Impressão!\r\rCódigo Técnico do Erro => 2")});
}

TEST_F(Spooler, FieldLayoutJobsThroughTheSpooler)
{
    // two registers over two rows reach the spooler as four lines
    layout(9401, QStringLiteral("SELECT * FROM (VALUES ('a', 1), ('b', 2)) v(\"L\", \"N\") ORDER BY 1"));
    const int r1 = registro(9401, 1, 0);
    const int r2 = registro(9401, 2, 0);
    campo(r1, 1, QStringLiteral("C"), QStringLiteral("R1:"));
    campo(r1, 2, QStringLiteral("V"), QStringLiteral("L"));
    campo(r2, 1, QStringLiteral("C"), QStringLiteral("R2:"));
    // In PostgreSQL patterns FM drops the blank kept for a sign; with that blank the line would
    // read R2: 1.
    campo(r2, 2, QStringLiteral("V"), QStringLiteral("N"), QStringLiteral("FM0"));
    TEtiqueta e = job(9401, QString());
    e.usaSpoolImpressora = true;
    auto c = run(e);
    EXPECT_TRUE(c->EtiquetaImpressa());
    // Data rows are the outer loop and registers the inner one: row a gives R1:a and R2:1, then
    // row b follows.
    EXPECT_EQ(nextJob(), QByteArray("R1:a\r\nR2:1\r\nR1:b\r\nR2:2\r\n"));

    // a layout without fields: one empty line per data row
    layout(9402, QStringLiteral("SELECT generate_series(1, 3) AS \"N\""));
    e.idLayoutImpressao = 9402;
    c = run(e);
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_EQ(nextJob(), QByteArray("\r\n\r\n\r\n"));

    // a label with no data: the spooler reports the missing file as well
    layout(9403, QStringLiteral("SELECT 1 AS \"N\" WHERE false"));
    campo(registro(9403, 1, 0), 1, QStringLiteral("C"), QStringLiteral("x"));
    e.idLayoutImpressao = 9403;
    c = run(e);
    EXPECT_FALSE(c->EtiquetaImpressa());
    ASSERT_EQ(capture->messages.size(), 2) << capture->messageTexts().join('|').toStdString();
    EXPECT_TRUE(capture->messages.at(0).text.startsWith(QStringLiteral("Etiqueta não impressa")));
    EXPECT_TRUE(capture->messages.at(1).text.startsWith(
        QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!")));
    EXPECT_EQ(capture->messages.at(1).fontSize, 9);
}

TEST_F(Spooler, NoDefaultPrinter)
{
    // the default queue goes for this test, and comes back at its end
    cups->removeQueue(QStringLiteral("etiquetas"));
    // A destructor restores the queue because a failing ASSERT_EQ leaves the test by return, and
    // other tests of the suite need the default back.
    struct Restaura {
        ~Restaura() { cups->addRawQueue(QStringLiteral("etiquetas"), printer->port(), true); }
    } restaura;
    // The queue desligada still exists, but it is not the default and must not be used in its
    // place.
    const int code = spool(label);
    EXPECT_NE(code, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).startsWith(QStringLiteral("Impressora Padrão não localizada !")));

    messages.clear();
    EXPECT_EQ(ImprimePorta(label, QStringLiteral("TSPRN"), [this](const QString &m) { messages.append(m); }), 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Problemas ao abrir a porta TSPRN da impressora !")});
}
