// The numeric edit in a locale with "," as decimal and "." as group separator.

#include "ui/captura_dialogos.h"
#include "ui/tnumedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using tavro::test::ContaBipes;
using tavro::ui::TNumEdit;

namespace {

const QLocale kBrasil(QLocale::Portuguese, QLocale::Brazil);

TEST(NumEdit, TextParsesToTheSameValueItShows)
{
    const struct {
        const char *texto;
        double valor;
    } casos[] = {
        {"1.234,50", 1234.5}, // the grouped display reads back as the value
        {"-12,5", -12.5},
        {"12-3", 123},        // "-" counts only in front
        {"--5", -5},
        {"-0,00", 0},
        {"1,2,3", 1.23},      // later separators are ignored
        {"1.5", 15},          // "." is a group separator here
        {" 7 ", 7},
        {"abc", 0},
        {"", 0},
    };
    for (const auto &c : casos)
        EXPECT_DOUBLE_EQ(TNumEdit::TextoParaValor(QString::fromUtf8(c.texto), QStringLiteral(",")), c.valor)
            << c.texto;

    TNumEdit e;
    e.setLocale(kBrasil);
    e.SetValue(1234.5);
    EXPECT_EQ(e.text(), QStringLiteral("1234,50")); // the value's text has no group separators
    EXPECT_EQ(e.TextoExibicao(), QStringLiteral("1.234,50"));
    EXPECT_DOUBLE_EQ(e.Value(), 1234.5);
    e.SetShowSeparator(false);
    EXPECT_EQ(e.TextoExibicao(), QStringLiteral("1234,50"));
    e.SetDecimals(3);
    EXPECT_EQ(e.text(), QStringLiteral("1234,500"));
}

struct CasoTecla {
    const char *texto;
    int cursor;
    int selecaoInicio; // -1: nothing selected
    int selecaoTamanho;
    int decimais;
    QChar tecla; // 0x08: backspace
    const char *esperado;
    int cursorEsperado; // -1: not checked
    int bipes;
};

TEST(NumEdit, KeyFilter)
{
    const QChar bs(0x08);
    const CasoTecla casos[] = {
        {"12", 2, -1, 0, 2, u'.', "12,", 3, 0},          // "." types the locale's separator
        {"12", 2, -1, 0, 2, u',', "12,", 3, 0},
        {"12", 2, -1, 0, 2, u'5', "125", 3, 0},
        {"12", 2, -1, 0, 2, u'a', "12", 2, 1},           // not a number character
        {"12,50", 3, -1, 0, 2, u'-', "-12,50", 4, 0},    // sign toggles, caret stays before "5"
        {"-12,50", 4, -1, 0, 2, u'-', "12,50", 3, 0},
        {"0,00", 1, -1, 0, 2, u'-', "0,00", 1, 0},       // zero has no sign
        {"12,50", 0, 0, 5, 2, u'-', "-", 1, 0},          // all selected: "-" is typed
        {"-12,50", 0, -1, 0, 2, u'5', "-12,50", 0, 1},   // nothing in front of the sign
        {"12", 2, -1, 0, 0, u',', "12", 2, 1},           // no decimals, no separator
        {"12", 2, -1, 0, 0, u'.', "12", 2, 1},
        {"12,50", 0, -1, 0, 2, u',', "12,50", 3, 0},     // second separator: caret goes behind the first
        {"1234", 1, -1, 0, 2, u',', "1,23", 2, 0},       // a new separator keeps only the room for decimals
        {"12,50", 0, 0, 5, 2, u',', ",", 1, 0},          // all selected: replaced by the separator
        {"12,50", 5, -1, 0, 2, u'7', "12,50", 5, 1},     // decimals full, caret at the end
        {"12,50", 3, -1, 0, 2, u'7', "12,75", 4, 0},     // decimals full: the digit takes the last one's room
        {"12,50", 5, -1, 0, 2, bs, "12,5", 4, 0},        // backspace is never refused
        {"12,50", 4, -1, 0, 2, bs, "12,0", 3, 0},        // and deletes one character only
        {"12,5", 4, -1, 0, 2, u'0', "12,50", 5, 0},
    };
    ContaBipes bipes;
    for (const CasoTecla &c : casos) {
        const QString rotulo = QStringLiteral("\"%1\" caret %2 key %3").arg(QString::fromUtf8(c.texto)).arg(c.cursor).arg(c.tecla);
        TNumEdit e;
        e.setLocale(kBrasil);
        e.SetDecimals(c.decimais);
        e.setText(QString::fromUtf8(c.texto));
        e.setCursorPosition(c.cursor);
        if (c.selecaoInicio >= 0)
            e.setSelection(c.selecaoInicio, c.selecaoTamanho);
        bipes.zera();
        if (c.tecla == bs)
            QTest::keyClick(&e, Qt::Key_Backspace);
        else
            QTest::keyClick(&e, c.tecla.toLatin1());
        EXPECT_EQ(e.text(), QString::fromUtf8(c.esperado)) << rotulo.toStdString();
        if (c.cursorEsperado >= 0) {
            EXPECT_EQ(e.cursorPosition(), c.cursorEsperado) << rotulo.toStdString();
        }
        EXPECT_EQ(bipes.bipes(), c.bipes) << rotulo.toStdString();
    }
}

TEST(NumEdit, CopyPasteAndCutStillWork)
{
    TNumEdit e;
    e.setLocale(kBrasil);
    e.setText(QStringLiteral("12,50"));
    e.selectAll();
    ContaBipes bipes;
    QTest::keyClick(&e, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QString());
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("12,50"));
    EXPECT_EQ(bipes.bipes(), 0);
}

