// The line board: what it sums from the cycle log (per minute and hour, per code today and the day
// before, giveaway overall and per product) for a table of seeded rows, its refresh by horizon
// against a fresh read of the whole day, and the window offscreen, judged by what it shows: texts
// whole, message columns in view, rows in their outcome's colour, the time axis, the list under a
// Pareto bar kept with its bar, the reads off the window's thread.

#include "peripherals/peripherals_support.h"
#include "production/estacao_teste.h"
#include "production/modelo_producao_automatica.h"
#include "production/painel_linha_dados.h"
#include "production/tf_painel_linha.h"
#include "rules/registro_ciclo.h"
#include "ui/idioma.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLineSeries>
#include <QStyle>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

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
    {17117, 6, kLinha, "ERROR_0008: Peso abaixo do mínimo", 0, 0, 0, 0, 1, -1},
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

// code, count, running share [share | the day before's count and share]
QString pareto(const QList<TCodigoPainel> &lista)
{
    QStringList out;
    for (const TCodigoPainel &c : lista)
        out << QStringLiteral("%1 %2 %3% [%4% | %5 %6%]")
                   .arg(c.codigo)
                   .arg(c.quantidade)
                   .arg(c.percentualAcumulado, 0, 'f', 1)
                   .arg(c.percentual, 0, 'f', 1)
                   .arg(c.quantidadeOntem)
                   .arg(c.percentualOntem, 0, 'f', 1);
    return out.join(QLatin1String(", "));
}

QString horas(const QList<THoraPainel> &lista)
{
    QStringList out;
    for (const THoraPainel &h : lista)
        out << QStringLiteral("%1 %2/%3 %4min").arg(h.hora.toString(QStringLiteral("HH:mm"))).arg(h.gravadas).arg(h.recusadas).arg(h.minutos);
    return out.join(QLatin1String(", "));
}

