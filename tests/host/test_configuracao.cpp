// The settings file reader: one meaning for the station and the database loader.

#include "host/configuracao_banco.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/prctl.h>

namespace {

// Each call replaces the same file, so a case sees nothing of the one before. The default
// permissions are the owner's alone because a file with a password that others can read is
// refused. They are set after closing, whatever the process's mask was.
QString write(const QTemporaryDir &dir, const QByteArray &content,
              QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    const QString path = dir.filePath(QStringLiteral("producao.conf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    f.close();
    QFile::setPermissions(path, permissions);
    return path;
}

TEST(Configuracao, ValuesMeanWhatTheTemplateSays)
{
    const struct {
        const char *line; // in the [database] section
        const char *value;
    } cases[] = {
        {"password=pa,ss,word", "pa,ss,word"},             // commas are plain characters
        {"password=a;b#c", "a;b#c"},                      // comment signs inside a word
        {"password = abc   ; the password", "abc"},        // trailing comment, blanks trimmed
        {"password=abc\t# the password", "abc"},
        {"password=    ; libpq service name", ""},        // an empty value with its comment
        {"password=;abc", ""},                             // a comment sign starting the value
        {"password=\"a ;b #c, \"", "a ;b #c, "},          // quotes keep everything
        {"password = \"x\\\"y\\\\z\\n\" ; comment", "x\"y\\z\\n"}, // \" and \\ only
        {"password=\"unterminated ;c", "\"unterminated"}, // no closing quote: read unquoted
        {"password=", ""},
        {"PassWord = Mixed", "Mixed"},                     // keys without regard to case
        {"password=é ü ç", "é ü ç"},                       // UTF-8
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString path = write(dir, QByteArray("[database]\n") + c.line + "\n");
        // The reader returns keys as section/key in lower case, which is why a line written with
        // PassWord is found here.
        EXPECT_EQ(tavro::LeArquivoConfiguracao(path).value(QStringLiteral("database/password")),
                  QString::fromUtf8(c.value))
            << c.line;
    }
}

TEST(Configuracao, SectionsCommentsAndLineEnds)
{
    QTemporaryDir dir;
    // The text starts with a UTF-8 byte order mark and ends its lines as Windows does. The mark
    // must not hide the comment sign behind it, and no carriage return may stay in a value.
    const QString path = write(dir, "\xEF\xBB\xBF; settings\r\n"
                                    "loose = 1\r\n"
                                    "[ DataBase ]\r\n"
                                    "# user_name = commented\r\n"
                                    "user_name = first\r\n"
                                    "not a setting\r\n"
                                    "user_name = second\r\n"
                                    "[station]\r\n"
                                    "error_sound = /sons/erro.wav ; the sound\r\n");
    const QHash<QString, QString> values = tavro::LeArquivoConfiguracao(path);
    // A setting before the first section has a key without a section part.
    EXPECT_EQ(values.value(QStringLiteral("loose")), QStringLiteral("1"));
    EXPECT_EQ(values.value(QStringLiteral("database/user_name")), QStringLiteral("second")); // the last wins
    EXPECT_EQ(values.value(QStringLiteral("station/error_sound")), QStringLiteral("/sons/erro.wav"));
    // The commented line and the one without an equals sign add no entry, and the repeated
    // user_name counts once.
    EXPECT_EQ(values.size(), 3);
}

TEST(Configuracao, APasswordFileMustBePrivate)
{
    QTemporaryDir dir;
    // The file is found through this environment variable, which belongs to the whole process, so
    // the old value is kept and put back for the tests that follow.
    const QByteArray original = qgetenv("TAVRO_SETTINGS");
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct {
        const char *content;
        QFileDevice::Permissions permissions;
        // Reading rights for the group or for others are enough for a refusal, but only if the
        // file holds a password: the last case is just as open and is accepted.
        bool refused;
    } cases[] = {
        {"[database]\npassword=segredo\n", owner, false},
        {"[database]\npassword=segredo\n", owner | QFileDevice::ReadGroup, true},
        {"[database]\npassword=segredo\n", owner | QFileDevice::ReadOther, true},
        {"[database]\nuser_name=estacao\n", owner | QFileDevice::ReadOther, false},
    };
    for (const auto &c : cases) {
        qputenv("TAVRO_SETTINGS", write(dir, c.content, c.permissions).toUtf8());
        try {
            const tavro::ConfiguracaoBanco config = tavro::ConfiguracaoBanco::carrega();
            EXPECT_FALSE(c.refused) << c.content;
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(c.refused) << e.what();
            // The message may end up on a screen or in a log, so it must not repeat the password.
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("segredo")));
        }
    }
    qputenv("TAVRO_SETTINGS", original);
    // a process that read the password cannot be dumped or attached to by another of its account
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

// No settings file: an error naming the file looked for, never a login left to the environment
// (which would be the administrator's on a server set up by hand).
TEST(Configuracao, AMissingFileIsAnErrorNamingIt)
{
    QTemporaryDir dir;
    const QByteArray original = qgetenv("TAVRO_SETTINGS");
    // The temporary folder is new and empty, so the path is certain not to exist.
    const QString faltando = dir.filePath(QStringLiteral("nao_existe.conf"));
    qputenv("TAVRO_SETTINGS", faltando.toUtf8());
    try {
        (void)tavro::ConfiguracaoBanco::carrega();
        ADD_FAILURE() << "a missing settings file was taken";
    } catch (const std::runtime_error &e) {
        const QString texto = QString::fromUtf8(e.what());
        // Only the beginning is compared: the path must be in the message, and what follows it may
        // change freely.
        EXPECT_TRUE(texto.startsWith(QStringLiteral("O arquivo de configuração %1 não existe").arg(faltando))) << e.what();
    }
    qputenv("TAVRO_SETTINGS", original);
}

TEST(Configuracao, PrinterStatusIsAskedUnlessSwitchedOff)
{
    QTemporaryDir dir;
    const QByteArray original = qgetenv("TAVRO_SETTINGS");
    const struct {
        const char *content;
        // Only off, no and 0 in [station] switch the question off, in upper or lower case. An
        // empty value or the same key in another section leaves it on.
        bool asked;
    } cases[] = {
        {"[station]\nerror_sound=/x.wav\n", true},
        {"[station]\nprinter_status=on\n", true},
        {"[station]\nprinter_status=\n", true},
        {"[station]\nprinter_status=off ; a printer that does not know ~HS\n", false},
        {"[STATION]\nPrinter_Status=No\n", false},
        {"[station]\nprinter_status=0\n", false},
        {"[database]\nprinter_status=off\n", true},
    };
    for (const auto &c : cases) {
        qputenv("TAVRO_SETTINGS", write(dir, c.content).toUtf8());
        EXPECT_EQ(tavro::ConsultaEstadoImpressoraConfigurada(), c.asked) << c.content;
    }
    qputenv("TAVRO_SETTINGS", dir.filePath(QStringLiteral("nao_existe.conf")).toUtf8());
    // A missing file is no error for this setting, unlike for carrega: the printer is asked.
    EXPECT_TRUE(tavro::ConsultaEstadoImpressoraConfigurada());
    qputenv("TAVRO_SETTINGS", original);
}

TEST(Configuracao, TheLinkLimitIsReadAndBecomesTheConnectionOptions)
{
    QTemporaryDir dir;
    const QByteArray original = qgetenv("TAVRO_SETTINGS");
    const struct {
        const char *content;
        // Whole seconds from 0 to 3600 are accepted: 3600 passes, while 3601, -1 and "15s" are
        // refused. An empty value means the default, and the key counts only in [database], so
        // "abc" in [station] does no harm.
        int limit; // -1: the file is refused
    } cases[] = {
        {"[database]\nuser_name=estacao\n", tavro::kLimiteLigacaoPadrao},
        {"[database]\nlink_timeout=\n", tavro::kLimiteLigacaoPadrao},
        {"[database]\nlink_timeout = 30 ; a slow radio link\n", 30},
        {"[DATABASE]\nLink_Timeout=0\n", 0},
        {"[database]\nlink_timeout=3600\n", 3600},
        {"[database]\nlink_timeout=3601\n", -1},
        {"[database]\nlink_timeout=-1\n", -1},
        {"[database]\nlink_timeout=15s\n", -1},
        {"[station]\nlink_timeout=abc\n", tavro::kLimiteLigacaoPadrao},
    };
    for (const auto &c : cases) {
        qputenv("TAVRO_SETTINGS", write(dir, c.content).toUtf8());
        try {
            // No accepted file yields -1, so a file that should have been refused but loads fails
            // this comparison.
            EXPECT_EQ(tavro::ConfiguracaoBanco::carrega().limiteLigacao, c.limit) << c.content;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(c.limit, -1) << c.content;
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("link_timeout"))) << e.what();
        }
    }
    qputenv("TAVRO_SETTINGS", original);

