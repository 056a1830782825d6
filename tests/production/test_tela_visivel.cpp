// The production screen as an operator sees it, in a real window at 1024x768 and 1280x800: the
// last box's panel, the fault banner, the grid's message column and the status line, judged by
// what is visible (text present, widths that fit, colours). With TAVRO_CAPTURAS=FOLDER the windows
// are also saved there as pictures (the README's, see scripts/capturas-tela.sh).

#include "peripherals/peripherals_support.h"
#include "production/automacao_asuan.h"
#include "production/conexao.h"
#include "production/estacao_teste.h"
#include "production/modelo_producao_automatica.h"
#include "rules/codigos_erro.h"
#include "rules/registro_ciclo.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

using namespace tavro;
using namespace tavro::test;

namespace {

const QSize kTamanhos[] = {{1024, 768}, {1280, 800}};

QString nomeTamanho(const QSize &t)
{
    return QStringLiteral("%1x%2").arg(t.width()).arg(t.height());
}

class TelaVisivel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaTeste(); }
    static void TearDownTestSuite()
    {
        delete planta;
        planta = nullptr;
    }
    void SetUp() override { planta->db().exec(QStringLiteral("DELETE FROM tavro_pcp.producao_automatica")); }

    // A row of today's log on line 4; `gramas` > 0 puts the scale's reading into its item string.
    static void registra(qint64 id, const QVariant &preEtiqueta, const QString &mensagem, int gramas = 0,
                         const QVariant &loteEntrada = QVariant())
    {
        // 24 characters of code, then "%", the grams and "g", as the reader and scale give them
        QString item = QStringLiteral("000001001000040000200R10");
        if (gramas > 0)
            item += QLatin1Char('%') + QString::number(gramas) + QLatin1Char('g');
        planta->db().exec(QStringLiteral(
            "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"
            " id_lote_entrada, data_criacao, usuario_criacao, string_plc, mensagem_erro)"
            " VALUES (?, 4, ?, ?, localtimestamp(0), 'x', ?, ?)"),
            {id, preEtiqueta, loteEntrada, item, mensagem});
    }

    // Shown un-maximised at `tamanho`, laid out.
    static void dimensiona(TelaTeste &tela, const QSize &tamanho)
    {
        tela->setWindowState(Qt::WindowNoState);
        tela->resize(tamanho);
        assenta(tela);
    }

    // What a paint would find: the layout requests and queued work of the last change done.
    static void assenta(TelaTeste &tela)
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            tela->layout()->activate();
        }
    }

    // The database lets no session in (from the maintenance database: not on its own), and the
    // sessions it has are dropped.
    static void fechaBanco(bool fechado)
    {
        int codigo = -1;
        const QString saida = runCommand(
            QStringLiteral("psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("postgres"),
             QStringLiteral("-c"),
             QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2").arg(planta->db().name(), fechado ? QStringLiteral("false") : QStringLiteral("true"))},
            &codigo);
        ASSERT_EQ(codigo, 0) << saida.toStdString();
        if (fechado)
            planta->db().value(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                              " WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    }

    static void captura(QWidget *janela, const QString &nome)
    {
        const QString pasta = qEnvironmentVariable("TAVRO_CAPTURAS");
        if (!pasta.isEmpty()) {
            EXPECT_TRUE(janela->grab().save(pasta + QLatin1Char('/') + nome, "PNG")) << nome.toStdString();
        }
    }

    static QColor fundo(const QWidget *w) { return w->palette().color(QPalette::Window); }

    // The label shows its whole text: word-wrapped into the room it has.
    static bool inteiro(const QLabel *rotulo)
    {
        return rotulo->isVisible() && rotulo->heightForWidth(rotulo->contentsRect().width()) <= rotulo->contentsRect().height();
    }

    static PlantaTeste *planta;
    TemporaryStation estacao;
    CapturaErros capturados;
    WarningCapture advertencias;
};

PlantaTeste *TelaVisivel::planta = nullptr;

TEST_F(TelaVisivel, TheLastBoxIsShownLargeInItsOutcomesColour)
{
    planta->db().exec(QStringLiteral(
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
        " quantidade, tara_total, id_tabela_pcp, data_etiqueta)"
        " VALUES (9501, '000000014', current_date, 1, 20.5, 10, 1.2, 104, localtimestamp(0))"
        " ON CONFLICT DO NOTHING"));
    const struct {
        const char *caso;
        qint64 id;
        QVariant preEtiqueta;
        QString mensagem;
        int gramas;
        QVariant lote;
        QStringList visiveis; // texts the panel shows
        QColor cor;
        const char *imagem;
    } casos[] = {
        {"accepted", 9601, 400001, kMensagemLoteEntrada, 21700, 9501,
         {QStringLiteral("000000014"), QStringLiteral("PICANHA BOVINA RESFRIADA"), QLocale().toString(20.5, 'f', 3)},
         kCorAceita, "tela_caixa_aceita.png"},
        {"below the minimum", 9602, 400002, ERROR_0008, 6199, QVariant(),
         {ERROR_0008, QLocale().toString(6.199, 'f', 3)}, kCorRecusada, "tela_caixa_recusada.png"},
        {"outside the standard weight's band: the longest text", 9603, 400002, ERROR_0015, 18600, QVariant(),
         {ERROR_0015, QLocale().toString(18.6, 'f', 3)}, kCorRecusada, nullptr},
        {"already used", 9604, 400001, ERROR_0005, 21700, QVariant(), {ERROR_0005}, kCorCaixaUtilizada, nullptr},
    };

    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    tela->btnatualizar()->click();
    EXPECT_EQ(tela->UltimaCaixa().resultado, TPainelUltimaCaixa::Nenhuma);
    for (const auto &c : casos) {
        registra(c.id, c.preEtiqueta, c.mensagem, c.gramas, c.lote);
        for (const QSize &tamanho : kTamanhos) {
            const std::string onde = std::string(c.caso) + " at " + nomeTamanho(tamanho).toStdString();
            dimensiona(tela, tamanho);
            tela->btnatualizar()->click();
            assenta(tela);
            ASSERT_EQ(tela->width(), tamanho.width()) << onde;
            const QString texto = tela->lbUltimaTitulo()->text() + QLatin1Char('\n') + tela->lbUltimaDetalhe()->text();
            for (const QString &visivel : c.visiveis)
                EXPECT_TRUE(texto.contains(visivel)) << onde << ": " << visivel.toStdString() << " in " << texto.toStdString();
            EXPECT_EQ(fundo(tela->pnUltimaCaixa()), c.cor) << onde;
            EXPECT_TRUE(tela->pnUltimaCaixa()->isVisible()) << onde;
            EXPECT_TRUE(inteiro(tela->lbUltimaTitulo())) << onde << ": the title is cut";
            EXPECT_TRUE(inteiro(tela->lbUltimaDetalhe())) << onde << ": the details are cut";
            // readable from two metres: twice the grid's text at least
            EXPECT_GE(tela->lbUltimaTitulo()->font().pointSizeF(), 2 * tela->cxGrid1()->font().pointSizeF()) << onde;
            if (c.imagem && tamanho.width() == 1024)
                captura(&*tela, QString::fromLatin1(c.imagem));
        }
    }
    EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TelaVisivel, TheRefusalsReasonIsInTheGridWithoutScrollingOrCutLines)
{
    registra(9701, 400002, ERROR_0008, 6199);
    registra(9702, 400002, ERROR_0015, 18600);
    registra(9703, QVariant(), ErroTamanhoCodigo(QStringLiteral("123")));
    registra(9704, 400002, ERROR_0009, 36201);
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    QTableView *grade = tela->cxGrid1();
    TModeloProducaoAutomatica *m = tela->MainTable();
    for (const QSize &tamanho : kTamanhos) {
        const std::string onde = nomeTamanho(tamanho).toStdString();
        dimensiona(tela, tamanho);
        tela->btnatualizar()->click();
        assenta(tela);
        ASSERT_EQ(m->rowCount(), 4) << onde;
        const int coluna = TModeloProducaoAutomatica::Mensagem;
        EXPECT_FALSE(grade->horizontalScrollBar()->isVisible()) << onde;
        const int inicio = grade->horizontalHeader()->sectionViewportPosition(coluna);
        const int largura = grade->horizontalHeader()->sectionSize(coluna);
        EXPECT_GE(inicio, 0) << onde;
        EXPECT_LE(inicio + largura, grade->viewport()->width()) << onde << ": the message column runs past the window";
        // every message whole: on one line where it fits, else its row tall enough for its lines
        const QFontMetrics fm(grade->font());
        // the item delegate's text margins, both sides
        const int margens = 2 * (grade->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grade) + 1);
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString texto = m->Texto(r, TModeloProducaoAutomatica::Mensagem);
            const QRect precisa = fm.boundingRect(QRect(0, 0, largura - margens, 10000), Qt::TextWordWrap, texto);
            EXPECT_GE(grade->rowHeight(r), precisa.height()) << onde << ": row " << r << " cut: " << texto.toStdString();
            if (tamanho.width() >= 1280 && texto.size() < 60) {
                EXPECT_LE(fm.horizontalAdvance(texto), largura - margens) << onde << ": a short message wraps: " << texto.toStdString();
            }
        }
        // the refused box's weight: the scale's reading in the gross weight column
        EXPECT_EQ(m->Texto(0, TModeloProducaoAutomatica::PesoBruto), QLocale().toString(36.201, 'f', 3)) << onde;
        EXPECT_EQ(m->Texto(2, TModeloProducaoAutomatica::PesoBruto), QLocale().toString(18.6, 'f', 3)) << onde;
        EXPECT_EQ(m->Texto(3, TModeloProducaoAutomatica::PesoBruto), QLocale().toString(6.199, 'f', 3)) << onde;
        EXPECT_EQ(m->Texto(1, TModeloProducaoAutomatica::PesoBruto), QString()) << onde << ": a code without a weight";
        EXPECT_EQ(m->data(m->index(1, TModeloProducaoAutomatica::Mensagem), Qt::ToolTipRole).toString(),
                  m->Texto(1, TModeloProducaoAutomatica::Mensagem));
    }
}

