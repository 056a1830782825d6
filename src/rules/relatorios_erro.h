#pragma once

// The screen's two reports: the table of every error code with examples of the reading that
// causes it, and the errors of a day from the cycle log.
//
// Threads: the UI thread (the reports run there), on its connection of "Data_Base".

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace tavro {

// Q_ListError: one row per code, in the order of the code table, with the report's description
// and two examples of the reading text (empty from ERROR_0011 on).
extern const QString kSqlListError;
// Q_Relatorio: the log rows created on :data whose message starts with "ERROR" or that have no
// pre-label, by id.
extern const QString kSqlRelatorioErros;

struct TLinhaListaErro {
    QString codigo;
    QString descricao;
    QString label1;
    QString label2;
};
QList<TLinhaListaErro> ListaErros();

struct TLinhaRelatorioErro {
    qint64 id_producao_automatica = 0;
    QVariant id_pre_etiqueta;
    QString linha; // id " - " description
    QDateTime data_criacao;
    QString string_plc;
    QString mensagem_erro;
};
QList<TLinhaRelatorioErro> RelacaoErrosDia(const QDate &data);

} // namespace tavro