    const struct {
        const char *service;
        int limit;
        // The limit is split in three: 15 gives 5 s idle and two probes 5 s apart. A limit of 1
        // cannot be split, so idle and interval stay at 1, and connect_timeout is raised to 2. A
        // limit of 0 adds no option at all.
        const char *options;
    } opcoes[] = {
        {"", 0, ""},
        {"tavro", 0, "service=tavro"},
        {"", 15, "connect_timeout=15;keepalives=1;keepalives_idle=5;keepalives_interval=5;keepalives_count=2;"
                 "tcp_user_timeout=15000"},
        {"tavro", 1, "service=tavro;connect_timeout=2;keepalives=1;keepalives_idle=1;keepalives_interval=1;"
                     "keepalives_count=2;tcp_user_timeout=1000"},
    };
    for (const auto &o : opcoes)
        EXPECT_EQ(tavro::OpcoesConexao(QString::fromUtf8(o.service), o.limit), QString::fromUtf8(o.options))
            << o.service << " " << o.limit;
}

// The TLS options reach libpq as written, and a value libpq would not know is named at the start
// instead of a connection that quietly goes without the encryption the plant asked for.
TEST(Configuracao, TlsOptionsAreCheckedAndBecomeConnectionOptions)
{
    QTemporaryDir dir;
    const QByteArray original = qgetenv("TAVRO_SETTINGS");
    const struct {
        const char *content;
        // The path is quoted for libpq, with a backslash before each quote and backslash of its
        // own: the value /srv/o'brien \ca.crt becomes '/srv/o\'brien \\ca.crt'. The modes are
        // compared exactly, so verify_full and VERIFY-FULL are both refused.
        const char *options; // null: the file is refused, naming the key
        const char *key;
    } cases[] = {
        {"[database]\nuser_name=estacao\n", "", nullptr},
        {"[database]\nsslmode=verify-full\nsslrootcert=/etc/tavro/ca.crt\nchannel_binding=require\n",
         "sslmode=verify-full;sslrootcert='/etc/tavro/ca.crt';channel_binding=require", nullptr},
        {"[database]\nsslmode = require\n", "sslmode=require", nullptr},
        // quotes and backslashes of a path stay inside its value
        {"[database]\nsslrootcert=\"/srv/o'brien \\\\ca.crt\"\n", "sslrootcert='/srv/o\\'brien \\\\ca.crt'", nullptr},
        {"[database]\nsslmode=verify_full\n", nullptr, "sslmode"},
        {"[database]\nsslmode=VERIFY-FULL\n", nullptr, "sslmode"},
        {"[database]\nchannel_binding=yes\n", nullptr, "channel_binding"},
        // ';' would split the option where the driver reads its options
        {"[database]\nsslrootcert=/tmp/a;sslmode=disable\n", nullptr, "sslrootcert"},
    };
    for (const auto &c : cases) {
        qputenv("TAVRO_SETTINGS", write(dir, c.content).toUtf8());
        try {
            const tavro::ConfiguracaoBanco config = tavro::ConfiguracaoBanco::carrega();
            ASSERT_NE(c.options, nullptr) << c.content;
            // An empty service and a limit of 0 add nothing themselves, so the string holds just
            // the TLS options and can be compared whole.
            EXPECT_EQ(tavro::OpcoesConexao(QString(), 0, config.opcoesSeguranca()), QString::fromUtf8(c.options)) << c.content;
        } catch (const std::runtime_error &e) {
            EXPECT_EQ(c.options, nullptr) << c.content << e.what();
            if (c.key)
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.key))) << e.what();
        }
    }
    qputenv("TAVRO_SETTINGS", original);
}

} // namespace