// product, boxes with a standard weight, giveaway kg and %
QString produtos(const QList<TProdutoSobrepeso> &lista)
{
    QStringList out;
    for (const TProdutoSobrepeso &p : lista)
        out << QStringLiteral("%1 %2 %3 %4%")
                   .arg(p.codigo_produto)
                   .arg(p.sobrepeso.caixasComPadrao)
                   .arg(p.sobrepeso.sobrepesoKg(), 0, 'f', 3)
                   .arg(p.sobrepeso.sobrepesoPercentual(), 0, 'f', 2);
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
        QString horas;
        QVariant meta;
        QString produtos;
    } casos[] = {
        // the 08:01 and 08:04 minutes have no row of the line: shown empty; the label job's row,
        // the other line's, the unlined one and yesterday's are not the line's day; the day
        // before's ERROR_0008 has no row today and comes last, with its share of that day
        {kLinha, QStringLiteral("08:00 2/1, 08:01 0/0, 08:02 1/2, 08:03 1/3, 08:04 0/0, 08:05 0/1"),
         QStringLiteral("ERROR_0002 3 42.9% [42.9% | 1 50.0%], ERROR_0005 2 71.4% [28.6% | 0 0.0%], "
                        "ERROR_9992 1 85.7% [14.3% | 0 0.0%], OUTROS 1 100.0% [14.3% | 0 0.0%], "
                        "ERROR_0008 0 100.0% [0.0% | 1 50.0%]"),
         // giveaway: A at its real weight (20.15 + 20.25 against 2 x 20), C under (9.8 against 10),
         // B left out of it (catch weight) but in the net weight of all boxes
         4, 3, 62.545, 50.2, 50.0, 0.2, 0.4, QStringLiteral("17107 17106 17103"), QStringLiteral("17108"),
         QStringLiteral("08:00 4/7 60min"), 80, QStringLiteral("P17001 2 0.400 1.00%, P17003 1 -0.200 -2.00%")},
        // every line: the other line's row and the unlined one count too; no target for them all
        {0, QStringLiteral("08:00 2/1, 08:01 0/0, 08:02 1/3, 08:03 1/3, 08:04 0/1, 08:05 0/1"),
         QStringLiteral("ERROR_0002 4 44.4% [44.4% | 1 50.0%], ERROR_0005 2 66.7% [22.2% | 0 0.0%], "
                        "ERROR_0019 1 77.8% [11.1% | 0 0.0%], ERROR_9992 1 88.9% [11.1% | 0 0.0%], "
                        "OUTROS 1 100.0% [11.1% | 0 0.0%], ERROR_0008 0 100.0% [0.0% | 1 50.0%]"),
         4, 3, 62.545, 50.2, 50.0, 0.2, 0.4, QStringLiteral("17112 17107 17106 17103"), QStringLiteral("17108"),
         QStringLiteral("08:00 4/9 60min"), QVariant(), QStringLiteral("P17001 2 0.400 1.00%, P17003 1 -0.200 -2.00%")},
        // a line without rows that day, and without a target
        {2, QString(), QString(), 0, 0, 0, 0, 0, 0, 0, QString(), QString(), QString(), QVariant(), QString()},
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
        EXPECT_EQ(horas(dados.CaixasPorHora()), c.horas);
        EXPECT_EQ(dados.MetaHora(), c.meta);
        EXPECT_EQ(produtos(dados.SobrepesoPorProduto()), c.produtos);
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
        EXPECT_EQ(produtos(atualizado.SobrepesoPorProduto()), produtos(inteiro.SobrepesoPorProduto()));
        EXPECT_EQ(horas(atualizado.CaixasPorHora()), horas(inteiro.CaixasPorHora()));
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

// The board in a real window (offscreen), read on its worker: what a supervisor sees of it.
class PainelJanela : public PainelLinha {
protected:
    void SetUp() override { semeia(planta.db()); }
    void TearDown() override { ui::DefineIdioma(ui::kIdiomaPortugues); }

    // Opened at a size, its first read drawn, laid out.
    static std::unique_ptr<TF_PainelLinha> abre(qint64 linha, const QSize &tamanho = QSize(1280, 820))
    {
        auto painel = std::make_unique<TF_PainelLinha>(linha, QStringLiteral("Linha %1").arg(linha), diaFixture());
        painel->TimerAtualiza()->stop();
        painel->resize(tamanho);
        painel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(painel.get()));
        EXPECT_TRUE(waitUntil([&] { return painel->Leituras() > 0 && !painel->Lendo(); }, 15000)) << "no first read";
        assenta(painel.get());
        return painel;
    }

    // What a paint would find: layout requests and queued work done.
    static void assenta(QWidget *janela)
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            janela->layout()->activate();
        }
    }

    // Runs a request and waits for its answer.
    template <typename F>
    static void espera(TF_PainelLinha &painel, F &&pedido)
    {
        const int antes = painel.Leituras();
        pedido();
        ASSERT_TRUE(waitUntil([&] { return painel.Leituras() > antes && !painel.Lendo(); }, 15000));
        assenta(&painel);
    }

    // The texts drawn in a chart's scene (titles, axis labels, legend), as drawn: cut ones end in "…".
    static QStringList textosDoGrafico(QChartView *vista)
    {
        QStringList textos;
        for (QGraphicsItem *item : vista->scene()->items()) {
            if (!item->isVisible())
                continue;
            // a label's lines joined by a blank
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
                textos << t->toPlainText().replace(QChar(0x2028), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            else if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(item))
                textos << t->text();
        }
        return textos;
    }

    static QRect naJanela(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
};

