// Base forms (Enter to advance, Esc to close) and the standard message form.

#include "ui/captura_dialogos.h"
#include "ui/mensagem_padrao.h"
#include "ui/tf_single_form5.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using tavro::test::CapturaModal;
using tavro::test::ContaBipes;
using tavro::ui::TF_MensagemPadrao;
using tavro::ui::TF_Single_Form5;

namespace {

// Each test gets its own form with two edits, a memo and a grid. The raw pointers belong to the
// form through Qt's parent chain and must not be deleted or used after it.
class Formulario : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TF_Single_Form5>();
        auto *layout = new QVBoxLayout(form->AreaCliente());
        primeiro = new QLineEdit(form->AreaCliente());
        segundo = new QLineEdit(form->AreaCliente());
        memo = new QPlainTextEdit(form->AreaCliente());
        grade = new QTableView(form->AreaCliente());
        // setModel() does not take ownership, so the form is made the parent to free the model.
        modelo = new QStandardItemModel(2, 3, form.get());
        grade->setModel(modelo);
        // The casts give the list a single element type. Tab order follows the order in which the
        // widgets were created above, not this loop, and the Enter test depends on segundo coming
        // right after primeiro.
        for (QWidget *w : {static_cast<QWidget *>(primeiro), static_cast<QWidget *>(segundo),
                           static_cast<QWidget *>(memo), static_cast<QWidget *>(grade)})
            layout->addWidget(w);
        form->show();
        form->activateWindow();
        // Keyboard focus is only real in an active window; without the wait, hasFocus() could stay
        // false. A failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // The assertion leaves only this helper, so a caller carries on after a failed focus, though
    // the test is already marked as failed.
    void foca(QWidget *w)
    {
        w->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([w] { return w->hasFocus(); }));
    }

    std::unique_ptr<TF_Single_Form5> form;
    QLineEdit *primeiro = nullptr;
    QLineEdit *segundo = nullptr;
    QPlainTextEdit *memo = nullptr;
    QTableView *grade = nullptr;
    QStandardItemModel *modelo = nullptr;
};

