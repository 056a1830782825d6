/*
 * Runs the caller's statement, lists its rows in the grid and gives back a column of the row the
 * user picks. Open goes through Prepara, which clears what the last opening left and runs Sql,
 * then shows the dialog and reads the chosen row. While it is open, a search rebuilds the
 * :WordSearch value and a title click rewrites the ORDER BY. Both start from FSqlAtual and
 * FValoresAtuais, not from Sql, so each builds on what the grid shows. Sql and ResultField must be
 * filled before Open.
 */
#include "ui/tf_pesquisaglobal.h"

#include "ui/ganchos.h"
#include "ui/modelo_consulta.h"
#include "ui/tratamento_excecao.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tavro::ui {

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget *parent)
    : TPesquisaGrade(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal"));
    FPainelFiltro = new QWidget(this);
    FPainelFiltro->setObjectName(QStringLiteral("PainelFiltro"));
    auto *painel = new QVBoxLayout(FPainelFiltro);
    painel->setContentsMargins(0, 0, 0, 0);
    auto *opcoes = new QHBoxLayout;
    FConteudo = new QRadioButton(FPainelFiltro);
    FConteudo->setObjectName(QStringLiteral("Conteudo"));
    FIniciadoPor = new QRadioButton(FPainelFiltro);
    FIniciadoPor->setObjectName(QStringLiteral("IniciadoPor"));
    FFinalizadoPor = new QRadioButton(FPainelFiltro);
    FFinalizadoPor->setObjectName(QStringLiteral("FinalizadoPor"));
    FConteudo->setChecked(true);
    opcoes->addWidget(FConteudo);
    opcoes->addWidget(FIniciadoPor);
    opcoes->addWidget(FFinalizadoPor);
    opcoes->addStretch();
    painel->addLayout(opcoes);
    auto *linha = new QHBoxLayout;
    FTexto = new QLineEdit(FPainelFiltro);
    FTexto->setObjectName(QStringLiteral("Texto"));
    FB_Pesquisar = new QPushButton(FPainelFiltro);
    FB_Pesquisar->setObjectName(QStringLiteral("B_Pesquisar"));
    // A push button in a dialog is auto-default unless told otherwise, so Enter in the text box
    // would press it as well as emit returnPressed, and the search would run twice.
    FB_Pesquisar->setAutoDefault(false);
    linha->addWidget(FTexto, 1);
    linha->addWidget(FB_Pesquisar);
    painel->addLayout(linha);
    FAreaFiltro->addWidget(FPainelFiltro);

    connect(FB_Pesquisar, &QPushButton::clicked, this, [this] { Protege([this] { PesquisarClick(); }); });
    connect(FTexto, &QLineEdit::returnPressed, this, [this] { Protege([this] { PesquisarClick(); }); });
    // Comes last because TraduzTextos writes to the controls created above without checking them
    // for null.
    TraduzTextos();
}

void TF_PesquisaGlobal::TraduzTextos()
{
    TPesquisaGrade::TraduzTextos();
    FConteudo->setText(tr("Conteúdo"));
    FIniciadoPor->setText(tr("Iniciado por"));
    FFinalizadoPor->setText(tr("Finalizado por"));
    FB_Pesquisar->setText(tr("&Pesquisar"));
}

