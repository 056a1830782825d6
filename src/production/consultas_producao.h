#pragma once

// The statements of the automated production screen and of the reading thread's set-up and
// acquisition, and the row snapshots through which the reading thread sees the screen's queries.
//
// Lines are offered to the database user the session logged in with (session_user): the session
// runs under the application role, so current_user would name the role, not the operator.

#include "rules/linha_dados.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The weight the scale gave a box, in kg, read back from its log row's item string (the grams
// after position 25, up to the "g"): what a refused box weighed, since it has no entry. Null when
// the string holds no weight, or a weight of 0 (a code refused before its window, kept as zeros).
#define TAVRO_PESO_LIDO(STRING_PLC) \
    "NULLIF(CAST(substring(" STRING_PLC " FROM '^.{25}([0-9]{1,9})g') AS numeric), 0) / 1000"

namespace tavro {

namespace db {
class Query;
}

// Lines the user may run, "TODAS" (every line, id 0) first. No parameters.
extern const QString kSqlQ_Empresa;
// The day's cycle log rows for the grid. Parameters :data_criacao (a date) and
// :id_linha_producao (0: every line, rows without a line included).
extern const QString kSqlMainTable;
// One page of the grid's rows, the same rows and values as kSqlMainTable: rows below the id
// :antes, newest first, at most :limite. The first for one line (:id_linha_producao), the
// second for every line ("TODAS"); both also take :data_criacao. Served by the indexes of
// schema/15_indices.sql, a page costs the same whatever the day's row count.
extern const QString kSqlMainTablePaginaLinha;
extern const QString kSqlMainTablePaginaTodas;
// Plant parameters of a company. Parameter :codigo_empresa.
extern const QString kSqlQ_Parametros;
// The station's peripheral parameters with its default scale item and the printer ports.
// Parameters :CODIGO_EMPRESA and :NOME_ESTACAO.
extern const QString kSqlQ_ParametrosProducao;
// Processes of a line whose exit weighing is manual. Parameter :ID_LINHA_PRODUCAO.
extern const QString kSqlQ_Processo;
// A line, only when it is active, automated, of a permitted company and assigned to the database
// user. Parameter :id_linha_producao.
extern const QString kSqlQ_LinhaProducao;
// The station's default scale items with the index of their port. Parameters :CODIGO_EMPRESA and
// :NOME_ESTACAO.
extern const QString kSqlQ_Balanca;
// One row per scale port of the station, numbered from 0. Same parameters.
extern const QString kSqlQ_ListaBalanca;
// The pre-label look-up of the acquisition (set into Q_Aux). Parameter :id_pre_etiqueta.
extern const QString kSqlPreEtiquetaAquisicao;
// The acquisition's look-ups of a box in one statement: its pre-label (columns of
// kSqlPreEtiquetaAquisicao), its line's id_linha_permitida, timeout_pesagem,
// imprime_etiqueta_erro and id_layout_pre_etq_erro as Q_LinhaProducao reads them (null when the
// user may not run the line), and id_producao_automatica, a new id for the box's log row. Always
// one row. Parameter :id_pre_etiqueta.
extern const QString kSqlAquisicaoCaixa;

// The screen's query templates that a reading thread copies, by name. Q_Aux has no text of its
// own: every use sets one.
const QHash<QString, QString> &ModelosConsultaTela();

// One row of a query kept as values, so that another thread can read it after the query moved
// on or was closed (the rules keep their rows the same way).
using TLinhaConsulta = TLinhaDados;

} // namespace tavro
