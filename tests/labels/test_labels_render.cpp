// Labels rendered from layouts in the database and printed by label jobs to the printer
// simulator: field-definition layouts, ZPL template layouts, the parameter vocabulary, and the
// bad inputs that must end in their message and never in a hang.

#include "label_db_fixture.h"
#include "db/u_tavro.h"
#include "labels/campo_layout.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tavro::labels;
using tavro::test::LabelDatabaseTest;
using tavro::test::PrinterSimulator;

namespace {

// Gives the UTF-16 code units of the text as hex digits, in the byte order of the machine: on a
// little-endian one, Ω (U+03A9) becomes a903. Statements below carry such text to a field of type
// U.
QString hexUtf16(const QString &text)
{
    // The size is counted in 16-bit units, hence the factor 2. A character outside the basic plane
    // counts as two units and so gives eight digits.
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return QString::fromLatin1(bytes.toHex());
}

// A box number no other suite or run uses, as label files of all runs share the label folder.
QString uniqueBox(const char *tag)
{
    // Tag, process id and milliseconds, as in REN4711_1718447400000. The process id separates runs
    // going on at the same moment, the time separates calls within one run. Two calls with the
    // same tag in the same millisecond would still collide.
    return QStringLiteral("%1%2_%3").arg(QString::fromLatin1(tag)).arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch());
}

// The common start of the layout failure messages. It ends in a carriage return because the tests
// append the number and name of the layout, then two more returns, and then the cause.
const QString kErroLayout = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r");

// Both suites add nothing to the fixture and differ only in how their layouts are built: here
// mostly from registro and campo rows, in the other from ZPL text handed to layout().
class FieldLayouts : public LabelDatabaseTest {};
class TemplateLayouts : public LabelDatabaseTest {};

} // namespace

TEST_F(FieldLayouts, FixedAndFreeRegistersRowByRow)
{
    PrinterSimulator printer;

    // a fixed register: constant AB of size 4, then a text column holding X, of size 3
    layout(9101, QStringLiteral("SELECT 'X'::varchar AS \"NOME\""));
    // The third argument 1 makes this a fixed register; the free registers of the other layouts
    // pass 0.
    const int r1 = registro(9101, 1, 1);
    campo(r1, 1, QStringLiteral("C"), QStringLiteral("AB"), QString(), 4);
    // The field says nome while the column is NOME, so the column must be found whatever the case.
    campo(r1, 2, QStringLiteral("V"), QStringLiteral("nome"), QString(), 3);
    auto c = run(job(9101, printer.portName()));
    ASSERT_TRUE(printer.waitForJobs(1));
    // AB is filled to its size of 4 with two blanks, then comes X. Its size of 3 would ask for two
    // more blanks, but the expected line ends right after the X.
    EXPECT_EQ(printer.jobs().at(0), QByteArray("AB  X\r\n"));
    EXPECT_TRUE(c->EtiquetaImpressa());

    // registers 1 and 2 over two rows: register 1 and 2 of the first row, then of the second;
    // numbers take a decimal comma through the layout's format
    layout(9102, QStringLiteral("SELECT * FROM (VALUES ('a', 1.5::numeric, DATE '2024-06-15'), "
                                "('b', 1234.25, DATE '2024-06-16')) v(\"L\", \"PESO\", \"DIA\") ORDER BY 1"));
    // Free registers bring no line break of their own. Both registers of both rows therefore end
    // up in one line with a single line end.
    const int r21 = registro(9102, 1, 0);
    const int r22 = registro(9102, 2, 0);
    campo(r21, 1, QStringLiteral("C"), QStringLiteral("R1:"));
    campo(r21, 2, QStringLiteral("V"), QStringLiteral("L"));
    campo(r22, 1, QStringLiteral("C"), QStringLiteral("R2:"));
    // In this pattern G is the thousands separator and D the decimal one: 1.5 has to come out as
    // 1,50 and 1234.25 as 1.234,25. The expected line also has no blanks for the unused leading
    // digits.
    campo(r22, 2, QStringLiteral("V"), QStringLiteral("PESO"), QStringLiteral("9G990D00"), 0, 1);
    campo(r22, 3, QStringLiteral("V"), QStringLiteral("DIA"), QStringLiteral("DD/MM/YYYY"), 0, 1);
    c = run(job(9102, printer.portName()));
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs().at(1), QByteArray("R1:aR2:1,5015/06/2024R1:bR2:1.234,2516/06/2024\r\n"));
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();

    // A print that succeeds stamps the layout with its time of use. The value is read back from
    // the database, as the job's result does not carry it.
    const QDateTime usado = db->value(QStringLiteral("SELECT data_utilizacao FROM tavro_ven.layout_exp "
                                                     "WHERE id_layout_exp = 9102")).toDateTime();
    EXPECT_TRUE(usado.isValid());
}

