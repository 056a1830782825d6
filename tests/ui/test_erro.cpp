// The error dialog: translation through the database, the technical text on the clipboard, the
// accounting failure branch with its inconsistency list, and the handler of unhandled errors.

#include "db/query.h"
#include "db/u_tavro.h"
#include "host/datamodule_library.h"
#include "support/test_database.h"
#include "ui/captura_dialogos.h"
#include "ui/captura_texto.h"
#include "ui/formatos.h"
#include "ui/modelo_consulta.h"
#include "ui/report/band_report.h"
#include "ui/tf_erro.h"
#include "ui/tf_processarcontabilizacaoinconsistencia.h"
#include "ui/tratamento_excecao.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using tavro::TDataModule_Library;
using tavro::db::Query;
using tavro::test::CapturaModal;
using tavro::test::CapturaMensagens;
using tavro::test::CapturaTexto;
using tavro::test::TestDatabase;
using tavro::ui::TF_Erro;
using tavro::ui::TF_ProcessarContabilizacaoInconsistencia;

namespace {

// The suite shares one database and one seeded row, K-OUTRA, which several tests expect to find
// still there. Rows added through registra() belong to the current session, and a test that adds
// some must leave none behind, because the next test counts from zero.
class ErroDialogo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        dm = new TDataModule_Library();
        dm->Database1();
        // A row another station is about to list: never this session's to delete.
        db->exec(QStringLiteral(
            "INSERT INTO tavro_fis.inconsistencia_contabilizacao"
            " (codigo_empresa, data, chave, especie, documento, descricao_erro, sessao)"
            " VALUES (1, LOCALTIMESTAMP(0), 'K-OUTRA', 'NF', '123', 'de outra estação', 999999)"));
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation.
        delete dm;
        delete db;
    }

    // pg_backend_pid() is the server process of the connection that runs this query, so the count
    // is only meaningful on the connection that recorded the rows. A count always returns one row,
    // hence no check of next().
    static int linhasDaSessao()
    {
        Query q;
        q.prepare(QStringLiteral("SELECT count(*) AS n FROM tavro_fis.inconsistencia_contabilizacao"
                                 " WHERE sessao = pg_backend_pid()"));
        q.exec();
        q.next();
        return static_cast<int>(q.asInteger(QStringLiteral("n")));
    }
    // Looks the row up by its key instead of by session, so it answers 1 as long as the seeded row
    // survives, whatever session asks.
    static int linhasDeOutros()
    {
        return db->value(QStringLiteral("SELECT count(*) FROM tavro_fis.inconsistencia_contabilizacao"
                                        " WHERE chave = 'K-OUTRA'"))
            .toInt();
    }
    // Passes no session number: the tests rely on the database function filing the row under the
    // calling connection, where linhasDaSessao() then finds it.
    static void registra(const QString &chave, const QString &descricao)
    {
        Query q;
        q.prepare(QStringLiteral("SELECT pkg_inconsistencia_contabil.registra_inconsistencia("
                                 ":empresa, LOCALTIMESTAMP(0), :chave, 'NF', 'DOC-1', :descricao)"));
        q.bind(QStringLiteral("empresa"), 1);
        q.bind(QStringLiteral("chave"), chave);
        q.bind(QStringLiteral("descricao"), descricao);
        q.exec();
    }

    static TestDatabase *db;
    static TDataModule_Library *dm;
};

TestDatabase *ErroDialogo::db = nullptr;
TDataModule_Library *ErroDialogo::dm = nullptr;

// Uses a real server error rather than a made-up text, so the translation is tested on the wording
// that Query actually passes on.
TEST_F(ErroDialogo, ShowsTheDatabaseTextAndKeepsTheRawOne)
{
    QString falha;
    // If the statement did not throw, falha would stay empty and the assertion after the block
    // would stop the test.
    try {
        Query q;
        q.prepare(QStringLiteral("SELECT 1/0 AS x"));
        q.exec();
    } catch (const std::exception &e) {
        falha = QString::fromUtf8(e.what());
    }
    ASSERT_TRUE(falha.contains(QStringLiteral("division by zero")));

    TF_Erro erro;
    QString exibido;
    // The callback runs in place of the modal loop, while the dialog is filled in. The memo is
    // copied out there, and the returned code serves as the dialog's result.
    CapturaModal captura([&erro, &exibido](QDialog &) {
        exibido = erro.Memo1()->toPlainText();
        return int(QDialog::Accepted);
    });
    erro.Translate(std::runtime_error(falha.toStdString()));
    ASSERT_EQ(captura.vezes(), 1);
    EXPECT_EQ(captura.classes().first(), QStringLiteral("tavro::ui::TF_Erro"));
    EXPECT_EQ(exibido, QStringLiteral("Divisão por zero."));
    // The whole raw text must survive, not just the part that was recognised; it went out and back
    // as UTF-8, so an equal comparison is fair.
    EXPECT_EQ(erro.sMensagemTecnica, falha);
    EXPECT_EQ(erro.windowTitle(), QStringLiteral("Mensagem"));
    EXPECT_EQ(erro.Copiarinformaestcnicas1()->text(), QStringLiteral("Copiar informações técnicas"));
}

