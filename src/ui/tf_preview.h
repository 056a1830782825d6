#pragma once

// The report preview window: a prepared band report on screen, page by page, with paging,
// zoom and printing. Modal; the caller creates it for one report, runs Execute and frees it.
//
// Threads: UI thread.

#include <QDialog>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPrinter;
class QPrintPreviewWidget;
class QScrollBar;
class QToolButton;

namespace tavro::ui {

class TNumEdit;

namespace report {
class BandReport;
}

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *owner = nullptr);
    ~TF_Preview() override;

    // Binds the report to the viewer and shows the window modally (through ExecutaModal);
    // returns when it closes. The window does not keep or free the report.
    int Execute(report::BandReport &report);

    // Whether the report has been generated into the viewer since the window was last shown.
    bool Executed() const { return FExecuted; }

    // How many times the report has been generated into the viewer.
    int Geracoes() const { return FGeracoes; }

    // The zoom items, in the list's order.
    static QStringList ItensZoom();

    void FormShow();
    void NumEdit1Enter();
    void NumEdit1Exit();
    void NumEdit1KeyDown(QKeyEvent *event);
    void ppViewer1PageChange();
    void ppViewer1StatusChange();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void B_ImprimeClick();
    void B_SairClick();
    void AdrockComboBox1Change(int indice);

    // The viewer's current page (from 1) and its number of pages.
    int PaginaAtual() const;
    int TotalPaginas() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A language installed while the window is open: its texts again.
    void changeEvent(QEvent *event) override;

private:
    void paintRequested(QPrinter *printer);
    // Every caption, tooltip and menu item in the active language.
    void Traduz();
    QScrollBar *barraVertical() const;
    QScrollBar *barraHorizontal() const;

    report::BandReport *FReport = nullptr;
    bool FExecuted = false;
    bool FGeradoNaExibicao = false;
    int FGeracoes = 0;

    QToolButton *FB_Sair = nullptr;
    QToolButton *FB_Imprime = nullptr;
    QToolButton *FSpeedButton3 = nullptr;
    QToolButton *FSpeedButton4 = nullptr;
    QToolButton *FSpeedButton5 = nullptr;
    QToolButton *FSpeedButton6 = nullptr;
    TNumEdit *FNumEdit1 = nullptr;
    QComboBox *FAdrockComboBox1 = nullptr;
    QPrinter *FPrinter = nullptr;
    QPrintPreviewWidget *FppViewer1 = nullptr;
    QLabel *FL_Status = nullptr;
    QLabel *FL_Paginacao = nullptr;
    QLabel *FL_Zoom = nullptr;
    QMenu *FPopupMenu1 = nullptr;
    QAction *FAcaoImprime = nullptr;
    QAction *FAcaoPagina = nullptr;
    QAction *FAcaoZoom = nullptr;
    QAction *FAcaoSair = nullptr;
};

} // namespace tavro::ui