TEST_F(TelaVisivel, TheStatusLineShowsTheStartOfItsText)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    dimensiona(tela, kTamanhos[0]);
    QLineEdit *status = tela->edtprogresso();
    const QString textos[] = {
        QStringLiteral("Aguardando iniciar o processo..."), QStringLiteral("ERP Disponível - Aguardando..."),
        QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."), QStringLiteral("Lendo Peso..."),
        kStatusBancoInacessivel,
    };
    for (const QString &texto : textos) {
        status->setText(texto);
        assenta(tela);
        // the field's text area: its width less the frame and the text margins
        const int area = status->width() - 2 * status->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
        EXPECT_LE(QFontMetrics(status->font()).horizontalAdvance(texto), area) << texto.toStdString();
    }
    // a text longer than the field still shows its start (the cursor decides what is scrolled into view)
    status->setText(QStringLiteral("Ocorreu um erro: ") + QString(300, QLatin1Char('x')));
    assenta(tela);
    EXPECT_EQ(status->cursorPosition(), 0);
}

TEST_F(TelaVisivel, FaultsStayOnTheBannerInTheirColourUntilResolved)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    dimensiona(tela, kTamanhos[0]);
    QLabel *banner = tela->lbFalha();
    EXPECT_FALSE(banner->isVisible());

    // The database goes while the screen refreshes its grid: its session is dropped and no new
    // one is let in.
    registra(9801, 400002, ERROR_0008, 6199);
    tela->btnatualizar()->click();
    fechaBanco(true);
    tela->btnatualizar()->click();
    assenta(tela);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().contains(TFalhasEstacao::Texto(TFalhaEstacao::BancoInacessivel)))
        << banner->text().toStdString();
    EXPECT_EQ(fundo(banner), TFalhasEstacao::Cor(TFalhaEstacao::BancoInacessivel));
    EXPECT_EQ(tela.status(), kStatusBancoInacessivel);
    EXPECT_TRUE(tela->lbUltimaTitulo()->text().contains(ERROR_0008)) << "the last box stays on its panel";
    // the status line moves on (the cycle's next caption); the banner stays
    tela->edtprogresso()->setText(QStringLiteral("ERP Disponível - Aguardando..."));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(inteiro(banner));
    captura(&*tela, QStringLiteral("tela_banco_inacessivel.png"));

    fechaBanco(false);
    tela->btnatualizar()->click();
    assenta(tela);
    EXPECT_FALSE(banner->isVisible()) << banner->text().toStdString();
    EXPECT_TRUE(tela->UltimaCaixa().titulo.contains(ERROR_0008));
}

