// The line board: what it sums from the cycle log (per minute, per code, giveaway) for a table of
// seeded rows, its refresh by horizon against a fresh read of the whole day, and the window
// offscreen (it draws; a click on a Pareto bar lists that code's rows; the production screen's
// button opens it).

#include "production/estacao_teste.h"
#include "production/painel_linha_dados.h"
#include "production/tf_painel_linha.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tavro;
using namespace tavro::test;

namespace {

// Products of the fixture: A and C are sold at a standard weight, B by its weight (its 15 kg are
// only nominal).
constexpr qint64 kProdutoA = 17001; // 20 kg, boxed at standard weight (the real weight apart)
constexpr qint64 kProdutoB = 17002; // catch weight
constexpr qint64 kProdutoC = 17003; // 10 kg
constexpr qint64 kLinha = 4;
constexpr qint64 kOutraLinha = 3;

// One cycle log row of the fixture, at 08:00 + minuto of the fixture's day (+ dias).
struct Semente {
    qint64 id;
    int minuto;
    qint64 linha; // 0: none
    const char *mensagem;
    qint64 produto = 0;        // with an entry when set
    double peso = 0;           // the entry's weight
    double pesoPadraoReal = 0; // 0: null
    qint64 entradaDe = 0;      // a label failure's row points at that row's entry
    int origem = 1;
    int dias = 0;
};

const Semente kSementes[] = {
    {17101, 0, kLinha, "Gerado Lote Entrada", kProdutoA, 20.0, 20.15},
    {17102, 0, kLinha, "Gerado Lote Entrada", kProdutoA, 20.0, 20.25},
    {17103, 0, kLinha, "ERROR_0002: Não leitura de peso na balança"},
    {17104, 2, kLinha, "Gerado Lote Entrada", kProdutoB, 12.345},
    {17105, 2, kLinha, "ERROR_0005: Caixa já utilizada"},
    {17106, 2, kLinha, "ERROR_0002: Não leitura de peso na balança"},
    {17107, 3, kLinha, "ERROR_0002: Não leitura de peso na balança"},
    {17108, 3, kLinha, "Erro inesperado: conexão perdida"},
    {17109, 3, kLinha, "Gerado Lote Entrada", kProdutoC, 9.8},
    {17110, 3, kLinha, "ERROR_9992: Erro na impressão da etiqueta testeira", 0, 0, 0, 17109},
    // written by a label job: no box
    {17111, 3, kLinha, "Gerado Lote Entrada", kProdutoA, 20.0, 25.0, 0, 0},
    {17112, 2, kOutraLinha, "ERROR_0002: Não leitura de peso na balança"},
    {17113, 4, 0, "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: 123"},
    // the day before
    {17114, 1, kLinha, "ERROR_0002: Não leitura de peso na balança", 0, 0, 0, 0, 1, -1},
    {17115, 5, kLinha, "ERROR_0005: Caixa já utilizada"},
};

QDate diaFixture()
{
    return QDate::currentDate().addDays(-3);
}

void criaProdutos(TestDatabase &db)
{
    db.exec(QStringLiteral("INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, peso_liquido,"
                           " permite_peso_padrao)"
                           " VALUES (?, 'P17001', 'Produto padrão 20 kg', 20.0, 1), (?, 'P17002', 'Produto pesado', 15.0, 0),"
                           "        (?, 'P17003', 'Produto padrão 10 kg', 10.0, 1)"),
            {kProdutoA, kProdutoB, kProdutoC});
}

void semeia(TestDatabase &db)
{
    criaProdutos(db);
    // times are written by the server from text, whatever the test's and the session's zones
    const QString base = diaFixture().toString(Qt::ISODate) + QStringLiteral(" 08:00:00");
    for (const Semente &s : kSementes) {
        QVariant entrada;
        if (s.produto != 0) {
            entrada = s.id + 100000;
            db.exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto,"
                                   " peso, peso_padrao_real, numero_caixa) VALUES (?, CAST(? AS timestamp), ?, ?, ?, ?)"),
                    {entrada, base, s.produto, s.peso, s.pesoPadraoReal > 0 ? QVariant(s.pesoPadraoReal) : QVariant(),
                     QStringLiteral("CX%1").arg(s.id)});
        } else if (s.entradaDe != 0) {
            entrada = s.entradaDe + 100000;
        }
        db.exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
                               " id_lote_entrada, data_criacao, mensagem_erro, origem_automatica)"
                               " VALUES (?, ?, ?, CAST(? AS timestamp) + make_interval(days => ?, secs => ?), ?, ?)"),
                {s.id, s.linha != 0 ? QVariant(s.linha) : QVariant(QMetaType(QMetaType::LongLong)), entrada, base, s.dias,
                 s.minuto * 60 + 10, QString::fromUtf8(s.mensagem), s.origem});
    }
}

