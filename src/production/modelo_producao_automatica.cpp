/*
 * Feeds the production grid with one day's boxes, for one line or for all, a page at a time. Abre
 * reads the first page; fetchMore, called as the view scrolls, continues from the id of the last
 * row held. Both go through LePagina and Le, which turn query rows into value lists in column
 * order, while Carrega fills the grid from a caller's query with no further pages. FLinhas and
 * FIds run in parallel, one id per row, and must change together. Values are stored raw; text and
 * colour are worked out when the view asks for them.
 */
#include "production/modelo_producao_automatica.h"

#include "db/query.h"
#include "production/consultas_producao.h"
#include "production/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <limits>

namespace tavro {

namespace {

// titulo is the untranslated source text, which headerData passes to tr; campo is the result
// column the value is read from.
struct DefinicaoColuna {
    const char *titulo;
    const char *campo;
};

// The order must match the Coluna enum: Le stores the values in this order and Valor picks them by
// enum value. The context in each entry must stay the class's qualified name, or tr would not find
// the translation.
const DefinicaoColuna kColunas[TModeloProducaoAutomatica::QuantidadeColunas] = {
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Registro"), "data_criacao"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Serial"), "id_pre_etiqueta"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Produto"), "codigo_produto"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Descrição"), "descproduto"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Peso Bruto"), "peso"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Tara"), "tara"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Peso Liquido"), "peso_liquido"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Qtd"), "qtd_pecas"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "OP"), "op"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Número"), "numero_caixa"},
    {QT_TRANSLATE_NOOP("tavro::TModeloProducaoAutomatica", "Mensagem"), "mensagem"},
};

bool ehPeso(int coluna)
{
    return coluna == TModeloProducaoAutomatica::PesoBruto || coluna == TModeloProducaoAutomatica::Tara
           || coluna == TModeloProducaoAutomatica::PesoLiquido;
}

} // namespace

// Gives 0 for a null message, for one without "ERROR", and for one whose code cannot be read as a
// number.
int CodigoErroMensagem(const QVariant &mensagem)
{
    if (mensagem.isNull())
        return 0;
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QLatin1String("ERROR")))
        return 0;
    bool numero = false;
    // Skips the six characters of a leading "ERROR_" and reads four: "ERROR_0005: ..." gives
    // "0005", so 5.
    const int codigo = texto.mid(6, 4).toInt(&numero);
    return numero ? codigo : 0;
}

QColor CorMensagem(const QVariant &mensagem)
{
    const int codigo = CodigoErroMensagem(mensagem);
    if (codigo == 5)
        return kCorCaixaUtilizada;
    if ((codigo >= 1 && codigo <= 4) || (codigo >= 6 && codigo <= 9999))
        return kCorErroGeral;
    // An invalid colour stands for "no colour": data() turns it into an empty value and the view
    // keeps its normal background.
    return QColor();
}

TModeloProducaoAutomatica::TModeloProducaoAutomatica(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Appends to both lists without clearing them, so callers pass empty ones. Working on the caller's
// lists keeps the model untouched if reading throws halfway.
void TModeloProducaoAutomatica::Le(db::Query &query, QList<QVariantList> &linhas, QList<qint64> &ids)
{
    int indices[QuantidadeColunas];
    int indiceId = -1;
    bool resolvidos = false;
    while (query.next()) {
        // Column positions are looked up by name on the first row only and reused for the rest; an
        // empty result looks up none.
        if (!resolvidos) {
            for (int i = 0; i < QuantidadeColunas; ++i)
                indices[i] = query.column(QLatin1String(kColunas[i].campo));
            indiceId = query.column(QStringLiteral("id_producao_automatica"));
            resolvidos = true;
        }
        QVariantList linha;
        linha.reserve(QuantidadeColunas);
        for (const int i : indices)
            linha << query.value(i);
        linhas << linha;
        ids << query.value(indiceId).toLongLong();
    }
}

// Reads one page bounded by the id `antes` and returns whether more rows follow it. The lists
// receive kPagina rows at most.
bool TModeloProducaoAutomatica::LePagina(qint64 antes, QList<QVariantList> &linhas, QList<qint64> &ids) const
{
    db::Query q;
    // Line id 0 selects the statement for all lines, which is why id_linha_producao is bound only
    // for the other one.
    q.prepare(FIdLinhaProducao == 0 ? kSqlMainTablePaginaTodas : kSqlMainTablePaginaLinha);
    q.bind(QStringLiteral("data_criacao"), FDia);
    if (FIdLinhaProducao != 0)
        q.bind(QStringLiteral("id_linha_producao"), FIdLinhaProducao);
    q.bind(QStringLiteral("antes"), antes);
    // one row more than a page tells whether older rows remain
    q.bind(QStringLiteral("limite"), kPagina + 1);
    q.exec();
    Le(q, linhas, ids);
    if (linhas.size() <= kPagina)
        return false;
    // The extra row is only a probe. It is not lost: the next page starts from the last id kept
    // here, so it is read again as that page's first row.
    linhas.removeLast();
    ids.removeLast();
    return true;
}

void TModeloProducaoAutomatica::Abre(const QDate &dia, qint64 idLinhaProducao)
{
    FDia = dia;
    FIdLinhaProducao = idLinhaProducao;
    QList<QVariantList> linhas;
    QList<qint64> ids;
    bool mais = false;
    try {
        // The largest id as bound leaves the first page without an upper limit. Reading happens
        // before the reset, so a failure never leaves the view inside an unfinished one; the grid
        // is then emptied rather than left with rows of the previous day or line.
        mais = LePagina(std::numeric_limits<qint64>::max(), linhas, ids);
    } catch (...) {
        Limpa();
        throw;
    }
    beginResetModel();
    FLinhas = std::move(linhas);
    FIds = std::move(ids);
    FMais = mais;
    endResetModel();
}

void TModeloProducaoAutomatica::Carrega(db::Query &query)
{
    QList<QVariantList> linhas;
    QList<qint64> ids;
    Le(query, linhas, ids);
    beginResetModel();
    FLinhas = std::move(linhas);
    FIds = std::move(ids);
    // These rows do not come from the paged query, so fetchMore must not append rows of FDia after
    // them.
    FMais = false;
    endResetModel();
}

void TModeloProducaoAutomatica::Limpa()
{
    beginResetModel();
    FLinhas.clear();
    FIds.clear();
    FMais = false;
    endResetModel();
}

bool TModeloProducaoAutomatica::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && FMais;
}