// The message column in view and every message whole, in both lists, at the board's own size and
// at 1600, for one line and for every line.
TEST_F(PainelJanela, MessagesAndCodeLabelsAreWholeAtTheBoardsSizes)
{
    for (const QSize tamanho : {QSize(1280, 820), QSize(1600, 1000)}) {
        for (const qint64 linha : {kLinha, qint64(0)}) {
            const std::string onde = std::to_string(tamanho.width()) + " line " + std::to_string(linha);
            auto painel = abre(linha, tamanho);
            for (QTableWidget *t : {painel->tbUltimas(), painel->tbCodigo()}) {
                SCOPED_TRACE(onde + " " + t->objectName().toStdString());
                ASSERT_GT(t->rowCount(), 0);
                QHeaderView *cabecalho = t->horizontalHeader();
                const int coluna = t->columnCount() - 1;
                EXPECT_EQ(t->horizontalHeaderItem(coluna)->text(), QStringLiteral("Mensagem"));
                const int inicio = cabecalho->sectionViewportPosition(coluna);
                const int largura = cabecalho->sectionSize(coluna);
                EXPECT_GE(inicio, 0);
                EXPECT_LE(inicio + largura, t->viewport()->width()) << "the message column runs past the list";
                const QFontMetrics fm(t->font());
                const int margens = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
                for (int r = 0; r < t->rowCount(); ++r) {
                    const QString texto = t->item(r, coluna)->text();
                    const QRect precisa = fm.boundingRect(QRect(0, 0, largura - margens, 10000), Qt::TextWordWrap, texto);
                    EXPECT_GE(t->rowHeight(r), precisa.height()) << "row " << r << " cut: " << texto.toStdString();
                }
            }
            // every code's label whole under its bar ("0002 (3)"), none cut short
            const QStringList textos = textosDoGrafico(painel->grPareto());
            ASSERT_FALSE(painel->Foto().pareto.isEmpty()) << onde;
            for (const TCodigoPainel &c : painel->Foto().pareto) {
                const QString numero = c.codigo == TPainelLinhaDados::kCodigoOutros ? QStringLiteral("Outros") : c.codigo.mid(6);
                const QString rotulo = QStringLiteral("%1 (%2)").arg(numero).arg(c.quantidade);
                EXPECT_TRUE(textos.contains(rotulo)) << onde << ": " << rotulo.toStdString() << " not in "
                                                     << textos.join(QLatin1String(" | ")).toStdString();
            }
            for (const QString &t : textos)
                EXPECT_FALSE(t.contains(QChar(0x2026)) || t.contains(QStringLiteral("..."))) << onde << ": cut: " << t.toStdString();
        }
    }
}

// The last boxes in their outcome's colour, as painted: recorded green, already used yellow,
// refused red.
TEST_F(PainelJanela, TheLastBoxesArePaintedInTheirOutcomesColour)
{
    auto painel = abre(kLinha);
    QTableWidget *t = painel->tbUltimas();
    const QImage imagem = painel->grab().toImage();
    const struct {
        qint64 id;
        QColor cor;
    } casos[] = {
        {17115, kCorCaixaUtilizada},                                                       // ERROR_0005
        {17110, TF_PainelLinha::CorDaCaixa(TCaixaPainel{.mensagem = QStringLiteral("x")})},  // refused
        {17109, TF_PainelLinha::CorDaCaixa(TCaixaPainel{.mensagem = kMensagemLoteEntrada})}, // recorded
    };
    EXPECT_NE(casos[1].cor, casos[2].cor);
    EXPECT_NE(casos[0].cor, casos[1].cor);
    for (const auto &c : casos) {
        int linha = -1;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, 0)->data(Qt::UserRole).toLongLong() == c.id)
                linha = r;
        ASSERT_GE(linha, 0) << c.id;
        // the weight column's cell: the left half of a right-aligned number is background
        const QRect celula = t->visualItemRect(t->item(linha, 4));
        ASSERT_TRUE(t->viewport()->rect().contains(celula.center())) << c.id << ": row not in view";
        const QPoint ponto = t->viewport()->mapTo(painel.get(), celula.topLeft() + QPoint(3, celula.height() / 2));
        EXPECT_EQ(imagem.pixelColor(ponto * imagem.devicePixelRatio()).rgb(), c.cor.rgb()) << c.id;
    }
}