QString minutos(const QList<TMinutoPainel> &lista, bool soComCaixas = false)
{
    QStringList out;
    for (const TMinutoPainel &m : lista)
        if (!soComCaixas || m.gravadas + m.recusadas > 0)
            out << QStringLiteral("%1 %2/%3").arg(m.minuto.toString(QStringLiteral("HH:mm"))).arg(m.gravadas).arg(m.recusadas);
    return out.join(QLatin1String(", "));
}

QString pareto(const QList<TCodigoPainel> &lista)
{
    QStringList out;
    for (const TCodigoPainel &c : lista)
        out << QStringLiteral("%1 %2 %3%").arg(c.codigo).arg(c.quantidade).arg(c.percentualAcumulado, 0, 'f', 1);
    return out.join(QLatin1String(", "));
}

QString ids(const QList<TCaixaPainel> &caixas)
{
    QStringList out;
    for (const TCaixaPainel &c : caixas)
        out << QString::number(c.id_producao_automatica);
    return out.join(QLatin1Char(' '));
}

class PainelLinha : public ::testing::Test {
protected:
    PlantaTeste planta;
};

TEST_F(PainelLinha, SumsTheDayPerMinuteCodeAndWeight)
{
    semeia(planta.db());
    const struct {
        qint64 linha;
        QString minutos;
        QString pareto;
        int gravadas, comPadrao;
        double pesoLiquido, pesoReal, pesoPadrao, sobrepesoKg, sobrepesoPct;
        QString error0002; // the rows listed for a click on ERROR_0002, newest first
        QString outros;
    } casos[] = {
        // the 08:01 and 08:04 minutes have no row of the line: shown empty; the label job's row,
        // the other line's, the unlined one and yesterday's are not the line's day
        {kLinha, QStringLiteral("08:00 2/1, 08:01 0/0, 08:02 1/2, 08:03 1/3, 08:04 0/0, 08:05 0/1"),
         QStringLiteral("ERROR_0002 3 42.9%, ERROR_0005 2 71.4%, ERROR_9992 1 85.7%, OUTROS 1 100.0%"),
         // giveaway: A at its real weight (20.15 + 20.25 against 2 x 20), C under (9.8 against 10),
         // B left out of it (catch weight) but in the net weight of all boxes
         4, 3, 62.545, 50.2, 50.0, 0.2, 0.4, QStringLiteral("17107 17106 17103"), QStringLiteral("17108")},
        // every line: the other line's row and the unlined one count too
        {0, QStringLiteral("08:00 2/1, 08:01 0/0, 08:02 1/3, 08:03 1/3, 08:04 0/1, 08:05 0/1"),
         QStringLiteral("ERROR_0002 4 44.4%, ERROR_0005 2 66.7%, ERROR_0019 1 77.8%, ERROR_9992 1 88.9%, OUTROS 1 100.0%"),
         4, 3, 62.545, 50.2, 50.0, 0.2, 0.4, QStringLiteral("17112 17107 17106 17103"), QStringLiteral("17108")},
        // a line without rows that day
        {2, QString(), QString(), 0, 0, 0, 0, 0, 0, 0, QString(), QString()},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.linha);
        TPainelLinhaDados dados;
        dados.Abre(diaFixture(), c.linha);
        EXPECT_EQ(minutos(dados.CaixasPorMinuto()), c.minutos);
        EXPECT_EQ(pareto(dados.Pareto()), c.pareto);
        const TSobrepesoPainel s = dados.Sobrepeso();
        EXPECT_EQ(dados.Gravadas(), c.gravadas);
        EXPECT_EQ(s.caixasComPadrao, c.comPadrao);
        EXPECT_NEAR(s.pesoLiquido, c.pesoLiquido, 1e-9);
        EXPECT_NEAR(s.pesoReal, c.pesoReal, 1e-9);
        EXPECT_NEAR(s.pesoPadrao, c.pesoPadrao, 1e-9);
        EXPECT_NEAR(s.sobrepesoKg(), c.sobrepesoKg, 1e-9);
        EXPECT_NEAR(s.sobrepesoPercentual(), c.sobrepesoPct, 1e-9);
        EXPECT_EQ(ids(dados.CaixasDoCodigo(QStringLiteral("ERROR_0002"))), c.error0002);
        EXPECT_EQ(ids(dados.CaixasDoCodigo(TPainelLinhaDados::kCodigoOutros)), c.outros);
    }

    // The newest boxes, with the real weight of a standard-weight box and its product's standard.
    TPainelLinhaDados linha;
    linha.Abre(diaFixture(), kLinha);
    const QList<TCaixaPainel> ultimas = linha.UltimasCaixas();
    EXPECT_EQ(ids(ultimas), QStringLiteral("17115 17110 17109 17108 17107 17106 17105 17104 17103 17102 17101"));
    const TCaixaPainel &caixa = ultimas.at(ultimas.size() - 2);
    EXPECT_EQ(caixa.codigo_produto, QStringLiteral("P17001"));
    EXPECT_EQ(caixa.numero_caixa, QStringLiteral("CX17102"));
    EXPECT_DOUBLE_EQ(caixa.peso_liquido.toDouble(), 20.25);
    EXPECT_DOUBLE_EQ(caixa.peso_padrao.toDouble(), 20.0);
    EXPECT_TRUE(ultimas.first().peso_liquido.isNull()); // a refusal has no weight
}

