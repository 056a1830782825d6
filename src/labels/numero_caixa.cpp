/*
 * Builds a box number from three reads and one sequence value. The line's factory code comes
 * first, then the line's company and that company's number format, and last the next sequence
 * value, which is formatted and may get the factory code as a suffix. A failure while reading the
 * factory code is logged and tolerated, whereas a failure in a later step is logged and gives an
 * empty number. Callers must therefore test for empty before using the result.
 */
#include "labels/numero_caixa.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/erros.h"
#include "labels/layout.h"
#include "labels/log.h"
#include "labels/parametros_etiqueta.h"

namespace tavro::labels {

QString NovoNumeroCaixa(double idLinhaProducao, const QString &alias, QString *codigoFabrica)
{
    // a read that fails keeps what the caller had (a label job's copies: the same line's code)
    QString fabricaLida = codigoFabrica ? *codigoFabrica : QString();
    try {
        // This inner try keeps a failed read from ending the whole call: the code matters just to
        // companies that print it, and the value received from the caller can still serve.
        try {
            db::Query q(alias);
            q.prepare(QStringLiteral("SELECT /*PRG #8214*/ codigo_fabrica FROM TAVRO_PCP.LINHA_PRODUCAO\n"
                                     " WHERE id_linha_producao = :id_linha_producao"));
            q.bind(QStringLiteral("id_linha_producao"), idLinhaProducao);
            q.exec();
            // A line without a row is not a failure: it gives an empty code, which also replaces
            // the caller's.
            fabricaLida = q.next() ? q.asString(QStringLiteral("codigo_fabrica")) : QString();
            if (codigoFabrica)
                *codigoFabrica = fabricaLida;
        } catch (const std::exception &e) {
            qCWarning(lcLabels, "line %s: factory code not read: %s", qUtf8Printable(TextoId(idLinhaProducao)),
                      qUtf8Printable(TextoDoErro(e)));
        }

        const QVariant empresa = BuscaCampo(QStringLiteral("TAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                            QStringLiteral("ID_LINHA_PRODUCAO"), QVariant(idLinhaProducao));
        bool empresaNumero = false;
        const QVariant codigoEmpresa = ConverteParaTipo(empresa, tdFloat, &empresaNumero);
        db::Query q(alias);
        q.prepare(QStringLiteral(" select /*PRG #8214*/ p.*,\n"
                                 "        e.sif,\n"
                                 "        p.imprime_empresa\n"
                                 "   from tavro_pcp.parametro_numero_etiqueta p,\n"
                                 "        tavro_fis.empresa e\n"
                                 "  where p.codigo_empresa = e.codigo_empresa\n"
                                 "    and e.codigo_empresa = :codigo_empresa "));
        // a company that is no number binds null: no format, the default one
        q.bind(QStringLiteral("codigo_empresa"), empresaNumero ? codigoEmpresa : QVariant(QMetaType::fromType<double>()));
        q.exec();
        QString formato;
        qint64 imprimeEmpresa = 0;
        if (q.next()) {
            formato = q.asString(QStringLiteral("formato_numero_caixa"));
            imprimeEmpresa = q.asInteger(QStringLiteral("imprime_empresa"));
        }

        const double sequencial = ProximoSequencial(QStringLiteral("TAVRO_PCP.SQ_NUMERO_CAIXA"));
        // With the default pattern 123 becomes 00000123, while 123456789 keeps all nine digits, so
        // the length is a minimum and not fixed.
        QString numero = FormataNumero(formato.isEmpty() ? QStringLiteral("00000000") : formato, sequencial);
        if (imprimeEmpresa == 1) {
            bool ok = false;
            const double fabrica = ConverteParaTipo(fabricaLida.trimmed(), tdFloat, &ok).toDouble();
            // The blank test stands beside ok so that a missing code cannot pass as 0 and print
            // 000.
            if (!ok || fabricaLida.trimmed().isEmpty())
                return QString();
            // Factory code 7 turns 00000123 into 00000123007.
            numero += FormataNumero(QStringLiteral("000"), fabrica);
        }
        return numero;
    } catch (const std::exception &e) {
        qCWarning(lcLabels, "line %s: no box number: %s", qUtf8Printable(TextoId(idLinhaProducao)),
                  qUtf8Printable(TextoDoErro(e)));
        return QString();
    }
}

} // namespace tavro::labels