// Each hour's recorded boxes against the line's target, and the line without one; the time axis
// ends at the day's last minute, not a quarter of an hour after it.
TEST_F(PainelJanela, HoursAgainstTheTargetAndATimeAxisThatEndsAtTheLastMinute)
{
    planta.db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET caixas_hora_meta = 75 WHERE id_linha_producao = ?"), {kLinha});
    const struct {
        qint64 linha;
        QString meta; // the target's line as the legend names it
        bool linhaMeta;
    } casos[] = {{kLinha, QStringLiteral("Meta: 75 caixas/h"), true}, {0, QStringLiteral("Sem meta"), false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.linha);
        auto painel = abre(c.linha);
        EXPECT_EQ(painel->barrasHoras()->count(), 1);
        EXPECT_EQ(painel->barrasHoras()->at(0), 4);
        EXPECT_TRUE(textosDoGrafico(painel->grHoras()).contains(QStringLiteral("08"))) << "the hour's label";
        EXPECT_TRUE(textosDoGrafico(painel->grHoras()).contains(c.meta));
        EXPECT_EQ(painel->serieMeta()->count(), c.linhaMeta ? 2 : 0);
        if (c.linhaMeta)
            EXPECT_EQ(painel->serieMeta()->at(0).y(), 75);
        EXPECT_EQ(painel->lblRitmo()->text().contains(QStringLiteral("meta: 75 caixas/h")), c.linhaMeta)
            << painel->lblRitmo()->text().toStdString();
        EXPECT_TRUE(painel->lblRitmo()->text().contains(QStringLiteral("4 caixas em 60 min"))) << painel->lblRitmo()->text().toStdString();
        // the last row is at 08:05: the axis ends there, and starts a quarter of an hour before
        const QDateTime ultima(diaFixture(), QTime(8, 5));
        EXPECT_EQ(painel->eixoHora()->max(), ultima);
        EXPECT_EQ(painel->eixoHora()->min(), ultima.addSecs(-15 * 60));
    }
}

// Giveaway: the figure large when there is one, the want of one said in the detail's size; per
// product in its list; in English the heading wraps in its column instead of running on.
TEST_F(PainelJanela, GiveawayFigureProductsAndAHeadingThatStaysInItsColumn)
{
    {
        auto painel = abre(kOutraLinha); // a refusal only: no standard-weight box
        EXPECT_FALSE(painel->lblSobrepeso()->isVisible());
        EXPECT_TRUE(painel->lblSobrepesoDetalhe()->text().startsWith(QStringLiteral("Sem caixas de produtos de peso padrão")))
            << painel->lblSobrepesoDetalhe()->text().toStdString();
        // no visible text on the board is larger than the title, and that sentence no larger
        // than the summary
        EXPECT_LE(painel->lblSobrepesoDetalhe()->font().pointSizeF(), painel->lblResumo()->font().pointSizeF());
        EXPECT_FALSE(painel->tbProdutos()->isVisible());
    }
    auto painel = abre(kLinha);
    EXPECT_TRUE(painel->lblSobrepeso()->isVisible());
    EXPECT_EQ(painel->lblSobrepeso()->text(), QStringLiteral("%1 kg (%2 %)").arg(QLocale().toString(0.2, 'f', 3), QLocale().toString(0.4, 'f', 2)));
    QTableWidget *produtos = painel->tbProdutos();
    ASSERT_EQ(produtos->rowCount(), 2);
    EXPECT_TRUE(produtos->item(0, 0)->text().startsWith(QStringLiteral("P17001"))) << "the largest giveaway first";
    EXPECT_EQ(produtos->item(0, 1)->text(), QStringLiteral("2"));
    EXPECT_EQ(produtos->item(0, 2)->text(), QLocale().toString(0.4, 'f', 3));
    EXPECT_EQ(produtos->item(0, 3)->text(), QLocale().toString(1.0, 'f', 2));
    EXPECT_EQ(produtos->item(1, 2)->text(), QLocale().toString(-0.2, 'f', 3));
    EXPECT_EQ(produtos->item(1, 3)->text(), QLocale().toString(-2.0, 'f', 2));
    const int ultima = produtos->horizontalHeader()->sectionViewportPosition(3) + produtos->horizontalHeader()->sectionSize(3);
    EXPECT_LE(ultima, produtos->viewport()->width()) << "the giveaway's columns run past their list";

    for (const int idioma : {ui::kIdiomaPortugues, ui::kIdiomaIngles, ui::kIdiomaEspanhol}) {
        SCOPED_TRACE(idioma);
        ui::DefineIdioma(idioma);
        assenta(painel.get());
        QLabel *titulo = painel->lblTituloSobrepeso();
        if (idioma == ui::kIdiomaIngles)
            EXPECT_TRUE(titulo->text().startsWith(QStringLiteral("Giveaway"))) << titulo->text().toStdString();
        // whole in its room, and clear of its neighbours
        EXPECT_GE(titulo->contentsRect().height(), titulo->heightForWidth(titulo->contentsRect().width()));
        for (const QWidget *vizinho : std::initializer_list<const QWidget *>{painel->grPareto(), painel->lblSobrepeso(),
                                                                             painel->lblSobrepesoDetalhe()})
            EXPECT_FALSE(naJanela(titulo).intersects(naJanela(vizinho))) << vizinho->objectName().toStdString();
        EXPECT_LE(naJanela(titulo).right(), painel->width());
    }
}