// What a refresh shows equals what a fresh read of the whole day shows, as rows arrive young and
// old, in and out of id order; a row committing long after a higher id waits for the recount.
TEST_F(PainelLinha, RefreshByHorizonShowsWhatAFreshReadShows)
{
    TestDatabase &db = planta.db();
    criaProdutos(db);
    const QDate hoje = db.value(QStringLiteral("SELECT CAST(LOCALTIMESTAMP AS date)")).toDate();
    const auto novoId = [&db] { return db.value(QStringLiteral("SELECT nextval('tavro_pcp.sq_producao_automatica')")).toLongLong(); };
    // rows of today, created `idade` seconds ago
    const auto insere = [&db](qint64 id, const char *mensagem, int idade) {
        QVariant entrada;
        if (QByteArray(mensagem).startsWith("Gerado")) {
            entrada = id;
            db.exec(QStringLiteral("INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, data_producao, sequencial_produto, peso)"
                                   " VALUES (?, LOCALTIMESTAMP(0), ?, 10.5)"),
                    {entrada, kProdutoC});
        }
        db.exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
                               " id_lote_entrada, data_criacao, mensagem_erro)"
                               " VALUES (?, ?, ?, LOCALTIMESTAMP(0) - make_interval(secs => ?), ?)"),
                {id, kLinha, entrada, idade, QString::fromLatin1(mensagem)});
    };
    const auto confere = [hoje](const TPainelLinhaDados &atualizado, const char *passo) {
        SCOPED_TRACE(passo);
        TPainelLinhaDados inteiro;
        inteiro.Abre(hoje, kLinha);
        EXPECT_EQ(minutos(atualizado.CaixasPorMinuto(), true), minutos(inteiro.CaixasPorMinuto(), true));
        EXPECT_EQ(pareto(atualizado.Pareto()), pareto(inteiro.Pareto()));
        EXPECT_EQ(atualizado.Gravadas(), inteiro.Gravadas());
        EXPECT_NEAR(atualizado.Sobrepeso().pesoReal, inteiro.Sobrepeso().pesoReal, 1e-9);
        EXPECT_NEAR(atualizado.Sobrepeso().pesoPadrao, inteiro.Sobrepeso().pesoPadrao, 1e-9);
        EXPECT_EQ(ids(atualizado.UltimasCaixas()), ids(inteiro.UltimasCaixas()));
    };

    const qint64 muitoAtrasado = novoId(); // drawn first, written last
    insere(novoId(), "ERROR_0002: Não leitura de peso na balança", 600);
    TPainelLinhaDados dados;
    dados.Abre(hoje, kLinha);
    const int recusadasInicio = dados.Recusadas();
    const qint64 atrasado = novoId(); // drawn now, written after rows with higher ids

    // young rows: read, not yet settled
    insere(novoId(), "Gerado Lote Entrada", 0);
    insere(novoId(), "ERROR_0005: Caixa já utilizada", 0);
    const qint64 horizonteAntes = dados.Horizonte();
    dados.Atualiza();
    EXPECT_EQ(dados.Horizonte(), horizonteAntes);
    confere(dados, "young rows");

    // a row whose id is below the ones already read, while those are young: read again
    insere(atrasado, "ERROR_0002: Não leitura de peso na balança", 0);
    dados.Atualiza();
    confere(dados, "late row above the horizon");
    EXPECT_EQ(dados.Recusadas(), recusadasInicio + 2);

    // an old row settles everything below it: the horizon moves up
    insere(novoId(), "ERROR_0008: Peso abaixo do mínimo", 120);
    dados.Atualiza();
    EXPECT_GT(dados.Horizonte(), horizonteAntes);
    confere(dados, "settled");
    dados.Atualiza();
    confere(dados, "nothing new");

    // a row written long after its id was drawn (a retry after an outage) lies below the horizon:
    // the refresh does not see it, the recount does
    insere(muitoAtrasado, "ERROR_0002: Não leitura de peso na balança", 0);
    const int antes = dados.Recusadas();
    dados.Atualiza();
    EXPECT_EQ(dados.Recusadas(), antes);
    dados.Recarrega();
    EXPECT_EQ(dados.Recusadas(), antes + 1);
    confere(dados, "recount");
}

