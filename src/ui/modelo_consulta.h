#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace tavro::db {
class Query;
}

namespace tavro::ui {

// The rows of one executed query, held whole for a grid (lookups and lists are small).
// Columns keep the query's field names; an optional first column "SEL" carries a check box per
// row for multiple selection.
// Threads: UI thread.
class TModeloConsulta : public QAbstractTableModel {
    Q_OBJECT
public:
    static inline constexpr char kColunaSelecao[] = "SEL";

    explicit TModeloConsulta(QObject *parent = nullptr);

    // Replaces the rows with those of an executed query (read to its end).
    void Carrega(db::Query &query);
    void Limpa();

    void DefineColunaSelecao(bool usa);
    // Caption of a field's column (default: the field name).
    void DefineTitulo(const QString &campo, const QString &titulo);
    bool UsaColunaSelecao() const { return FSelecao; }

    // Field names of the query, in order (without the selection column).
    QStringList Campos() const { return FCampos; }
    int IndiceCampo(const QString &campo) const;   // field index, -1 when absent
    int ColunaDoCampo(const QString &campo) const; // model column, -1 when absent
    int CampoDaColuna(int coluna) const;           // field index, -1 for the selection column
    int Linhas() const { return static_cast<int>(FLinhas.size()); }
    // Value of a field (0-based) of a row.
    QVariant Valor(int linha, int campo) const;

    QList<int> LinhasMarcadas() const;
    void MarcaTodas(bool marca);
    void InverteMarcas();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How a value is shown in a grid or a report.
    static QString TextoValor(const QVariant &valor);

private:
    QStringList FCampos;
    QList<QVariantList> FLinhas;
    QList<bool> FMarcas;
    QHash<QString, QString> FTitulos; // key: field name in lower case
    bool FSelecao = false;
};

} // namespace tavro::ui