TEST_F(TelaVisivel, AStationStartedWithoutItsReaderAndScaleSaysSoUntilStopped)
{
    estacao.mapOnly({});
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    dimensiona(tela, kTamanhos[0]);
    ASSERT_TRUE(tela.Inicia());
    QLabel *banner = tela->lbFalha();
    ASSERT_TRUE(waitUntil([&] {
        return banner->text().contains(QStringLiteral("Leitor desconectado (COM2)"))
               && banner->text().contains(QStringLiteral("Balança desconectada (COM3)"));
    })) << banner->text().toStdString();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(fundo(banner), TFalhasEstacao::Cor(TFalhaEstacao::Leitor));
    EXPECT_TRUE(tela.status().startsWith(QStringLiteral("ERP Disponível")) || tela.status().contains(QStringLiteral("desconectado")))
        << tela.status().toStdString();
    ASSERT_TRUE(tela.Para());
    EXPECT_FALSE(banner->isVisible()) << "a stop closes the links: " << banner->text().toStdString();
}

TEST_F(TelaVisivel, APlcOutOfReachIsShownAfterTheRefusedStartUntilTheNextStart)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(3));
    dimensiona(tela, kTamanhos[0]);
    // the demo station's PLC is no endpoint this station reaches: ERROR_9995 and no start
    TAutomacaoAsuan::DefinePastaBiblioteca(qEnvironmentVariable("TAVRO_BUILD_DIR") + QStringLiteral("/bin"));
    tela->btnInicio()->click();
    TAutomacaoAsuan::DefinePastaBiblioteca(QString());
    EXPECT_EQ(advertencias.texts(), QStringList{ERROR_9995});
    EXPECT_FALSE(tela->Executando());
    QLabel *banner = tela->lbFalha();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), TFalhasEstacao::Texto(TFalhaEstacao::CLP) + QStringLiteral(" (ERROR_9995)"));
    EXPECT_EQ(fundo(banner), TFalhasEstacao::Cor(TFalhaEstacao::CLP));
    advertencias.warnings.clear();

    // a start on a line without a PLC clears it
    estacao.mapOnly({});
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());
    EXPECT_FALSE(banner->text().contains(TFalhasEstacao::Texto(TFalhaEstacao::CLP))) << banner->text().toStdString();
    ASSERT_TRUE(tela.Para());
}

} // namespace