// A click on a bar lists that code's rows; the list keeps up with its bar as boxes of the code
// arrive (and, before a click, follows the most frequent code).
TEST_F(PainelJanela, TheListUnderABarKeepsUpWithItsBar)
{
    auto painel = abre(kLinha);
    EXPECT_EQ(painel->CodigoDaBarra(0), QStringLiteral("ERROR_0002"));
    EXPECT_EQ(painel->tbCodigo()->rowCount(), 3) << "the most frequent code is listed until a bar is chosen";
    EXPECT_EQ(painel->CodigoDaBarra(1), QStringLiteral("ERROR_0005"));

    // a real click in the middle of the second bar (today's)
    QChart *chart = painel->grPareto()->chart();
    const QPointF centro = chart->mapToPosition(QPointF(1 - 0.125, painel->barrasPareto()->at(1) / 2), chart->series().first());
    espera(*painel, [&] { QTest::mouseClick(painel->grPareto()->viewport(), Qt::LeftButton, {}, painel->grPareto()->mapFromScene(centro)); });
    ASSERT_EQ(painel->tbCodigo()->rowCount(), 2);
    EXPECT_EQ(painel->lblCodigo()->text(), QStringLiteral("ERROR_0005: 2 registros"));
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE(painel->tbCodigo()->item(r, 6)->text().startsWith(QStringLiteral("ERROR_0005"))) << r;

    // boxes of that code and of another arrive: the bar, its label and its list move together
    int proximo = 17120;
    for (const int vezes : {1, 2}) {
        SCOPED_TRACE(vezes);
        for (int i = 0; i < vezes; ++i)
            planta.db().exec(QStringLiteral("INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao,"
                                            " data_criacao, mensagem_erro) VALUES (?, ?, CAST(? AS timestamp), ?)"),
                             {proximo++, kLinha, diaFixture().toString(Qt::ISODate) + QStringLiteral(" 08:06:00"),
                              i == 0 ? QStringLiteral("ERROR_0005: Caixa já utilizada") : QStringLiteral("ERROR_0019: x")});
        espera(*painel, [&] { painel->Atualiza(); });
        int contagem = 0;
        for (const TCodigoPainel &c : painel->Foto().pareto)
            if (c.codigo == QLatin1String("ERROR_0005"))
                contagem = c.quantidade;
        EXPECT_EQ(contagem, 2 + vezes);
        EXPECT_EQ(painel->tbCodigo()->rowCount(), contagem) << "the list lags its bar";
        EXPECT_TRUE(textosDoGrafico(painel->grPareto()).contains(QStringLiteral("0005 (%1)").arg(contagem)));
        EXPECT_EQ(painel->tbUltimas()->item(0, 0)->data(Qt::UserRole).toLongLong(), proximo - 1);
    }

    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("painel.png"));
    ASSERT_TRUE(painel->SalvaImagem(arquivo));
    EXPECT_EQ(QImage(arquivo).size(), painel->size());
}