TEST_F(FieldLayouts, AUnicodeFieldSendsTheWholeLabelThroughTheDirectRoute)
{
    PrinterSimulator printer;
    const QString texto = QStringLiteral("Ωμέγα ç");
    // The hex text is put into the statement as a quoted literal, so no parameter is left for the
    // job to fill. Hex digits cannot contain a quote that would end the literal early.
    layout(9103, QStringLiteral("SELECT CAST(? AS varchar) AS \"TEXTO_HEX\"").replace(
                     QLatin1Char('?'), QLatin1Char('\'') + hexUtf16(texto) + QLatin1Char('\'')));
    const int r1 = registro(9103, 1, 0);
    const int r2 = registro(9103, 2, 0);
    campo(r1, 1, QStringLiteral("C"), QStringLiteral("^FD"));
    // The column holds hex digits, and type U is what turns them back into text. As a plain V
    // field the digits themselves would be printed.
    campo(r1, 2, QStringLiteral("U"), QStringLiteral("TEXTO_HEX"));
    campo(r1, 3, QStringLiteral("C"), QStringLiteral("^FS"));
    campo(r2, 1, QStringLiteral("C"), QStringLiteral("^XZ"));
    TEtiqueta e = job(9103, printer.portName());
    e.usaSpoolImpressora = true; // the direct route all the same
    auto c = run(e);
    ASSERT_TRUE(printer.waitForJobs(1));
    // One U field decides for the whole label: the constants of both registers and the decoded
    // text arrive together as one job in UTF-8, with one line end.
    EXPECT_EQ(printer.jobs().at(0), (QStringLiteral("^FD") + texto + "^FS^XZ\r\n").toUtf8());
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
}

TEST_F(FieldLayouts, MonthAndDayNamesFollowTheLayoutsLanguage)
{
    PrinterSimulator printer;
    // 15/02/2024 was a Thursday
    layout(9105, QStringLiteral("SELECT TIMESTAMP '2024-02-15 10:30:00' AS \"DIA\""));
    const int r = registro(9105, 1, 0);
    // The case of the pattern sets the case of the name: MON gives FEV, Mon gives Fev and dy gives
    // qui.
    campo(r, 1, QStringLiteral("V"), QStringLiteral("DIA"), QStringLiteral("DD/MON/YYYY"));
    campo(r, 2, QStringLiteral("C"), QStringLiteral("|"));
    // FM drops the blanks that would fill the names to a common width. The quoted de is literal
    // text, so it stays the same in the Spanish and English lines too.
    campo(r, 3, QStringLiteral("V"), QStringLiteral("DIA"), QStringLiteral("FMDay, DD \"de\" FMMonth"));
    campo(r, 4, QStringLiteral("C"), QStringLiteral("|"));
    campo(r, 5, QStringLiteral("V"), QStringLiteral("DIA"), QStringLiteral("dy Mon HH24:MI"));
    // Each case sets the language of the layout and expects the same moment in it. A null language
    // must print exactly as language 1, in Portuguese.
    const struct {
        QVariant idioma;
        QByteArray line;
    } cases[] = {
        {QVariant(QMetaType::fromType<int>()), "15/FEV/2024|Quinta-feira, 15 de Fevereiro|qui Fev 10:30\r\n"},
        {1, "15/FEV/2024|Quinta-feira, 15 de Fevereiro|qui Fev 10:30\r\n"},
        {2, "15/FEB/2024|Jueves, 15 de Febrero|jue Feb 10:30\r\n"},
        {3, "15/FEB/2024|Thursday, 15 de February|thu Feb 10:30\r\n"},
    };
    // One simulator serves all cases and keeps its jobs, so the wait is for a running total and
    // the line to check is the last one.
    int jobs = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idioma.toString().toStdString());
        db->exec(QStringLiteral("UPDATE tavro_ven.layout_exp SET id_idioma = ? WHERE id_layout_exp = 9105"), {c.idioma});
        run(job(9105, printer.portName()));
        ASSERT_TRUE(printer.waitForJobs(++jobs));
        EXPECT_EQ(printer.jobs().last(), c.line);
    }
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
}

