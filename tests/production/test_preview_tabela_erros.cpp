// The screen's error table button opens the report in the preview window: pages, zoom, the
// report generated once per showing; unattended it still goes to a PDF. With
// TAVRO_GRAVA_PNG=<file> the report's first page is also written as a picture.

#include "db/u_tavro.h"
#include "production/estacao_teste.h"
#include "production/relatorio_tabela_erros.h"
#include "production/tf_producaoautomatizada.h"
#include "ui/ganchos.h"
#include "ui/report/band_report.h"
#include "ui/tf_preview.h"
#include "ui/tnumedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace tavro;
using namespace tavro::test;

namespace {

// Restores the modal hook and the environment however the test ends.
struct Ambiente {
    ~Ambiente()
    {
        ui::DefineExibicaoModal({});
        qunsetenv("TAVRO_SEM_OPERADOR");
        qunsetenv("TAVRO_REPORT_PDF_DIR");
    }
};

template <typename T> T *filho(QWidget &janela, const char *nome)
{
    T *w = janela.findChild<T *>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

TEST(PreviewTabelaErros, TheButtonOpensThePreviewThatPagesAndZooms)
{
    PlantaTeste planta;
    Ambiente ambiente;
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    qputenv("TAVRO_REPORT_PDF_DIR", pasta.path().toUtf8());

    TelaTeste tela;
    auto *botao = tela->findChild<QPushButton *>(QStringLiteral("btnTabelaErros"));
    ASSERT_NE(botao, nullptr);

    int mostradas = 0;
    ui::DefineExibicaoModal([&](QDialog &janela) {
        ++mostradas;
        auto *preview = qobject_cast<ui::TF_Preview *>(&janela);
        EXPECT_NE(preview, nullptr);
        if (!preview)
            return int(QDialog::Rejected);
        EXPECT_EQ(preview->parentWidget(), &*tela) << "owned by the screen";
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Visualização"));
        preview->show();
        QApplication::processEvents();
        EXPECT_TRUE(preview->Executed());
        EXPECT_EQ(preview->Geracoes(), 1);
        const int total = preview->TotalPaginas();
        EXPECT_GE(total, 2) << "thirty codes do not fit one Letter page";

        auto *pagina = filho<ui::TNumEdit>(*preview, "NumEdit1");
        auto *status = filho<QLabel>(*preview, "L_Status");
        auto *zoom = filho<QComboBox>(*preview, "AdrockComboBox1");
        if (!pagina || !status || !zoom)
            return int(QDialog::Rejected);
        EXPECT_EQ(zoom->currentText(), QStringLiteral("Largura da Página"));
        EXPECT_EQ(zoom->count(), 9);

        // buttons: the box follows the viewer's page each time
        struct Passo {
            const char *botao;
            int pagina;
        };
        const Passo passos[] = {{"SpeedButton6", total},     {"SpeedButton5", total}, // no page past the last
                                {"SpeedButton4", total - 1}, {"SpeedButton3", 1},
                                {"SpeedButton4", 1},         {"SpeedButton5", 2}};
        for (const Passo &p : passos) {
            auto *b = filho<QToolButton>(*preview, p.botao);
            if (!b)
                continue;
            b->click();
            QApplication::processEvents();
            EXPECT_EQ(preview->PaginaAtual(), p.pagina) << p.botao;
            EXPECT_EQ(qRound(pagina->Value()), p.pagina) << p.botao;
        }
        EXPECT_EQ(status->text(), QStringLiteral("Página 2 de %1").arg(total));

        // a typed page, one past the end, and Ctrl+Home / Ctrl+Shift+End in the box
        pagina->SetValue(total);
        preview->NumEdit1Exit();
        EXPECT_EQ(preview->PaginaAtual(), total);
        pagina->SetValue(total + 5);
        preview->NumEdit1Exit();
        EXPECT_EQ(preview->PaginaAtual(), total) << "the window stays usable";
        EXPECT_EQ(qRound(pagina->Value()), total);
        QKeyEvent inicio(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
        preview->NumEdit1KeyDown(&inicio);
        EXPECT_EQ(preview->PaginaAtual(), 1);
        // Ctrl+End shows the top of the last page; with Shift as well it only scrolls to the bottom
        auto *vista = preview->findChild<QGraphicsView *>();
        EXPECT_NE(vista, nullptr);
        if (vista) {
            QScrollBar *barra = vista->verticalScrollBar();
            QKeyEvent fim(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            preview->NumEdit1KeyDown(&fim);
            EXPECT_EQ(preview->PaginaAtual(), total);
            EXPECT_LT(barra->value(), barra->maximum()) << "the last page's top, not the bottom";
            preview->NumEdit1KeyDown(&inicio);
            QKeyEvent fimShift(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
            preview->NumEdit1KeyDown(&fimShift);
            EXPECT_EQ(barra->value(), barra->maximum());
            QKeyEvent desce(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
            preview->NumEdit1KeyDown(&desce);
            EXPECT_EQ(barra->value(), barra->maximum() - 10 * barra->singleStep());
        }

        // zoom: every item changes the viewer's scale; "Tamanho Normal" is 100%
        auto *viewer = preview->findChild<QPrintPreviewWidget *>(QStringLiteral("ppViewer1"));
        EXPECT_NE(viewer, nullptr);
        if (!viewer)
            return int(QDialog::Rejected);
        QMap<QString, qreal> fatores;
        for (int i = 0; i < zoom->count(); ++i) {
            zoom->setCurrentIndex(i);
            preview->AdrockComboBox1Change(i);
            QApplication::processEvents();
            fatores[zoom->itemText(i)] = viewer->zoomFactor();
        }
        EXPECT_DOUBLE_EQ(fatores[QStringLiteral("Tamanho Normal")], fatores[QStringLiteral("100%")]);
        EXPECT_DOUBLE_EQ(fatores[QStringLiteral("150%")], 1.5);
        EXPECT_DOUBLE_EQ(fatores[QStringLiteral("10%")], 0.1);
        EXPECT_LT(fatores[QStringLiteral("25%")], fatores[QStringLiteral("75%")]);
        EXPECT_EQ(viewer->zoomMode(), QPrintPreviewWidget::CustomZoom);
        zoom->setCurrentIndex(0);
        preview->AdrockComboBox1Change(0);
        EXPECT_EQ(viewer->zoomMode(), QPrintPreviewWidget::FitToWidth);

        // the page box taking the focus again does not generate the report again
        preview->NumEdit1Enter();
        EXPECT_EQ(preview->Geracoes(), 1);

        // printing from the window: to a PDF on this machine
        filho<QToolButton>(*preview, "B_Imprime")->click();
        EXPECT_EQ(QDir(pasta.path()).entryList({QStringLiteral("*.pdf")}).size(), 1);
        filho<QToolButton>(*preview, "B_Sair")->click();
        EXPECT_FALSE(preview->isVisible());
        return int(QDialog::Rejected);
    });
    botao->click();
    EXPECT_EQ(mostradas, 1);

    // unattended: no window, the report goes to a PDF as before
    ui::DefineExibicaoModal({});
    qputenv("TAVRO_SEM_OPERADOR", "1");
    botao->click();
    EXPECT_EQ(QDir(pasta.path()).entryList({QStringLiteral("*.pdf")}).size(), 2);
}

// The report's first page as a picture, for the documentation (only when asked for).
TEST(PreviewTabelaErros, FirstPageAsPicture)
{
    const QString destino = qEnvironmentVariable("TAVRO_GRAVA_PNG");
    if (destino.isEmpty())
        GTEST_SKIP() << "TAVRO_GRAVA_PNG not set";
    PlantaTeste planta;
    QImage logo;
    try {
        logo = QImage::fromData(LogotipoEmpresa());
    } catch (const std::exception &) {
    }
    ui::report::BandReport relatorio = MontaRelatorioTabelaErros(ListaErros(), logo);
    constexpr int dpi = 110;
    const QSizeF mm = ui::report::paperSizeMm(ui::report::Paper::Letter);
    QImage imagem(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
    imagem.setDotsPerMeterX(qRound(dpi / 0.0254));
    imagem.setDotsPerMeterY(qRound(dpi / 0.0254));
    imagem.fill(Qt::white);
    ASSERT_GE(relatorio.layout(imagem), 1);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setRenderHint(QPainter::TextAntialiasing);
    relatorio.paintPage(pintor, 0);
    pintor.end();
    EXPECT_TRUE(imagem.save(destino));
}

} // namespace