void TModeloProducaoAutomatica::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !FMais || FIds.isEmpty())
        return;
    QList<QVariantList> linhas;
    QList<qint64> ids;
    try {
        // If the read throws, the handler clears FMais, so the view stops asking on each scroll
        // until Abre sets it again; the rows already shown stay.
        FMais = LePagina(FIds.last(), linhas, ids);
    } catch (const std::exception &e) {
        // called by the view while it scrolls: nothing above it could show the error
        FMais = false;
        qCWarning(production::lcProducao, "grade: linhas anteriores não lidas: %s", e.what());
        return;
    }
    if (linhas.isEmpty())
        return;
    // Both ends are inclusive: with 100 rows held and 50 read, the new ones are 100 to 149. An
    // empty page has no such range, hence the return above.
    beginInsertRows(QModelIndex(), static_cast<int>(FLinhas.size()), static_cast<int>(FLinhas.size() + linhas.size() - 1));
    FLinhas.append(std::move(linhas));
    FIds.append(std::move(ids));
    endInsertRows();
}

// The raw value, or a null one for a row out of range. The column is not checked and must be below
// QuantidadeColunas.
QVariant TModeloProducaoAutomatica::Valor(int linha, Coluna coluna) const
{
    if (linha < 0 || linha >= FLinhas.size())
        return QVariant();
    return FLinhas.at(linha).at(coluna);
}

QString TModeloProducaoAutomatica::Texto(int linha, Coluna coluna) const
{
    const QVariant v = Valor(linha, coluna);
    // Checked before the formats below, so a missing weight shows as blank and not as zero.
    if (v.isNull())
        return QString();
    if (ehPeso(coluna)) {
        // ",0.000": thousands grouped, three decimals, in the station's number format
        return QLocale().toString(v.toDouble(), 'f', 3);
    }
    if (coluna == Registro)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    // Up to 15 significant digits without trailing zeros: 2.50 shows as "2.5", with a point
    // whatever the station's format.
    if (v.typeId() == QMetaType::Double)
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

int TModeloProducaoAutomatica::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FLinhas.size());
}

int TModeloProducaoAutomatica::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : QuantidadeColunas;
}

QVariant TModeloProducaoAutomatica::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const auto coluna = static_cast<Coluna>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return Texto(index.row(), coluna);
    case Qt::BackgroundRole: {
        // The colour comes from the row's Mensagem value whichever cell is asked for, so the whole
        // row is coloured.
        const QColor cor = CorMensagem(Valor(index.row(), Mensagem));
        return cor.isValid() ? QVariant(cor) : QVariant();
    }
    case Qt::ToolTipRole:
        // the two columns that may be narrowed to let the others fit
        if (coluna == Descricao || coluna == Mensagem)
            return Texto(index.row(), coluna);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (ehPeso(coluna) || coluna == Qtd || coluna == OP)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TModeloProducaoAutomatica::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= QuantidadeColunas)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Translated on each call, not stored, so a language change only needs the view to ask again.
    if (role == Qt::DisplayRole)
        return tr(kColunas[section].titulo);
    if (role == Qt::TextAlignmentRole && (ehPeso(section) || section == Qtd || section == OP))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

// To be called after the translator changes: the signal makes the view fetch the titles again
// through headerData. The last section is inclusive.
void TModeloProducaoAutomatica::TraduzCabecalhos()
{
    emit headerDataChanged(Qt::Horizontal, 0, QuantidadeColunas - 1);
}

Qt::ItemFlags TModeloProducaoAutomatica::flags(const QModelIndex &index) const
{
    // read-only: rows are selected whole, never edited
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace tavro