TEST_F(FieldLayouts, ALayoutWithoutFieldsPrintsOneEmptyLinePerRow)
{
    PrinterSimulator printer;
    layout(9104, QStringLiteral("SELECT generate_series(1, 2) AS \"N\""));
    auto c = run(job(9104, printer.portName()));
    // two empty lines: no text reaches the port, and that is no failure
    EXPECT_TRUE(c->EtiquetaImpressa());
    // Asking for no message as well as a true result keeps this case apart from the one without
    // rows, which fails with a message.
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(FieldLayouts, FailuresEndInTheirMessageWithoutPrinting)
{
    PrinterSimulator printer;

    // Three ways to fail, at different points: a field naming a column the result lacks, a
    // statement the database rejects, and a layout made inactive by the 0 in its third argument.
    layout(9110, QStringLiteral("SELECT 1 AS \"N\""));
    campo(registro(9110, 1, 0), 1, QStringLiteral("V"), QStringLiteral("NAO_EXISTE"));
    layout(9111, QStringLiteral("SELEKT 1"));
    campo(registro(9111, 1, 0), 1, QStringLiteral("C"), QStringLiteral("x"));
    layout(9112, QStringLiteral("SELECT 1 AS \"N\""), 0);
    campo(registro(9112, 1, 0), 1, QStringLiteral("C"), QStringLiteral("x"));

    const struct {
        int layout;
        // The messages in the order they must appear. Only their starts are compared, because the
        // rest holds the cause, from which one telling word is looked for in the last message.
        QStringList startsOfMessages;
        const char *inLastMessage;
    } cases[] = {
        {9110, {kErroLayout + "9110 - Layout de teste 9110!\r\r"}, "NAO_EXISTE"},
        {9111, {kErroLayout + "9111 - Layout de teste 9111!\r\r"}, "SELEKT"},
        {9112,
         {QStringLiteral("O Layout Informado(9112) encontra-se inativo! Por favor, verifique!"),
          kErroLayout + "9112 - Layout de teste 9112!\r\r"},
         "Operação abortada"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        // The capture collects over the whole test. Without clearing it, the count for the second
        // case would include the message of the first.
        capture->messages.clear();
        capture->panelChanges.clear();
        auto conclusao = run(job(c.layout, printer.portName()));
        EXPECT_FALSE(conclusao->EtiquetaImpressa());
        EXPECT_FALSE(conclusao->RetornoValidacaoTesteira());
        // This has to stop the test on a mismatch: the loop below indexes the messages by the
        // expected count, and last() needs at least one.
        ASSERT_EQ(capture->messages.size(), c.startsOfMessages.size()) << capture->messageTexts().join('|').toStdString();
        for (qsizetype i = 0; i < c.startsOfMessages.size(); ++i)
            EXPECT_TRUE(capture->messages.at(i).text.startsWith(c.startsOfMessages.at(i)))
                << capture->messages.at(i).text.toStdString();
        EXPECT_TRUE(capture->messages.last().text.contains(QString::fromUtf8(c.inLastMessage)))
            << capture->messages.last().text.toStdString();
        EXPECT_EQ(capture->messages.last().fontSize, 9);
        EXPECT_TRUE(capture->messages.last().errorSound);
        // A failed print must also leave the panel alone, not just the printer.
        EXPECT_TRUE(capture->panelChanges.isEmpty());
    }
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(FieldLayouts, NoDataForTheLabelNamesItsParameters)
{
    PrinterSimulator printer;
    layout(9113, QStringLiteral("SELECT numero_caixa AS \"C\" FROM tavro_pcp.lote_entrada "
                                "WHERE numero_caixa = :NUMERO_CAIXA AND :OUTRO::int IS NULL"));
    // The field itself is valid, so the missing row is the only thing that can fail here.
    campo(registro(9113, 1, 0), 1, QStringLiteral("V"), QStringLiteral("C"));
    auto c = run(job(9113, printer.portName(), QStringLiteral("NAO-HA")));
    EXPECT_FALSE(c->EtiquetaImpressa());
    ASSERT_EQ(capture->messages.size(), 1);
    // OUTRO is not a name the job knows. In a field-definition layout it is bound as null and
    // listed with an empty value, whereas a template layout refuses unknown names. The cast ::int
    // is not taken for a parameter, hence the total of 2.
    EXPECT_EQ(capture->messages.at(0).text,
              QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (9113) ! Parametros: "
                             "NUMERO_CAIXA = NAO-HA\rOUTRO = \rTotal parametros: 2"));
    EXPECT_EQ(capture->messages.at(0).fontSize, 20);
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(FieldLayouts, AFailedPrintOfAReplacedBoxReactivatesItOnce)
{
    // the box being replaced (of line 16001, one of the login's) was retired by this login:
    // flagged, with today's stock movements
    db->exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, "
                            "sequencial_produto, peso, reprocessamento, cancelado, id_linha_producao) "
                            "VALUES (990001, 'REP1', localtimestamp(0), 1, 10, 1, 1, 16001)"));
    // Three movements of today by the current user, so that a second undo would have something to
    // take: one pass removes 990013, another would go on to 990012.
    for (int id : {990011, 990012, 990013})
        db->exec(QStringLiteral("INSERT INTO tavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, "
                                "entrada_saida, data_criacao, usuario_criacao) VALUES (?, 990001, 'S', localtimestamp(0), ?)"),
                 {id, tavro::UsuarioAtual()});
    // An old movement without a user that must survive. It has the highest id of all, so an undo
    // that went by the id alone would remove this one instead of 990013.
    db->exec(QStringLiteral("INSERT INTO tavro_pcp.conta_corrente_lote (id_conta_corrente_lote, id_lote_entrada, "
                            "entrada_saida, data_criacao) VALUES (990019, 990001, 'S', localtimestamp(0) - interval '2 days')"));

    // no data, and then no label file to print: cancelled for two reasons, undone once
    layout(9114, QStringLiteral("SELECT 1 AS \"N\" WHERE false"));
    campo(registro(9114, 1, 0), 1, QStringLiteral("C"), QStringLiteral("x"));
    PrinterSimulator printer;
    TEtiqueta e = job(9114, printer.portName());
    // These two fields tie the job to the box inserted above. It is the failure of this print that
    // has to bring the box back.
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 990001;
    run(e);

    // Both flags were inserted as 1 and must be 0 again. Joining them checks the two in one
    // comparison, and a null in either would make the whole text empty and fail as well.
    EXPECT_EQ(db->value(QStringLiteral("SELECT reprocessamento || '/' || cancelado FROM tavro_pcp.lote_entrada "
                                       "WHERE id_lote_entrada = 990001")).toString(),
              QStringLiteral("0/0"));
    // Exactly one movement is gone, 990013, although the print was cancelled for two reasons.
    EXPECT_EQ(db->column(QStringLiteral("SELECT id_conta_corrente_lote FROM tavro_pcp.conta_corrente_lote "
                                        "WHERE id_lote_entrada = 990001 ORDER BY 1")),
              (QStringList{"990011", "990012", "990019"}));
}

TEST_F(FieldLayouts, ElevenRenamesStopThePrint)
{
    PrinterSimulator printer;
    layout(9115, QStringLiteral("SELECT 'x'::varchar AS \"X\""));
    campo(registro(9115, 1, 0), 1, QStringLiteral("V"), QStringLiteral("X"));

    // the plain name and the time-stamped names of the coming minute are all taken
    const QString caixa = uniqueBox("REN");
    // The name has to match the one the print builds for this box, otherwise the files would block
    // nothing.
    const QString base = PastaEtiquetas() + QStringLiteral("etiqueta_") + caixa;
    QStringList ocupados{base};
    const QDateTime agora = QDateTime::currentDateTime();
    // Starting at 10:30:00 this takes the names from 10:29:59 to 10:31:30, 92 in all. Whichever
    // second the print tries within that span, it finds the name in use.
    for (int s = -1; s <= 90; ++s)
        ocupados.append(base + agora.addSecs(s).toString(QStringLiteral("ddMMyy_HH_mm_ss")));
    // The temporary QFile closes when its statement ends, leaving an empty file. Its existence is
    // what occupies the name, not its content.
    for (const QString &nome : ocupados)
        QFile(nome).open(QIODevice::WriteOnly);

    auto c = run(job(9115, printer.portName(), caixa));
    // Removed before the checks, since an ASSERT that fails leaves the test at once and would
    // leave the files in the shared folder.
    for (const QString &nome : ocupados)
        QFile::remove(nome);

    EXPECT_FALSE(c->EtiquetaImpressa());
    ASSERT_EQ(capture->messages.size(), 1) << capture->messageTexts().join('|').toStdString();
    // Compared in full: after the layout's number and name, the cause is just that the operation
    // was aborted, with no mention of a file.
    EXPECT_EQ(capture->messages.at(0).text,
              kErroLayout + QStringLiteral("9115 - Layout de teste 9115!\r\rOperação abortada"));
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(FieldLayouts, ALabelFolderThatCannotBeWritten)
{
    PrinterSimulator printer;
    layout(9116, QStringLiteral("SELECT 'x'::varchar AS \"X\""));
    campo(registro(9116, 1, 0), 1, QStringLiteral("V"), QStringLiteral("X"));

    // the label folder's place is taken by a plain file
    QTemporaryDir temporaria;
    // With an invalid directory the path would be unusable and the plain file below would not land
    // where the test needs it.
    ASSERT_TRUE(temporaria.isValid());
    QFile(temporaria.path() + QStringLiteral("/TAVRO")).open(QIODevice::WriteOnly);
    // The old value is kept because the variable belongs to the whole process and later tests need
    // their label folder back.
    const QByteArray antes = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temporaria.path()));
    auto c = run(job(9116, printer.portName(), uniqueBox("PASTA")));
    // Put back before the first check, as a failing ASSERT would skip it. qgetenv gives an empty
    // array both for an unset and for an empty variable, so either one ends up unset.
    if (antes.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", antes);

    EXPECT_FALSE(c->EtiquetaImpressa());
    ASSERT_EQ(capture->messages.size(), 1) << capture->messageTexts().join('|').toStdString();
    EXPECT_TRUE(capture->messages.at(0).text.startsWith(kErroLayout + QStringLiteral("9116 - Layout de teste 9116!\r\r")))
        << capture->messages.at(0).text.toStdString();
    // The text of the cause shows that the plain file was noticed as such, and that the print did
    // not fail for some other reason.
    EXPECT_TRUE(capture->messages.at(0).text.contains(QStringLiteral("não é uma pasta")))
        << capture->messages.at(0).text.toStdString();
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(FieldLayouts, APrinterThatRefusesOrVanishes)
{
    PrinterSimulator printer;
    layout(9117, QStringLiteral("SELECT 'x'::varchar AS \"X\""));
    campo(registro(9117, 1, 0), 1, QStringLiteral("V"), QStringLiteral("X"));
    const struct {
        // Handed to the simulator just before the print. The first makes opening the port fail,
        // the second makes the sending fail, and each has its own message.
        const char *command;
        QString message;
    } cases[] = {
        {"refuse", QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(printer.portName())},
        {"drop 1", QStringLiteral("Problemas ao enviar dados para a impressora !")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // Given anew for each case. The second expects a failure while sending, so by then the
        // port must open again and the refusal must not carry over.
        printer.command(QString::fromLatin1(c.command));
        capture->messages.clear();
        auto conclusao = run(job(9117, printer.portName(), uniqueBox("IMP")));
        EXPECT_FALSE(conclusao->EtiquetaImpressa());
        ASSERT_EQ(capture->messages.size(), 1) << capture->messageTexts().join('|').toStdString();
        EXPECT_EQ(capture->messages.at(0).text, c.message);
        EXPECT_EQ(capture->messages.at(0).fontSize, 20);
    }
    EXPECT_TRUE(printer.jobs().isEmpty());
}

TEST_F(FieldLayouts, APrinterOutOfPaperFailsThePrintWithTheErrorSound)
{
    // The simulator reports the paper flag from its start, so the very first print already meets a
    // printer without paper.
    PrinterSimulator printer({QStringLiteral("--flags"), QStringLiteral("paper")});
    layout(9118, QStringLiteral("SELECT 'x'::varchar AS \"X\""));
    const int r = registro(9118, 1, 0);
    campo(r, 1, QStringLiteral("C"), QStringLiteral("^XA^FD"));
    campo(r, 2, QStringLiteral("V"), QStringLiteral("X"));
    campo(r, 3, QStringLiteral("C"), QStringLiteral("^FS^XZ"));

    auto conclusao = run(job(9118, printer.portName(), uniqueBox("PAP")));
    EXPECT_FALSE(conclusao->EtiquetaImpressa());
    ASSERT_EQ(capture->messages.size(), 1) << capture->messageTexts().join('|').toStdString();
    // The message names the port and the reason and says the label was not sent, so the state has
    // to be known before any label data goes out.
    EXPECT_EQ(capture->messages.at(0).text,
              QStringLiteral("A impressora da porta %1 não pode imprimir: sem papel (etiquetas) !\rA etiqueta não foi "
                             "enviada à impressora.")
                  .arg(printer.portName()));
    EXPECT_TRUE(capture->messages.at(0).errorSound);
    // The jobs are joined first so that entries without bytes do not count. What matters is that
    // no label text arrived.
    EXPECT_TRUE(printer.jobs().join().isEmpty());

    // paper back: the same layout prints
    printer.command(QStringLiteral("flags none"));
    capture->messages.clear();
    conclusao = run(job(9118, printer.portName(), uniqueBox("PAP")));
    EXPECT_TRUE(conclusao->EtiquetaImpressa());
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
    // Looks for the label anywhere in the list instead of at a position or by number, since the
    // list may also hold entries without bytes from the earlier attempt.
    EXPECT_TRUE(tavro::test::waitUntil([&] { return printer.jobs().contains(QByteArray("^XA^FDx^FS^XZ\r\n")); }))
        << printer.jobs().join('|').toStdString();
}

TEST_F(TemplateLayouts, PlaceholdersParametersAndTheirCase)
{
    PrinterSimulator printer;
    layout(9201,
           QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS \"NUMERO_CAIXA\", "
                          "CAST(:peso AS numeric(9,3)) AS \"PESO\", 'Ωç'::varchar AS \"TXT\", "
                          "CAST(:DATA AS timestamp) AS \"DIA\", CAST(:BANDA AS int) AS \"BANDA\", "
                          "CAST(:MAQUINA AS varchar) AS \"M\", CAST(:CODIGO_EMPRESA AS numeric) AS \"CE\", "
                          "CAST(:EMPRESA_CONECTADA AS numeric) AS \"EC\", CAST(:CODIGO_FABRICA AS varchar) AS \"CF\""),
           1, 1,
           QStringLiteral("^XA^FD<<NUMERO_CAIXA>>|<<PESO>>|<<peso>>|<<TXT>>|<<DIA>>|<<BANDA>>|<<M>>|<<CE>>|<<EC>>|"
                          "[<<CF>>]^FS^XZ"));
    TEtiqueta e = job(9201, printer.portName(), QStringLiteral("CX77"));
    // The statement casts this to numeric(9,3), which the database holds as 12.500. The label must
    // show 12,5: no trailing zeros, and a comma for the decimals.
    e.pesoLiquido = 12.5;
    e.banda = 2;
    e.dataProducao = TDateTimeDeDataHora(QDateTime(QDate(2024, 6, 15), QTime(10, 30)));
    auto c = run(e);
    ASSERT_TRUE(printer.waitForJobs(1));
    // The statement's :MAQUINA is expected to be the id of this station's row. It is read here and
    // not written as a number, so the test does not depend on the data set up.
    const QString maquina = db->value(QStringLiteral("SELECT id_parametro_balanca FROM tavro_pcp.parametro_balanca "
                                                     "WHERE estacao = 'DEMO01'")).toString();
    // Read in the order of the template: <<PESO>> and <<peso>> give the same value, a timestamp
    // prints as day/month/year with seconds, and a factory code without a value leaves the
    // brackets empty.
    EXPECT_EQ(QString::fromUtf8(printer.jobs().at(0)),
              QStringLiteral("^XA^FDCX77|12,5|12,5|Ωç|15/06/2024 10:30:00|2|%1|1|1|[]^FS^XZ\r\n").arg(maquina));
    EXPECT_TRUE(c->EtiquetaImpressa());
    EXPECT_TRUE(capture->messages.isEmpty()) << capture->messageTexts().join('|').toStdString();
    EXPECT_TRUE(db->value(QStringLiteral("SELECT data_utilizacao IS NOT NULL FROM tavro_ven.layout_exp "
                                         "WHERE id_layout_exp = 9201")).toBool());

    // an unquoted alias comes back in lower case and still fills the upper-case placeholder
    layout(9213, QStringLiteral("SELECT CAST(:NUMERO_CAIXA AS varchar) AS NUMERO_CAIXA"), 1, 1,
           QStringLiteral("^XA^FD<<NUMERO_CAIXA>>^FS^XZ"));
    auto semAspas = run(job(9213, printer.portName(), QStringLiteral("CX78")));
    ASSERT_TRUE(printer.waitForJobs(2));
    EXPECT_EQ(printer.jobs().at(1), QByteArray("^XA^FDCX78^FS^XZ\r\n"));
    EXPECT_TRUE(semAspas->EtiquetaImpressa());

    // the same names in a field-definition layout: no :DATA there, and no line gives the company
    layout(9202, QStringLiteral("SELECT coalesce(CAST(:DATA AS varchar), 'nulo') AS \"D\", "
                                "CAST(:CODIGO_EMPRESA AS numeric) AS \"CE\""));
    // Both fields sit in one free register, so nulo and 7 come out joined. FM0 keeps the number
    // free of a leading blank.
    const int r = registro(9202, 1, 0);
    campo(r, 1, QStringLiteral("V"), QStringLiteral("D"));
    campo(r, 2, QStringLiteral("V"), QStringLiteral("CE"), QStringLiteral("FM0"));
    TEtiqueta semLinha = job(9202, printer.portName());
    // With no line to take the company from, the 7 set in the job is what :CODIGO_EMPRESA
    // receives. In the first print above, the expected company is 1.
    semLinha.idLinhaProducao = 0;
    semLinha.codigoEmpresa = 7;
    run(semLinha);
    ASSERT_TRUE(printer.waitForJobs(3));
    EXPECT_EQ(printer.jobs().at(2), QByteArray("nulo7\r\n"));
}

TEST_F(TemplateLayouts, ResolutionAndTemplateChoice)
{
    PrinterSimulator printer;
    layout(9203, QStringLiteral("SELECT 1 AS \"N\""), 0 /* not checked for templates */, 1,
           QStringLiteral("203:<<N>>"), QStringLiteral("300:<<N>>"), QStringLiteral("  "));
    // Resolutions 1, 2 and 3 select the first, second and third template of the layout. The third
    // consists of two blanks, which counts as empty and ends in a message.
    const struct {
        const char *station;
        const char *resolution; // of the DEMO01 row
        QByteArray sent;        // empty: nothing sent
        QString message;
    } cases[] = {
        {"DEMO01", "1", "203:1\r\n", QString()},
        {"DEMO01", "2", "300:1\r\n", QString()},
        {"DEMO01", "3", "",
         QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (9203) está vazio. Por favor verifique.")},
        // any other resolution selects no template: nothing goes out, and that counts as printed
        {"DEMO01", "4", "", QString()},
        // a row whose resolution was never filled in prints like a station without a row
        {"DEMO01", nullptr, "203:1\r\n", QString()},
        {"SEM-ESTACAO", "2", "203:1\r\n", QString()},
    };
    int expectedJobs = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.station) + "/" + (c.resolution ? c.resolution : "null"));
        // A null pointer in the case becomes SQL NULL. The row of DEMO01 is changed even for the
        // case of the other station, which shows that its resolution 2 is not picked up there.
        db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET resolucao_impressora_zebra = ? "
                                "WHERE estacao = 'DEMO01'"),
                 {c.resolution ? QVariant(QString::fromLatin1(c.resolution)) : QVariant(QMetaType::fromType<QString>())});
        // Cleared each time, otherwise the stamp of an earlier case would hide that a later one
        // set none.
        db->exec(QStringLiteral("UPDATE tavro_ven.layout_exp SET data_utilizacao = NULL WHERE id_layout_exp = 9203"));
        // Decides which station the print believes it runs on, and with it which row gives the
        // resolution.
        qputenv("ClientName", c.station);
        capture->messages.clear();
        auto conclusao = run(job(9203, printer.portName()));
        if (!c.sent.isEmpty()) {
            ++expectedJobs;
            ASSERT_TRUE(printer.waitForJobs(expectedJobs));
            EXPECT_EQ(printer.jobs().last(), c.sent);
        }
        // Here a message is the only sign of failure: without one the label counts as printed and
        // the layout is stamped, even for resolution 4, where nothing was sent.
        EXPECT_EQ(conclusao->EtiquetaImpressa(), c.message.isEmpty());
        EXPECT_EQ(capture->messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(db->value(QStringLiteral("SELECT data_utilizacao IS NOT NULL FROM tavro_ven.layout_exp "
                                           "WHERE id_layout_exp = 9203")).toBool(),
                  c.message.isEmpty());
    }
    // The last case leaves 2 in the row, so it is set to 1 again for whatever uses this station
    // afterwards.
    db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET resolucao_impressora_zebra = '1' "
                            "WHERE estacao = 'DEMO01'"));
    // Catches anything sent by the cases that expect nothing, since those do not wait for the
    // printer. Four cases send, so the total is 4.
    EXPECT_EQ(printer.jobs().size(), expectedJobs);
}