// The window offscreen: it draws the day, lists a code's rows when its bar is clicked, and saves
// a picture of itself.
TEST_F(PainelLinha, WindowDrawsAndListsTheClickedCode)
{
    semeia(planta.db());
    TF_PainelLinha painel(kLinha, QStringLiteral("Linha 4"), diaFixture());
    painel.TimerAtualiza()->stop();
    painel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&painel));
    QApplication::processEvents();

    EXPECT_EQ(painel.barrasPareto()->count(), 4);
    EXPECT_EQ(painel.CodigoDaBarra(1), QStringLiteral("ERROR_0005"));
    EXPECT_EQ(painel.tbUltimas()->rowCount(), 11);
    EXPECT_TRUE(painel.lblSobrepeso()->text().contains(QStringLiteral("kg"))) << painel.lblSobrepeso()->text().toStdString();

    // the most frequent code is listed until a bar is chosen
    EXPECT_EQ(painel.tbCodigo()->rowCount(), 3);

    // a real click in the middle of the second bar
    QChart *chart = painel.grPareto()->chart();
    const QPointF centro = chart->mapToPosition(QPointF(1, painel.barrasPareto()->at(1) / 2), chart->series().first());
    const QPoint ponto = painel.grPareto()->mapFromScene(centro);
    QTest::mouseClick(painel.grPareto()->viewport(), Qt::LeftButton, {}, ponto);
    ASSERT_EQ(painel.tbCodigo()->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(painel.tbCodigo()->item(r, 6)->text().startsWith(QStringLiteral("ERROR_0005"))) << r;
    EXPECT_EQ(painel.tbCodigo()->item(0, 0)->data(Qt::UserRole).toLongLong(), 17115);

    // a box arriving later: the next refresh draws it
    planta.db().exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
                                    " data_criacao, mensagem_erro) VALUES (17116, ?, CAST(? AS timestamp), 'ERROR_0019: x')"),
                     {kLinha, diaFixture().toString(Qt::ISODate) + QStringLiteral(" 08:06:00")});
    painel.Atualiza();
    EXPECT_EQ(painel.barrasPareto()->count(), 5);
    EXPECT_EQ(painel.tbUltimas()->item(0, 0)->data(Qt::UserRole).toLongLong(), 17116);
    EXPECT_EQ(painel.tbCodigo()->rowCount(), 2); // the chosen code's list stays

    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("painel.png"));
    ASSERT_TRUE(painel.SalvaImagem(arquivo));
    const QImage imagem(arquivo);
    EXPECT_EQ(imagem.size(), painel.size());
}

TEST_F(PainelLinha, TheProductionScreenOpensTheBoardOfItsLineAndDate)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(kLinha));
    tela->cxDateEdit1()->setDate(diaFixture());
    tela->btnPainel()->click();
    auto *painel = tela->findChild<TF_PainelLinha *>(QStringLiteral("F_PainelLinha"));
    ASSERT_NE(painel, nullptr);
    EXPECT_TRUE(painel->isVisible());
    EXPECT_TRUE(painel->isWindow());
    EXPECT_EQ(painel->Dados().IdLinhaProducao(), kLinha);
    EXPECT_EQ(painel->Dados().Dia(), diaFixture());
    painel->close();
}

} // namespace
