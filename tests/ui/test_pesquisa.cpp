// The lookup dialogs against a small table: wrapping, filters with bound values, ordering,
// ROWID, results, cancel and the report variant's selection.

#include "host/datamodule_library.h"
#include "support/test_database.h"
#include "ui/captura_dialogos.h"
#include "ui/modelo_consulta.h"
#include "ui/tf_pesquisaglobal.h"
#include "ui/tf_pesquisaglobal2.h"
#include "ui/tf_pesquisaglobal5.h"
#include "ui/tf_pesquisaglobal5report.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>

using tavro::TDataModule_Library;
using tavro::test::CapturaModal;
using tavro::test::CapturaMensagens;
using tavro::test::TestDatabase;
using namespace tavro::ui;

namespace {

// The column order matters: callers give result and default fields as numbers counted from 1, so 1
// is id and 2 is nome. There is no ORDER BY, so a test that compares row order must bring its own.
const QString kSql = QStringLiteral("SELECT id, nome, ativo FROM tavro.pesquisa_teste");

// The four rows are created once and only read by the tests. Row 1 carries an accent and a quote,
// "oeste" ends row 1 and begins row 3, and rows 1 and 2 are active while 3 and 4 are not; the
// expected id lists all follow from this.
class Pesquisa : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        db->exec(QStringLiteral("CREATE TABLE tavro.pesquisa_teste (id integer, nome varchar(60), ativo integer)"));
        db->exec(QStringLiteral("INSERT INTO tavro.pesquisa_teste VALUES"
                                " (1, 'Frigorífico D''Oeste', 1), (2, 'Casa Branca', 1),"
                                " (3, 'Oeste Carnes', 0), (4, 'Boi Gordo', 0)"));
        db->exec(QStringLiteral("GRANT SELECT ON tavro.pesquisa_teste TO tavro_user"));
        dm = new TDataModule_Library();
        dm->Database1();
    }
    static void TearDownTestSuite()
    {
        delete dm;
        delete db;
    }

    // The values of one field of the rows on show.
    static QStringList coluna(const TPesquisaGrade &d, const QString &campo)
    {
        QStringList valores;
        // Values are compared as display text, so an integer id appears as "1" in the expected
        // lists.
        for (int i = 0; i < d.Modelo()->Linhas(); ++i)
            valores << TModeloConsulta::TextoValor(d.Modelo()->Valor(i, d.Modelo()->IndiceCampo(campo)));
        return valores;
    }

    // Filters on `campo` with operator `operador` (its text) and the value.
    static void filtra(TPesquisaFiltro &d, const QString &campo, const QString &operador, const QString &valor,
                       QRadioButton *caixa)
    {
        // The choices are made as an operator would make them, and the query runs only at the
        // final click. A fixed-choice combo box ignores a text it does not hold, so a misspelt
        // field or operator would leave the previous choice in force.
        d.Campos()->setCurrentText(campo);
        d.Operadores()->setCurrentText(operador);
        caixa->setChecked(true);
        d.Texto()->setText(valor);
        d.PesquisarClick();
    }

    static TestDatabase *db;
    static TDataModule_Library *dm;
};

TestDatabase *Pesquisa::db = nullptr;
TDataModule_Library *Pesquisa::dm = nullptr;