TEST_F(TemplateLayouts, RefusedStatementsAndMissingLayouts)
{
    PrinterSimulator printer;
    layout(9204, QStringLiteral("SELECT 1 AS \"N\" WHERE :NAO_PREVISTO::int IS NULL"), 1, 1, QStringLiteral("<<N>>"));
    layout(9205, QStringLiteral("SELECT 1 AS \"N\" WHERE :REPRESENTANTE::int IS NULL"), 1, 1, QStringLiteral("<<N>>"));
    layout(9206, QStringLiteral("SELECT 1 AS \"N\" WHERE false"), 1, 1, QStringLiteral("<<N>>"));
    layout(9207, QStringLiteral("  "), 1, 1, QStringLiteral("<<N>>"));
    layout(9208, QStringLiteral("SELECT :ID_LOTE_ENTRADA::numeric AS \"N\""), 1, 1, QStringLiteral("<<N>>"));
    layout(9209, QStringLiteral("SELECT 1 AS \"N\""), 1, 1, QStringLiteral("<<N>>"));
    // a placeholder that no column fills would print as raw text
    layout(9212, QStringLiteral("SELECT 1 AS numero_caixa"), 1, 1, QStringLiteral("^FD<<NUMERO_CAIXA>>|<<PESO>>^FS"));

    // The statement casts the lot id to numeric, but abc must be stopped while the parameter is
    // filled, with a message that names parameter and value.
    TEtiqueta letras = job(9208, printer.portName());
    letras.idLoteEntrada = QStringLiteral("abc");
    TEtiqueta outroSql = job(9209, printer.portName());
    // SEQUENCIAL_PRODUTO does not occur in the layout's own SELECT 1, which has no parameters at
    // all, so the replacement is refused.
    outroSql.sqlFixaImpressao = QStringLiteral("SELECT 2 AS \"N\" WHERE :SEQUENCIAL_PRODUTO IS NOT NULL");

    const struct {
        TEtiqueta job;
        QString message;
        // Kept apart from the message for readability of the table; layout 9206 is the case with
        // neither rows nor message that still counts as printed.
        bool printed;
    } cases[] = {
        {job(9204, printer.portName()),
         QStringLiteral("Parâmetro (NAO_PREVISTO) informado no SQL do Layout de Etiqueta (9204) não previsto na "
                        "Rotina de Impressão"),
         false},
        // a parameter of internal labels only
        {job(9205, printer.portName()),
         QStringLiteral("Parâmetro (REPRESENTANTE) informado no SQL do Layout de Etiqueta (9205) não previsto na "
                        "Rotina de Impressão"),
         false},
        // no rows: nothing sent, printed all the same
        {job(9206, printer.portName()), QString(), true},
        {job(9207, printer.portName()),
         QStringLiteral("O campo Comando SQL do Layout Etiqueta (9207) está vazio. Por favor verifique."), false},
        {letras, QStringLiteral("Atenção Problemas no parâmetro ID_LOTE_ENTRADA com valor abc e tipo de dados 6"), false},
        // a replacement statement may only use the parameters of the layout's own statement
        {outroSql,
         QStringLiteral("Parâmetro (SEQUENCIAL_PRODUTO) informado no SQL do Layout de Etiqueta (9209) não previsto na "
                        "Rotina de Impressão"),
         false},
        {job(9212, printer.portName()),
         QStringLiteral("O Código ZPL do Layout Etiqueta (9212) usa <<PESO>>, que nenhuma coluna do Comando SQL "
                        "preenche. Por favor verifique."),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.job.idLayoutImpressao);
        capture->messages.clear();
        auto conclusao = run(c.job);
        EXPECT_EQ(conclusao->EtiquetaImpressa(), c.printed);
        // The whole list is compared, so a second message after the right one would also fail.
        EXPECT_EQ(capture->messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(capture->messages.at(0).fontSize, 20);
        }
    }
    EXPECT_TRUE(printer.jobs().isEmpty());

    // a layout that does not exist stops the whole job: the second copy is never attempted
    capture->messages.clear();
    TEtiqueta inexistente = job(999999, printer.portName(), QStringLiteral("ISENTO"));
    // Two copies are asked for so that stopping can be seen: the count of processed labels stays
    // at 1 instead of reaching 2.
    inexistente.qtdEtiquetas = 2;
    auto conclusao = run(inexistente);
    EXPECT_EQ(capture->messageTexts(), QStringList{QStringLiteral("Verifique a existência do Layout Informado(999999)!")});
    EXPECT_EQ(conclusao->EtiquetasProcessadas(), 1);
    EXPECT_FALSE(conclusao->EtiquetaImpressa());
}

