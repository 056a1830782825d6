/*
 * Runs table-driven checks over the station's text helpers, the SQL identifier filter and the
 * placeholder rewriter, then checks the private-folder routine against real directories. The text
 * and SQL tests walk an array of inputs with expected results and print the failing input. The
 * environment is the state shared across tests: the station-name test sets ClientName and removes
 * it, and the folder test redirects XDG_RUNTIME_DIR and puts it back on exit.
 */
#include "db/identifiers.h"
#include "db/pg_protocol.h"
#include "db/private_folder.h"
#include "db/u_tavro.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(HexParaTexto, DecodesLittleEndianCodeUnits)
{
    struct Case {
        const char *hex;
        QString expected;
    };
    // Each code unit takes four hex digits, low byte first: "41004200" gives 0x0041 and 0x0042, so
    // "AB". A trailing byte without its partner is dropped, but an invalid digit keeps the length:
    // the five bytes of "4100ZZ4200" still give two units, the second zero.
    const Case cases[] = {
        {"41004200", QStringLiteral("AB")},
        {"410042", QStringLiteral("A")},  // three bytes: one whole code unit
        {"", QString()},
        {"4", QString()},
        {"E300", QStringLiteral("ã")},
        {"e300", QStringLiteral("ã")},
        {"3DD800DE", QString::fromUtf16(u"\U0001F600")}, // surrogate pair kept as two units
        {"4100ZZ4200", QString(QChar(u'A')) + QChar(u'\0')}, // decoding stops; the rest reads as zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(tavro::HexParaTexto(QString::fromLatin1(c.hex)), c.expected) << c.hex;
}

TEST(NomeEstacao, FallsBackToComputerNameForUselessClientNames)
{
    struct Case {
        QString client;
        QString expected;
    };
    // Names are trimmed and upper-cased. The computer name replaces an empty name, one under four
    // characters, the two fixed words, or one holding "?" or the character 0xFF.
    const Case cases[] = {
        {QStringLiteral("balcao"), QStringLiteral("BALCAO")},
        {QStringLiteral("  linha2  "), QStringLiteral("LINHA2")},
        {QStringLiteral("abc"), QStringLiteral("DESOSSA-PC")}, // shorter than 4
        {QString(), QStringLiteral("DESOSSA-PC")},
        {QStringLiteral("Console"), QStringLiteral("DESOSSA-PC")},
        {QStringLiteral("MS Sans Serif"), QStringLiteral("DESOSSA-PC")},
        {QStringLiteral("est?cao"), QStringLiteral("DESOSSA-PC")},
        {QStringLiteral("est") + QChar(0xFF) + QStringLiteral("cao"), QStringLiteral("DESOSSA-PC")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tavro::EscolheNomeEstacao(c.client, QStringLiteral("desossa-pc")), c.expected) << c.client.toStdString();

    // The computer name was read into room for 16 characters.
    EXPECT_EQ(tavro::EscolheNomeEstacao(QString(), QStringLiteral("a-very-long-hostname")), QStringLiteral("A-VERY-LONG-HOS"));
}

TEST(NomeEstacao, ReadsClientNameFromTheEnvironment)
{
    // Three characters is one below the minimum, so this value has to lead to the host name.
    qputenv("ClientName", "abc");
    EXPECT_EQ(tavro::NomeEstacao(), QSysInfo::machineHostName().left(15).toUpper());
    qputenv("ClientName", "posto9");
    EXPECT_EQ(tavro::NomeEstacao(), QStringLiteral("POSTO9"));
    // The environment belongs to the whole process, so a value left here would reach later tests.
    qunsetenv("ClientName");
}

TEST(Identifiers, OnlyPlainOrQualifiedNamesPass)
{
    const char *accepted[] = {"lote_entrada", "tavro_pcp.lote_entrada", "TAVRO_PCP.SQ_NUMERO_CAIXA", "_x1", "a$b"};
    // Between them these cover a second dot, an empty part on either side of the dot, a leading
    // digit, quotes, comment marks, and whitespace including a line break and a trailing alias.
    const char *refused[] = {
        "", " ", "lote entrada", "lote_entrada;", "x; drop table y", "\"quoted\"", "a'b", "1abc",
        "a.b.c", "a.", ".a", "a--b", "a/*b*/", "nextval('x')", "a\nb", "tavro.empresa e",
    };
    for (const char *name : accepted)
        EXPECT_TRUE(tavro::db::isPlainIdentifier(QString::fromLatin1(name))) << name;
    for (const char *name : refused)
        EXPECT_FALSE(tavro::db::isPlainIdentifier(QString::fromLatin1(name))) << name;
}

TEST(Placeholders, EachNamedPlaceholderBecomesItsOwnNumber)
{
    struct Case {
        const char *sql;
        const char *positional;
        QStringList names;
    };
    // A repeated name gets a new number each time, so names[i] belongs to $(i+1). Colons in casts,
    // literals with doubled quotes, quoted identifiers, comments, dollar-quoted bodies and array
    // slices must stay untouched. The adjacent literals in the DO case join into ":=".
    const Case cases[] = {
        {"SELECT :a, :b, :a", "SELECT $1, $2, $3", {":a", ":b", ":a"}},
        {"WHERE x = :id_linha_producao::bigint", "WHERE x = $1::bigint", {":id_linha_producao"}},
        {"SELECT ':nao', \"col:nao\", 'it''s :nao' || :sim", "SELECT ':nao', \"col:nao\", 'it''s :nao' || $1", {":sim"}},
        {"SELECT /*PRG #8214 :nao*/ 1 -- :nao\n, :sim", "SELECT /*PRG #8214 :nao*/ 1 -- :nao\n, $1", {":sim"}},
        {"DO $$BEGIN x :"  "= :nao; END$$; SELECT :sim", "DO $$BEGIN x :"  "= :nao; END$$; SELECT $1", {":sim"}},
        {"SELECT x::text, a[1:2], :Caixa1", "SELECT x::text, a[1:2], $1", {":Caixa1"}},
        {"SELECT 1", "SELECT 1", {}},
    };
    for (const Case &c : cases) {
        const tavro::db::pg::PositionalSql p = tavro::db::pg::toPositional(QString::fromUtf8(c.sql));
        EXPECT_EQ(p.text, QByteArray(c.positional)) << c.sql;
        EXPECT_EQ(p.names, c.names) << c.sql;
    }
}

// The PC is shared: the station's folders are its own. One that another account made, that
// others can write, or that is a link somewhere else is refused with the reason, never used.
TEST(PastasDaEstacao, OnlyAFolderOfItsOwnAccountIsUsed)
{
    const QByteArray antes = qgetenv("XDG_RUNTIME_DIR");
    // Restores the variable from a destructor because a failing ASSERT returns from the test
    // early.
    struct Volta {
        QByteArray valor;
        ~Volta()
        {
            // qgetenv gives an empty array for an unset variable, so empty is restored as unset.
            if (valor.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", valor);
        }
    } volta{antes};

    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.path()));
    // made on first use, for this account only
    const QString pasta = tavro::db::privateFolder(QStringLiteral("ORVALINE"));
    EXPECT_EQ(pasta, base.path() + QStringLiteral("/ORVALINE/"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(pasta).constData(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so none of those
    // may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(tavro::db::privateFolder(QStringLiteral("ORVALINE")), pasta) << "and used again";

    struct Caso {
        const char *nome;
        std::function<bool(const QByteArray &base, const QByteArray &pasta)> prepara;
        QString motivo;
    };
    // The write bits are set by a separate chmod because mkdir's mode is cut by the umask: with
    // 022, asking for 0777 would give 0755.
    std::vector<Caso> casos = {
        {"others can write it", [](const QByteArray &, const QByteArray &p) { return ::mkdir(p, 0700) == 0 && ::chmod(p, 0777) == 0; },
         QStringLiteral("outras contas podem gravar nela")},
        {"a link to another folder",
         [](const QByteArray &b, const QByteArray &p) { return ::mkdir(b + "/outra", 0700) == 0 && ::symlink(b + "/outra", p) == 0; },
         QStringLiteral("atalho")},
        {"a file in its place", [](const QByteArray &, const QByteArray &p) { return QFile(QFile::decodeName(p)).open(QIODevice::WriteOnly); },
         QStringLiteral("não é uma pasta")},
        {"the runtime folder itself open to others",
         [](const QByteArray &b, const QByteArray &) { return ::chmod(b, 0777) == 0; }, QStringLiteral("outras contas podem gravar nela")},
    };
    // handing a folder to another account needs root (the machines the tests run on as root)
    if (::geteuid() == 0)
        casos.push_back({"made by another account first",
                         [](const QByteArray &, const QByteArray &p) { return ::mkdir(p, 0755) == 0 && ::chown(p, 65534, 65534) == 0; },
                         QStringLiteral("pertence a outra conta")});
    // Every case gets a fresh base folder, so nothing prepared for one is found by the next.
    for (const Caso &c : casos) {
        QTemporaryDir outra;
        ASSERT_TRUE(outra.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(outra.path()));
        const QByteArray b = QFile::encodeName(outra.path());
        // A preparation that failed stops the test here, before its result could be mistaken for
        // the routine's answer.
        ASSERT_TRUE(c.prepara(b, b + "/TAVRO")) << c.nome;
        try {
            tavro::db::privateFolder(QStringLiteral("TAVRO"));
            ADD_FAILURE() << c.nome << ": used";
        } catch (const std::runtime_error &e) {
            // The message must name the expected reason, so a refusal on other grounds does not
            // pass.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.motivo)) << c.nome << ": " << e.what();
        }
        ::chmod(b, 0700);
    }
}

} // namespace