TEST_F(ErroDialogo, TechnicalInformationIsFiveLinesOnTheClipboard)
{
    TF_Erro erro;
    CapturaModal captura;
    erro.Translate(QStringLiteral("permission denied for table lote_entrada"));
    erro.Copiarinformaestcnicas1Click();
    // split() keeps empty parts, so the blank separator counts as a line and a trailing line break
    // would make six. The technical text used here has no line break of its own, which the count
    // of five depends on.
    const QStringList linhas = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Fatal on purpose: the at() calls below would go out of bounds on a shorter list.
    ASSERT_EQ(linhas.size(), 5) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(linhas.at(0), QStringLiteral("****** Mensagem Exibida ******"));
    EXPECT_EQ(linhas.at(1), QStringLiteral("Usuário sem permissão para esta operação."));
    EXPECT_EQ(linhas.at(2), QString());
    EXPECT_EQ(linhas.at(3), QStringLiteral("****** Mensagem Técnica ******"));
    EXPECT_EQ(linhas.at(4), QStringLiteral("permission denied for table lote_entrada"));
}

// The text contains CTB_ONLINE, as do the texts of the two tests that follow, and takes the
// accounting branch instead of the normal message. The seeded row of another session is present,
// so the decision to show nothing must rest on this session's rows alone.
TEST_F(ErroDialogo, AccountingFailureWithNothingPendingShowsNothing)
{
    TF_Erro erro;
    CapturaModal captura;
    erro.Translate(QStringLiteral("ORA-20001: integração CTB_ONLINE falhou"));
    EXPECT_EQ(captura.vezes(), 0) << "no message and no list";
    EXPECT_EQ(linhasDaSessao(), 0);
    EXPECT_EQ(linhasDeOutros(), 1) << "another station's rows stay";
}