class NumEditFoco : public ::testing::Test {
protected:
    void SetUp() override
    {
        janela = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(janela.get());
        numero = new TNumEdit(janela.get());
        numero->setLocale(kBrasil);
        outro = new QLineEdit(janela.get());
        layout->addWidget(numero);
        layout->addWidget(outro);
        janela->show();
        janela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
        numero->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return numero->hasFocus(); }));
    }

    // Moves the focus away and lets a take-back happen.
    void sai()
    {
        outro->setFocus();
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> janela;
    TNumEdit *numero = nullptr;
    QLineEdit *outro = nullptr;
};

TEST_F(NumEditFoco, OutOfRangeKeepsTheFocusWithTheTextSelected)
{
    numero->SetMinValue(1);
    numero->SetMaxValue(10);
    int foraDaFaixa = 0;
    numero->OnOutOfRange = [&foraDaFaixa](TNumEdit &) { ++foraDaFaixa; };

    numero->setText(QStringLiteral("11"));
    sai();
    EXPECT_TRUE(QTest::qWaitFor([this] { return numero->hasFocus(); }));
    EXPECT_EQ(foraDaFaixa, 1);
    EXPECT_EQ(numero->selectedText(), numero->text());

    numero->setText(QStringLiteral("5"));
    sai();
    EXPECT_TRUE(outro->hasFocus());
    EXPECT_EQ(foraDaFaixa, 1);
}

TEST_F(NumEditFoco, WithoutLimitsAnyValueLeaves)
{
    ContaBipes bipes;
    numero->setText(QStringLiteral("-99999,99"));
    sai();
    EXPECT_TRUE(outro->hasFocus());
    EXPECT_EQ(bipes.bipes(), 0);
}

TEST_F(NumEditFoco, OutOfRangeWithoutHandlerBeeps)
{
    numero->SetMinValue(1);
    numero->SetMaxValue(10);
    ContaBipes bipes;
    numero->setText(QStringLiteral("0"));
    sai();
    EXPECT_TRUE(QTest::qWaitFor([this] { return numero->hasFocus(); }));
    EXPECT_EQ(bipes.bipes(), 1);
}

TEST_F(NumEditFoco, GainingTheFocusShowsThePlainValueSelected)
{
    numero->SetMinValue(0);
    numero->SetMaxValue(0);
    numero->setText(QStringLiteral("1.234,5"));
    sai();
    numero->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return numero->hasFocus(); }));
    EXPECT_EQ(numero->text(), QStringLiteral("1234,50"));
    EXPECT_EQ(numero->selectedText(), numero->text());
}

} // namespace
