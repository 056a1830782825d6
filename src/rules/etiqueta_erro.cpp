/*
 * Builds the label job for a refused box and runs it through the executor passed in, turning the
 * outcome into a bool. The job is built inside the same try that runs it, so a station parameter
 * that cannot be read is logged and gives false, just like a print that raises.
 */
#include "rules/etiqueta_erro.h"

#include "db/u_tavro.h"

#include <QLoggingCategory>

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcEtiquetaErro, "tavro.rules.etiqueta_erro")
constexpr double kIdiomaPadraoErro = 14;
} // namespace

labels::TEtiqueta MontaEtiquetaErro(TAmbienteCiclo &ambiente, int qtdEtiquetas, const QString &numeroCaixa,
                                    double idioma, double idLayout)
{
    labels::TEtiqueta e;
    // 1.
    e.imprimeTesteira = true;
    // 2.
    e.portaImpressora = ambiente.ParametroEstacao(QStringLiteral("PORTA_IMPRESSORA_1")).toString().trimmed();
    // 3.
    e.idLayoutImpressao = idLayout;
    // 4.
    e.codigoEmpresa = EmpresaAtual();
    // 5.
    e.idIdioma = idioma != 0 ? idioma : kIdiomaPadraoErro;
    // 6.
    e.qtdEtiquetas = qtdEtiquetas;
    e.usaSpoolImpressora = true;
    e.numeroCaixa = numeroCaixa;
    e.dataBaseName = QStringLiteral("data_base");
    e.nomeTerminal = ambiente.NomeEstacao();
    return e;
}

bool ImpressaoErro(TAmbienteCiclo &ambiente, int qtdEtiquetas, const QString &numeroCaixa, double idioma,
                   double idLayout, const TExecutaEtiqueta &executa)
{
    try {
        // 7.
        const TResultadoEtiqueta resultado = executa(MontaEtiquetaErro(ambiente, qtdEtiquetas, numeroCaixa, idioma, idLayout));
        if (!resultado.impressa)
            qCWarning(lcEtiquetaErro, "registro %s: etiqueta de erro não impressa", qUtf8Printable(numeroCaixa));
        // Tells that the job ended, not that it printed: with concluida true and impressa false
        // the warning above is logged and the result is still true.
        return resultado.concluida;
    } catch (const std::exception &e) {
        qCWarning(lcEtiquetaErro, "registro %s: etiqueta de erro: %s", qUtf8Printable(numeroCaixa), e.what());
        return false;
    }
}

} // namespace tavro
