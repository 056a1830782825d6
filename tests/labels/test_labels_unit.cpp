// Label rendering pieces that need no database and no printer: the job record, parameter lists
// and values, template merging, field expressions, register lines and label file names.

#include "labels/campo_layout.h"
#include "labels/erros.h"
#include "labels/etiqueta.h"
#include "labels/etiqueta_zpl.h"
#include "labels/impressora.h"
#include "labels/parametros_etiqueta.h"
#include "labels/parametros_layout.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tavro::labels;

namespace {

// Column order and repeated names are kept as given. The field type comes from the value, so a
// typed null makes a typed column holding null; the expressions MontaCampoLayout builds depend on
// that type.
QSqlRecord record(std::initializer_list<std::pair<const char *, QVariant>> columns)
{
    QSqlRecord r;
    for (const auto &[name, value] : columns) {
        QSqlField f(QString::fromLatin1(name), value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}

// Two bytes per UTF-16 unit, in the byte order of the machine: on a little-endian one A (U+0041)
// becomes 4100. The UNICODE placeholders and columns take their values in this form.
QString hexUtf16(const QString &text)
{
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

} // namespace

TEST(LabelRecord, ABlankJobIsZeroFalseNullAndEmpty)
{
    const TEtiqueta e;
    EXPECT_TRUE(e.BarraProgressao.isNull());
    EXPECT_TRUE(e.Q_ParametrosAdicionais.isNull());
    EXPECT_FALSE(e.imprimeTesteira || e.usaSpoolImpressora || e.validaTesteira || e.geraLoteEntrada);
    EXPECT_EQ(e.qtdEtiquetas, 0);
    EXPECT_EQ(e.pesoLiquido, 0);
    EXPECT_EQ(e.dataProducao, 0);
    EXPECT_EQ(e.idLayoutImpressaoSecundaria, 0);
    EXPECT_FALSE(e.idLoteEntrada.isValid());
    EXPECT_FALSE(e.dataAbate.isValid());
    EXPECT_TRUE(e.numeroCaixa.isEmpty());
    EXPECT_EQ(e.listaLoteAbate, nullptr);
    EXPECT_EQ(e.atualizaLoteAbate, 0);
    // the host's zero date is 1899-12-30 at midnight
    EXPECT_EQ(DataHoraDeTDateTime(e.dataProducao), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

TEST(LabelRecord, HostDateTimesConvertBothWays)
{
    // The whole part counts days from 1899-12-30 and the fraction is the time of day, also for
    // negative values: -1.25 is one day back, to 12-29, and then a quarter of a day forward,
    // 06:00. Plain addition would give 18:00 on 12-28.
    const struct {
        TDateTime value;
        QDateTime expected;
    } cases[] = {
        {45458.5, QDateTime(QDate(2024, 6, 15), QTime(12, 0))},
        {45458.75, QDateTime(QDate(2024, 6, 15), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {1.0, QDateTime(QDate(1899, 12, 31), QTime(0, 0))},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DataHoraDeTDateTime(c.value), c.expected) << c.value;
        EXPECT_DOUBLE_EQ(TDateTimeDeDataHora(c.expected), c.value) << c.value;
    }
}

TEST(ParameterList, OwnsItemsAndFindsTheFirstMatchWithoutRegardToCase)
{
    TParametrosEtiquetaList lista;
    // Add returns the index of the new item. A name that differs from an earlier one just in case
    // is still added, so the count reaches 3, and GetParam then returns the first: 123, not 999.
    EXPECT_EQ(lista.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("123"), tdString), 0);
    EXPECT_EQ(lista.Add(QStringLiteral("peso"), 12.5, tdFloat), 1);
    EXPECT_EQ(lista.Add(QStringLiteral("Numero_Caixa"), QStringLiteral("999"), tdString), 2);
    EXPECT_EQ(lista.Count(), 3);

    ASSERT_NE(lista.GetParam(QStringLiteral("numero_caixa")), nullptr);
    EXPECT_EQ(lista.GetParam(QStringLiteral("numero_caixa"))->valor.toString(), QStringLiteral("123"));
    EXPECT_EQ(lista.GetParam(QStringLiteral("PESO"))->tipoDados, tdFloat);
    // upper-casing follows the locale's rules, not just ASCII
    lista.Add(QStringLiteral("código"), 1, tdInteger);
    EXPECT_NE(lista.GetParam(QStringLiteral("CÓDIGO")), nullptr);
    EXPECT_EQ(lista.GetParam(QStringLiteral("TARA")), nullptr);
    // The list holds four items by now, so 7 is out of range and gives null.
    EXPECT_EQ(lista.Get(7), nullptr);
}

TEST(ParameterValues, DeclaredParametersAreReadAsTheQueryLayerReadsThem)
{
    // Quoted literals, quoted identifiers and the :: cast declare nothing, and the doubled quote
    // in 'it''s :NAO' does not end the literal. Repeats collapse when they match in case, so
    // NUMERO_CAIXA and numero_caixa are both listed, although GetParam finds the same item for
    // either.
    const struct {
        const char *sql;
        QStringList expected;
    } cases[] = {
        {"SELECT * FROM t WHERE a = :NUMERO_CAIXA AND b = :numero_caixa AND c = :NUMERO_CAIXA",
         {"NUMERO_CAIXA", "numero_caixa"}},
        {"SELECT ':NAO', \":TAMBEM_NAO\", x::int, :SIM FROM t", {"SIM"}},
        {"SELECT 'it''s :NAO' || :PESO", {"PESO"}},
        {"SELECT :A1_b2 + :c", {"A1_b2", "c"}},
        {"SELECT 1", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParametrosDeclarados(QString::fromLatin1(c.sql)), c.expected) << c.sql;
}

TEST(ParameterValues, ConversionToTheParameterType)
{
    // A null turns into a null of the target type, and so does empty text for tdString. Numbers
    // are read with a comma or a point but written with a comma. A number given for a date-time
    // counts as a host date: 45458.5 is noon on 2024-06-15.
    const struct {
        QVariant value;
        TTipoDados type;
        bool ok;
        QVariant expected;
    } cases[] = {
        {QVariant(), tdFloat, true, QVariant(QMetaType::fromType<double>())},
        {12, tdFloat, true, 12.0},
        {QStringLiteral("12,5"), tdFloat, true, 12.5},
        {QStringLiteral("12.5"), tdFloat, true, 12.5},
        {QStringLiteral("doze"), tdFloat, false, QVariant()},
        {QStringLiteral("7"), tdInteger, true, 7},
        {QStringLiteral(""), tdString, true, QVariant(QMetaType::fromType<QString>())},
        {12.5, tdString, true, QStringLiteral("12,5")},
        {45458.5, tdDateTime, true, QDateTime(QDate(2024, 6, 15), QTime(12, 0))},
        {QStringLiteral("15/06/2024"), tdDate, true, QDate(2024, 6, 15)},
        {QStringLiteral("amanhã"), tdDateTime, false, QVariant()},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected result, so a call that leaves ok alone fails.
        bool ok = !c.ok;
        const QVariant v = ConverteParaTipo(c.value, c.type, &ok);
        EXPECT_EQ(ok, c.ok) << c.value.toString().toStdString();
        if (!c.ok)
            continue;
        // Null state and type are compared on their own because QVariant equality converts between
        // numbers: an int 12 would pass for 12.0.
        EXPECT_EQ(v.isNull(), c.expected.isNull()) << c.value.toString().toStdString();
        EXPECT_EQ(v.metaType(), c.expected.metaType()) << c.value.toString().toStdString();
        if (!c.expected.isNull()) {
            EXPECT_EQ(v, c.expected) << c.value.toString().toStdString();
        }
    }
}

TEST(ParameterValues, TextFormAndNumberPatterns)
{
    EXPECT_EQ(TextoDoValor(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(TextoDoValor(3.0), QStringLiteral("3"));
    // A time of exactly midnight is left out, so a date held in a date-time prints as a plain
    // date.
    EXPECT_EQ(TextoDoValor(QDateTime(QDate(2024, 6, 15), QTime(0, 0))), QStringLiteral("15/06/2024"));
    EXPECT_EQ(TextoDoValor(QDateTime(QDate(2024, 6, 15), QTime(8, 5, 3))), QStringLiteral("15/06/2024 08:05:03"));
    EXPECT_EQ(TextoDoValor(QVariant()), QString());

    // 0 is a digit that must appear and # one that may; whole digits beyond the pattern are kept,
    // so 12345 under 00 stays 12345. The pattern's comma groups and its point is the decimal mark,
    // and the output swaps the two. A second section after the semicolon formats negatives without
    // a sign: -5 gives (005) there, but -005 with a single section.
    const struct {
        const char *pattern;
        double value;
        const char *expected;
    } patterns[] = {
        {"00000000", 123, "00000123"},
        {"000", 7, "007"},
        {"00", 12345, "12345"},
        {"'CX'000000", 42, "CX000042"},
        {"#,##0.00", 1234.5, "1.234,50"},
        {"0.##", 5, "5"},
        {"0.##", 5.25, "5,25"},
        {"#", 0, ""},
        {"000;(000)", -5, "(005)"},
        {"000", -5, "-005"},
    };
    for (const auto &p : patterns)
        EXPECT_EQ(FormataNumero(QString::fromUtf8(p.pattern), p.value), QString::fromUtf8(p.expected)) << p.pattern;
}

TEST(ZplTemplate, PlaceholdersMatchColumnsInAnyCaseAndUnfilledOnesAreListed)
{
    // PostgreSQL names unquoted aliases in lower case; templates spell them in upper case
    const QSqlRecord row = record({{"peso", QStringLiteral("12,500")}, {"NOME", QStringLiteral("Picanha")}});
    // Placeholders without a column stay in the text and are listed as written, so OUTRO and outro
    // are two entries. Where three < precede PESO, the first is plain text and survives in front
    // of 12,500.
    const struct {
        const char *model;
        const char *expected;
        QStringList unfilled;
    } cases[] = {
        {"^FD<<PESO>>^FS^FD<<PESO>>^FS", "^FD12,500^FS^FD12,500^FS", {}},
        {"<<PESO>> <<peso>> <<Peso>> <<nome>>", "12,500 12,500 12,500 Picanha", {}},
        {"<<NOME>>/<<PESO>>/<<OUTRO>>/<<outro>>", "Picanha/12,500/<<OUTRO>>/<<outro>>",
         {QStringLiteral("<<OUTRO>>"), QStringLiteral("<<outro>>")}},
        {"<<UNICODE FALTA>> <<<PESO>>", "<<UNICODE FALTA>> <12,500", {QStringLiteral("<<UNICODE FALTA>>")}},
    };
    for (const auto &c : cases) {
        QStringList unfilled;
        EXPECT_EQ(MesclaModeloZPL(QString::fromUtf8(c.model), row, &unfilled), QString::fromUtf8(c.expected)) << c.model;
        EXPECT_EQ(unfilled, c.unfilled) << c.model;
    }
}

TEST(ZplTemplate, UnicodePlaceholdersAndOddCharactersAreTakenLiterally)
{
    const QString greek = QStringLiteral("Ωμέγα ç");
    // X is a column here so that a second pass over merged text would show, by replacing the
    // placeholder inside the other value with x. The $1 and \1 would reveal a value used as a
    // regular-expression replacement.
    const QSqlRecord row = record({
        {"TEXTO", hexUtf16(greek)},
        {"A.B*(", QStringLiteral("$1 \\1 <<X>>")},
        {"X", QStringLiteral("x")},
        {"VAZIO", QVariant(QMetaType::fromType<QString>())},
    });
    EXPECT_EQ(MesclaModeloZPL(QStringLiteral("^FD<<unicode texto>>^FS"), row), QStringLiteral("^FD") + greek + "^FS");
    // regular-expression characters in names and values change nothing, and a value is never
    // read as template text: a placeholder inside it stays as it is
    EXPECT_EQ(MesclaModeloZPL(QStringLiteral("[<<A.B*(>>]"), row), QStringLiteral("[$1 \\1 <<X>>]"));
    // A null column counts as found and merges as empty text.
    EXPECT_EQ(MesclaModeloZPL(QStringLiteral("[<<VAZIO>>]"), row), QStringLiteral("[]"));
}

// A value that came from a device (a pre-label field, a PLC tag, a controller's text) carrying
// ZPL's command characters would close the field and give the printer commands of its own: a
// new label, a stored setting. Merged, it prints as data; the template keeps its commands.
TEST(ZplTemplate, MergedValuesCarryNoPrinterCommands)
{
    const QString ataque = QStringLiteral("X^FS^XZ^XA^JUF~JR^FDforjada");
    // TEXTO travels as hex, where ^ and ~ are not visible, so they have to be replaced after
    // decoding. One blank takes the place of one command character: A~JA^XZ ends up as A JA XZ.
    const QSqlRecord row = record({{"PRODUTO", ataque}, {"TEXTO", hexUtf16(QStringLiteral("A~JA^XZ"))}});
    const QString merged = MesclaModeloZPL(QStringLiteral("^XA^FO10,10^FD<<PRODUTO>>^FS^FD<<UNICODE TEXTO>>^FS^XZ"), row);
    EXPECT_EQ(merged, QStringLiteral("^XA^FO10,10^FDX FS XZ XA JUF JR FDforjada^FS^FDA JA XZ^FS^XZ"));
    EXPECT_EQ(merged.count(QLatin1Char('^')), 7) << "only the template's own commands";
    EXPECT_FALSE(merged.contains(QLatin1Char('~')));
}

TEST(FieldExpressions, EachKindOfFieldInFixedAndFreeRegisters)
{
    const QSqlRecord dados = record({
        {"PESO", 12.5},
        {"Quantidade", qlonglong(3)},
        {"DATA_PRODUCAO", QDateTime(QDate(2024, 6, 15), QTime(0, 0))},
        {"DESCRICAO", QStringLiteral("x")},
        {"FOTO", QByteArray("bytes")},
    });
    const auto campo = [](qint64 fixo, const char *tipo, const char *conteudo, const char *formato, QVariant tamanho,
                          qint64 elimina) {
        // Order 2 produces the alias X2 in the expected texts; LinhasDoRegistro groups columns
        // into lines by that number.
        TCampoLayout c;
        c.ORDEM_REGISTRO = 2;
        c.FIXO = fixo;
        c.TIPO = QString::fromLatin1(tipo);
        c.CONTEUDO = QString::fromLatin1(conteudo);
        c.FORMATO = QString::fromLatin1(formato);
        c.TAMANHO = tamanho;
        c.ELIMINA_ESPACO_VAZIO = elimina;
        return c;
    };
    const QString nls = QStringLiteral("tavro.to_char_nls(CAST(\"PESO\" AS numeric), '990D000')");
    // A fixed register (first argument 1) pads to the length with RPAD, or trims instead when the
    // last argument is 1; a free one ignores the length. Numbers go through to_char_nls, and are
    // trimmed before padding so that leading blanks do not use up the width. An empty length is
    // written as NULL, and quotes in constants are doubled.
    const struct {
        TCampoLayout campo;
        QString expected;
    } cases[] = {
        {campo(1, "C", "AB", "", 4, 0), " RPAD('AB', 4) AS \"X2\""},
        {campo(1, "C", "it's", "", 4, 1), " TRIM('it''s') AS \"X2\""},
        {campo(1, "V", "PESO", "990D000", 8, 0), " RPAD(TRIM(" + nls + "), 8) AS \"X2\""},
        {campo(1, "V", "peso", "990D000", 8, 1), " TRIM(" + nls + ") AS \"X2\""},
        {campo(1, "V", "DATA_PRODUCAO", "DD/MM/YYYY", 10, 0), " RPAD(TO_CHAR(\"DATA_PRODUCAO\", 'DD/MM/YYYY'), 10) AS \"X2\""},
        {campo(1, "V", "DESCRICAO", "", 3, 0), " RPAD(\"DESCRICAO\", 3) AS \"X2\""},
        {campo(1, "V", "DESCRICAO", "", QVariant(), 0), " RPAD(\"DESCRICAO\", NULL) AS \"X2\""},
        {campo(0, "C", "AB", "", 4, 0), " 'AB' AS \"X2\""},
        {campo(0, "V", "PESO", "990D000", 8, 0), " " + nls + " AS \"X2\""},
        {campo(0, "V", "DATA_PRODUCAO", "DD/MM/YYYY", 0, 1), " TRIM(TO_CHAR(\"DATA_PRODUCAO\", 'DD/MM/YYYY')) AS \"X2\""},
        // the column is written as the result spells it, whatever case the field used
        {campo(0, "V", "QUANTIDADE", "990", 0, 0),
         " tavro.to_char_nls(CAST(\"Quantidade\" AS numeric), '990') AS \"X2\""},
        {campo(0, "V", "descricao", "", 0, 1), " TRIM(\"DESCRICAO\") AS \"X2\""},
        // a column with no text form here is left out
        {campo(0, "V", "FOTO", "", 0, 0), QString()},
        // anything but V and U is a constant, even when it names a column
        {campo(0, "v", "PESO", "", 0, 0), " 'PESO' AS \"X2\""},
    };
    for (const auto &c : cases) {
        bool unicode = false;
        EXPECT_EQ(MontaCampoLayout(c.campo, dados, unicode), c.expected) << c.campo.CONTEUDO.toStdString();
        EXPECT_FALSE(unicode);
    }

    bool unicode = false;
    // A U field is selected without conversion. The UNICODE suffix marks its column for
    // TextoUnicodeDoRegistro, which decodes the hex, and the flag tells the caller that there is
    // one.
    EXPECT_EQ(MontaCampoLayout(campo(0, "U", "DESCRICAO", "", 0, 0), dados, unicode),
              QStringLiteral(" \"DESCRICAO\" AS \"X2UNICODE\""));
    EXPECT_TRUE(unicode);

    unicode = false;
    // Caught by hand rather than with EXPECT_THROW because the message has to name the column.
    try {
        MontaCampoLayout(campo(0, "V", "NAO_EXISTE", "", 0, 0), dados, unicode);
        ADD_FAILURE() << "a missing column was accepted";
    } catch (const TErroEtiqueta &e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("NAO_EXISTE")));
    }
}

TEST(FieldExpressions, TheWrappedStatement)
{
    // The line break before the closing parenthesis ends a -- comment at the end of the query;
    // without it the parenthesis would become part of the comment.
    EXPECT_EQ(MontaComandoEtiqueta({QStringLiteral(" 'A' AS \"X1\""), QStringLiteral(" 'B' AS \"X2\"")},
                                   QStringLiteral("SELECT 1 -- fim")),
              QStringLiteral("SELECT  'A' AS \"X1\", \r 'B' AS \"X2\"   FROM (SELECT 1 -- fim\n) DADOS_ETIQUETA"));
    // With no fields, a single null column keeps the row count, which LinhasDoRegistro turns into
    // one empty line per row.
    EXPECT_EQ(MontaComandoEtiqueta({}, QStringLiteral("SELECT 1")),
              QStringLiteral("SELECT NULL LINHA FROM (SELECT 1\n) DADOS_ETIQUETA"));
}

TEST(RegisterLines, ColumnsOfARegisterMakeOneTrimmedLine)
{
    // PostgreSQL keeps repeated column names as they are; a host's layer would have said X1_1
    const QSqlRecord row = record({
        {"X1", QStringLiteral("AB  ")},
        {"X1", QStringLiteral("X  ")},
        {"X2", QStringLiteral("  ^FS\t")},
        {"X2_1", QStringLiteral("!")},
        {"X10", QVariant(QMetaType::fromType<QString>())},
    });
    // The pieces of a register are joined first and trimmed afterwards, so the two padding blanks
    // between AB and X survive while those at the end go. X2_1 belongs to register 2, and X10 is a
    // register of its own, not part of X1.
    EXPECT_EQ(LinhasDoRegistro(row), (QStringList{"AB  X", "^FS\t!", ""}));
    // a layout without fields: one empty line per row
    EXPECT_EQ(LinhasDoRegistro(record({{"linha", QVariant(QMetaType::fromType<QString>())}})), QStringList{""});

    const QSqlRecord unicode = record({
        {"X1", QStringLiteral("^FD")},
        {"X1UNICODE", hexUtf16(QStringLiteral("Ωç"))},
        {"X2", QStringLiteral("^FS")},
    });
    // Registers are joined without line breaks here, and just the column with the UNICODE suffix
    // is decoded from hex.
    EXPECT_EQ(TextoUnicodeDoRegistro(unicode), QStringLiteral("^FDΩç^FS"));
}

TEST(LabelFile, NameRenamesAtMostElevenTimesAndStaysInTheFolder)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString folder = pasta.path() + QLatin1Char('/');
    const QDateTime fixed(QDate(2024, 6, 15), QTime(10, 5, 7));
    // A clock that stands still makes the time-stamped name predictable and lets repeated renames
    // arrive at the same name, which the exception below depends on.
    const auto now = [&] { return fixed; };

    EXPECT_EQ(NomeArquivoEtiqueta(folder, QStringLiteral("123"), now), folder + "etiqueta_123");
    // Opening for writing creates the file, and the temporary closes it at once. The next name
    // gets day, month, two-digit year and time appended directly to the number.
    QFile(folder + "etiqueta_123").open(QIODevice::WriteOnly);
    EXPECT_EQ(NomeArquivoEtiqueta(folder, QStringLiteral("123"), now), folder + "etiqueta_123150624_10_05_07");
    // the time-stamped name of this second exists too: 11 renames, then the print stops
    QFile(folder + "etiqueta_123150624_10_05_07").open(QIODevice::WriteOnly);
    EXPECT_THROW(NomeArquivoEtiqueta(folder, QStringLiteral("123"), now), TAbortaEtiqueta);
    // a box number never leads out of the folder
    EXPECT_EQ(NomeArquivoEtiqueta(folder, QStringLiteral("../../etc/x"), now), folder + "etiqueta_.._.._etc_x");

    // the label folder is the station's own: under its runtime folder, open to nobody else
    const QByteArray antes = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pasta.path()));
    const QString etiquetas = PastaEtiquetas();
    qputenv("XDG_RUNTIME_DIR", antes);
    EXPECT_EQ(etiquetas, folder + "TAVRO/");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(etiquetas).constData(), &info), 0);
    // The mask 07777 cuts the file type off st_mode but keeps the special bits, so the mode has to
    // be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(AnsiCodePage, LabelFilesUseWindows1252)
{
    const QString text = QStringLiteral("Peças €1 “ok” Ω");
    // The euro sign and the curly quotes have places in Windows-1252 (80, 93, 94) that Latin-1
    // lacks. Ω has none and becomes a ?, which the way back cannot undo. The expected literal is
    // split where a hex digit follows an escape.
    const QByteArray bytes = TextoParaAnsi(text);
    EXPECT_EQ(bytes, QByteArray("Pe\xE7" "as \x80" "1 \x93ok\x94 ?"));
    EXPECT_EQ(AnsiParaTexto(bytes), QStringLiteral("Peças €1 “ok” ?"));
    // one '?' for a character outside the basic plane
    EXPECT_EQ(TextoParaAnsi(QStringLiteral("a😀b")), QByteArray("a?b"));
}