TEST_F(Pesquisa, StatementIsWrappedBetweenMarkers)
{
    TF_PesquisaGlobal5 d;
    d.Prepara(kSql, pgStyle::pgWordSearch, QVariant(), QVariant(), QStringLiteral("nome"));
    // The caller's statement stays untouched on a line of its own, and the two marker comments
    // show where the clauses go. The order column is written as a quoted identifier.
    EXPECT_EQ(d.LinhasSql(), (QStringList{QStringLiteral("SELECT * FROM ("), kSql, QStringLiteral(") T"),
                                          QStringLiteral("/* Clausula WHERE */"),
                                          QStringLiteral("/* Clausula ORDER BY */"), QStringLiteral("ORDER BY \"nome\"")}));
    EXPECT_EQ(coluna(d, QStringLiteral("nome")).first(), QStringLiteral("Boi Gordo"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Pesquisa "));

    // This variant reads its input from parametrosPesquisa instead of arguments, so the fields
    // must be filled before Prepara().
    TF_PesquisaGlobal5Report r;
    r.parametrosPesquisa.Sql = kSql;
    r.Prepara();
    EXPECT_EQ(r.LinhasSql().mid(0, 3), (QStringList{QStringLiteral("SELECT T.*  FROM ("), kSql, QStringLiteral(") T ")}));
    EXPECT_EQ(r.Modelo()->Linhas(), 4);
}

// The two lists hold the same operators in a different order, so an operator number is only valid
// for its own dialog: 3 is "Finalizado" in the first and "Contendo" in the second.
TEST_F(Pesquisa, OperatorListsAndDefaults)
{
    TF_PesquisaGlobal2 d2;
    TF_PesquisaGlobal5 d5;
    const auto itens = [](QComboBox *c) {
        QStringList t;
        for (int i = 0; i < c->count(); ++i)
            t << c->itemText(i);
        return t;
    };
    EXPECT_EQ(itens(d2.Operadores()), (QStringList{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(itens(d5.Operadores()), (QStringList{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    // Both numbers count from 1: the fourth operator in this dialog's list is "=", and the second
    // column is nome.
    d2.Prepara(kSql, pgStyle::pgWordSearch, 4, 2); // "=" on "nome"
    EXPECT_EQ(d2.Campos()->currentText(), QStringLiteral("nome"));
    EXPECT_EQ(d2.Operadores()->currentText(), QStringLiteral("="));
    d2.Prepara(kSql, pgStyle::pgSingle, QVariant(), QVariant());
    // isHidden() tells whether the panel itself was hidden; isVisible() would be false for every
    // child here, because the dialog is never shown.
    EXPECT_TRUE(d2.findChild<QWidget *>(QStringLiteral("PainelFiltro"))->isHidden());
}

// Runs the same cases through three dialogs by way of their common base. Each dialog is reused
// from case to case, so a new filter must replace the last one: "d'oeste" finds row 1, while a
// later "oeste" at the start finds only row 3. The last three values are pieces of SQL that, taken
// as plain text, match no name.
TEST_F(Pesquisa, AValueWithAQuoteIsBoundNeverWrittenIntoTheStatement)
{
    TF_PesquisaGlobal2 d2;
    TF_PesquisaGlobal5 d5;
    TF_PesquisaGlobal5Report d5r;
    d2.Prepara(kSql, pgStyle::pgWordSearch, QVariant(), QVariant());
    d5.Prepara(kSql, pgStyle::pgWordSearch, QVariant(), QVariant(), QString());
    d5r.parametrosPesquisa.Sql = kSql;
    d5r.Prepara();

    const struct {
        const char *valor;
        const char *operador;
        int caso; // 0 upper, 1 lower, 2 identical
        QStringList ids;
    } casos[] = {
        {"d'oeste", "Contendo", 0, {"1"}},
        {"D'OESTE", "Contendo", 1, {"1"}},
        {"Frigorífico D'Oeste", "=", 2, {"1"}},
        {"oeste", "Iniciado", 0, {"3"}},
        {"oeste", "Finalizado", 0, {"1"}},
        {"x' OR '1'='1", "Contendo", 0, {}},
        {"' OR 1=1 --", "=", 2, {}},
        {"'); DELETE FROM tavro.pesquisa_teste; --", "Contendo", 2, {}},
    };
    for (TPesquisaFiltro *d : {static_cast<TPesquisaFiltro *>(&d2), static_cast<TPesquisaFiltro *>(&d5),
                               static_cast<TPesquisaFiltro *>(&d5r)}) {
        for (const auto &c : casos) {
            const QString valor = QString::fromUtf8(c.valor);
            // The case option is applied to the typed value, so "D'OESTE" with lower case must
            // still find "Frigorífico D'Oeste".
            QRadioButton *caixa = c.caso == 0 ? d->Maiusculas() : c.caso == 1 ? d->Minusculas() : d->Identico();
            filtra(*d, QStringLiteral("nome"), QString::fromUtf8(c.operador), valor, caixa);
            const QString rotulo = QString::fromLatin1(d->metaObject()->className()) + QLatin1Char(' ') + valor;
            EXPECT_EQ(coluna(*d, QStringLiteral("id")), c.ids) << rotulo.toStdString();
            // Compared without regard to case, because a value folded to upper or lower case
            // before being written into the statement would otherwise go unnoticed.
            EXPECT_FALSE(d->SqlAtual().contains(valor, Qt::CaseInsensitive)) << rotulo.toStdString();
            // kSql contains no single quote, so one appearing here could only come from a literal
            // added by the filter.
            EXPECT_FALSE(d->SqlAtual().contains(QLatin1Char('\''))) << d->SqlAtual().toStdString();
            EXPECT_TRUE(d->SqlAtual().contains(QStringLiteral(":valor_pesquisa")));
        }
    }
    // Counted through the test database rather than a dialog: the four rows must still exist after
    // the value that contains a DELETE.
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro.pesquisa_teste")).toInt(), 4);
}

TEST_F(Pesquisa, TitleClickOrdersByThatColumn)
{
    TF_PesquisaGlobal2 d;
    d.Prepara(kSql, pgStyle::pgWordSearch, QVariant(), QVariant());
    filtra(d, QStringLiteral("ativo"), QStringLiteral("="), QStringLiteral("1"), d.Identico());
    // The signal is emitted directly, which spares showing the window and finding the title's
    // position. It carries a model column, hence the lookup by field name.
    emit d.Grade()->horizontalHeader()->sectionClicked(d.Modelo()->ColunaDoCampo(QStringLiteral("nome")));
    EXPECT_EQ(d.LinhasSql().last(), QStringLiteral("ORDER BY \"nome\""));
    // The anchor ^ matters: the marker line also contains the word WHERE, but starts with a
    // comment sign and is not counted.
    EXPECT_EQ(d.LinhasSql().filter(QRegularExpression(QStringLiteral("^WHERE "))).size(), 1) << "the filter stays";
    EXPECT_EQ(coluna(d, QStringLiteral("nome")), (QStringList{"Casa Branca", "Frigorífico D'Oeste"}));
    emit d.Grade()->horizontalHeader()->sectionClicked(d.Modelo()->ColunaDoCampo(QStringLiteral("id")));
    // The quote after ORDER BY leaves the marker comment out of the count, so one match means the
    // second click replaced the first order instead of adding to it.
    EXPECT_EQ(d.LinhasSql().filter(QStringLiteral("ORDER BY \"")).size(), 1);
    EXPECT_EQ(coluna(d, QStringLiteral("id")), (QStringList{"1", "2"}));
}

TEST_F(Pesquisa, RowidIsHiddenAndNotOfferedByTheFiveVariants)
{
    // ctid is PostgreSQL's physical row address; the alias gives the query a column named rowid.
    const QString sql = QStringLiteral("SELECT ctid::text AS rowid, id, nome FROM tavro.pesquisa_teste");
    TF_PesquisaGlobal5 d5;
    d5.Prepara(sql, pgStyle::pgWordSearch, QVariant(), QVariant(), QString());
    QStringList oferecidas;
    for (int i = 0; i < d5.Campos()->count(); ++i)
        oferecidas << d5.Campos()->itemText(i);
    EXPECT_EQ(oferecidas, (QStringList{"id", "nome"}));
    // Hidden in the grid but still in the model, so code can read it from the current row.
    EXPECT_TRUE(d5.Grade()->isColumnHidden(d5.Modelo()->ColunaDoCampo(QStringLiteral("rowid"))));
    EXPECT_FALSE(d5.Grade()->isColumnHidden(d5.Modelo()->ColunaDoCampo(QStringLiteral("nome"))));

    TF_PesquisaGlobal5Report r;
    r.parametrosPesquisa.Sql = sql;
    r.parametrosPesquisa.utilizaMultiplasSelecao = true;
    r.Prepara();
    // Two fields are id and nome: turning on multiple selection must not add an entry to the list.
    EXPECT_EQ(r.Campos()->count(), 2);
    EXPECT_TRUE(r.Grade()->isColumnHidden(r.Modelo()->ColunaDoCampo(QStringLiteral("rowid"))));
}

TEST_F(Pesquisa, ChosenValueOrNullOnCancel)
{
    TF_PesquisaGlobal5 d;
    {
        CapturaModal aceita([](QDialog &janela) {
            auto &p = static_cast<TF_PesquisaGlobal5 &>(janela);
            // Ordered by id, model row 1 is the second record, Casa Branca with id 2. Both calls
            // below choose that row and differ only in naming the result column by number or by
            // name.
            p.Grade()->setCurrentIndex(p.Modelo()->index(1, 0));
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(d.Open(kSql, 2, pgStyle::pgWordSearch, QVariant(), QVariant(), QStringLiteral("id")).toString(),
                  QStringLiteral("Casa Branca"));
        EXPECT_EQ(d.Open(kSql, QStringLiteral("id"), pgStyle::pgWordSearch, QVariant(), QVariant(), QStringLiteral("id")).toInt(), 2);
    }
    // Created after the accepting capture has gone out of scope, so all the calls below are
    // cancelled.
    CapturaModal cancela([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_TRUE(d.Open(kSql, 2).isNull());
    TF_PesquisaGlobal2 d2;
    EXPECT_TRUE(d2.Open(kSql, 1).isNull());
    TF_PesquisaGlobal5Report r;
    r.parametrosPesquisa.Sql = kSql;
    r.parametrosPesquisa.ResultField = 1;
    // This variant returns an optional list, so a cancel differs from an empty selection; the
    // other dialogs return a null QVariant.
    EXPECT_FALSE(r.Open().has_value());
    TF_PesquisaGlobal g;
    g.Sql = kSql;
    g.ResultField = 1;
    EXPECT_TRUE(g.Open().isNull());
}

TEST_F(Pesquisa, CallersNameColumnsInUpperCase)
{
    // the host's callers write OrderField and nomeCampoAtivo as their database spelled them
    TF_PesquisaGlobal5 d;
    // Filled inside the callback, because the order must be read while the dialog shows the rows.
    QStringList ordem;
    {
        CapturaModal aceita([&ordem](QDialog &janela) {
            auto &p = static_cast<TF_PesquisaGlobal5 &>(janela);
            ordem = coluna(p, QStringLiteral("nome"));
            p.Grade()->setCurrentIndex(p.Modelo()->index(0, 0));
            return int(QDialog::Accepted);
        });
        // PostgreSQL keeps the case of a quoted name, and these columns are lower case, so "NOME"
        // and "ID" must be matched to the real fields first. In name order the first row is Boi
        // Gordo, whose id is 4.
        EXPECT_EQ(d.Open(kSql, QStringLiteral("ID"), pgStyle::pgWordSearch, QVariant(), QVariant(), QStringLiteral("NOME"))
                      .toInt(),
                  4);
    }
    EXPECT_EQ(ordem, (QStringList{"Boi Gordo", "Casa Branca", "Frigorífico D'Oeste", "Oeste Carnes"}));

    TF_PesquisaGlobal5Report r;
    r.parametrosPesquisa.Sql = kSql + QStringLiteral(" ORDER BY id");
    r.parametrosPesquisa.ResultField = 1;
    r.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
    r.Prepara();
    r.Ativos()->setChecked(false);
    r.Inativos()->setChecked(true);
    // "Contendo" with an empty text lets every name through, so the rows 3 and 4 that remain are
    // the work of the inactive option alone.
    filtra(r, QStringLiteral("nome"), QStringLiteral("Contendo"), QString(), r.Maiusculas());
    EXPECT_EQ(coluna(r, QStringLiteral("id")), (QStringList{"3", "4"}));
}

TEST_F(Pesquisa, ReportVariantSelectionAndActiveRows)
{
    TF_PesquisaGlobal5Report r;
    r.parametrosPesquisa.Sql = kSql + QStringLiteral(" ORDER BY id");
    r.parametrosPesquisa.ResultField = 1;
    r.parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ativo");
    r.parametrosPesquisa.utilizaMultiplasSelecao = true;
    r.parametrosPesquisa.DefaultField = 2;
    r.parametrosPesquisa.DefaultOperator = 3; // "Contendo"

    // Stays in place to the end of the test, but only Open() runs it; the steps after that work on
    // the dialog without showing it.
    CapturaModal marcaTudo([](QDialog &janela) {
        static_cast<TF_PesquisaGlobal5Report &>(janela).SelecionarTodos()->click();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(r.Open(), (QStringList{"1", "2", "3", "4"}));

    // Loads the rows afresh and drops the marks left by Open(). Had they stayed, the result below
    // would be all four ids instead of 1 and 3.
    r.Prepara();
    r.Modelo()->setData(r.Modelo()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    r.Modelo()->setData(r.Modelo()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(r.Resultado(), (QStringList{"1", "3"}));
    // Marks on rows 0 and 2 become marks on rows 1 and 3, which hold ids 2 and 4.
    r.InverterSelecao()->click();
    EXPECT_EQ(r.Resultado(), (QStringList{"2", "4"}));
    r.DesmarcarTodos()->click();
    // With no marks left, the result falls back to the current row; row 3 in id order is id 4.
    // Which column is current does not matter, as the value comes from ResultField.
    r.Grade()->setCurrentIndex(r.Modelo()->index(3, 1));
    EXPECT_EQ(r.Resultado(), (QStringList{"4"})) << "nothing marked: the chosen row";

    // only active rows, only inactive ones, neither
    r.Ativos()->setChecked(true);
    r.Inativos()->setChecked(false);
    filtra(r, QStringLiteral("nome"), QStringLiteral("Contendo"), QString(), r.Maiusculas());
    EXPECT_EQ(coluna(r, QStringLiteral("id")), (QStringList{"1", "2"}));
    // Only the two boxes change; the field, operator and empty text of the last search still
    // apply.
    r.Ativos()->setChecked(false);
    r.Inativos()->setChecked(true);
    r.PesquisarClick();
    EXPECT_EQ(coluna(r, QStringLiteral("id")), (QStringList{"3", "4"}));
    // Kept to show that the refusal comes before the statement is rebuilt, so the previous result
    // stays valid.
    const QString antes = r.SqlAtual();
    CapturaMensagens mensagens;
    r.Inativos()->setChecked(false);
    r.PesquisarClick();
    EXPECT_EQ(mensagens.textos(), QStringList{QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")});
    EXPECT_EQ(r.SqlAtual(), antes) << "the search is refused";
}

TEST_F(Pesquisa, FirstLookupFillsWordSearchAndTogglesTheOrder)
{
    TF_PesquisaGlobal g;
    // This dialog expects a complete statement with its own :WordSearch parameter and does not
    // wrap it. Upper() on both sides makes the search ignore case, and the ORDER BY is there to be
    // replaced later on.
    g.Sql = QStringLiteral("SELECT id, nome FROM tavro.pesquisa_teste WHERE Upper(nome) LIKE Upper(:WordSearch) ORDER BY id");
    g.ResultField = QStringLiteral("nome");
    g.Prepara();
    // All four rows appear before a word is typed, so the parameter must start with a value that
    // matches every name.
    EXPECT_EQ(g.Modelo()->Linhas(), 4);

    const struct {
        QRadioButton *caixa;
        const char *texto;
        QStringList ids;
    } casos[] = {
        {g.Conteudo(), "oeste", {"1", "3"}},
        {g.IniciadoPor(), "oeste", {"3"}},
        {g.FinalizadoPor(), "oeste", {"1"}},
        {g.Conteudo(), "d'oeste", {"1"}},
        {g.Conteudo(), "' OR ''='", {}},
    };
    for (const auto &c : casos) {
        c.caixa->setChecked(true);
        g.Texto()->setText(QString::fromUtf8(c.texto));
        g.PesquisarClick();
        EXPECT_EQ(coluna(g, QStringLiteral("id")), c.ids) << c.texto;
    }

    // Brings back all four rows; the last case above left the grid empty, and the order checks
    // need a first row.
    g.Conteudo()->setChecked(true);
    g.Texto()->setText(QString());
    g.PesquisarClick();
    g.OrdenaPor(QStringLiteral("nome"));
    EXPECT_TRUE(g.SqlAtual().endsWith(QStringLiteral("order by \"nome\" ASC /* ORDER ASC */"))) << g.SqlAtual().toStdString();
    EXPECT_EQ(coluna(g, QStringLiteral("nome")).first(), QStringLiteral("Boi Gordo"));
    // Asking for the same column again turns the order round, so the first name changes from Boi
    // Gordo to Oeste Carnes.
    g.OrdenaPor(QStringLiteral("nome"));
    EXPECT_TRUE(g.SqlAtual().endsWith(QStringLiteral("order by \"nome\" DESC /* ORDER DESC */"))) << g.SqlAtual().toStdString();
    EXPECT_EQ(coluna(g, QStringLiteral("nome")).first(), QStringLiteral("Oeste Carnes"));
    // The original "ORDER BY id" must be gone as well; the trailing direction comment lacks the
    // word "by" and does not count.
    EXPECT_EQ(g.SqlAtual().count(QStringLiteral("order by"), Qt::CaseInsensitive), 1);

    const QString antes = g.SqlAtual();
    CapturaMensagens mensagens;
    // A column that does not exist makes the query fail. The dialog must then report it and return
    // to the last working statement and rows, not keep a broken one for the next search.
    g.OrdenaPor(QStringLiteral("coluna_que_nao_existe"));
    EXPECT_EQ(mensagens.textos(), QStringList{QStringLiteral("Erro no filtro!")});
    EXPECT_EQ(g.SqlAtual(), antes);
    EXPECT_EQ(coluna(g, QStringLiteral("nome")).first(), QStringLiteral("Oeste Carnes"));

    g.Grade()->setCurrentIndex(g.Modelo()->index(0, 0));
    // The descending order is still in force, so row 0 is Oeste Carnes. Resultado() follows
    // ResultField, here nome, while GetResults(1) reads the first column, id 3.
    EXPECT_EQ(g.Resultado().toString(), QStringLiteral("Oeste Carnes"));
    EXPECT_EQ(g.GetResults(1).toInt(), 3);
}

// Finding the right clause matters because OrdenaPor() replaces it. -1 means there is none.
TEST(PesquisaSql, OrderByOfTheOuterStatementOnly)
{
    EXPECT_EQ(TF_PesquisaGlobal::PosicaoOrderBy(QStringLiteral("select a from t")), -1);
    // Three candidates: one inside the parentheses, one inside a string literal, and the last,
    // which alone belongs to the outer statement and is the position expected.
    const QString sql = QStringLiteral("select a from (select a from t order by a) x where b = 'order by' order by a");
    EXPECT_EQ(TF_PesquisaGlobal::PosicaoOrderBy(sql), sql.lastIndexOf(QStringLiteral("order by a")));
    EXPECT_EQ(TF_PesquisaGlobal::PosicaoOrderBy(QStringLiteral("select reorder_by from t")), -1);
    // A quote inside a quoted identifier is doubled, so a"b becomes "a""b" and cannot end the name
    // early.
    EXPECT_EQ(TPesquisaFiltro::Identificador(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

} // namespace
