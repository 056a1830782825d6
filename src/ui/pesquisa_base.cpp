/*
 * Runs a query and shows its rows in a dialog for choosing one; a second class adds a filter line
 * that rewrites the query. That class keeps the SQL as a list of lines with two markers: the WHERE
 * goes between them and the ORDER BY after the second. A search or a header click changes the
 * list, and reabre then joins it and runs the whole query again. PreparaPesquisa must come first,
 * since it lays down the markers and fills the field list.
 */
#include "ui/pesquisa_base.h"

#include "db/query.h"
#include "ui/ganchos.h"
#include "ui/modelo_consulta.h"
#include "ui/tratamento_excecao.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::ui {

namespace {

// Shows the hourglass while it lives.
class CursorEspera {
public:
    // Qt stacks override cursors, so each one set needs exactly one restore. The destructor gives
    // it even when the query leaves by an exception.
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time.
    CursorEspera(const CursorEspera &) = delete;
    CursorEspera &operator=(const CursorEspera &) = delete;
};

} // namespace

// ----------------------------------------------------------------------------------------------
// TPesquisaGrade

TPesquisaGrade::TPesquisaGrade(QWidget *parent)
    : QDialog(parent)
{
    resize(640, 420);
    auto *layout = new QVBoxLayout(this);
    FAreaFiltro = new QVBoxLayout;
    layout->addLayout(FAreaFiltro);

    FModelo = new TModeloConsulta(this);
    FGrade = new QTableView(this);
    FGrade->setObjectName(QStringLiteral("Grade"));
    FGrade->setModel(FModelo);
    FGrade->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrade->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrade->verticalHeader()->setVisible(false);
    FGrade->horizontalHeader()->setSectionsClickable(true);
    // The filter sees the grid's keys before the grid does, which lets Enter accept the row.
    FGrade->installEventFilter(this);
    layout->addWidget(FGrade, 1);
    connect(FGrade, &QTableView::doubleClicked, this, [this] { accept(); });
    // The number received is a model column, so it may be the check box column, which has no
    // field.
    connect(FGrade->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { Protege([&] { TituloClicado(coluna); }); });

    FAreaBotoes = new QHBoxLayout;
    FAreaBotoes->addStretch();
    FB_OK = new QPushButton(this);
    FB_OK->setObjectName(QStringLiteral("B_OK"));
    FB_Cancela = new QPushButton(this);
    FB_Cancela->setObjectName(QStringLiteral("B_Cancela"));
    // Enter belongs to the filter text and the grid, never to a button.
    FB_OK->setAutoDefault(false);
    FB_Cancela->setAutoDefault(false);
    FAreaBotoes->addWidget(FB_OK);
    FAreaBotoes->addWidget(FB_Cancela);
    layout->addLayout(FAreaBotoes);
    connect(FB_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FB_Cancela, &QPushButton::clicked, this, &QDialog::reject);
}

void TPesquisaGrade::TraduzTextos()
{
    setWindowTitle(tr("Pesquisa "));
    FB_OK->setText(tr("&OK"));
    FB_Cancela->setText(tr("&Cancela"));
}

void TPesquisaGrade::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        TraduzTextos();
    QDialog::changeEvent(event);
}

