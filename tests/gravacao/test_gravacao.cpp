// Line recordings: a record's line keeps any bytes a device sends and reads back the same; the
// recorder writes in order from its own thread, a file per day, drops (and counts) what a full
// queue cannot take, and stops on a file it cannot write without holding anyone up.

#include "gravacao/gravador_linha.h"
#include "gravacao/leitura_gravacao.h"
#include "gravacao/relatorio_repeticao.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

using namespace tavro::gravacao;

namespace {

// Gives an empty array when the file cannot be opened, so a missing recording fails the caller's
// content check instead of stopping the run.
QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each text goes through FormataRegistro and back through InterpretaRegistro. The cases hold what
// could break a line format split at blanks: no text at all, double blanks, line ends, a NUL, text
// that already looks like an escape, bytes above ASCII and a leading header mark.
TEST(FormatoGravacao, AnyTextRoundTripsOnOneLine)
{
    const QString casos[] = {
        QString(),
        QStringLiteral("000000001000400001R1012%"),
        QStringLiteral("two words  and\ttab"),
        QStringLiteral("CR\rLF\nNUL") + QChar(0) + QStringLiteral("end"),
        QStringLiteral("back\\slash \\x41 not an escape"),
        QString::fromLatin1("latin \xE9\xFF\x7F\x80"),
        QStringLiteral("beyond latin: \u20AC \u4E2D"),
        QStringLiteral("# not a header"),
    };
    for (const QString &texto : casos) {
        TRegistroGravado r;
        r.tempoUs = 123456789;
        // The blank matters: fields are separated by blanks, so a station name holding one must be
        // encoded or every later field would shift.
        r.estacao = QStringLiteral("DEMO 01");
        r.linha = 4;
        r.caixa = 17;
        r.tipo = kLeitor;
        r.dados = texto;
        const QByteArray linha = FormataRegistro(r);
        // The only line feed may be the terminator. The case with a line feed in its data would
        // give two if it were written raw.
        EXPECT_EQ(linha.count('\n'), 1) << linha.constData();
        EXPECT_TRUE(linha.endsWith('\n'));
        // The terminator is cut off first, as it is below 0x20. The test holds whether char is
        // signed or not: a raw 0xE9 is negative in one case and above 0x7F in the other, and fails
        // both ways.
        for (const char c : linha.chopped(1))
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(uchar(c)) << " in " << linha.constData();
        TRegistroGravado lido;
        ASSERT_TRUE(InterpretaRegistro(linha, lido)) << linha.constData();
        EXPECT_EQ(lido.dados, texto);
        EXPECT_EQ(lido.estacao, r.estacao);
        EXPECT_EQ(lido.tempoUs, r.tempoUs);
        EXPECT_EQ(lido.linha, 4);
        EXPECT_EQ(lido.caixa, 17u);
        EXPECT_EQ(lido.tipo, QByteArray(kLeitor));
    }
}

// A line is refused as a whole when any one field is bad. The header line is refused too, so a
// reader has to recognise it apart from the records.
TEST(FormatoGravacao, MalformedLinesAreRefused)
{
    const char *casos[] = {
        "",
        "# gravacao-linha 1 relogio=1 ms=2",
        "12 DEMO01 4 1",                 // no kind
        "x DEMO01 4 1 leitor abc",       // time not a number
        "12 DEMO01 4 -1 leitor abc",     // negative box
        "12 DEMO01 4 1 leitor bad\\q",   // unknown escape
        "12 DEMO01 4 1 leitor cut\\x4",  // escape cut short
        "12 DEMO01 4 1 leitor \\u{12345}", // beyond four digits
    };
    for (const char *linha : casos) {
        TRegistroGravado r;
        EXPECT_FALSE(InterpretaRegistro(QByteArray(linha), r)) << linha;
    }
}

// Fields are written as name=value words with one blank between them. The first value holds
// blanks, an equals sign, a percent sign and an accent, which are the characters that could be
// taken for the format's own.
TEST(FormatoGravacao, FieldsKeepBlanksSignsAndAccents)
{
    const TCampos campos = {{QStringLiteral("erro"), QStringLiteral("ERROR_0015 - Peso padrão: 18 kg = 100%")},
                            {QStringLiteral("vazio"), QString()},
                            {QStringLiteral("item"), QStringLiteral("000000001000400001R1012%12345g")}};
    const QString texto = FormataCampos(campos);
    // The field text becomes the data of a record, where a backslash starts an escape. Without
    // backslashes here, the outcome is not escaped a second time on its line.
    EXPECT_FALSE(texto.contains(QLatin1Char('\\')));
    // Three fields need two separators, so any further blank would be one left raw inside a value.
    EXPECT_EQ(texto.count(QLatin1Char(' ')), 2) << texto.toStdString();
    TCampos lidos;
    ASSERT_TRUE(InterpretaCampos(texto, lidos));
    EXPECT_EQ(lidos, campos);
    EXPECT_EQ(Campo(lidos, QStringLiteral("item")), campos[2].second);
    // One word without an equals sign refuses the whole text, even though the field before it is
    // well formed.
    EXPECT_FALSE(InterpretaCampos(QStringLiteral("a=1 semigual"), lidos));
}

// Two codes are read before the first box is weighed, as on a line where boxes queue up. The
// frames must therefore follow the box set by DefineCaixa and not the code read last.
TEST(GravadorLinha, RecordsInOrderUnderAHeaderAndReadsBackAsBoxes)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    {
        TGravadorLinha g(pasta.path(), QStringLiteral("DEMO01"));
        g.DefineLinha(4);
        g.Registra(kCiclo, 0, QStringLiteral("inicio"));
        g.Registra(kLeitor, 7, QStringLiteral("code one"));
        g.Registra(kLeitor, 8, QStringLiteral("code two"));
        // Sets the box for the calls to Registra that give no number, so the next frame goes to
        // box 7 although box 8 was the last one read.
        g.DefineCaixa(7);
        g.Registra(kBalanca, QStringLiteral("ST,GS,  12.345kg"));
        g.Registra(kDesfecho, 7, FormataCampos({{QStringLiteral("erro"), QString()}}));
        g.DefineCaixa(8);
        g.Registra(kBalanca, QStringLiteral("ST,GS,  19.000kg"));
        g.Registra(kDesfecho, 8, FormataCampos({{QStringLiteral("erro"), QStringLiteral("ERROR_0015 - peso")}}));
        // Zero means no box: the next frame is still recorded, but CaixasDaGravacao leaves it out
        // of the boxes.
        g.DefineCaixa(0);
        g.Registra(kBalanca, QStringLiteral("between boxes"));
        g.Registra(kLeitor, 9, QStringLiteral("code three, no outcome yet"));
        // Writing happens on another thread, so the queue must be emptied before Falha can tell
        // whether these records reached the file.
        g.Esvazia();
        EXPECT_TRUE(g.Falha().isEmpty());
    }
    const QString arquivo = TGravadorLinha::ArquivoDoDia(pasta.path(), QStringLiteral("DEMO01"), QDate::currentDate());
    ASSERT_TRUE(QFile::exists(arquivo));
    EXPECT_TRUE(conteudo(arquivo).startsWith("# gravacao-linha 1 "));
    // Recordings hold production data, so neither the group nor other users may read the file; the
    // masked permissions must be empty.
    EXPECT_EQ(QFile(arquivo).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    const TGravacaoLida lida = LeGravacao({arquivo});
    EXPECT_TRUE(lida.avisos.isEmpty()) << lida.avisos.join(QLatin1Char('\n')).toStdString();
    // One cycle record, three codes, three frames and two outcomes make nine; the header line is
    // not counted.
    ASSERT_EQ(lida.registros.size(), 9);
    qint64 antes = 0;
    for (const TRegistroLido &r : lida.registros) {
        EXPECT_GE(r.tempoUs, antes);
        antes = r.tempoUs;
        EXPECT_EQ(r.linha, 4);
        EXPECT_TRUE(r.hora.isValid());
        EXPECT_LE(qAbs(r.hora.secsTo(QDateTime::currentDateTime())), 60);
    }
    const QList<TCaixaGravada> caixas = CaixasDaGravacao(lida.registros);
    // Boxes 7, 8 and 9. The cycle start and the frame between boxes carry number 0 and form no box
    // of their own.
    ASSERT_EQ(caixas.size(), 3);
    EXPECT_EQ(caixas[0].caixa, 7u);
    EXPECT_EQ(caixas[0].Resultado(), QStringLiteral("OK"));
    EXPECT_EQ(caixas[0].registros.size(), 3); // code, frame, outcome
    EXPECT_EQ(caixas[1].caixa, 8u);
    // Resultado keeps only the code in front of the text, so "ERROR_0015 - peso" becomes
    // "ERROR_0015"; an empty error reads as "OK" and a missing outcome as "?".
    EXPECT_EQ(caixas[1].Resultado(), QStringLiteral("ERROR_0015"));
    ASSERT_NE(caixas[1].Primeiro(kBalanca), nullptr);
    EXPECT_EQ(caixas[1].Primeiro(kBalanca)->dados, QStringLiteral("ST,GS,  19.000kg"));
    EXPECT_EQ(caixas[2].caixa, 9u);
    EXPECT_FALSE(caixas[2].temDesfecho);
    EXPECT_EQ(caixas[2].Resultado(), QStringLiteral("?"));
}

TEST(GravadorLinha, ANewDayStartsItsFileAndOldDaysGo)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QDate hoje(2026, 3, 10);
    // a file of another station and one that is not a recording stay whatever their age
    for (const QString &nome : {QStringLiteral("DEMO01_2026-03-01.gravacao"), QStringLiteral("OUTRA_2026-03-01.gravacao"),
                                QStringLiteral("DEMO01_notas.txt")}) {
        QFile f(pasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Atomic because the day function may be called on the recorder's thread while the test moves
    // the date.
    std::atomic<int> deslocamento{0};
    {
        // The third argument is the number of days kept, counting the current one. On 13 March the
        // days kept are 11, 12 and 13, so the file of 10 March goes.
        TGravadorLinha g(pasta.path(), QStringLiteral("DEMO01"), 3);
        g.DefineRelogioDia([&] { return hoje.addDays(deslocamento.load()); });
        g.Registra(kLeitor, 1, QStringLiteral("day one"));
        // The queue is emptied before the date moves; otherwise a record still waiting could be
        // filed under the next day.
        g.Esvazia();
        deslocamento = 1;
        g.Registra(kLeitor, 2, QStringLiteral("day two"));
        g.Esvazia();
        deslocamento = 3;
        g.Registra(kLeitor, 3, QStringLiteral("day four"));
        g.Esvazia();
    }
    const QDir d(pasta.path());
    const QStringList arquivos = d.entryList(QDir::Files, QDir::Name);
    // There is no file for 12 March because nothing was recorded that day: a file comes with a
    // record, not with the date.
    EXPECT_EQ(arquivos, (QStringList{QStringLiteral("DEMO01_2026-03-11.gravacao"), QStringLiteral("DEMO01_2026-03-13.gravacao"),
                                     QStringLiteral("DEMO01_notas.txt"), QStringLiteral("OUTRA_2026-03-01.gravacao")}));
    const TGravacaoLida lida = LeGravacao({pasta.filePath(QStringLiteral("DEMO01_2026-03-13.gravacao"))});
    ASSERT_EQ(lida.registros.size(), 1);
    EXPECT_EQ(lida.registros[0].dados, QStringLiteral("day four"));
}

// The queue holds only 8 records against 20000 sent in a tight loop. How many are dropped depends
// on the speed of the threads, so the test checks sums and order and never a fixed number.
TEST(GravadorLinha, AFullQueueDropsAndCountsWithoutWaiting)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    constexpr int kTotal = 20000;
    quint64 descartados = 0;
    {
        TGravadorLinha g(pasta.path(), QStringLiteral("DEMO01"), 14, 8);
        for (int i = 0; i < kTotal; ++i)
            g.Registra(kBalanca, QStringLiteral("frame %1").arg(i));
        g.Esvazia();
        // Read after the queue is empty and before the closing record, so that it covers exactly
        // the frames of the loop.
        descartados = g.Descartados();
        // the count goes into the file with the next record
        g.Registra(kCiclo, 0, QStringLiteral("fim"));
        g.Esvazia();
    }
    const TGravacaoLida lida =
        LeGravacao({TGravadorLinha::ArquivoDoDia(pasta.path(), QStringLiteral("DEMO01"), QDate::currentDate())});
    int quadros = 0;
    quint64 contados = 0;
    // Starts below the first number so that frame 0 passes the strict comparison.
    int ultimo = -1;
    for (const TRegistroLido &r : lida.registros) {
        if (r.tipo == kBalanca) {
            ++quadros;
            // Skips the six characters of "frame ", so "frame 123" gives 123.
            const int n = r.dados.mid(6).toInt();
            EXPECT_GT(n, ultimo); // what is kept stays in order
            ultimo = n;
        } else if (r.tipo == kDescartados) {
            // The file may hold several drop records, each with the count since the one before, so
            // they are added up.
            contados += r.dados.toULongLong();
        }
    }
    // Every frame is either in the file or in the count; none may vanish without being counted.
    EXPECT_EQ(quint64(quadros) + descartados, quint64(kTotal));
    EXPECT_EQ(contados, descartados);
}

TEST(GravadorLinha, AFileThatCannotBeWrittenStopsTheRecordingOnce)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QDate hoje = QDate::currentDate();
    // the day's file is a folder: the opening fails as a full or failing disk would
    ASSERT_TRUE(QDir(pasta.path()).mkdir(QFileInfo(TGravadorLinha::ArquivoDoDia(pasta.path(), QStringLiteral("DEMO01"), hoje)).fileName()));
    std::atomic<int> avisos{0};
    QString falha;
    {
        TGravadorLinha g(pasta.path(), QStringLiteral("DEMO01"));
        // Set before the first record, since the failure comes as soon as the recorder tries to
        // open the file.
        g.AoFalhar([&](const QString &texto) {
            ++avisos;
            falha = texto;
        });
        g.Registra(kLeitor, 1, QStringLiteral("lost"));
        g.Esvazia();
        EXPECT_FALSE(g.Falha().isEmpty());
        // later records are not taken, and nobody waits for them
        for (int i = 0; i < 100; ++i)
            g.Registra(kLeitor, 2, QStringLiteral("after"));
        g.Esvazia();
    }
    // One call for 101 records: the first failure ends the recording, and later records must not
    // raise it again.
    EXPECT_EQ(avisos.load(), 1);
    EXPECT_TRUE(falha.contains(QStringLiteral("DEMO01_"))) << falha.toStdString();
}