TEST_F(TemplateLayouts, InternalLabelsTakeExtraParameters)
{
    PrinterSimulator printer;
    layout(9210,
           QStringLiteral("SELECT CAST(:QUANTIDADE_ETIQUETAS AS int) AS \"Q\", CAST(:EMPRESA AS varchar) AS \"E\", "
                          "CAST(:LOTE_EXTRA AS varchar) AS \"L\", CAST(:numero_caixa AS varchar) AS \"C\""),
           1, 1, QStringLiteral("<<Q>>|<<E>>|<<L>>|<<C>>"));
    // extra parameters as rows; the first of two with the same name wins, and a built-in name
    // cannot be overridden
    TConjuntoDados adicionais(QStringLiteral(
        "SELECT * FROM (VALUES (1, 'LOTE_EXTRA', 'L1'), (2, 'lote_extra', 'L2'), (3, 'NUMERO_CAIXA', 'outra')) "
        "v(o, parametro, valor) ORDER BY o"));
    // Opened before the job gets its pointer, and declared here so that it outlives both prints.
    // The order by the first column fixes which LOTE_EXTRA row comes first, and so that L1 wins
    // over L2.
    adicionais.Abre();
    TEtiqueta e = job(9210, printer.portName(), QStringLiteral("ISENTO"));
    // On an internal label this code is what :EMPRESA receives, as the 1001 in the expected line
    // shows.
    e.codigoProduto = QStringLiteral("1001");
    e.qtdEtiquetas = 4; // an internal label prints once; the count reaches the statement
    e.Q_ParametrosAdicionais = &adicionais;
    auto c = run(e, true);
    ASSERT_TRUE(printer.waitForJobs(1));
    // From left to right: the count 4 as a parameter, the product code, L1 from the first extra
    // row, and the job's own box number, not the outra of the third row.
    EXPECT_EQ(printer.jobs().at(0), QByteArray("4|1001|L1|ISENTO\r\n"));
    EXPECT_EQ(c->EtiquetasProcessadas(), 1);

    // an ordinary label never sees them
    capture->messages.clear();
    // The count is set to 1 so that an ordinary label, which prints per copy, is attempted just
    // once.
    e.qtdEtiquetas = 1;
    run(e, false);
    // Only the first parameter of the statement is reported. The refusal ends the check, so
    // EMPRESA and LOTE_EXTRA bring no messages of their own.
    EXPECT_EQ(capture->messageTexts(),
              QStringList{QStringLiteral("Parâmetro (QUANTIDADE_ETIQUETAS) informado no SQL do Layout de Etiqueta "
                                         "(9210) não previsto na Rotina de Impressão")});
}

