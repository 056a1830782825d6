// The production screen in Portuguese, Spanish and English, in a real window: what is visible in
// each language (status line, legend, captions, grid headers, fault banner, last box, the preview
// window), the language changed on the screen while it is open and by the host's setting, the
// reading cycle's own texts painted translated while the field keeps them in Portuguese, and the
// grid filled with the day so far when the screen opens. With TAVRO_CAPTURAS=FOLDER the English
// screen is saved there as a picture (the README's, see scripts/capturas-tela.sh).

#include "db/u_tavro.h"
#include "host/datamodule_library.h"
#include "peripherals/peripherals_support.h"
#include "production/campo_status.h"
#include "production/conexao.h"
#include "production/estacao_teste.h"
#include "production/modelo_producao_automatica.h"
#include "production/tf_painel_linha.h"
#include "rules/codigos_erro.h"
#include "rules/registro_ciclo.h"
#include "ui/ganchos.h"
#include "ui/idioma.h"
#include "ui/tf_preview.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int PT = ui::kIdiomaPortugues;
constexpr int ES = ui::kIdiomaEspanhol;
constexpr int EN = ui::kIdiomaIngles;

// A text in the three languages, by language number.
struct Textos {
    QString pt, es, en;
    QString em(int idioma) const { return idioma == ES ? es : idioma == EN ? en : pt; }
};

// What Qt posted for a language change (the windows' LanguageChange) and the layouts after it.
void assenta(QWidget *janela = nullptr)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        if (janela && janela->layout())
            janela->layout()->activate();
    }
}

// Every text a person sees on the window now: its caption, the visible labels, buttons, check
// boxes and combo boxes, the grid's headers and what the status line paints.
QStringList textosVisiveis(QWidget *janela)
{
    QStringList textos{janela->windowTitle()};
    for (const QLabel *l : janela->findChildren<QLabel *>())
        if (l->isVisible())
            textos << l->text();
    for (const QAbstractButton *b : janela->findChildren<QAbstractButton *>())
        if (b->isVisible())
            textos << b->text();
    for (const QComboBox *c : janela->findChildren<QComboBox *>())
        if (c->isVisible())
            textos << c->currentText();
    for (const QHeaderView *h : janela->findChildren<QHeaderView *>())
        if (h->isVisible() && h->model())
            for (int i = 0; i < h->count(); ++i)
                textos << h->model()->headerData(i, h->orientation()).toString();
    for (const TCampoStatus *s : janela->findChildren<TCampoStatus *>())
        if (s->isVisible())
            textos << s->TextoExibido();
    return textos;
}

bool mostra(const QStringList &textos, const QString &texto)
{
    for (const QString &t : textos)
        if (t.contains(texto))
            return true;
    return false;
}

class TelaIdioma : public ::testing::Test {
protected:
    static void SetUpTestSuite() { planta = new PlantaTeste(); }
    static void TearDownTestSuite()
    {
        delete planta;
        planta = nullptr;
    }
    void SetUp() override { planta->db().exec(QStringLiteral("DELETE FROM tavro_pcp.producao_automatica")); }
    void TearDown() override
    {
        ui::DefineIdioma(PT);
        assenta();
    }

    // A row of the cycle log on a line, `dias` before today; `gramas` > 0 puts the scale's
    // reading into its item string.
    static void registra(qint64 id, qint64 linha, const QString &mensagem, int gramas = 0, int dias = 0,
                         const QVariant &loteEntrada = QVariant())
    {
        QString item = QStringLiteral("000001001000040000200R10");
        if (gramas > 0)
            item += QLatin1Char('%') + QString::number(gramas) + QLatin1Char('g');
        planta->db().exec(QStringLiteral(
            "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"
            " id_lote_entrada, data_criacao, usuario_criacao, string_plc, mensagem_erro)"
            " VALUES (?, ?, 400002, ?, localtimestamp(0) - make_interval(days => ?), 'x', ?, ?)"),
            {id, linha, loteEntrada, dias, item, mensagem});
    }