TEST_F(Formulario, EnterInAnEditMovesToTheNextControl)
{
    EXPECT_EQ(form->B_Sair()->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(form->B_Sair()->toolTip(), QStringLiteral("Fechar a tela"));
    foca(primeiro);
    primeiro->setText(QStringLiteral("abc"));
    QTest::keyClick(primeiro, Qt::Key_Return);
    EXPECT_TRUE(segundo->hasFocus());
    EXPECT_EQ(primeiro->text(), QStringLiteral("abc"));
    EXPECT_TRUE(form->isVisible()); // Enter does not close the window either
}

TEST_F(Formulario, EnterInAMemoMakesANewLine)
{
    foca(memo);
    QTest::keyClicks(memo, QStringLiteral("a"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("b"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_TRUE(memo->hasFocus());
}

TEST_F(Formulario, EnterInAGridMovesToTheNextColumnAndWraps)
{
    foca(grade);
    grade->setCurrentIndex(modelo->index(1, 1));
    QTest::keyClick(grade, Qt::Key_Return);
    // In a grid of three columns the step goes from column 1 to 2 in the same row, and the next
    // one wraps to column 0.
    EXPECT_EQ(grade->currentIndex().column(), 2);
    EXPECT_EQ(grade->currentIndex().row(), 1);
    QTest::keyClick(grade, Qt::Key_Return);
    EXPECT_EQ(grade->currentIndex().column(), 0);
    EXPECT_TRUE(grade->hasFocus());

    // hidden columns are passed over, also when wrapping from the last visible one
    modelo->setColumnCount(5);
    grade->setColumnHidden(1, true);
    grade->setColumnHidden(4, true);
    // With columns 1 and 4 hidden, 0, 2 and 3 remain. Starting at 0, the steps are 2, 3, past
    // hidden 4 back to 0, then 2 again.
    const int expected[] = {2, 3, 0, 2};
    for (int column : expected) {
        QTest::keyClick(grade, Qt::Key_Return);
        EXPECT_EQ(grade->currentIndex().column(), column);
    }
}

TEST_F(Formulario, EscapeCloses)
{
    foca(primeiro);
    QTest::keyClick(primeiro, Qt::Key_Escape);
    // Waits instead of checking at once, so the close may also finish through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
}

// The message form as ExibeMensagemPadrao shows it. The capture shows the window without a modal
// loop, so its show handler (and the sound) runs.
struct Exibida {
    QString texto;
    int tamanho = 0;
    // Each flag starts as the opposite of what the test expects, so a callback that never ran
    // cannot pass as a correct window.
    bool sim = true, ok = false, nao = true, sempreVisivel = false;
};

Exibida exibe(const QString &texto, int tamanho, bool som, int *bipes)
{
    Exibida vista;
    // Created before the message is shown, so that a beep from the show handler is counted.
    ContaBipes contador;
    CapturaModal captura([&vista](QDialog &janela) {
        auto &m = static_cast<TF_MensagemPadrao &>(janela);
        // isVisible() is true for a button only while its window is shown too, so the state is
        // read between show() and hide().
        m.show();
        vista.texto = m.lblMsg()->text();
        vista.tamanho = m.lblMsg()->font().pointSize();
        vista.sim = m.btnSim()->isVisible();
        vista.ok = m.btnOk()->isVisible();
        vista.nao = m.btnNao()->isVisible();
        vista.sempreVisivel = m.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        m.hide();
        return int(QDialog::Accepted);
    });
    tavro::ui::ExibeMensagemPadrao(texto, tamanho, som);
    EXPECT_EQ(captura.vezes(), 1);
    // value(0) yields a null pointer for an empty list as well, so this check means something only
    // together with the count above.
    EXPECT_TRUE(captura.janelas().value(0).isNull()) << "the window is released";
    *bipes = contador.bipes();
    return vista;
}

TEST(MensagemPadrao, ShowsTheTrimmedTextWithOnlyOk)
{
    QTemporaryDir pasta;
    // The path is set on the class and would outlive this test and its temporary folder, hence the
    // reset at the end.
    TF_MensagemPadrao::DefineArquivoSomErro(pasta.filePath(QStringLiteral("Erro.wav"))); // not there
    int bipes = 0;
    const Exibida vista = exibe(QStringLiteral("   Etiqueta não impressa!  \n"), 24, true, &bipes);
    EXPECT_EQ(vista.texto, QStringLiteral("Etiqueta não impressa!"));
    EXPECT_EQ(vista.tamanho, 24);
    EXPECT_FALSE(vista.sim);
    EXPECT_TRUE(vista.ok);
    EXPECT_FALSE(vista.nao);
    EXPECT_TRUE(vista.sempreVisivel);
    EXPECT_EQ(bipes, 1) << "no sound file: the system beep";

    // The sound file is still missing here, so zero beeps shows that the som argument alone
    // silences the message.
    exibe(QStringLiteral("Sem som"), 12, false, &bipes);
    EXPECT_EQ(bipes, 0);
    TF_MensagemPadrao::DefineArquivoSomErro(QString());
}

// The same message from a worker that must not wait for a person: shown, and the caller goes on;
// nothing is shown when nobody is at the screen.
TEST(MensagemPadrao, AWarningThatWaitsForNobody)
{
    // The warning hands back no pointer, so open windows are searched for among the top-level
    // ones. The visibility test leaves out a window that is closed but not yet deleted.
    const auto mensagens = [] {
        QList<TF_MensagemPadrao *> abertas;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<TF_MensagemPadrao *>(w); m && m->isVisible())
                abertas << m;
        return abertas;
    };
    const QByteArray antes = qgetenv("TAVRO_SEM_OPERADOR");
    // The variable may be set where the tests run, and this half needs the operator to count as
    // present.
    qunsetenv("TAVRO_SEM_OPERADOR");
    int bipes = 0;
    {
        ContaBipes contador;
        // In place only to notice a modal call: it would be counted, and would return instead of
        // blocking the test.
        CapturaModal captura([](QDialog &) { return int(QDialog::Accepted); });
        tavro::ui::AvisaMensagemPadrao(QStringLiteral(" Impressora sem papel "), 20, true);
        EXPECT_EQ(captura.vezes(), 0) << "no modal loop";
        bipes = contador.bipes();
    }
    const QList<TF_MensagemPadrao *> abertas = mensagens();
    ASSERT_EQ(abertas.size(), 1);
    EXPECT_FALSE(abertas.first()->isModal());
    EXPECT_EQ(abertas.first()->lblMsg()->text(), QStringLiteral("Impressora sem papel"));
    EXPECT_EQ(bipes, 1);
    abertas.first()->btnOk()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return mensagens().isEmpty(); }));

    qputenv("TAVRO_SEM_OPERADOR", "1");
    tavro::ui::AvisaMensagemPadrao(QStringLiteral("Ninguém vê"), 20, false);
    EXPECT_TRUE(mensagens().isEmpty());
    // qgetenv() returns an empty array for an unset and for an empty variable; both are restored
    // as unset.
    if (antes.isEmpty())
        qunsetenv("TAVRO_SEM_OPERADOR");
    else
        qputenv("TAVRO_SEM_OPERADOR", antes);
}

} // namespace
