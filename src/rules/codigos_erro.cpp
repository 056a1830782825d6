/*
 * Composes the error texts that carry a value from the box or order, and splits the fixed texts
 * into the rows of the error table. The split relies on each text starting with its code and ": ",
 * so a new text must keep that shape.
 */
#include "rules/codigos_erro.h"

#include <QLocale>

namespace tavro {

QString ErroTamanhoCodigo(const QString &codigoLido)
{
    return ERROR_0019 + QStringLiteral(": ") + codigoLido;
}

QString ErroOrdemIncompleta(const QString &ordem, double restanteKg)
{
    // "#,##0.00" in the plant's format: "1.234,50"
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    // Both values go into one arg call, so a "%2" inside the order's text would not be taken for
    // the weight's place.
    return QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( %1 ), falta pesar %2 Kg, é necessário concluir a mesma!")
        .arg(ordem, brasil.toString(restanteKg, 'f', 2));
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const QList<TCodigoErro> &TabelaCodigosErro()
{
    // The report shows the description without the code, except where the table says otherwise.
    static const QList<TCodigoErro> tabela = [] {
        const QString todos[] = {
            ERROR_0001, ERROR_0002, ERROR_0003, ERROR_0004, ERROR_0005, ERROR_0006, ERROR_0007, ERROR_0008,
            ERROR_0009, ERROR_0010, ERROR_0011, ERROR_0012, ERROR_0013, ERROR_0014, ERROR_0015, ERROR_0016,
            ERROR_0017, ERROR_0018, ERROR_0019, ERROR_0020, ERROR_0021, ERROR_0022, ERROR_9992, ERROR_9993,
            ERROR_9994, ERROR_9995, ERROR_9996, ERROR_9997, ERROR_9998, ERROR_9999,
        };
        QList<TCodigoErro> linhas;
        for (const QString &texto : todos) {
            const QString codigo = texto.section(QStringLiteral(": "), 0, 0);
            // Takes everything after the first ": ", later ones included: ERROR_9993 gives "Erro
            // ao montar estrutura de leitura: Quantidade de tag's divergente".
            QString relatorio = texto.section(QStringLiteral(": "), 1);
            if (codigo == QLatin1String("ERROR_0010"))
                relatorio = texto;
            else if (codigo == QLatin1String("ERROR_0020"))
                relatorio = QStringLiteral("Caixa selecionada para Coleta de Amostra.");
            else if (codigo == QLatin1String("ERROR_0021"))
                relatorio = QStringLiteral("O.P já atingiu a quantidade de peso programada para este produto.");
            linhas.append({codigo, texto, relatorio});
        }
        return linhas;
    }();
    return tabela;
}

} // namespace tavro
