// The screen's error table report against the demo plant: every code on the pages, printed to
// a PDF when the machine has no printer, from the screen's button as well.

#include "production/estacao_teste.h"
#include "production/relatorio_tabela_erros.h"
#include "production/tf_producaoautomatizada.h"
#include "rules/codigos_erro.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tavro;
using namespace tavro::test;

namespace {

TEST(RelatorioTabelaErros, EveryCodeIsOnTheLetterPagesAndTheButtonPrintsIt)
{
    PlantaTeste planta;
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    qputenv("TAVRO_REPORT_PDF_DIR", pasta.path().toUtf8());

    ui::report::BandReport relatorio = MontaRelatorioTabelaErros(ListaErros(), QImage());
    EXPECT_EQ(relatorio.rowCount(), TabelaCodigosErro().size());
    EXPECT_EQ(relatorio.paper(), ui::report::Paper::Letter);
    QPdfWriter pdf(pasta.filePath(QStringLiteral("medida.pdf")));
    const int paginas = relatorio.layout(pdf);
    int linhas = 0;
    for (int p = 0; p < paginas; ++p)
        linhas += relatorio.rowsOnPage(p).size();
    EXPECT_EQ(linhas, relatorio.rowCount()) << "no code is lost between pages";

    // the button, twice in a row, on an unattended station (no preview): each time a whole report
    TelaTeste tela;
    auto *botao = tela->findChild<QPushButton *>(QStringLiteral("btnTabelaErros"));
    ASSERT_NE(botao, nullptr);
    qputenv("TAVRO_SEM_OPERADOR", "1");
    const QStringList antes = QDir(pasta.path()).entryList({QStringLiteral("*.pdf")});
    botao->click();
    botao->click();
    const QStringList depois = QDir(pasta.path()).entryList({QStringLiteral("*.pdf")});
    EXPECT_GE(depois.size(), antes.size() + 1);
    for (const QString &arquivo : depois)
        EXPECT_GT(QFileInfo(pasta.filePath(arquivo)).size(), 0) << arquivo.toStdString();
    qunsetenv("TAVRO_SEM_OPERADOR");
    qunsetenv("TAVRO_REPORT_PDF_DIR");
}

} // namespace
