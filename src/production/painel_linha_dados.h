#pragma once

// What the line board shows for one line (0: every line) and one day, read from the cycle log
// (tavro_pcp.producao_automatica) and the production entries it points at:
//
//   - boxes per minute: recorded boxes ("Gerado Lote Entrada") and refused ones;
//   - refusals by error code ("ERROR_0002"; any other text of a failure counts as "OUTROS"),
//     most frequent first, with the running share;
//   - the net weight recorded against the standard weight (tavro_ven.produto's peso_liquido) of
//     the products sold at a standard weight (permite_peso_padrao 1): the giveaway in kg and in
//     % of the standard weight; a standard-weight box is recorded at the standard weight, so its
//     real net weight is the entry's peso_padrao_real;
//   - the same giveaway per product;
//   - boxes per hour against the line's target pace (tavro_pcp.linha_producao's
//     caixas_hora_meta), summed from the minutes;
//   - each refusal code's share of the day's refusals against its share the day before;
//   - the newest boxes, and on request every row of one code.
//
// Only the cycle's own rows count (origem_automatica 1): rows written by label jobs are no box.
//
// Cost: everything is aggregated by the server, per minute and code, through the index on line,
// day and -id of schema/15_indices.sql. Abre reads the whole day once; Atualiza reads only the
// rows above a horizon id, so a refresh costs the same at fifty thousand rows as at fifty.
// Ids come from a sequence drawn before the row is written, so a row may commit after one with a
// higher id (two stations on one line, a row written again after a lost connection). The rows
// are therefore settled only once they are kAssentamentoSegundos old: the horizon is the newest
// row older than that, and every refresh reads again the young rows above it. A row that takes
// longer still to commit is counted by the full recount every kRecontagemMs.
//
// Threads: one thread at a time, on the connection of its alias for that thread (the board reads
// on a worker thread of its own, see TLeitorPainel). Database errors raise db::DatabaseError; the
// state is then the last good one. Foto() copies the state for another thread.

#include "db/query.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <utility>

namespace tavro {

// One minute of the day.
struct TMinutoPainel {
    QDateTime minuto;
    int gravadas = 0;
    int recusadas = 0;
};

// One hour of the day.
struct THoraPainel {
    QDateTime hora;
    int gravadas = 0;
    int recusadas = 0;
    int minutos = 60; // minutes of the hour gone by (less for the current hour of today)
};

// One bar of the refusals' Pareto chart.
struct TCodigoPainel {
    QString codigo;             // "ERROR_0002", or kCodigoOutros
    int quantidade = 0;
    double percentualAcumulado = 0; // share of all refusals of this bar and the ones before it
    double percentual = 0;          // share of the day's refusals
    int quantidadeOntem = 0;        // the day before
    double percentualOntem = 0;     // share of the day before's refusals
};

// The recorded boxes' weight against their products' standard weight.
struct TSobrepesoPainel {
    int caixas = 0;           // recorded boxes
    int caixasComPadrao = 0;  // of which the product is sold at a standard weight
    double pesoLiquido = 0;   // net kg of every recorded box (the real weight of standard-weight boxes)
    double pesoReal = 0;      // net kg of the boxes with a standard weight
    double pesoPadrao = 0;    // their standard kg
    double sobrepesoKg() const { return pesoReal - pesoPadrao; }
    // 0 when no box has a standard weight
    double sobrepesoPercentual() const { return pesoPadrao > 0 ? 100.0 * sobrepesoKg() / pesoPadrao : 0.0; }
};

// The giveaway of one product sold at a standard weight.
struct TProdutoSobrepeso {
    qint64 sequencial_produto = 0;
    QString codigo_produto;
    QString descricao;
    TSobrepesoPainel sobrepeso; // its boxes: caixas, caixasComPadrao, pesoReal, pesoPadrao
};

// One cycle log row as the board lists it.
struct TCaixaPainel {
    qint64 id_producao_automatica = 0;
    QDateTime data_criacao;
    QVariant id_linha_producao;
    QVariant id_pre_etiqueta;
    QString codigo_produto;
    QString descproduto;
    QString numero_caixa;
    QVariant peso_liquido; // the real net weight of a recorded box, else null
    QVariant peso_padrao;  // the product's standard weight, when it is sold at one
    QVariant peso_lido;    // without a net weight (a refused box): the weight the scale gave, else null
    QString mensagem;
};

// Everything the board draws, copied out of the data (handed from the worker to the window).
struct TFotoPainel {
    QDate dia;
    qint64 idLinha = 0;
    QDateTime agora;
    qint64 ultimoId = 0;
    int gravadas = 0;
    int recusadas = 0;
    QVariant metaHora; // boxes per hour, null without a target
    QList<TMinutoPainel> minutos;
    QList<THoraPainel> horas;
    QList<TCodigoPainel> pareto;
    TSobrepesoPainel sobrepeso;
    QList<TProdutoSobrepeso> produtos;
    QList<TCaixaPainel> ultimas;
    QString codigo; // the code whose rows are listed
    QList<TCaixaPainel> caixasCodigo;
    bool lido = false; // false until a read went through
};

class TPainelLinhaDados {
public:
    static inline const QString kCodigoOutros = QStringLiteral("OUTROS");
    // How old a row must be before no row with a lower id is expected to commit any more.
    static constexpr int kAssentamentoSegundos = 30;
    // How often Atualiza reads the whole day again (rows that committed later still).
    static constexpr int kRecontagemMs = 5 * 60 * 1000;
    // Rows kept by UltimasCaixas and listed by CaixasDoCodigo at most.
    static constexpr int kUltimasCaixas = 15;
    // A code's list is read again whenever its count changes, and each row is laid out on the
    // window's thread: the newest 200 are what a supervisor reads, the bar gives the count.
    static constexpr int kLimiteCaixasCodigo = 200;

