#include "production/recepcao_leitor.h"

#include "peripherals/log.h"
#include "production/campos_recebidos.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"

#include <QScopeGuard>


namespace tavro {

using production::lcProducao;

TRecepcaoLeitor::TRecepcaoLeitor(std::shared_ptr<TCamposRecebidos> campos,
                                 std::function<void(const QString &)> monitoragem)
    : FCampos(std::move(campos))
    , FMonitoragem(std::move(monitoragem))
{
}

void TRecepcaoLeitor::Recebe(const QString &pacote)
{
    // the packet as it came, under the number the journal gave its code (0: not queued)
    quint64 seq = 0;
    const auto grava = qScopeGuard([&] { FCampos->Registra(gravacao::kLeitor, seq, pacote); });
    const QString codigo = AparaTexto(pacote);
    FCampos->Grava(TCamposRecebidos::vRetornoComPortLeitor, codigo);
    if (codigo.isEmpty())
        return;
    // junk beyond a rate is dropped here (counted, and the count logged), so a flooding reader
    // neither writes a row per line without end nor fills the queue ahead of good codes
    if (!CodigoNoLeiaute(codigo) && !FLimiteRefugo.Permite()) {
        if (!FDescartandoRefugo) {
            FDescartandoRefugo = true;
            qCWarning(lcProducao, "leitor: mais de %d leituras inválidas por segundo: as seguintes são descartadas sem registro",
                      TLimiteRefugo::kPorSegundo);
        }
        return;
    }
    FDescartandoRefugo = false;
    if (const quint64 descartados = FLimiteRefugo.TomaDescartados(); descartados > 0) {
        qCWarning(lcProducao, "leitor: %llu leituras inválidas descartadas sem registro (mais de %d por segundo)",
                  static_cast<unsigned long long>(descartados), TLimiteRefugo::kPorSegundo);
        if (FMonitoragem)
            FMonitoragem(QStringLiteral("Leitor: %1 leituras inválidas descartadas sem registro").arg(descartados));
    }
    // every code waits for its turn: one read while a box is being handled is not lost
    if (!FCampos->EnfileiraCodigo(codigo, &seq))
        if (const auto diario = FCampos->Diario(); diario && !diario->Falha().isEmpty())
            // named here too: the program may end before the cycle writes its refusal
            qCCritical(lcProducao, "leitor: código %s não guardado no diário de códigos (%s): será recusado",
                       qUtf8Printable(peripherals::textoParaRegistro(codigo)), qUtf8Printable(diario->Falha()));
}

} // namespace tavro