bool TPesquisaGrade::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == FGrade && evento->type() == QEvent::KeyPress) {
        const auto *tecla = static_cast<QKeyEvent *>(evento);
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true keeps the
        // grid from handling the key as well.
        if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TPesquisaGrade::Executa(const QString &sql, const QVariantMap &valores)
{
    db::Query q;
    q.prepare(sql);
    for (auto it = valores.constBegin(); it != valores.constEnd(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    FModelo->Carrega(q);
    // Recorded only once the rows are loaded: if an exception leaves the steps above, these still
    // describe the last query that worked.
    FSqlAtual = sql;
    FValoresAtuais = valores;

    int primeiraVisivel = -1;
    for (int coluna = 0; coluna < FModelo->columnCount(); ++coluna) {
        const int campo = FModelo->CampoDaColuna(coluna);
        // The check box column has no field (-1), so the name is looked up only for real fields.
        const bool oculta = campo >= 0
            && FModelo->Campos().at(campo).compare(QLatin1String(kColunaRowid), Qt::CaseInsensitive) == 0;
        // Set for visible columns too, because a column hidden for the previous query may now hold
        // another field.
        FGrade->setColumnHidden(coluna, oculta);
        if (!oculta && primeiraVisivel < 0)
            primeiraVisivel = coluna;
    }
    // Makes the first row current, so accepting at once chooses it. Without rows nothing is made
    // current here.
    if (FModelo->Linhas() > 0 && primeiraVisivel >= 0)
        FGrade->setCurrentIndex(FModelo->index(0, primeiraVisivel));
}

int TPesquisaGrade::LinhaEscolhida() const
{
    const QModelIndex atual = FGrade->currentIndex();
    return atual.isValid() ? atual.row() : -1;
}

// The type decides, not the content: the integer 2 means the second field, while the text "2"
// means a field named 2.
bool TPesquisaGrade::EhPosicao(const QVariant &campo)
{
    switch (campo.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QVariant TPesquisaGrade::ValorLinha(int linha, const QVariant &campo) const
{
    if (linha < 0 || linha >= FModelo->Linhas())
        return QVariant();
    // Positions count from 1, so 1 reads field 0. Position 0 becomes -1, the same as an unknown
    // name, and Valor answers both with a null value.
    const int indice = EhPosicao(campo) ? campo.toInt() - 1 : FModelo->IndiceCampo(campo.toString());
    return FModelo->Valor(linha, indice);
}

// ----------------------------------------------------------------------------------------------
// TPesquisaFiltro

TPesquisaFiltro::TPesquisaFiltro(QWidget *parent, const QList<OperadorPesquisa> &operadores,
                                 const QString &textoPesquisar)
    : TPesquisaGrade(parent)
    , FListaOperadores(operadores)
    , FTextoPesquisar(textoPesquisar)
{
    FPainelFiltro = new QWidget(this);
    FPainelFiltro->setObjectName(QStringLiteral("PainelFiltro"));
    auto *grade = new QGridLayout(FPainelFiltro);
    grade->setContentsMargins(0, 0, 0, 0);
    FCampos = new QComboBox(FPainelFiltro);
    FCampos->setObjectName(QStringLiteral("Campos"));
    FOperadores = new QComboBox(FPainelFiltro);
    FOperadores->setObjectName(QStringLiteral("Operadores"));
    FTexto = new QLineEdit(FPainelFiltro);
    FTexto->setObjectName(QStringLiteral("Texto"));
    FB_Pesquisar = new QPushButton(FPainelFiltro);
    FB_Pesquisar->setObjectName(QStringLiteral("B_Pesquisar"));
    FB_Pesquisar->setAutoDefault(false);
    grade->addWidget(FCampos, 0, 0);
    grade->addWidget(FOperadores, 0, 1);
    grade->addWidget(FTexto, 0, 2);
    grade->addWidget(FB_Pesquisar, 0, 3);
    grade->setColumnStretch(2, 1);

    auto *opcoes = new QHBoxLayout;
    FMaiusculas = new QRadioButton(FPainelFiltro);
    FMaiusculas->setObjectName(QStringLiteral("Maiusculas"));
    FMinusculas = new QRadioButton(FPainelFiltro);
    FMinusculas->setObjectName(QStringLiteral("Minusculas"));
    FIdentico = new QRadioButton(FPainelFiltro);
    FIdentico->setObjectName(QStringLiteral("Identico"));
    // The three buttons share one parent, so Qt lets only one be checked at a time.
    FMaiusculas->setChecked(true);
    opcoes->addWidget(FMaiusculas);
    opcoes->addWidget(FMinusculas);
    opcoes->addWidget(FIdentico);
    opcoes->addStretch();
    grade->addLayout(opcoes, 1, 0, 1, 4);
    FAreaFiltro->addWidget(FPainelFiltro);

    connect(FB_Pesquisar, &QPushButton::clicked, this, [this] { Protege([this] { PesquisarClick(); }); });
    connect(FTexto, &QLineEdit::returnPressed, this, [this] { Protege([this] { PesquisarClick(); }); });
    // The base constructor sets no texts. This call fills those of both classes, and has to wait
    // until all the widgets exist.
    TraduzTextos();
}

void TPesquisaFiltro::TraduzTextos()
{
    TPesquisaGrade::TraduzTextos();
    // The caption is only known at run time, so tr() looks it up by its content; without a
    // matching translation it is shown as given.
    FB_Pesquisar->setText(tr(qUtf8Printable(FTextoPesquisar)));
    FMaiusculas->setText(tr("&Maiúsculas"));
    FMinusculas->setText(tr("Mi&núsculas"));
    FIdentico->setText(tr("&Idêntico"));
    // The choice is kept by position across the refill. Items are added in the order of
    // FListaOperadores, so a position means the same operator in any language, and PesquisarClick
    // relies on that match. On the first call the position is -1, which becomes 0 below.
    const int atual = FOperadores->currentIndex();
    FOperadores->clear();
    for (OperadorPesquisa op : FListaOperadores) {
        switch (op) {
        case OperadorPesquisa::Contendo: FOperadores->addItem(tr("Contendo")); break;
        case OperadorPesquisa::Iniciado: FOperadores->addItem(tr("Iniciado")); break;
        case OperadorPesquisa::Finalizado: FOperadores->addItem(tr("Finalizado")); break;
        // The symbols are not translated because PesquisarClick copies the shown text of these
        // operators into the SQL.
        case OperadorPesquisa::Igual: FOperadores->addItem(QStringLiteral("=")); break;
        case OperadorPesquisa::Menor: FOperadores->addItem(QStringLiteral("<")); break;
        case OperadorPesquisa::MenorIgual: FOperadores->addItem(QStringLiteral("<=")); break;
        case OperadorPesquisa::Maior: FOperadores->addItem(QStringLiteral(">")); break;
        case OperadorPesquisa::MaiorIgual: FOperadores->addItem(QStringLiteral(">=")); break;
        case OperadorPesquisa::Diferente: FOperadores->addItem(QStringLiteral("<>")); break;
        }
    }
    FOperadores->setCurrentIndex(std::max(0, atual));
}

// Quotes a name for use in SQL, doubling the quotes inside it: a"b becomes "a""b". PostgreSQL
// compares quoted names with their case, so the name must be spelled as the result has it.
QString TPesquisaFiltro::Identificador(const QString &nome)
{
    QString escapado = nome;
    escapado.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escapado + QLatin1Char('"');
}

// An exact match wins, as two columns may differ only in case. A name found in neither way is
// returned unchanged.
QString TPesquisaFiltro::ColunaResultado(const QString &nome) const
{
    const QStringList campos = FModelo->Campos();
    if (campos.contains(nome))
        return nome;
    const int indice = FModelo->IndiceCampo(nome);
    return indice >= 0 ? campos.at(indice) : nome;
}

// PreparaPesquisa asks this for each field before listing it; here none is left out.
bool TPesquisaFiltro::CampoOferecido(const QString &) const
{
    return true;
}

// The text goes straight after the filter's predicate, so it must bring its own leading space and
// connective. Returning false gives up the search and leaves the current rows as they are.
bool TPesquisaFiltro::CondicaoAdicional(QString &condicao)
{
    condicao.clear();
    return true;
}

void TPesquisaFiltro::PreparaPesquisa(const QString &sql, pgStyle estilo, const QVariant &defaultOperator,
                                      const QVariant &defaultField, const QString &orderField)
{
    // The caller's SQL is one entry, even when it spans several lines, which puts the markers at
    // positions 3 and 4. They are sent to the database with the rest, so they must be text it
    // ignores.
    FLinhas = {AberturaSql(), sql, FechamentoSql(), QString::fromLatin1(kMarcaWhere),
               QString::fromLatin1(kMarcaOrderBy)};
    FValores.clear();
    if (!orderField.isEmpty()) {
        // The caller names the column as its database spelled it (OrderField "NOME"); the result
        // names it as PostgreSQL does ("nome"): the columns are learnt first, without rows.
        Executa(FLinhas.join(QLatin1Char('\n')) + QStringLiteral("\nLIMIT 0"), FValores);
        // Placed after the second marker, so searches leave this order in place and OrdenaPor
        // replaces it. The LIMIT above went only into the joined text, not into the list.
        FLinhas << QStringLiteral("ORDER BY ") + Identificador(ColunaResultado(orderField));
    }
    // Runs before the field list is filled, because the list is read from the result.
    reabre();

    FTexto->clear();
    FCampos->clear();
    FPainelFiltro->setVisible(estilo == pgStyle::pgWordSearch);
    // In the other styles the field list stays empty, which PesquisarClick takes as nothing to
    // search.
    if (estilo != pgStyle::pgWordSearch)
        return;
    for (const QString &campo : FModelo->Campos())
        if (CampoOferecido(campo))
            FCampos->addItem(campo);
    // DefaultField and DefaultOperator are 1-based positions in their lists.
    const int campo = defaultField.isValid() ? defaultField.toInt() - 1 : 0;
    // Position 2 selects index 1; a position outside the list, such as 0, falls back to the first
    // entry. It counts the offered fields, not those of the query.
    FCampos->setCurrentIndex(campo >= 0 && campo < FCampos->count() ? campo : 0);
    const int operador = defaultOperator.isValid() ? defaultOperator.toInt() - 1 : 0;
    FOperadores->setCurrentIndex(operador >= 0 && operador < FOperadores->count() ? operador : 0);
    FTexto->setFocus();
}

void TPesquisaFiltro::reabre()
{
    CursorEspera ampulheta;
    Executa(FLinhas.join(QLatin1Char('\n')), FValores);
}

void TPesquisaFiltro::PesquisarClick()
{
    // An empty list has index -1, which must not reach the at() call below.
    if (FCampos->currentIndex() < 0 || FOperadores->currentIndex() < 0)
        return;
    const QString campo = Identificador(FCampos->currentText());
    QString valor = FTexto->text().trimmed();
    const OperadorPesquisa operador = FListaOperadores.at(FOperadores->currentIndex());
    const bool semelhanca = operador == OperadorPesquisa::Contendo || operador == OperadorPesquisa::Iniciado
        || operador == OperadorPesquisa::Finalizado;

    // PostgreSQL converts nothing to text by itself: upper/lower and LIKE work on the text form.
    QString coluna;
    // Both sides must change case together: searching "silva" with Contendo compares
    // Upper(CAST("nome" AS text)) with %SILVA%.
    if (FMaiusculas->isChecked()) {
        valor = valor.toUpper();
        coluna = QStringLiteral("Upper(CAST(%1 AS text))").arg(campo);
    } else if (FMinusculas->isChecked()) {
        valor = valor.toLower();
        coluna = QStringLiteral("Lower(CAST(%1 AS text))").arg(campo);
    } else {
        // Only here can a comparison such as < see the column in its own type. The branches above
        // compare text, where 10 sorts before 9. The LIKE operators need text in any case.
        coluna = semelhanca ? QStringLiteral("CAST(%1 AS text)").arg(campo) : campo;
    }

    QString predicado;
    switch (operador) {
    case OperadorPesquisa::Contendo:
        predicado = QStringLiteral("LIKE :%1").arg(QLatin1String(kParametroValor));
        // The wildcards go into the bound value, because a placeholder inside an SQL string
        // literal would not be replaced.
        valor = QLatin1Char('%') + valor + QLatin1Char('%');
        break;
    case OperadorPesquisa::Iniciado:
        predicado = QStringLiteral("LIKE :%1").arg(QLatin1String(kParametroValor));
        valor = valor + QLatin1Char('%');
        break;
    case OperadorPesquisa::Finalizado:
        predicado = QStringLiteral("LIKE :%1").arg(QLatin1String(kParametroValor));
        valor = QLatin1Char('%') + valor;
        break;
    default:
        predicado = FOperadores->currentText() + QStringLiteral(" :") + QLatin1String(kParametroValor);
        break;
    }

    QString condicao;
    // Asked before the list is touched, so a refusal leaves the present query whole.
    if (!CondicaoAdicional(condicao))
        return;

    const qsizetype marcaWhere = FLinhas.indexOf(QString::fromLatin1(kMarcaWhere));
    const qsizetype marcaOrder = FLinhas.indexOf(QString::fromLatin1(kMarcaOrderBy));
    // A missing second marker gives -1, which the second test also catches.
    if (marcaWhere < 0 || marcaOrder < marcaWhere)
        return;
    FLinhas.remove(marcaWhere + 1, marcaOrder - marcaWhere - 1);
    FLinhas.insert(marcaWhere + 1, QStringLiteral("WHERE ") + coluna + QLatin1Char(' ') + predicado + condicao);
    // The map is replaced whole and holds this one value, so the added condition cannot count on
    // placeholders of its own.
    FValores = {{QString::fromLatin1(kParametroValor), valor}};
    reabre();
}

void TPesquisaFiltro::OrdenaPor(const QString &campo)
{
    const qsizetype marcaOrder = FLinhas.indexOf(QString::fromLatin1(kMarcaOrderBy));
    if (marcaOrder < 0)
        return;
    // Cuts off the old order only. The WHERE line and its bound value stay, so sorting keeps the
    // current filter.
    FLinhas = FLinhas.mid(0, marcaOrder + 1);
    FLinhas << QStringLiteral("ORDER BY ") + Identificador(campo);
    reabre();
}

void TPesquisaFiltro::TituloClicado(int coluna)
{
    const int campo = FModelo->CampoDaColuna(coluna);
    // A click on the check box header gives -1 and sorts nothing. The name comes from the result
    // itself, so its spelling suits the quoted form OrdenaPor builds.
    if (campo >= 0)
        OrdenaPor(FModelo->Campos().at(campo));
}

} // namespace tavro::ui
