#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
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
//
// Abre reads the newest page of rows; the view asks for older pages as it scrolls down
// (canFetchMore / fetchMore), each read below the last id shown. Every row is the one the whole
// day's statement gives, so the grid shows what it showed when it read the day at once, while
// a refresh after each box costs one page whatever the day's row count.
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

    // Rows read per page.
    static constexpr int kPagina = 200;

    // Shows the rows of a day and a line (0: every line, rows without a line included): the
    // newest page now. Raises DatabaseError.
    void Abre(const QDate &dia, qint64 idLinhaProducao);
    // Replaces the rows with those of an executed statement giving the MainTable columns.
    void Carrega(db::Query &query);
    void Limpa();

    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The value of a column as stored (not as shown).
    QVariant Valor(int linha, Coluna coluna) const;
    // The text a cell shows.
    QString Texto(int linha, Coluna coluna) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The headers are translated when asked for: after a change of language the views ask again.
    void TraduzCabecalhos();
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Reads the rows of `query` (columns resolved once) into `linhas`, their ids into `ids`.
    static void Le(db::Query &query, QList<QVariantList> &linhas, QList<qint64> &ids);
    // One page of the open day below `antes`; true when older rows remain.
    bool LePagina(qint64 antes, QList<QVariantList> &linhas, QList<qint64> &ids) const;

    QList<QVariantList> FLinhas;
    QList<qint64> FIds;           // id_producao_automatica of each row
    QDate FDia;                   // the open day and line (Abre), for the following pages
    qint64 FIdLinhaProducao = 0;
    bool FMais = false;           // older rows remain to be read
};

} // namespace tavro
