// The automated production screen's state for the plant's monitoring (production/estado_estacao.h):
// what the screen shows, handed to the state file's writer at every change of it and at every
// heartbeat. A folder refused for the file is said once; the station goes on without it (the
// monitor then finds no state, which it reports).

#include "production/tf_producaoautomatizada.h"

#include "production/estado_estacao.h"
#include "production/log.h"
#include "production/modelo_producao_automatica.h"

#include <QComboBox>
#include <QTimer>

namespace tavro {

using production::lcProducao;

TEstadoEstacao TF_ProducaoAutomatizada::EstadoPublicado() const
{
    TEstadoEstacao e;
    e.estacao = NomeEstacaoTela();
    e.ciclo = EstadoCiclo();
    if (FDBLookupComboBox1->currentIndex() >= 0) {
        const TLinhaConsulta linha = LinhaAtual();
        e.linha = linha.Inteiro(QStringLiteral("id_linha_producao"));
        e.descricaoLinha = linha.Texto(QStringLiteral("descricao"));
    }
    e.bancoAcessivel = !FFalhas.Ativa(TFalhaEstacao::BancoInacessivel);
    // the journal's disk too: a line stopped by it needs someone at the PC
    for (const TFalhaEstacao f :
         {TFalhaEstacao::CLP, TFalhaEstacao::Leitor, TFalhaEstacao::Balanca, TFalhaEstacao::Impressora,
          TFalhaEstacao::Controlador, TFalhaEstacao::Diario})
        if (FFalhas.Ativa(f))
            e.dispositivos << FFalhas.Descricao(f);
    // the last-box panel's row: the grid's newest
    if (FUltimaCaixa.resultado != TPainelUltimaCaixa::Nenhuma && FMainTable->rowCount() > 0) {
        e.ultimaCaixa = FMainTable->Valor(0, TModeloProducaoAutomatica::Registro).toDateTime();
        e.resultado = FUltimaCaixa.resultado == TPainelUltimaCaixa::Aceita ? QStringLiteral("aceita")
                                                                           : QStringLiteral("recusada");
        // as the panel reads: "ACEITA  Caixa 12" or "RECUSADA  ERROR_...", then its detail
        e.textoUltimaCaixa = FUltimaCaixa.detalhe.isEmpty() ? FUltimaCaixa.titulo
                                                             : FUltimaCaixa.titulo + QStringLiteral(" - ") + FUltimaCaixa.detalhe;
    }
    return e;
}

void TF_ProducaoAutomatizada::PublicaEstado(bool batimento)
{
    if (!FPublicacao) {
        // the workstation is known once the screen was shown
        if (FPublicacaoRecusada || NomeEstacaoTela().isEmpty())
            return;
        try {
            FPublicacao = std::make_unique<TPublicacaoEstado>(ArquivoEstado(NomeEstacaoTela(), true));
        } catch (const std::exception &e) {
            FPublicacaoRecusada = true;
            qCWarning(lcProducao, "estado da estação não publicado: %s", e.what());
            return;
        }
        FTimerEstado = new QTimer(this);
        connect(FTimerEstado, &QTimer::timeout, this, [this] { PublicaEstado(true); });
        FTimerEstado->start(TPublicacaoEstado::kIntervaloMs);
    }
    FPublicacao->Publica(EstadoPublicado(), batimento);
}

} // namespace tavro