// Looks at Sql as the caller gave it, ignoring case. The \b keeps a longer name such as
// :WordSearch2 from counting as the parameter.
bool TF_PesquisaGlobal::usaWordSearch() const
{
    static const QRegularExpression parametro(QStringLiteral(":WordSearch\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    return parametro.match(Sql).hasMatch();
}

// WordSearch is bound as it stands, with no wildcard added, so its default % lets a LIKE on it
// match any text. Without the parameter in Sql the filter panel is hidden and no value is bound.
// The radio buttons keep their last choice.
void TF_PesquisaGlobal::Prepara()
{
    // With no remembered column, the first title click after opening sorts ascending.
    FColunaOrdem.clear();
    FOrdemAscendente = false;
    FTexto->clear();
    FPainelFiltro->setVisible(usaWordSearch());
    QVariantMap valores;
    if (usaWordSearch())
        valores.insert(QString::fromLatin1(kParametroWordSearch), WordSearch);
    Executa(Sql, valores);
}

QVariant TF_PesquisaGlobal::Resultado() const
{
    return ValorLinha(LinhaEscolhida(), ResultField);
}

QVariant TF_PesquisaGlobal::GetResults(int indice) const
{
    return ValorLinha(LinhaEscolhida(), indice);
}

// A null value stands for cancel; the chosen row is read only after the dialog was accepted.
QVariant TF_PesquisaGlobal::Open()
{
    Prepara();
    if (ExecutaModal(*this) != QDialog::Accepted)
        return QVariant();
    return Resultado();
}

// Turns the trimmed text into a LIKE pattern: "abc" becomes abc% for IniciadoPor, %abc for
// FinalizadoPor and %abc% otherwise. Empty text gives % or %%, which matches any text.
void TF_PesquisaGlobal::PesquisarClick()
{
    if (!usaWordSearch())
        return;
    const QString texto = FTexto->text().trimmed();
    QString padrao;
    if (FIniciadoPor->isChecked())
        padrao = texto + QLatin1Char('%');
    else if (FFinalizadoPor->isChecked())
        padrao = QLatin1Char('%') + texto;
    else
        padrao = QLatin1Char('%') + texto + QLatin1Char('%');
    // Starts from a copy of the current values, so that only the search parameter changes.
    QVariantMap valores = FValoresAtuais;
    valores.insert(QString::fromLatin1(kParametroWordSearch), padrao);
    Executa(FSqlAtual, valores);
}

// Walks the text once, jumping over quoted parts and comments and counting parentheses. In "select
// a from (select b from t order by b) order by a" the inner clause is met at depth 1 and ignored,
// and the result is 43. The \G ties the match to position i; without it the expression could match
// further on.
qsizetype TF_PesquisaGlobal::PosicaoOrderBy(const QString &sql)
{
    // The last ORDER BY outside parentheses, quotes and comments.
    static const QRegularExpression orderBy(QStringLiteral("\\Gorder\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    qsizetype posicao = -1;
    int profundidade = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype fim = sql.indexOf(c, i + 1);
            if (fim < 0)
                break;
            // Lands on the closing quote, and the loop's increment steps past it. A doubled quote
            // needs no special case: 'it''s' reads as two literals side by side.
            i = fim;
        } else if (c == QLatin1Char('/') && sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype fim = sql.indexOf(QLatin1String("*/"), i + 2);
            if (fim < 0)
                break;
            // Points at the slash of the closing mark, so the slash is not read again as a
            // possible comment start.
            i = fim + 1;
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype fim = sql.indexOf(QLatin1Char('\n'), i);
            if (fim < 0)
                break;
            i = fim;
        } else if (c == QLatin1Char('(')) {
            ++profundidade;
        } else if (c == QLatin1Char(')')) {
            --profundidade;
        } else if (profundidade == 0 && (c == QLatin1Char('o') || c == QLatin1Char('O'))
                   && (i == 0 || !sql.at(i - 1).isLetterOrNumber())
                   && orderBy.match(sql, i).hasMatch()) {
            // No break here: a later match replaces an earlier one, so the last top-level clause
            // wins.
            posicao = i;
        }
    }
    return posicao;
}

// Replaces the statement's order with one on this column. The first click on a column gives ASC,
// the second DESC, the third ASC again; another column starts at ASC. The old clause is cut
// through to the end of the text, so the trailing ORDER comments do not pile up.
void TF_PesquisaGlobal::OrdenaPor(const QString &campo)
{
    const QString anterior = FSqlAtual;
    QString base = anterior;
    const qsizetype ordem = PosicaoOrderBy(base);
    if (ordem >= 0)
        base = base.left(ordem);
    base = base.trimmed();
    const bool descendente = FColunaOrdem == campo && FOrdemAscendente;
    const QString novo = base + QStringLiteral(" order by ") + TPesquisaFiltro::Identificador(campo)
        + (descendente ? QStringLiteral(" DESC /* ORDER DESC */") : QStringLiteral(" ASC /* ORDER ASC */"));
    try {
        Executa(novo, FValoresAtuais);
    } catch (const std::exception &) {
        MostraMensagem(QMessageBox::Warning, windowTitle(), tr("Erro no filtro!"));
        // The next search or title click builds on FSqlAtual, so it must hold the statement from
        // before the failed sort.
        FSqlAtual = anterior;
        return;
    }
    // Remembered only after the statement ran, so a failed sort does not flip the direction of the
    // next click.
    FColunaOrdem = campo;
    FOrdemAscendente = !descendente;
}

// A grid column that stands for no field has a negative index, and a click on its title does
// nothing.
void TF_PesquisaGlobal::TituloClicado(int coluna)
{
    const int campo = FModelo->CampoDaColuna(coluna);
    if (campo >= 0)
        OrdenaPor(FModelo->Campos().at(campo));
}

} // namespace tavro::ui
