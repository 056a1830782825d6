/*
 * Reads the rows of two reports through db::Query, with each SQL text held in a constant beside
 * the function that runs it. The error table is made of literals inside its own query and touches
 * no table, while the day's errors come from the cycle log joined to its production line. Both
 * functions execute their query, copy each row into a plain struct and return the list by value.
 * No result is kept between calls, so each call asks the database again.
 */
#include "rules/relatorios_erro.h"

#include "db/query.h"

namespace tavro {

// Fixed text: the descriptions are the code table's (rules/codigos_erro.h), which a test compares.
const QString kSqlListError = QStringLiteral(
    "SELECT /*Q_ListError*/ 'ERROR_0001' AS codigo, 'Não leitura de pré-etiqueta na balança' AS descricao, 'CB1_Balanza = 0000000000000000000000 Peso = 12345g' AS label1, '0000000000000000000000%12345g' AS label2\n"
    "UNION ALL SELECT 'ERROR_0002', 'Não leitura de peso na balança', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g', 'CCCCCCCCCSSSSSSSSSSTPP%00000g'\n"
    "UNION ALL SELECT 'ERROR_0003', 'Peso fora do range ou diferente com o primário', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP%12345g'\n"
    "UNION ALL SELECT 'ERROR_0004', 'Código não gerado no encaixotamento (Caixa não existe)', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP%12345g'\n"
    "UNION ALL SELECT 'ERROR_0005', 'Código com etiqueta de caixa gerada (Caixa já utilizada)', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP%12345g'\n"
    "UNION ALL SELECT 'ERROR_0006', 'Código sem ordem de produção', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP'\n"
    "UNION ALL SELECT 'ERROR_0007', 'Peso médio não coincide com pesagem', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP%12345g'\n"
    "UNION ALL SELECT 'ERROR_0008', 'Peso abaixo do permitido', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP%12345g'\n"
    "UNION ALL SELECT 'ERROR_0009', 'Peso acima do permitido', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSSTPP%12345g'\n"
    "UNION ALL SELECT 'ERROR_0010', 'ERROR_0010: Não leitura de quantidade de peças', 'CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g', 'CCCCCCCCCSSSSSSSSSST00%12345g'\n"
    "UNION ALL SELECT 'ERROR_0011', 'Quantidade de peças abaixo do permitido', '', ''\n"
    "UNION ALL SELECT 'ERROR_0012', 'Quantidade de peças acima do permitido', '', ''\n"
    "UNION ALL SELECT 'ERROR_0013', 'Quantidade de OP acima do permitido', '', ''\n"
    "UNION ALL SELECT 'ERROR_0014', 'Linha de produção não está ativa ou não pertence a linha automática', '', ''\n"
    "UNION ALL SELECT 'ERROR_0015', 'Utilização de peso padrão fora do limite mínimo e máximo permitidos', '', ''\n"
    "UNION ALL SELECT 'ERROR_0016', 'Item já concluído!', '', ''\n"
    "UNION ALL SELECT 'ERROR_0017', 'Quantidade de peça informada ultrapassou a quantidade restante possível em relação a matéria prima que entrou na produção!', '', ''\n"
    "UNION ALL SELECT 'ERROR_0018', 'Coleta de amostra não realizada!', '', ''\n"
    "UNION ALL SELECT 'ERROR_0019', 'Layout de etiqueta com diferença no tamanho de caracteres permitidos.', '', ''\n"
    "UNION ALL SELECT 'ERROR_0020', 'Caixa selecionada para Coleta de Amostra.', '', ''\n"
    "UNION ALL SELECT 'ERROR_0021', 'O.P já atingiu a quantidade de peso programada para este produto.', '', ''\n"
    "UNION ALL SELECT 'ERROR_0022', 'Falta pesar o restante da O.P', '', ''\n"
    "UNION ALL SELECT 'ERROR_9992', 'Erro na impressão da etiqueta testeira', '', ''\n"
    "UNION ALL SELECT 'ERROR_9993', 'Erro ao montar estrutura de leitura: Quantidade de tag''s divergente', '', ''\n"
    "UNION ALL SELECT 'ERROR_9994', 'Erro ao buscar nomes da tag''s na tabela de parâmetros', '', ''\n"
    "UNION ALL SELECT 'ERROR_9995', 'Tag referente ao servidor divergente ou não parametrizada', '', ''\n"
    "UNION ALL SELECT 'ERROR_9996', 'Tag referente ao identificador de leitura divergente ou não parametrizada', '', ''\n"
    "UNION ALL SELECT 'ERROR_9997', 'Tag referente aos dados da balança divergente ou não parametrizada', '', ''\n"
    "UNION ALL SELECT 'ERROR_9998', 'Tag referente a confirmação de leitura divergente ou não parametrizada', '', ''\n"
    "UNION ALL SELECT 'ERROR_9999', 'Erro geral', '', ''\n");

// The day is a half-open range on the bare column: for 2024-05-10 it takes rows from 00:00 of the
// 10th up to, but not including, 00:00 of the 11th. The parentheses around the OR are needed,
// because AND binds tighter and rows without a pre-label would otherwise come in from every day.
// The left join keeps log rows whose line no longer matches, and coalesce stops a null description
// from turning the whole "id - description" text into null.
const QString kSqlRelatorioErros = QStringLiteral(
    "SELECT /*Q_Relatorio*/ pa.id_producao_automatica, pa.id_pre_etiqueta,\n"
    "       pa.id_linha_producao || ' - ' || coalesce(lp.descricao, '') AS linha,\n"
    "       pa.data_criacao, pa.string_plc, pa.mensagem_erro\n"
    "  FROM tavro_pcp.producao_automatica pa\n"
    "  LEFT JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = pa.id_linha_producao\n"
    " WHERE pa.data_criacao >= CAST(:data AS date)\n"
    "   AND pa.data_criacao < CAST(:data AS date) + 1\n"
    "   AND (pa.mensagem_erro LIKE 'ERROR%' OR pa.id_pre_etiqueta IS NULL)\n"
    " ORDER BY pa.id_producao_automatica");

// The union takes its column names from its first SELECT, so only that one carries aliases. The
// names read in the loop must match those aliases, and a new code needs its four values in the
// same order.
QList<TLinhaListaErro> ListaErros()
{
    db::Query q;
    q.prepare(kSqlListError);
    q.exec();
    QList<TLinhaListaErro> linhas;
    while (q.next())
        linhas.append({q.asString(QStringLiteral("codigo")), q.asString(QStringLiteral("descricao")),
                       q.asString(QStringLiteral("label1")), q.asString(QStringLiteral("label2"))});
    return linhas;
}

// Returns the rows in the order of the log ids, or an empty list when the day has none. The caller
// must pass a valid date, since an invalid one becomes an empty text.
QList<TLinhaRelatorioErro> RelacaoErrosDia(const QDate &data)
{
    db::Query q;
    q.prepare(kSqlRelatorioErros);
    // ISO text, such as "2024-05-10", is read the same way by the CAST whatever date style the
    // session uses. The display format, such as "dd/MM/yyyy", must not be used here, because day
    // and month could be swapped.
    q.bind(QStringLiteral("data"), data.toString(Qt::ISODate));
    q.exec();
    QList<TLinhaRelatorioErro> linhas;
    while (q.next()) {
        // A fresh struct for each row, so no field can carry over from the row before.
        TLinhaRelatorioErro l;
        l.id_producao_automatica = q.asInteger(QStringLiteral("id_producao_automatica"));
        // Kept as a variant because the query also selects rows without a pre-label, and a plain
        // integer could not tell a null from 0.
        l.id_pre_etiqueta = q.value(QStringLiteral("id_pre_etiqueta"));
        l.linha = q.asString(QStringLiteral("linha"));
        l.data_criacao = q.asDateTime(QStringLiteral("data_criacao"));
        l.string_plc = q.asString(QStringLiteral("string_plc"));
        l.mensagem_erro = q.asString(QStringLiteral("mensagem_erro"));
        linhas.append(l);
    }
    return linhas;
}

} // namespace tavro
