#pragma once

// The statements of the item chain, by the module that runs them. Every one is fixed text with
// named parameters; they are here so that a benchmark can issue the same statements directly.

#include <QString>

namespace tavro::consultas {

// validacao_pre_etiqueta
extern const QString kSqlPreEtiquetaUtilizada;
extern const QString kSqlPreEtiqueta;
extern const QString kSqlLinhaProducao;
extern const QString kSqlReservaPreEtiqueta;
extern const QString kSqlLiberaPreEtiqueta;

// ordem_producao
extern const QString kSqlOrdemProducaoDefault;
extern const QString kSqlPrioridadeOP;
extern const QString kSqlListaOrdens;
extern const QString kSqlOrdemProducao;
extern const QString kSqlDetalhesProduto;
extern const QString kSqlSituacaoItem;
extern const QString kSqlControlePecaMercadoInterno;
extern const QString kSqlControlePecaOrdemVenda;
extern const QString kSqlConcluiItem;
extern const QString kSqlReabreItem;

// regras_peso
extern const QString kSqlTara;
extern const QString kSqlPesoPadrao;

// lote_separacao
extern const QString kSqlDestinoOP;
extern const QString kSqlTravaDia;
extern const QString kSqlLiberaDia;
extern const QString kSqlLoteSeparacao;
extern const QString kSqlQtdAmostras;
extern const QString kSqlPreEtiquetaLote;
extern const QString kSqlBuscaOPAtiva;
extern const QString kSqlFechaLote;
extern const QString kSqlInsereLoteSeparacao;
extern const QString kSqlAtualizaLote;
extern const QString kSqlAlteraPreEtiqueta;
extern const QString kSqlValoresAmostra;

} // namespace tavro::consultas