    // Chooses a language on the screen's own control, as an operator does (the keyboard on the
    // list), and lets the windows take it.
    static void escolheIdioma(TelaTeste &tela, int idioma)
    {
        QComboBox *lista = tela->cbIdioma();
        const int alvo = lista->findData(idioma);
        ASSERT_GE(alvo, 0) << idioma;
        for (int i = 0; i < 3 && lista->currentIndex() != alvo; ++i)
            QTest::keyClick(lista, lista->currentIndex() < alvo ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(lista->currentIndex(), alvo);
        assenta(&*tela);
    }

    static void captura(QWidget *janela, const QString &nome)
    {
        const QString pasta = qEnvironmentVariable("TAVRO_CAPTURAS");
        if (!pasta.isEmpty()) {
            EXPECT_TRUE(janela->grab().save(pasta + QLatin1Char('/') + nome, "PNG")) << nome.toStdString();
        }
    }

    static PlantaTeste *planta;
    TemporaryStation estacao;
    CapturaErros capturados;
    WarningCapture advertencias;
};

PlantaTeste *TelaIdioma::planta = nullptr;

// The status texts the reading cycle writes: the field keeps them, the operator reads the
// translation; an error code's stored text stays as it is, and only the words around it change.
TEST(TraducaoStatus, TheCyclesTextsAreTranslatedAtDisplayAndOthersLeftAsTheyAre)
{
    const QString erro = QStringLiteral("ERROR_9999: falha %1 ao gravar");
    const struct {
        QString original;
        Textos mostrado;
    } casos[] = {
        {QStringLiteral("ERP Disponível - Aguardando..."),
         {QStringLiteral("ERP Disponível - Aguardando..."), QStringLiteral("ERP disponible - Esperando..."),
          QStringLiteral("ERP available - Waiting...")}},
        {QStringLiteral("Lendo Peso..."),
         {QStringLiteral("Lendo Peso..."), QStringLiteral("Leyendo peso..."), QStringLiteral("Reading weight...")}},
        {QStringLiteral("Executando Processo..."),
         {QStringLiteral("Executando Processo..."), QStringLiteral("Ejecutando proceso..."),
          QStringLiteral("Running process...")}},
        {kStatusBancoInacessivel,
         {kStatusBancoInacessivel, QStringLiteral("Base de datos inaccesible - reconectando..."),
          QStringLiteral("Database unreachable - reconnecting...")}},
        // the device's role translated, its port as configured
        {QStringLiteral("Balança (/dev/ttyUSB1) desconectado: tentando reabrir a porta..."),
         {QStringLiteral("Balança (/dev/ttyUSB1) desconectado: tentando reabrir a porta..."),
          QStringLiteral("Balanza (/dev/ttyUSB1) desconectado: intentando reabrir el puerto..."),
          QStringLiteral("Scale (/dev/ttyUSB1) disconnected: trying to reopen the port...")}},
        // the screen's prefix translated; the error's text (holding a "%1" of its own) untouched
        {QStringLiteral("Ocorreu um erro: ") + erro,
         {QStringLiteral("Ocorreu um erro: ") + erro, QStringLiteral("Ocurrió un error: ") + erro,
          QStringLiteral("An error occurred: ") + erro}},
        // not the cycle's: shown as written
        {ERROR_0008, {ERROR_0008, ERROR_0008, ERROR_0008}},
        {QStringLiteral("Lendo Peso... (2)"),
         {QStringLiteral("Lendo Peso... (2)"), QStringLiteral("Lendo Peso... (2)"), QStringLiteral("Lendo Peso... (2)")}},
        {QString(), {}},
    };
    for (const int idioma : {PT, ES, EN}) {
        ui::DefineIdioma(idioma);
        for (const auto &c : casos)
            EXPECT_EQ(TraduzStatus(c.original), c.mostrado.em(idioma)) << idioma << ": " << c.original.toStdString();
    }
    ui::DefineIdioma(PT);
}

TEST_F(TelaIdioma, EveryTextTheScreenShowsIsInTheLanguageChosenOnIt)
{
    registra(9101, 4, ERROR_0008, 6199);
    const struct {
        qint64 linha;
        Textos titulo;
    } linhas[] = {
        {4,
         {QStringLiteral("Produção Automática - Conexão Balança/Leitor Serial"),
          QStringLiteral("Producción Automática - Conexión Balanza/Lector Serial"),
          QStringLiteral("Automatic Production - Serial Scale/Reader Connection")}},
        {21,
         {QStringLiteral("Produção Automática - Controlador de Linha Torfresma"),
          QStringLiteral("Producción Automática - Controlador de Línea Torfresma"),
          QStringLiteral("Automatic Production - Line Controller Torfresma")}},
        {22,
         {QStringLiteral("Produção Automática - Controlador de Linha Aplipack"),
          QStringLiteral("Producción Automática - Controlador de Línea Aplipack"),
          QStringLiteral("Automatic Production - Line Controller Aplipack")}},
        {31,
         {QStringLiteral("Produção Automática - Asuan"), QStringLiteral("Producción Automática - Asuan"),
          QStringLiteral("Automatic Production - Asuan")}},
    };
    // on every line, in its language: legend, start button, headers, status, banner
    const Textos visiveis[] = {
        {QStringLiteral("- Iniciar / Parar a estação"), QStringLiteral("- Iniciar / Detener la estación"),
         QStringLiteral("- Start / Stop the station")},
        {QStringLiteral("Iniciar"), QStringLiteral("Iniciar"), QStringLiteral("Start")},
        {QStringLiteral("Linha de Produção"), QStringLiteral("Línea de Producción"), QStringLiteral("Production Line")},
        {QStringLiteral("Mensagem"), QStringLiteral("Mensaje"), QStringLiteral("Message")},
        {QStringLiteral("Peso Bruto"), QStringLiteral("Peso Bruto"), QStringLiteral("Gross Weight")},
        {QStringLiteral("Caixa já utilizada"), QStringLiteral("Caja ya utilizada"), QStringLiteral("Box already used")},
        {QStringLiteral("ERP Disponível - Aguardando..."), QStringLiteral("ERP disponible - Esperando..."),
         QStringLiteral("ERP available - Waiting...")},
        {QStringLiteral("Banco de dados inacessível"), QStringLiteral("Base de datos inaccesible"),
         QStringLiteral("Database unreachable")},
    };
    // the last box: line 4's refusal, its stored text beside the translated words; none elsewhere
    const Textos recusa[] = {
        {QStringLiteral("RECUSADA  ") + ERROR_0008, QStringLiteral("RECHAZADA  ") + ERROR_0008,
         QStringLiteral("REFUSED  ") + ERROR_0008},
        {QStringLiteral("lido 6"), QStringLiteral("leído 6"), QStringLiteral("read 6")},
    };
    const Textos nenhuma{QStringLiteral("Nenhuma caixa tratada hoje"), QStringLiteral("Ninguna caja procesada hoy"),
                         QStringLiteral("No box handled today")};
    // never on a screen in Spanish or English
    const QString nuncaTraduzidos[] = {QStringLiteral("Aguardando"), QStringLiteral("Linha de Produção"),
                                       QStringLiteral("Legendas"), QStringLiteral("inacessível"),
                                       QStringLiteral("Nenhuma caixa")};

    TelaTeste tela;
    tela->resize(1024, 768);
    for (const int idioma : {PT, ES, EN}) {
        escolheIdioma(tela, idioma);
        EXPECT_EQ(tela->cbIdioma()->currentText(), ui::NomeIdioma(idioma));
        for (const auto &l : linhas) {
            // the grid is read for the line chosen (the database answers: no banner), then the
            // banner is raised as a lost database does
            ASSERT_TRUE(tela.EscolheLinha(l.linha));
            tela->DefineFalha(TFalhaEstacao::BancoInacessivel, true);
            tela->edtprogresso()->setText(QStringLiteral("ERP Disponível - Aguardando..."));
            assenta(&*tela);
            const QStringList textos = textosVisiveis(&*tela);
            const std::string onde = std::to_string(idioma) + " line " + std::to_string(l.linha);
            EXPECT_EQ(tela->windowTitle(), l.titulo.em(idioma)) << onde;
            if (l.linha != 4) {
                EXPECT_FALSE(mostra(textos, QStringLiteral("Leitor Serial")) || mostra(textos, QStringLiteral("Reader Connection"))
                             || mostra(textos, QStringLiteral("Lector Serial")))
                    << onde << ": a line without the serial reader";
            }
            EXPECT_FALSE(l.linha != 31 && mostra(textos, QStringLiteral("Asuan"))) << onde << ": the PLC's name on another line";
            QList<Textos> esperados(std::begin(visiveis), std::end(visiveis));
            if (l.linha == 4)
                esperados << recusa[0] << recusa[1];
            else
                esperados << nenhuma;
            for (const Textos &t : esperados)
                EXPECT_TRUE(mostra(textos, t.em(idioma))) << onde << ": " << t.em(idioma).toStdString() << " not shown in\n"
                                                           << textos.join(QLatin1Char('\n')).toStdString();
            if (idioma != PT) {
                for (const QString &pt : nuncaTraduzidos)
                    EXPECT_FALSE(mostra(textos, pt)) << onde << ": " << pt.toStdString();
            }
            // the cycle and the log keep the original
            EXPECT_EQ(tela.status(), QStringLiteral("ERP Disponível - Aguardando...")) << onde;
        }
    }
    // the README's picture: the refused box on line 4, in English, at 1024x768
    escolheIdioma(tela, EN);
    ASSERT_TRUE(tela.EscolheLinha(4));
    tela->edtprogresso()->setText(QStringLiteral("ERP Disponível - Aguardando..."));
    assenta(&*tela);
    captura(&*tela, QStringLiteral("tela_caixa_recusada_en.png"));
    EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
}

// What the status line paints is the translation: the same pixels as the field holding the
// translated text itself.
TEST_F(TelaIdioma, TheStatusLinePaintsTheTranslationOfTheCyclesText)
{
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    tela->resize(1024, 768);
    QLineEdit *status = tela->edtprogresso();
    const QString original = QStringLiteral("Leitor (COM2) desconectado: tentando reabrir a porta...");
    status->setText(original);
    assenta(&*tela);
    const QImage emPortugues = status->grab().toImage();

    for (const int idioma : {ES, EN}) {
        escolheIdioma(tela, idioma);
        const QString traduzido = TraduzStatus(original);
        ASSERT_NE(traduzido, original) << idioma;
        const QImage pintado = status->grab().toImage();
        status->setText(traduzido); // a text of no table: painted as it is
        assenta(&*tela);
        EXPECT_TRUE(pintado == status->grab().toImage()) << idioma << ": not " << traduzido.toStdString();
        EXPECT_FALSE(pintado == emPortugues) << idioma << ": still the Portuguese text";
        EXPECT_EQ(status->toolTip(), traduzido);
        status->setText(original);
        assenta(&*tela);
        // the start is what is read: at 1024 wide the whole sentence fits
        const QFontMetrics fm(status->font());
        EXPECT_LE(fm.horizontalAdvance(traduzido), status->width() - 8) << traduzido.toStdString();
    }
}

// A language changes the open screen at once, whoever changes it: the operator on the screen or
// the host's session setting; the cycle's texts written before and after the change follow it,
// while the cycle itself runs on the Portuguese ones.
TEST_F(TelaIdioma, TheOpenScreenChangesLanguageAtOnceWhileItsCycleRuns)
{
    registra(9201, 4, ERROR_0005, 21700);
    estacao.mapOnly({}); // no reader, no scale: the cycle reports them missing
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    tela->resize(1024, 768);
    ASSERT_TRUE(tela.Inicia());
    QLabel *banner = tela->lbFalha();
    ASSERT_TRUE(waitUntil([&] { return banner->text().contains(QStringLiteral("Balança desconectada (COM3)")); }))
        << banner->text().toStdString();

    escolheIdioma(tela, EN);
    EXPECT_EQ(planta->modulo().IdiomaAtivo(), EN) << "the host's module reads the language chosen";
    QStringList textos = textosVisiveis(&*tela);
    for (const QString &t : {QStringLiteral("Automatic Production - Serial Scale/Reader Connection"), QStringLiteral("Stop"),
                             QStringLiteral("Reader disconnected (COM2)"), QStringLiteral("Scale disconnected (COM3)"),
                             QStringLiteral("REFUSED  ") + ERROR_0005, QStringLiteral("Message"), QStringLiteral("English")})
        EXPECT_TRUE(mostra(textos, t)) << t.toStdString() << " not in\n" << textos.join(QLatin1Char('\n')).toStdString();
    const auto *campo = qobject_cast<TCampoStatus *>(tela->edtprogresso());
    ASSERT_NE(campo, nullptr);
    // what the cycle wrote before the change is shown in English now, and what it writes after
    const auto traduzido = [&] { return campo->TextoExibido() == TraduzStatus(tela.status()) && campo->TextoExibido() != tela.status(); };
    EXPECT_TRUE(traduzido()) << tela.status().toStdString() << " shown as " << campo->TextoExibido().toStdString();
    ASSERT_TRUE(tela.Para());
    EXPECT_EQ(campo->TextoExibido(), QStringLiteral("Stopped"));
    ASSERT_TRUE(tela.Inicia()) << "the cycle runs on its Portuguese texts";
    EXPECT_TRUE(waitUntil(traduzido)) << tela.status().toStdString() << " shown as " << campo->TextoExibido().toStdString();
    EXPECT_TRUE(waitUntil([&] { return banner->text().contains(QStringLiteral("Reader disconnected (COM2)")); }))
        << banner->text().toStdString();

    // the host's setting (its session's LANGUAGE) takes the screen to Spanish, its control too
    planta->modulo().SetIdiomaAtivo(ES);
    assenta(&*tela);
    textos = textosVisiveis(&*tela);
    EXPECT_EQ(tela->cbIdioma()->currentText(), QStringLiteral("Español"));
    EXPECT_TRUE(traduzido());
    for (const QString &t : {QStringLiteral("Detener"), QStringLiteral("Lector desconectado (COM2)"),
                             QStringLiteral("RECHAZADA  ") + ERROR_0005})
        EXPECT_TRUE(mostra(textos, t)) << t.toStdString() << " not in\n" << textos.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(tela.Para());
    EXPECT_EQ(tela.status(), TF_ProducaoAutomatizada::kStatusParado);
    EXPECT_EQ(campo->TextoExibido(), QStringLiteral("Detenido"));
    escolheIdioma(tela, PT);
    EXPECT_EQ(planta->modulo().IdiomaAtivo(), PT);
    EXPECT_EQ(campo->TextoExibido(), TF_ProducaoAutomatizada::kStatusParado);
    EXPECT_EQ(tela->btnInicio()->text(), QStringLiteral("Iniciar"));
}

// The line board opened from the screen changes with it: captions, headings, headers, the day's
// figures.
TEST_F(TelaIdioma, TheLineBoardOpenBesideTheScreenChangesWithIt)
{
    registra(9251, 4, ERROR_0008, 6199);
    TelaTeste tela;
    ASSERT_TRUE(tela.EscolheLinha(4));
    tela->btnPainel()->click();
    auto *painel = tela->findChild<TF_PainelLinha *>();
    ASSERT_NE(painel, nullptr);
    const Textos textos[] = {
        {QStringLiteral("Painel da Linha - "), QStringLiteral("Panel de la Línea - "), QStringLiteral("Line Board - ")},
        {QStringLiteral("Últimas caixas"), QStringLiteral("Últimas cajas"), QStringLiteral("Last boxes")},
        {QStringLiteral("Registro"), QStringLiteral("Registro"), QStringLiteral("Record")},
        {QStringLiteral("Gravadas: 0"), QStringLiteral("Registradas: 0"), QStringLiteral("Recorded: 0")},
    };
    for (const int idioma : {EN, ES, PT}) {
        escolheIdioma(tela, idioma);
        QStringList visiveis = textosVisiveis(painel);
        for (const QTableWidget *t : painel->findChildren<QTableWidget *>())
            for (int c = 0; c < t->columnCount(); ++c)
                visiveis << t->horizontalHeaderItem(c)->text();
        for (const Textos &t : textos)
            EXPECT_TRUE(mostra(visiveis, t.em(idioma))) << idioma << ": " << t.em(idioma).toStdString() << " not in\n"
                                                         << visiveis.join(QLatin1Char('\n')).toStdString();
    }
    painel->close();
}

// The report preview the error table button opens, in each language; and changed while open.
TEST_F(TelaIdioma, ThePreviewWindowIsInTheLanguageOfTheScreen)
{
    const struct {
        const char *nome;
        Textos texto;
    } controles[] = {
        {"B_Sair", {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")}},
        {"B_Imprime", {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")}},
    };
    const Textos titulo{QStringLiteral("Visualização"), QStringLiteral("Vista Previa"), QStringLiteral("Preview")};
    const Textos paginacao{QStringLiteral("Paginação"), QStringLiteral("Paginación"), QStringLiteral("Pages")};
    const Textos pagina{QStringLiteral("Página 1 de %1"), QStringLiteral("Página 1 de %1"), QStringLiteral("Page 1 of %1")};
    const Textos zoom{QStringLiteral("Largura da Página"), QStringLiteral("Ancho de Página"), QStringLiteral("Page Width")};

    struct Restaura {
        ~Restaura() { ui::DefineExibicaoModal({}); }
    } restaura;
    TelaTeste tela;
    auto *botao = tela->findChild<QPushButton *>(QStringLiteral("btnTabelaErros"));
    ASSERT_NE(botao, nullptr);
    const auto confere = [&](ui::TF_Preview &preview, int idioma) {
        const QStringList textos = textosVisiveis(&preview);
        const std::string onde = std::to_string(idioma);
        EXPECT_EQ(preview.windowTitle(), titulo.em(idioma)) << onde;
        for (const auto &c : controles) {
            auto *b = preview.findChild<QToolButton *>(QString::fromLatin1(c.nome));
            ASSERT_NE(b, nullptr) << c.nome;
            EXPECT_TRUE(b->isVisible()) << c.nome;
            EXPECT_EQ(b->text(), c.texto.em(idioma)) << onde << " " << c.nome;
        }
        EXPECT_TRUE(mostra(textos, paginacao.em(idioma))) << onde;
        EXPECT_TRUE(mostra(textos, pagina.em(idioma).arg(preview.TotalPaginas()))) << onde;
        EXPECT_TRUE(mostra(textos, zoom.em(idioma))) << onde;
    };
    for (const int idioma : {PT, ES, EN}) {
        escolheIdioma(tela, idioma);
        int mostradas = 0;
        ui::DefineExibicaoModal([&](QDialog &janela) {
            ++mostradas;
            auto *preview = qobject_cast<ui::TF_Preview *>(&janela);
            EXPECT_NE(preview, nullptr);
            if (!preview)
                return int(QDialog::Rejected);
            preview->show();
            QApplication::processEvents();
            EXPECT_GE(preview->TotalPaginas(), 2);
            confere(*preview, idioma);
            // another language while it is open (the host's): the window follows
            const int outro = idioma == EN ? PT : EN;
            ui::DefineIdioma(outro);
            assenta(preview);
            confere(*preview, outro);
            ui::DefineIdioma(idioma);
            assenta(preview);
            preview->close();
            return int(QDialog::Rejected);
        });
        botao->click();
        EXPECT_EQ(mostradas, 1) << idioma;
    }
}

// The grid shows the day so far as soon as the screen opens, then follows the line and the date
// chosen; nobody has to press refresh.
TEST_F(TelaIdioma, TheGridShowsTheDaySoFarWhenTheScreenOpens)
{
    planta->db().exec(QStringLiteral(
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
        " quantidade, tara_total, id_tabela_pcp, data_etiqueta)"
        " VALUES (9551, '000000015', current_date, 1, 20.5, 10, 1.2, 104, localtimestamp(0))"
        " ON CONFLICT DO NOTHING"));
    registra(9301, 4, ERROR_0008, 6199);
    registra(9302, 21, ERROR_0002);
    registra(9303, 4, kMensagemLoteEntrada, 21700, 0, 9551);
    registra(9304, 4, ERROR_0009, 36201, 1); // yesterday
    const struct {
        const char *caso;
        qint64 linha; // -1: as the screen opens (no line chosen: every line)
        int dias;
        QList<qint64> mensagensDe; // the rows shown, newest first
    } casos[] = {
        {"as it opens", -1, 0, {9303, 9302, 9301}},
        {"line 4", 4, 0, {9303, 9301}},
        {"line 21", 21, 0, {9302}},
        {"line 4 yesterday", 4, 1, {9304}},
        {"line 4 today again", 4, 0, {9303, 9301}},
    };
    const auto mensagem = [](qint64 id) {
        return planta->db().value(QStringLiteral("SELECT mensagem_erro FROM tavro_pcp.producao_automatica"
                                                 " WHERE id_producao_automatica = ?"),
                                  {id}).toString();
    };

    TelaTeste tela;
    TModeloProducaoAutomatica *m = tela->MainTable();
    for (const auto &c : casos) {
        if (c.linha >= 0) {
            ASSERT_TRUE(tela.EscolheLinha(c.linha)) << c.caso;
        }
        tela->cxDateEdit1()->setDate(DataServidor().date().addDays(-c.dias));
        QStringList esperadas;
        for (const qint64 id : c.mensagensDe)
            esperadas << mensagem(id);
        QStringList mostradas;
        for (int r = 0; r < m->rowCount(); ++r)
            mostradas << m->Texto(r, TModeloProducaoAutomatica::Mensagem);
        EXPECT_EQ(mostradas, esperadas) << c.caso;
    }
    // the last box's panel reads the newest row of the day from the start
    ASSERT_TRUE(tela.EscolheLinha(4));
    EXPECT_EQ(tela->UltimaCaixa().resultado, TPainelUltimaCaixa::Aceita);
    EXPECT_TRUE(tela->lbUltimaTitulo()->text().contains(QStringLiteral("000000015"))) << tela->lbUltimaTitulo()->text().toStdString();
    EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
}

} // namespace
