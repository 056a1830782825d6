#pragma once

// The fixed texts that name every way the automated cycle can refuse a box or fail. The whole
// text (code, ": ", description) is what the cycle keeps in vERRO, stores in the log row, shows
// in the grid, sends to a line controller after "400: " and prints on an error label.
//
// 0001-0022: refusals of a box; 9992-9999: failures of the station.

#include <QString>

namespace tavro {

inline const QString ERROR_0001 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
inline const QString ERROR_0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
inline const QString ERROR_0003 = QStringLiteral("ERROR_0003: Peso fora do range ou diferente com o primário");
inline const QString ERROR_0004 = QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
inline const QString ERROR_0005 = QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
inline const QString ERROR_0006 = QStringLiteral("ERROR_0006: Código sem ordem de produção");
inline const QString ERROR_0007 = QStringLiteral("ERROR_0007: Peso médio não coincide com pesagem");
inline const QString ERROR_0008 = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
inline const QString ERROR_0009 = QStringLiteral("ERROR_0009: Peso acima do permitido");
inline const QString ERROR_0010 = QStringLiteral("ERROR_0010: Não leitura de quantidade de peças");
inline const QString ERROR_0011 = QStringLiteral("ERROR_0011: Quantidade de peças abaixo do permitido");
inline const QString ERROR_0012 = QStringLiteral("ERROR_0012: Quantidade de peças acima do permitido");
inline const QString ERROR_0013 = QStringLiteral("ERROR_0013: Quantidade de OP acima do permitido");
inline const QString ERROR_0014 = QStringLiteral("ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática");
inline const QString ERROR_0015 = QStringLiteral("ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos");
inline const QString ERROR_0016 = QStringLiteral("ERROR_0016: Item já concluído!");
inline const QString ERROR_0017 = QStringLiteral("ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!");
inline const QString ERROR_0018 = QStringLiteral("ERROR_0018: Coleta de amostra não realizada!");
// Followed by ": " and the code read (see ErroTamanhoCodigo).
inline const QString ERROR_0019 = QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.");
inline const QString ERROR_0020 = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
inline const QString ERROR_0021 = QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!");
// Kept in the table; the cycle assigns the composed text of ErroOrdemIncompleta instead.
inline const QString ERROR_0022 = QStringLiteral("ERROR_0022: Falta pesar o restante da O.P");
inline const QString ERROR_9992 = QStringLiteral("ERROR_9992: Erro na impressão da etiqueta testeira");
inline const QString ERROR_9993 = QStringLiteral("ERROR_9993: Erro ao montar estrutura de leitura: Quantidade de tag's divergente");
inline const QString ERROR_9994 = QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
inline const QString ERROR_9995 = QStringLiteral("ERROR_9995: Tag referente ao servidor divergente ou não parametrizada");
inline const QString ERROR_9996 = QStringLiteral("ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada");
inline const QString ERROR_9997 = QStringLiteral("ERROR_9997: Tag referente aos dados da balança divergente ou não parametrizada");
inline const QString ERROR_9998 = QStringLiteral("ERROR_9998: Tag referente a confirmação de leitura divergente ou não parametrizada");
inline const QString ERROR_9999 = QStringLiteral("ERROR_9999: Erro geral");

// ERROR_0019 with the code that was read.
QString ErroTamanhoCodigo(const QString &codigoLido);

// ERROR_0022 as the cycle assigns it: the started order that must be finished first and its
// remaining weight formatted "#,##0.00" (dot for thousands, comma for decimals).
QString ErroOrdemIncompleta(const QString &ordem, double restanteKg);

// One row of the error table: the code ("ERROR_0005"), the full text, and the description the
// error report shows.
struct TCodigoErro {
    QString codigo;
    QString texto;
    QString textoRelatorio;
};

// The thirty codes in their order.
const QList<TCodigoErro> &TabelaCodigosErro();

} // namespace tavro
