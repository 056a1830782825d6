#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QVariant>

namespace tavro {

namespace db {
class Query;
}

// The code a grid row's message is coloured by: the four characters after "ERROR_" (positions 7
// to 10 of the trimmed text) when the text contains "ERROR" anywhere, as a number; 0 when the
// message is null, carries no "ERROR" or those characters are not a number.
int CodigoErroMensagem(const QVariant &mensagem);

// Row colours of the grid and of the legend swatches.
inline const QColor kCorErroGeral = QColor(255, 117, 117);   // pnERROR_9999: general errors
inline const QColor kCorCaixaUtilizada = QColor(255, 255, 128); // pnERROR_0005: box already used

// The background of a row for its message: yellow for code 5, red for codes 1 to 4 and 6 to
// 9999, none (invalid colour) otherwise.
QColor CorMensagem(const QVariant &mensagem);

// The day's cycle log rows (MainTable) as the screen's grid shows them, newest first, read-only.
// Threads: UI thread.
class TModeloProducaoAutomatica : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna {
        Registro,    // data_criacao
        Serial,      // id_pre_etiqueta
        Produto,     // codigo_produto
        Descricao,   // descproduto
        PesoBruto,   // peso
        Tara,        // tara
        PesoLiquido, // peso_liquido
        Qtd,         // qtd_pecas
        OP,          // op
        Numero,      // numero_caixa
        Mensagem,    // mensagem
        QuantidadeColunas
    };

    explicit TModeloProducaoAutomatica(QObject *parent = nullptr);

    // Replaces the rows with those of the executed MainTable statement.
    void Carrega(db::Query &query);
    void Limpa();

    // The value of a column as stored (not as shown).
    QVariant Valor(int linha, Coluna coluna) const;
    // The text a cell shows.
    QString Texto(int linha, Coluna coluna) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<QVariantList> FLinhas;
};

} // namespace tavro