TEST(LeituraGravacao, ACutLastLineAndGarbageAreNamedNotTaken)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString arquivo = pasta.filePath(QStringLiteral("g.gravacao"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The header ties the recorder's microsecond clock to the time of day, here 1000000 us to
    // 1767225600000 ms.
    f.write(FormataCabecalho(1000000, 1767225600000, 0));
    f.write("2000000 DEMO01 4 1 leitor abc\n");
    f.write("garbage\n");
    f.write("3000000 DEMO01 4 1 desfecho erro=\n");
    // Its fields are all well formed, so only the missing line end shows that the text was cut
    // short.
    f.write("4000000 DEMO01 4 2 leitor cut-by-a-power-cu");
    f.close();
    const TGravacaoLida lida = LeGravacao({arquivo, pasta.filePath(QStringLiteral("missing.gravacao"))});
    ASSERT_EQ(lida.registros.size(), 2);
    // 2000000 us is one second after the header's 1000000 us, which adds 1000 ms to the header's
    // time.
    EXPECT_EQ(lida.registros[0].hora, QDateTime::fromMSecsSinceEpoch(1767225601000));
    // One warning each for the garbage line, the cut last line and the missing file; none of them
    // stops the rest from being read.
    EXPECT_EQ(lida.avisos.size(), 3) << lida.avisos.join(QLatin1Char('\n')).toStdString();
    const QList<TCaixaGravada> caixas = CaixasDaGravacao(lida.registros);
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_EQ(caixas[0].Resultado(), QStringLiteral("OK"));
}

// Boxes 5 and 6 overlap, and each reply arrives after its box is closed. A reply kind joins the
// latest box with its number, while any other kind arriving after the outcome opens a new box.
TEST(LeituraGravacao, AReplySentAfterTheOutcomeBelongsToItsBox)
{
    const auto registro = [](quint64 caixa, const char *tipo, const QString &dados) {
        TRegistroLido r;
        r.estacao = QStringLiteral("LINHA21");
        r.linha = 21;
        r.caixa = caixa;
        r.tipo = tipo;
        r.dados = dados;
        return r;
    };
    const QList<TRegistroLido> registros = {
        registro(5, kControlador, QStringLiteral("item one\\r\\n")),
        registro(5, kDesfecho, FormataCampos({{QStringLiteral("erro"), QString()}})),
        registro(6, kControlador, QStringLiteral("item two\\r\\n")),
        registro(5, kResposta, QStringLiteral("200: Transação OK")),
        registro(6, kDesfecho, FormataCampos({{QStringLiteral("erro"), QStringLiteral("ERROR_0004 - x")}})),
        registro(6, kRespostaPerdida, QStringLiteral("400: ERROR_0004 - x")),
        // the same number again, not a reply: a journal begun anew, so another box
        registro(5, kControlador, QStringLiteral("item three\\r\\n")),
    };
    const QList<TCaixaGravada> caixas = CaixasDaGravacao(registros);
    ASSERT_EQ(caixas.size(), 3);
    ASSERT_NE(caixas[0].Primeiro(kResposta), nullptr);
    EXPECT_EQ(caixas[0].Primeiro(kResposta)->dados, QStringLiteral("200: Transação OK"));
    ASSERT_NE(caixas[1].Primeiro(kRespostaPerdida), nullptr);
    EXPECT_EQ(caixas[1].Resultado(), QStringLiteral("ERROR_0004"));
    EXPECT_FALSE(caixas[2].temDesfecho);
    EXPECT_EQ(caixas[2].registros.size(), 1);
}

namespace {

// Builds a box as if read from a recording. The time is stored only in its single record, so a
// search by time has to find it there; without one it stays invalid.
TCaixaGravada caixaComDesfecho(quint64 numero, const TCampos &campos, const QDateTime &hora = QDateTime())
{
    TCaixaGravada c;
    c.caixa = numero;
    c.temDesfecho = true;
    c.desfecho = campos;
    TRegistroLido r;
    r.caixa = numero;
    r.tipo = kLeitor;
    r.hora = hora;
    c.registros << r;
    return c;
}

} // namespace

// The two runs number their boxes differently, 1 to 6 and 11 to 15, so boxes are paired by the
// item in the outcome.
TEST(RelatorioRepeticao, DifferencesAreGroupedByTheirCause)
{
    const auto aceita = [](const QString &item, const QString &ordem) {
        return TCampos{{QStringLiteral("item"), item}, {QStringLiteral("erro"), QString()}, {QStringLiteral("ordem"), ordem}};
    };
    const auto recusada = [](const QString &item, const QString &erro) {
        return TCampos{{QStringLiteral("item"), item}, {QStringLiteral("erro"), erro}};
    };
    const QList<TCaixaGravada> entao = {
        caixaComDesfecho(1, aceita(QStringLiteral("a"), QStringLiteral("104"))),
        caixaComDesfecho(2, aceita(QStringLiteral("b"), QStringLiteral("104"))),
        caixaComDesfecho(3, recusada(QStringLiteral("c"), QStringLiteral("ERROR_0004 - x"))),
        caixaComDesfecho(4, aceita(QStringLiteral("d"), QStringLiteral("104"))),
        caixaComDesfecho(5, aceita(QStringLiteral("e"), QStringLiteral("104"))),
        caixaComDesfecho(6, aceita(QStringLiteral("f"), QStringLiteral("104"))),
    };
    // Has no outcome and so no item to pair by; it must not appear in the result, not even as an
    // extra box.
    TCaixaGravada semDesfecho;
    semDesfecho.caixa = 99;
    const QList<TCaixaGravada> agora = {
        caixaComDesfecho(11, aceita(QStringLiteral("a"), QStringLiteral("104"))),                    // equal
        caixaComDesfecho(12, recusada(QStringLiteral("b"), QStringLiteral("ERROR_0009 - peso"))),    // refused now
        caixaComDesfecho(13, recusada(QStringLiteral("c"), QStringLiteral("ERROR_0004 - y"))),       // same code, other text
        caixaComDesfecho(14, aceita(QStringLiteral("d"), QStringLiteral("112"))),                    // another order
        caixaComDesfecho(15, recusada(QStringLiteral("e"), QStringLiteral("ERROR_0009 - peso"))),    // refused now
        semDesfecho,                                                                                 // no outcome: not paired
    };
    const TComparacao c = ComparaDesfechos(entao, agora);
    ASSERT_EQ(c.caixas.size(), 6);
    // Items a and c. For c only the error code is compared, so "ERROR_0004 - x" and "ERROR_0004 -
    // y" count as equal.
    EXPECT_EQ(c.iguais, 2);
    EXPECT_EQ(c.diferentes, 4);
    // The numbers listed are those of the first run, so boxes 12 and 15 of the repetition show up
    // as 2 and 5.
    EXPECT_EQ(c.porCausa.value(QStringLiteral("OK -> ERROR_0009")), (QList<int>{2, 5}));
    EXPECT_EQ(c.porCausa.value(QStringLiteral("OK, ordem 104 -> 112")), (QList<int>{4}));
    // Item f has no counterpart in the repetition, which counts as a difference and not as a box
    // to skip.
    EXPECT_EQ(c.porCausa.value(QStringLiteral("sem desfecho na repetição (era OK)")), (QList<int>{6}));
    EXPECT_EQ(c.porCausa.size(), 3);
    const QString texto = TextoRelatorio(c, {QStringLiteral("cabeçalho")});
    EXPECT_TRUE(texto.contains(QStringLiteral("Caixas: 6; iguais: 2; diferentes: 4"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("OK -> ERROR_0009 (2): caixas 2, 5"))) << texto.toStdString();
}

TEST(RelatorioRepeticao, ABoxIsFoundByNumberPreLabelOrTime)
{
    const QDate dia(2026, 3, 5);
    const QList<TCaixaGravada> caixas = {
        caixaComDesfecho(7, {{QStringLiteral("pre"), QStringLiteral("0000400001")}, {QStringLiteral("caixa"), QStringLiteral("900")}},
                         QDateTime(dia, QTime(10, 0, 0))),
        caixaComDesfecho(8, {{QStringLiteral("pre"), QStringLiteral("0000400002")}, {QStringLiteral("erro"), QStringLiteral("ERROR_0015 - x")}},
                         QDateTime(dia, QTime(10, 0, 5))),
        // the same pre-label read again later: its last outcome is the one asked about
        caixaComDesfecho(9, {{QStringLiteral("pre"), QStringLiteral("0000400001")}, {QStringLiteral("erro"), QStringLiteral("ERROR_0005 - x")}},
                         QDateTime(dia, QTime(10, 0, 9))),
    };
    // The index is the expected place in caixas, -1 for none. "caixa" looks at the outcome's field
    // and "diario" at the box's own number. "pre" ignores leading zeros, so 400001 fits boxes 7
    // and 9 and the later wins, while "0" fits none. "hora" takes the last box at or before the
    // time: 10:00:06 gives the one of 10:00:05, and 09:59:59 comes before them all.
    const struct {
        const char *chave;
        const char *valor;
        qsizetype indice;
    } casos[] = {
        {"caixa", "900", 0},       {"caixa", "", -1},          {"pre", "400001", 2},   {"pre", "0000400002", 1},
        {"pre", "0", -1},          {"diario", "8", 1},         {"hora", "10:00:06", 1}, {"hora", "10:00:09.000", 2},
        {"hora", "09:59:59", -1},  {"hora", "not a time", -1},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ProcuraCaixa(caixas, QString::fromLatin1(c.chave), QString::fromLatin1(c.valor)), c.indice)
            << c.chave << " " << c.valor;
    // Unlike Resultado, the explanation keeps the full error text and not just its code.
    const QString porque = TextoPorque(caixas[1]);
    EXPECT_TRUE(porque.contains(QStringLiteral("recusada: ERROR_0015 - x"))) << porque.toStdString();
}