TEST_F(TemplateLayouts, APrinterThatVanishesMidJob)
{
    PrinterSimulator printer;
    layout(9211, QStringLiteral("SELECT generate_series(1, 3) AS \"N\""), 1, 1, QStringLiteral("^XA<<N>>^XZ"));
    // one label per row while the printer answers
    auto c = run(job(9211, printer.portName()));
    ASSERT_TRUE(printer.waitForJobs(3));
    // A template layout sends each row as a job of its own, unlike the free registers of a
    // field-definition layout, which join their rows in one.
    EXPECT_EQ(printer.jobs(), (QList<QByteArray>{"^XA1^XZ\r\n", "^XA2^XZ\r\n", "^XA3^XZ\r\n"}));
    EXPECT_TRUE(c->EtiquetaImpressa());

    // Given after the first three labels have arrived, so the same layout first prints in full and
    // then loses its printer.
    printer.command(QStringLiteral("drop 3"));
    c = run(job(9211, printer.portName()));
    EXPECT_FALSE(c->EtiquetaImpressa());
    // One message for the whole print, not one for each of the three rows.
    EXPECT_EQ(capture->messageTexts(), QStringList{QStringLiteral("Problemas ao enviar dados para a impressora !")});
    // the remaining rows of that print are not sent
    EXPECT_TRUE(tavro::test::waitUntil([&] { return printer.droppedJobs().size() == 1; }));
    // The wait above ends as soon as one job was dropped; this looks again for a second one, which
    // would mean that the print went on after the failure.
    EXPECT_EQ(printer.droppedJobs().size(), 1);
    // Still the three labels of the first print, so nothing of the second counts as received.
    EXPECT_EQ(printer.jobs().size(), 3);
}