// The day is read on the board's own thread: a read held up in the database leaves the window
// drawing and answering; the figures come once the read gets through.
TEST_F(PainelJanela, AReadHeldUpInTheDatabaseLeavesTheWindowAnswering)
{
    TestDatabase &db = planta.db();
    db.exec(QStringLiteral("BEGIN"));
    db.exec(QStringLiteral("LOCK TABLE tavro_pcp.producao_automatica IN ACCESS EXCLUSIVE MODE"));
    TF_PainelLinha painel(kLinha, QStringLiteral("Linha 4"), diaFixture());
    painel.TimerAtualiza()->stop();
    painel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&painel));
    bool atendeu = false;
    QTimer::singleShot(50, &painel, [&] { atendeu = true; });
    EXPECT_TRUE(waitUntil([&] { return atendeu; }, 5000));
    QTest::qWait(300);
    EXPECT_TRUE(painel.Lendo());
    EXPECT_EQ(painel.Leituras(), 0);
    EXPECT_EQ(painel.lblStatus()->text(), QStringLiteral("Lendo o dia..."));
    // asked again meanwhile: taken once the first is back, not run beside it
    painel.Atualiza();
    db.exec(QStringLiteral("COMMIT"));
    ASSERT_TRUE(waitUntil([&] { return painel.Leituras() >= 2 && !painel.Lendo(); }, 15000));
    EXPECT_EQ(painel.Foto().gravadas, 4);
    EXPECT_EQ(painel.tbUltimas()->rowCount(), 11);
}

// The demo plant's morning (docs/painel_linha_demo.sql) on the board at its own size, as the
// README pictures it: hours against the line's target, both days' shares, the standard-weight
// product's giveaway. With TAVRO_CAPTURAS=FOLDER the window is saved there (painel_linha.png).
TEST_F(PainelLinha, TheDemoMorningAsTheReadmePicturesIt)
{
    TestDatabase &db = planta.db();
    const QTime agora = db.value(QStringLiteral("SELECT CAST(LOCALTIMESTAMP AS time)")).toTime();
    if (agora < QTime(6, 30))
        GTEST_SKIP() << "the demo morning starts at 06:00";
    int codigo = -1;
    const QString saida = runCommand(QStringLiteral("psql"),
                                     {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                      QStringLiteral("-d"), db.name(), QStringLiteral("-f"),
                                      qEnvironmentVariable("TAVRO_SOURCE_DIR") + QStringLiteral("/docs/painel_linha_demo.sql")},
                                     &codigo);
    ASSERT_EQ(codigo, 0) << saida.toStdString();
    const QDate hoje = db.value(QStringLiteral("SELECT CAST(LOCALTIMESTAMP AS date)")).toDate();

    TF_PainelLinha painel(kLinha, QStringLiteral("Linha 4 - Leitor e balança serial"), hoje);
    painel.TimerAtualiza()->stop();
    painel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&painel));
    ASSERT_TRUE(waitUntil([&] { return painel.Leituras() > 0 && !painel.Lendo(); }, 30000));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        painel.layout()->activate();
    }
    const TFotoPainel &f = painel.Foto();
    EXPECT_EQ(f.metaHora, QVariant(80));
    EXPECT_GE(painel.barrasHoras()->count(), 1);
    EXPECT_EQ(painel.serieMeta()->count(), 2);
    bool ontem = false;
    for (const TCodigoPainel &c : f.pareto)
        ontem = ontem || c.percentualOntem > 0;
    EXPECT_TRUE(ontem) << "the day before's shares are drawn";
    ASSERT_EQ(painel.tbProdutos()->rowCount(), 1);
    EXPECT_TRUE(painel.tbProdutos()->item(0, 0)->text().startsWith(QStringLiteral("1002"))) << painel.tbProdutos()->item(0, 0)->text().toStdString();
    EXPECT_GT(painel.tbUltimas()->rowCount(), 0);

    const QString pasta = qEnvironmentVariable("TAVRO_CAPTURAS");
    if (!pasta.isEmpty())
        EXPECT_TRUE(painel.grab().save(pasta + QStringLiteral("/painel_linha.png"), "PNG"));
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
    EXPECT_EQ(painel->IdLinhaProducao(), kLinha);
    EXPECT_EQ(painel->Dia(), diaFixture());
    EXPECT_TRUE(waitUntil([&] { return painel->Leituras() > 0; }, 15000));
    painel->close();
}

} // namespace