TEST_F(ErroDialogo, AccountingFailureListsTheInconsistenciesThenEmptiesThem)
{
    // The phrase with its final space has 27 characters; twelve copies make 324, and trimming
    // leaves 323, well over the 250 that the grid shows.
    const QString longa = QStringLiteral("conta contábil inexistente ").repeated(12).trimmed(); // > 250
    ASSERT_GT(longa.size(), 250);
    registra(QStringLiteral("K-1"), longa);
    registra(QStringLiteral("K-2"), QStringLiteral("centro de custo bloqueado"));

    // Everything to be checked is copied here inside the callback, because the list window no
    // longer exists once Translate() returns.
    struct Visto {
        int linhas = 0;
        int tamanhoDescricao = 0;
        QString total, empresa, periodo, titulo, impresso;
    } visto;
    TF_Erro erro;
    CapturaModal captura([&visto](QDialog &janela) {
        auto &lista = static_cast<TF_ProcessarContabilizacaoInconsistencia &>(janela);
        const tavro::ui::TModeloConsulta &m = *lista.Q_Inconsistencia();
        visto.linhas = m.Linhas();
        // Taking the longest description makes the check independent of row order: K-2 has only 25
        // characters, so a result of 250 can come only from K-1.
        for (int i = 0; i < m.Linhas(); ++i)
            visto.tamanhoDescricao = std::max<int>(visto.tamanhoDescricao,
                                                   m.Valor(i, m.IndiceCampo(QStringLiteral("descricao"))).toString().size());
        visto.total = lista.RodapeTotal()->text();
        visto.empresa = lista.sEmpresaContabil;
        visto.periodo = lista.sPeriodoContabil;
        visto.titulo = lista.windowTitle();
        tavro::ui::report::BandReport relatorio;
        lista.MontaRelatorio(relatorio);
        // Layout must come before pageCount() and paintPage(). It measures on its own device, with
        // the same default paper and resolution as the pages painted below, so the page breaks fit
        // them.
        CapturaTexto medida;
        relatorio.layout(medida);
        for (int p = 0; p < relatorio.pageCount(); ++p) {
            // A new device for each page; with a shared one, tudo() would return the earlier pages
            // again.
            CapturaTexto pagina;
            QPainter painter(&pagina);
            relatorio.paintPage(painter, p);
            painter.end();
            visto.impresso += pagina.tudo() + QLatin1Char(' ');
        }
        return int(QDialog::Accepted);
    });
    erro.Translate(QStringLiteral("Falha CTB_ONLINE no lançamento"));

    ASSERT_EQ(captura.vezes(), 1);
    EXPECT_EQ(captura.classes().first(), QStringLiteral("tavro::ui::TF_ProcessarContabilizacaoInconsistencia"));
    // The captured window pointer clears itself when the window is deleted, so null proves the
    // release. The class name was stored as text and can still be compared.
    EXPECT_TRUE(captura.janelas().first().isNull()) << "the list is released";
    EXPECT_EQ(visto.linhas, 2) << "this session's rows only";
    EXPECT_EQ(visto.tamanhoDescricao, 250) << "cut in the grid";
    EXPECT_EQ(visto.total, QStringLiteral("Total:2"));
    EXPECT_EQ(visto.titulo, QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(visto.empresa, tavro::NomeEmpresa(1));
    // The date is asked of the server because the rows were stamped there with LOCALTIMESTAMP.
    // Both rows fall on the same day, so the period starts and ends with the same date.
    const QString hoje = tavro::ui::TextoData(tavro::DataServidor().date());
    EXPECT_EQ(visto.periodo, hoje + QStringLiteral(" a ") + hoje);
    // printed whole: every word of the long description, in order
    QString impresso = visto.impresso.simplified();
    EXPECT_TRUE(impresso.contains(QStringLiteral("Relação Inconsistências Contabilização")));
    EXPECT_TRUE(impresso.contains(QStringLiteral("Empresa: ") + visto.empresa) || impresso.contains(visto.empresa));
    // Wrapped lines arrive as separate runs, joined by spaces and evened out by simplified(), so
    // the phrase matches across line breaks. All 323 characters must be there, which the
    // description cut to 250 for the grid could not supply.
    EXPECT_TRUE(impresso.contains(longa)) << impresso.toStdString();
    EXPECT_TRUE(impresso.contains(QStringLiteral("Pag.: 1")));

    EXPECT_EQ(linhasDaSessao(), 0) << "emptied afterwards";
    EXPECT_EQ(linhasDeOutros(), 1);
}

TEST_F(ErroDialogo, ListPrintsToAPdfWithoutAPrinter)
{
    QTemporaryDir pasta;
    // Must be set before Translate(), since the print button is clicked inside the callback that
    // runs during that call.
    qputenv("TAVRO_REPORT_PDF_DIR", pasta.path().toUtf8());
    registra(QStringLiteral("K-PDF"), QStringLiteral("documento sem série"));
    CapturaMensagens mensagens;
    TF_Erro erro;
    CapturaModal captura([](QDialog &janela) {
        static_cast<TF_ProcessarContabilizacaoInconsistencia &>(janela).B_ImprimeClick();
        return int(QDialog::Accepted);
    });
    erro.Translate(QStringLiteral("CTB_ONLINE"));
    // Cleared before the first assertion: a failing ASSERT leaves the test at once and would pass
    // the setting on to later tests.
    qunsetenv("TAVRO_REPORT_PDF_DIR");

    const QStringList pdfs = QDir(pasta.path()).entryList({QStringLiteral("*.pdf")});
    ASSERT_EQ(pdfs.size(), 1);
    QFile arquivo(QDir(pasta.path()).filePath(pdfs.first()));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    // A PDF file starts with these four bytes, so an empty or half-created file does not pass.
    EXPECT_TRUE(arquivo.read(4) == "%PDF");
    ASSERT_EQ(mensagens.textos().size(), 1);
    EXPECT_TRUE(mensagens.textos().first().contains(arquivo.fileName())) << "the operator is told where";
    EXPECT_EQ(linhasDaSessao(), 0);
}

TEST(TratamentoExcecao, AFailingHandlerFallsBackToTheDefaultDisplayWithBothTexts)
{
    CapturaMensagens mensagens;
    // Installing a handler returns the previous one, which is kept so that it can be put back.
    auto anterior = tavro::ui::InstalaManipuladorExcecao([](const std::exception &) {
        throw std::runtime_error("sem conexão para traduzir");
    });
    tavro::ui::TrataExcecao(std::make_exception_ptr(std::runtime_error("erro original")));
    // Restored before any assertion can leave the test. The last part of the test also needs it,
    // as it expects no handler to be in place.
    tavro::ui::InstalaManipuladorExcecao(std::move(anterior));
    ASSERT_EQ(mensagens.mensagens().size(), 1);
    EXPECT_EQ(mensagens.mensagens().first().icone, QMessageBox::Critical);
    EXPECT_TRUE(mensagens.textos().first().contains(QStringLiteral("erro original")));
    EXPECT_TRUE(mensagens.textos().first().contains(QStringLiteral("sem conexão para traduzir")));

    // without a handler: the default display
    tavro::ui::TrataExcecao(std::make_exception_ptr(std::runtime_error("antes do DBSync")));
    // The capture keeps collecting, so this is the second message in total and last() picks the
    // new one.
    ASSERT_EQ(mensagens.mensagens().size(), 2);
    EXPECT_EQ(mensagens.textos().last(), QStringLiteral("antes do DBSync"));
}

} // namespace
