/*
 * Copies the result of an executed query into memory and serves it to Qt views as a table. FLinhas
 * and FMarcas run in parallel, one mark for each row, and are replaced or emptied together. Field
 * indexes count only the query's fields, while model columns move up by one when the check box
 * column is on. ColunaDoCampo and CampoDaColuna convert between the two numberings.
 */
#include "ui/modelo_consulta.h"

#include "db/query.h"
#include "ui/formatos.h"

#include <QSqlRecord>

#include <cmath>

namespace tavro::ui {

TModeloConsulta::TModeloConsulta(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TModeloConsulta::Carrega(db::Query &query)
{
    beginResetModel();
    FCampos.clear();
    FLinhas.clear();
    FMarcas.clear();
    // The names are taken before any row is fetched, so a query without rows still gives the model
    // its columns.
    const QSqlRecord cabecalho = query.record();
    for (int i = 0; i < cabecalho.count(); ++i)
        FCampos << cabecalho.fieldName(i);
    while (query.next()) {
        const QSqlRecord r = query.record();
        QVariantList linha;
        linha.reserve(r.count());
        for (int i = 0; i < r.count(); ++i)
            linha << r.value(i);
        FLinhas << linha;
        FMarcas << false;
    }
    endResetModel();
}

void TModeloConsulta::Limpa()
{
    // The field names stay, so an emptied grid keeps its headers.
    beginResetModel();
    FLinhas.clear();
    FMarcas.clear();
    endResetModel();
}

void TModeloConsulta::DefineColunaSelecao(bool usa)
{
    if (usa == FSelecao)
        return;
    // Turning the column on or off moves each field by one column, so views must drop the indexes
    // they hold.
    beginResetModel();
    FSelecao = usa;
    endResetModel();
}

void TModeloConsulta::DefineTitulo(const QString &campo, const QString &titulo)
{
    // Captions are kept by field name and not by position, so they can be set before a load and
    // outlive later ones. The signal needs at least one column, or its last section would be -1.
    FTitulos.insert(campo.toLower(), titulo);
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TModeloConsulta::IndiceCampo(const QString &campo) const
{
    // When two fields share a name, the first one is found.
    for (int i = 0; i < FCampos.size(); ++i)
        if (FCampos.at(i).compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TModeloConsulta::ColunaDoCampo(const QString &campo) const
{
    const int indice = IndiceCampo(campo);
    return indice < 0 ? -1 : indice + (FSelecao ? 1 : 0);
}

int TModeloConsulta::CampoDaColuna(int coluna) const
{
    // With the check box column on, column 0 gives -1 and column 1 gives field 0; with it off,
    // column 0 is field 0.
    const int campo = coluna - (FSelecao ? 1 : 0);
    return campo >= 0 && campo < FCampos.size() ? campo : -1;
}

QVariant TModeloConsulta::Valor(int linha, int campo) const
{
    if (linha < 0 || linha >= FLinhas.size() || campo < 0 || campo >= FCampos.size())
        return QVariant();
    return FLinhas.at(linha).value(campo);
}

QList<int> TModeloConsulta::LinhasMarcadas() const
{
    QList<int> linhas;
    for (int i = 0; i < FMarcas.size(); ++i)
        if (FMarcas.at(i))
            linhas << i;
    return linhas;
}

void TModeloConsulta::MarcaTodas(bool marca)
{
    for (bool &m : FMarcas)
        m = marca;
    // The marks change even while the column is off, but then no cell shows them and no signal is
    // due. Without rows there would be no valid last index.
    if (FSelecao && !FLinhas.isEmpty())
        emit dataChanged(index(0, 0), index(Linhas() - 1, 0), {Qt::CheckStateRole});
}

void TModeloConsulta::InverteMarcas()
{
    for (bool &m : FMarcas)
        m = !m;
    if (FSelecao && !FLinhas.isEmpty())
        emit dataChanged(index(0, 0), index(Linhas() - 1, 0), {Qt::CheckStateRole});
}

int TModeloConsulta::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Linhas();
}

int TModeloConsulta::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FCampos.size()) + (FSelecao ? 1 : 0);
}

QString TModeloConsulta::TextoValor(const QVariant &valor)
{
    if (valor.isNull())
        return QString();
    switch (valor.typeId()) {
    case QMetaType::QDateTime:
        return TextoDataHora(valor.toDateTime());
    case QMetaType::QDate:
        return TextoData(valor.toDate());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = valor.toDouble();
        // Whole numbers go through an integer to avoid an exponent: 1500000.0 becomes "1500000",
        // while 2.5 takes the line below. The limit also keeps infinity and NaN out of the integer
        // conversion, which cannot hold them.
        if (std::abs(v) < 1e15 && v == std::trunc(v))
            return QString::number(static_cast<qint64>(v));
        return QString::number(v, 'g', 15);
    }
    default:
        return valor.toString();
    }
}

QVariant TModeloConsulta::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Linhas())
        return QVariant();
    if (FSelecao && index.column() == 0) {
        if (role == Qt::CheckStateRole)
            return FMarcas.at(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    const int campo = CampoDaColuna(index.column());
    if (campo < 0)
        return QVariant();
    if (role == Qt::DisplayRole)
        return TextoValor(FLinhas.at(index.row()).value(campo));
    // The edit role hands out the stored value with its own type, where the display role gives
    // text.
    if (role == Qt::EditRole)
        return FLinhas.at(index.row()).value(campo);
    return QVariant();
}

bool TModeloConsulta::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Check marks are the only thing a view can change; the query's values are read-only.
    if (!FSelecao || !index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    FMarcas[index.row()] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TModeloConsulta::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (FSelecao && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TModeloConsulta::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (FSelecao && section == 0)
        return QString::fromLatin1(kColunaSelecao);
    const int campo = CampoDaColuna(section);
    if (campo < 0)
        return QVariant();
    // The stored keys are in lower case, so the name is lowered for the lookup. A field without a
    // caption shows its own name.
    return FTitulos.value(FCampos.at(campo).toLower(), FCampos.at(campo));
}

} // namespace tavro::ui
