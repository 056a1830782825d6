#include "production/ciclo_leitura.h"

#include "db/connection_registry.h"
#include "db/database_error.h"
#include "peripherals/log.h"
#include "production/log.h"
#include "production/thread_leitura.h"
#include "rules/estado_item.h"

namespace tavro {

using production::lcProducao;

namespace {

const QString kCodigoPreEtiquetaInexistente = QStringLiteral("ERROR_0004");

std::optional<qint64> seAcimaDeZero(double valor)
{
    return valor > 0 ? std::optional<qint64>(qRound64(valor)) : std::nullopt;
}

} // namespace

TCicloLeitura::TCicloLeitura(TThreadLeitura &thread)
    : FThread(thread)
    , FItem(thread.Item())
{
}

TRegistroProducaoAutomatica TCicloLeitura::RegistroCaudaErro(const TEstadoItem &item)
{
    TRegistroProducaoAutomatica r;
    if (item.vLinhaProducao != 0)
        r.id_linha_producao = item.vLinhaProducao;
    if (!item.FNumeroCaixa.isEmpty() && !item.vERRO.startsWith(kCodigoPreEtiquetaInexistente))
        r.id_pre_etiqueta = InteiroOuVazio(item.FNumeroCaixa);
    r.id_lote_entrada = seAcimaDeZero(item.vIdLoteEntrada);
    r.data_producao = DataOuVazia(item.data_producao);
    r.string_plc = item.FRetorno;
    r.mensagem_erro = item.vERRO;
    if (!item.numero_op.isEmpty())
        r.id_tabela_pcp = InteiroOuVazio(item.numero_op);
    return r;
}

TRegistroProducaoAutomatica TCicloLeitura::RegistroErroInesperado(const TEstadoItem &item)
{
    TRegistroProducaoAutomatica r;
    r.id_linha_producao = item.vLinhaProducao;
    if (!item.FNumeroCaixa.isEmpty())
        r.id_pre_etiqueta = InteiroOuVazio(item.FNumeroCaixa);
    r.id_lote_entrada = seAcimaDeZero(item.vIdLoteEntrada);
    r.data_producao = DataOuVazia(item.data_producao);
    r.string_plc = item.FRetorno;
    r.mensagem_erro = item.vERRO;
    return r;
}

void TCicloLeitura::Execute()
{
    // 1-2.
    FThread.Monitoragem(QStringLiteral("Inicio do Execute "));
    FThread.Aguardando();

    try {
        // 3-8.
        try {
            while (!FThread.PararSolicitado()) {
                FThread.LimparDadosItem();
                FItem.FRetorno = FThread.Perifericos().LeituraPreEtiquetaPeso();
                if (!FItem.FRetorno.isEmpty())
                    ProcessaItem();
                if (!FItem.vERRO.isEmpty())
                    CaudaErro();
            }
        } catch (const std::exception &e) {
            // 9.
            ErroInesperado(QString::fromUtf8(e.what()));
        } catch (...) {
            ErroInesperado(QStringLiteral("Erro desconhecido"));
        }
    } catch (...) {
        Limpeza();
        throw;
    }
    // 10.
    Limpeza();
}

void TCicloLeitura::ProcessaItem()
{
    // 7.1
    FThread.Sincronizar();
    // 7.2
    const QString passo = FThread.Cadeia().Executa(FItem, FThread);
    if (!FItem.vERRO.isEmpty()) {
        qCInfo(lcProducao, "item %s recusado em \"%s\": %s", qUtf8Printable(peripherals::textoParaRegistro(FItem.FRetorno)),
               qUtf8Printable(passo), qUtf8Printable(peripherals::textoParaRegistro(FItem.vERRO, 120)));
        return;
    }
    if (FItem.vIdLoteEntrada > 0)
        FThread.Perifericos().RespondeControlador(kRespostaTransacaoOk);
    else
        qCInfo(lcProducao, "item %s: aceito, sem etapa que o grave",
               qUtf8Printable(peripherals::textoParaRegistro(FItem.FRetorno)));
    FThread.Aguardando();
    FThread.ExecutaBotaoAtualizar();
}

void TCicloLeitura::CaudaErro()
{
    // 8.1-8.2
    const qint64 id = ProximoIdProducaoAutomatica();
    InsereProducaoAutomatica(id, RegistroCaudaErro(FItem));
    qCInfo(lcProducao, "linha %lld: registro %lld: %s", static_cast<long long>(FItem.vLinhaProducao),
           static_cast<long long>(id), qUtf8Printable(peripherals::textoParaRegistro(FItem.vERRO, 120)));
    // 8.3
    if (FItem.vImprimiEtiquetaErro == 1)
        FThread.Cadeia().ImprimeEtiquetaErro(QString::number(id), FItem.idioma_padrao, FItem, FThread);
    // 8.4
    FThread.Perifericos().RespondeControlador(kPrefixoRespostaErro + FItem.vERRO);
    // 8.5
    FThread.Aguardando();
    FThread.ExecutaBotaoAtualizar();
}

void TCicloLeitura::ErroInesperado(const QString &erro)
{
    qCCritical(lcProducao, "linha %lld: erro inesperado, o ciclo termina: %s",
               static_cast<long long>(FItem.vLinhaProducao), qUtf8Printable(erro));
    // 9.1
    TCamposRecebidos &campos = FThread.Campos();
    campos.DefineErroThread(true);
    campos.DefineReiniciaThread(campos.ReiniciaMarcado());

    // 9.2
    const TRegistroProducaoAutomatica registro = RegistroErroInesperado(FItem);
    try {
        GravaProducaoAutomatica(registro);
    } catch (const db::DatabaseError &falha) {
        // The thread's connection may be what failed (the server dropped it): a new one,
        // opened with the session steps, still gets the row into the log.
        qCWarning(lcProducao, "registro do erro inesperado refeito em nova conexão: %s", falha.what());
        db::ConnectionRegistry::releaseThreadConnections();
        GravaProducaoAutomatica(registro);
    }

    // 9.3
    FThread.ExecutaBotaoAtualizar();
}

void TCicloLeitura::Limpeza()
{
    FThread.Perifericos().pesagemAtiva = false;
    TPerifericosLeitura *perifericos = &FThread.Perifericos();
    FThread.NaInterface([perifericos] { perifericos->FechaLinks(); });
    FThread.DesvincularComponentes();
    if (!FThread.isInterruptionRequested())
        FThread.requestInterruption();
}

} // namespace tavro
