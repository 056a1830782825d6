#include "production/estacao_sem_tela.h"

#include "db/connection_state.h"
#include "db/database_error.h"
#include "production/contexto_ciclo.h"
#include "production/estado_estacao.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"
#include "rules/gravacao_lote_entrada.h"
#include "ui/log.h"

#include <QTimer>

#include <optional>

namespace tavro {

using production::lcProducao;

TEstacaoSemTela::TEstacaoSemTela(qint64 idLinha, const QString &nomeEstacao, QObject *parent)
    : QObject(parent)
    , FIdLinha(idLinha)
    , FNomeEstacao(nomeEstacao)
    , FNovaTentativa(new QTimer(this))
{
    auto campos = std::make_shared<TCamposRecebidos>();
    // a cycle that ends on an error is started again: nobody is there to do it
    campos->DefineReiniciaMarcado(true);
    FControlador = std::make_unique<TControladorEstacao>(campos, [this] {
        TContextoCiclo contexto = CarregaContextoCiclo(FIdLinha, FNomeEstacao, CadeiaItemEstacao());
        FDescricaoLinha = contexto.linha.Texto(QStringLiteral("descricao"));
        return contexto;
    });
    TControladorEstacao *c = FControlador.get();

    FNovaTentativa->setSingleShot(true);
    FNovaTentativa->setInterval(kPausaNovaTentativaMs);
    connect(FNovaTentativa, &QTimer::timeout, this, &TEstacaoSemTela::TentaIniciar);

    connect(c, &TControladorEstacao::StatusMudou, this,
            [](const QString &texto) { qCInfo(ui::lcOperador, "status: %s", qUtf8Printable(texto)); });
    connect(c, &TControladorEstacao::Monitoragem, this,
            [](const QString &texto) { qCInfo(ui::lcOperador, "monitor: %s", qUtf8Printable(texto)); });
    connect(c, &TControladorEstacao::FalhaMudou, this, [this](TFalhaEstacao falha, bool ativa, const QString &detalhe) {
        const bool mudou = FFalhas.Ativa(falha) != ativa;
        FFalhas.Define(falha, ativa, detalhe);
        if (!mudou)
            return; // said once per episode, as the banner shows it
        if (ativa)
            qCWarning(ui::lcOperador, "falha: %s", qUtf8Printable(FFalhas.Descricao(falha)));
        else
            qCInfo(ui::lcOperador, "falha resolvida: %s", qUtf8Printable(TFalhasEstacao::Texto(falha)));
        PublicaEstado();
    });
    connect(c, &TControladorEstacao::EstadoMudou, this, [this](TControladorEstacao::Estado estado) {
        // as a screen shows it: a failed cycle stays a fault until the next start, and the device
        // faults go with the links that a stop closed
        FFalhas.Define(TFalhaEstacao::CicloParado, estado == TControladorEstacao::Estado::Falhou);
        FFalhas.LimpaDispositivos();
        qCInfo(ui::lcOperador, "ciclo: %s", qUtf8Printable(TControladorEstacao::NomeEstado(estado)));
        PublicaEstado();
        // a failure the controller does not start again after (a journal that cannot write) is
        // retried here all the same: nobody will, and the start says again what still fails
        if (estado == TControladorEstacao::Estado::Falhou && !FEncerrando)
            FNovaTentativa->start();
    });
    connect(c, &TControladorEstacao::ErroFatal, this,
            [](const QString &texto) { qCCritical(ui::lcOperador, "ciclo terminado por erro: %s", qUtf8Printable(texto)); });
    connect(c, &TControladorEstacao::ReinicioPedido, this, &TEstacaoSemTela::TentaIniciar);
    connect(c, &TControladorEstacao::ThreadEncerrada, this, &TEstacaoSemTela::VerificaFim);
    connect(c->TimerReciclagem(), &QTimer::timeout, this, [this] {
        try {
            FControlador->Recicla(FNomeEstacao, true);
        } catch (const std::exception &e) {
            qCWarning(lcProducao, "reciclagem da leitura falhou: %s; nova tentativa em %d ms", e.what(),
                      kPausaNovaTentativaMs);
            FNovaTentativa->start();
        }
    });
}

TEstacaoSemTela::~TEstacaoSemTela()
{
    FEncerrando = true;
    std::optional<TEstadoEstacao> ultimo;
    if (FPublicacao) {
        ultimo = EstadoPublicado();
        ultimo->ciclo = TControladorEstacao::kEstadoParado;
    }
    // the controller tells its threads to stop and waits for them a bounded time
    FControlador.reset();
    if (ultimo)
        FPublicacao->Publica(*ultimo);
}

void TEstacaoSemTela::Inicia()
{
    QTimer::singleShot(0, this, &TEstacaoSemTela::TentaIniciar);
}

void TEstacaoSemTela::TentaIniciar()
{
    if (FEncerrando || FControlador->Executando())
        return;
    try {
        FControlador->Inicia(FNomeEstacao, true);
        qCInfo(lcProducao, "estação %s sem tela: ciclo iniciado na linha %lld", qUtf8Printable(FNomeEstacao),
               static_cast<long long>(FIdLinha));
        return;
    } catch (const TLinhaInvalida &e) {
        qCCritical(ui::lcOperador, "%s", e.what());
        FCodigo = 1;
        Encerra();
        return;
    } catch (const std::exception &e) {
        const auto *erroBanco = dynamic_cast<const db::DatabaseError *>(&e);
        const bool semBanco = erroBanco && db::connectionLost(*erroBanco);
        FFalhas.Define(TFalhaEstacao::BancoInacessivel, semBanco);
        qCWarning(ui::lcOperador, "ciclo não iniciado: %s; nova tentativa em %d s", e.what(),
                  kPausaNovaTentativaMs / 1000);
    }
    PublicaEstado();
    FNovaTentativa->start();
}

void TEstacaoSemTela::Encerra()
{
    if (FEncerrando)
        return VerificaFim();
    FEncerrando = true;
    FNovaTentativa->stop();
    FControlador->Encerra();
    PublicaEstado();
    VerificaFim();
}

void TEstacaoSemTela::VerificaFim()
{
    if (!FEncerrando || FEncerrada || FControlador->ThreadsAtivas() > 0)
        return;
    FEncerrada = true;
    // after the signal's handlers ran to their end: a receiver may free this object
    QTimer::singleShot(0, this, [this] { emit Encerrada(FCodigo); });
}

TEstadoEstacao TEstacaoSemTela::EstadoPublicado() const
{
    TEstadoEstacao e;
    e.estacao = FNomeEstacao;
    e.ciclo = TControladorEstacao::NomeEstado(FControlador->EstadoAtual());
    e.linha = FIdLinha;
    e.descricaoLinha = FDescricaoLinha;
    e.bancoAcessivel = !FFalhas.Ativa(TFalhaEstacao::BancoInacessivel);
    // the journal's disk too: a line stopped by it needs someone at the PC
    for (const TFalhaEstacao f :
         {TFalhaEstacao::CLP, TFalhaEstacao::Leitor, TFalhaEstacao::Balanca, TFalhaEstacao::Impressora,
          TFalhaEstacao::Controlador, TFalhaEstacao::Diario})
        if (FFalhas.Ativa(f))
            e.dispositivos << FFalhas.Descricao(f);
    return e;
}

void TEstacaoSemTela::PublicaEstado(bool batimento)
{
    if (!FPublicacao) {
        if (!FTimerEstado) {
            try {
                FPublicacao = std::make_unique<TPublicacaoEstado>(ArquivoEstado(FNomeEstacao, true));
            } catch (const std::exception &e) {
                qCWarning(lcProducao, "estado da estação não publicado: %s", e.what());
            }
            // made once, also when refused: the refusal is said once
            FTimerEstado = new QTimer(this);
            connect(FTimerEstado, &QTimer::timeout, this, [this] { PublicaEstado(true); });
            FTimerEstado->start(TPublicacaoEstado::kIntervaloMs);
        }
        if (!FPublicacao)
            return;
    }
    FPublicacao->Publica(EstadoPublicado(), batimento);
}

} // namespace tavro