    explicit TPainelLinhaDados(const QString &alias = db::kDataBase);

    // Reads the day of a line (0: every line, rows without a line included) from scratch.
    void Abre(const QDate &dia, qint64 idLinhaProducao);
    // Reads what arrived since the last read (the whole day again when the recount is due).
    void Atualiza();
    // Reads the whole day again.
    void Recarrega() { Abre(FDia, FIdLinha); }

    // For tests: a settling time of their own (0: every row counts as settled at once).
    void DefineAssentamento(int segundos) { FAssentamentoSegundos = segundos; }

    QDate Dia() const { return FDia; }
    qint64 IdLinhaProducao() const { return FIdLinha; }
    // The server's time of the last read.
    QDateTime Agora() const { return FAgora; }
    // Highest id read so far, and the id below which nothing is read again.
    qint64 UltimoId() const { return FUltimoId; }
    qint64 Horizonte() const { return FHorizonte; }

    int Gravadas() const { return FSobrepeso.caixas; }
    int Recusadas() const { return FRecusadas; }
    // Every minute from the first row's to the last row's (to the server's current minute when
    // the day is today), minutes without rows included.
    QList<TMinutoPainel> CaixasPorMinuto() const;
    // The minutes summed per hour, from the first row's hour to the last minute above.
    QList<THoraPainel> CaixasPorHora() const;
    // The line's target in boxes per hour (read with the whole day), null when it has none or
    // for every line.
    QVariant MetaHora() const { return FMetaHora; }
    // Codes by count, most frequent first (equal counts by code), then the codes of the day
    // before only, by their count then; each with both days' shares.
    QList<TCodigoPainel> Pareto() const;
    TSobrepesoPainel Sobrepeso() const { return FSobrepeso; }
    // Products with a standard weight, the largest giveaway in kg first.
    QList<TProdutoSobrepeso> SobrepesoPorProduto() const;
    // Newest first.
    QList<TCaixaPainel> UltimasCaixas() const { return FUltimas; }
    // The day's rows of one Pareto code, newest first, at most kLimiteCaixasCodigo.
    QList<TCaixaPainel> CaixasDoCodigo(const QString &codigo) const;

    // The state as it stands, without a code's rows.
    TFotoPainel Foto() const;

private:
    struct TAgregado {
        QMap<QDateTime, TMinutoPainel> minutos;
        QMap<QString, int> codigos;
        TSobrepesoPainel sobrepeso;
        QMap<qint64, TSobrepesoPainel> produtos; // by sequencial_produto (0: none)
        qint64 ultimoId = 0;
        void Soma(const TAgregado &outro);
    };

    // The statement of every line ("TODAS") or of this line's, with the line and day bound.
    void PreparaDoDia(db::Query &q, const QString &sqlTodas, const QString &sqlLinha) const;
    void Le(bool completo);
    void LeDiaAnterior(QMap<QString, int> &codigos) const;
    QVariant LeMeta() const;
    void Compoe();

    QString FAlias;
    QDate FDia;
    qint64 FIdLinha = 0;
    int FAssentamentoSegundos = kAssentamentoSegundos;

    TAgregado FAssentado; // rows up to the horizon
    TAgregado FRecente;   // rows above it, as last read
    qint64 FHorizonte = 0;
    QElapsedTimer FDesdeCarga;

    // what is shown: settled + recent
    QMap<QDateTime, TMinutoPainel> FMinutos;
    QMap<QString, int> FCodigos;
    TSobrepesoPainel FSobrepeso;
    QMap<qint64, TSobrepesoPainel> FProdutos;
    QHash<qint64, std::pair<QString, QString>> FNomesProdutos; // code and description
    QMap<QString, int> FCodigosOntem;
    QVariant FMetaHora;
    int FRecusadas = 0;
    qint64 FUltimoId = 0;
    QDateTime FAgora;
    QList<TCaixaPainel> FUltimas;
};

} // namespace tavro
