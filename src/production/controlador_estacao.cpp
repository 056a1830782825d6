#include "production/controlador_estacao.h"

#include "db/connection_state.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "peripherals/advertencia.h"
#include "peripherals/log.h"
#include "peripherals/portas.h"
#include "gravacao/gravador_linha.h"
#include "production/diario_codigos.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"
#include "production/thread_leitura.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

namespace tavro {

using production::lcProducao;

namespace {

// The reservations' class of advisory locks ("TAVR"), so that no other use of advisory locks in
// the plant's database meets them.
constexpr qint32 kClasseReserva = 0x54415652;
const QString kSqlReservaEstacao = QStringLiteral(
    "SELECT pg_try_advisory_lock(:classe, hashtext(upper(trim(:nome_estacao)))) AS reservada");
const QString kSqlLiberaEstacao = QStringLiteral(
    "SELECT pg_advisory_unlock(:classe, hashtext(upper(trim(:nome_estacao)))) AS liberada");

} // namespace

QString TControladorEstacao::NomeEstado(Estado estado)
{
    switch (estado) {
    case Estado::Executando:
        return kEstadoExecutando;
    case Estado::Falhou:
        return kEstadoFalhou;
    case Estado::Parado:
        break;
    }
    return kEstadoParado;
}

TControladorEstacao::TControladorEstacao(std::shared_ptr<TCamposRecebidos> campos, TObtemContexto contexto,
                                         QObject *parent)
    : QObject(parent)
    , FCampos(std::move(campos))
    , FContexto(std::move(contexto))
    , FTimerReciclagem(new QTimer(this))
    , FPortas(new TPortasEstacao(FCampos, this))
{
    connect(FPortas, &TPortasEstacao::Monitoragem, this, &TControladorEstacao::Monitoragem);
    FTimerReciclagem->setObjectName(QStringLiteral("TimerThread"));
    FTimerReciclagem->setInterval(kIntervaloReciclagemMs);
}

TControladorEstacao::~TControladorEstacao()
{
    // the recording outlives this object with the shared fields: its fault finds no one now
    if (const auto gravador = FCampos->Gravador())
        gravador->AoFalhar(nullptr);
    // The threads hold nothing of the screen; still, they are told to stop, and given a bounded
    // time to end, so none is left running into the program's exit.
    for (const QPointer<TThreadLeitura> &thread : std::as_const(FThreadsVivas)) {
        if (!thread)
            continue;
        if (!thread->Iniciada()) {
            delete thread.data();
            continue;
        }
        InterrompeThread(thread);
    }
    FCampos->Acorda();
    for (const QPointer<TThreadLeitura> &thread : std::as_const(FThreadsVivas))
        if (thread && thread->isRunning() && !thread->wait(QDeadlineTimer(kEsperaFimThreadMs)))
            qCWarning(lcProducao, "estação liberada com a leitura ainda em execução");
    LiberaEstacao();
}

TThreadLeitura *TControladorEstacao::ThreadLeitura() const
{
    return FThreadLeitura.data();
}

int TControladorEstacao::ThreadsAtivas() const
{
    int vivas = 0;
    for (const QPointer<TThreadLeitura> &thread : FThreadsVivas)
        vivas += thread ? 1 : 0;
    return vivas;
}

void TControladorEstacao::Inicia(const QString &nomeEstacao, bool reinicia)
{
    if (Executando())
        return;
    AbreDiario(nomeEstacao);
    AbreGravacao(nomeEstacao);
    ReservaEstacao(nomeEstacao);
    TThreadLeitura *thread = nullptr;
    try {
        const TContextoCiclo contexto = FContexto();
        // the set-up's records (the ports) already carry the line
        if (const auto gravador = FCampos->Gravador())
            gravador->DefineLinha(contexto.linha.Inteiro(QStringLiteral("id_linha_producao")));
        thread = new TThreadLeitura(contexto, *this);
    } catch (...) {
        LiberaEstacao();
        throw;
    }
    FThreadLeitura = thread;
    FThreadsVivas << thread;
    FCampos->Registra(gravacao::kCiclo, 0, QStringLiteral("inicio"));
    FEncerrado = false;
    try {
        FCampos->DefineErroThread(false);
        FCampos->DefineReiniciaThread(reinicia);
        ControlaProcesso(1);
    } catch (...) {
        // a thread that never started would never end: it goes, and the station stays stopped
        if (!thread->Iniciada()) {
            FThreadsVivas.removeAll(thread);
            FThreadLeitura = nullptr;
            delete thread;
        }
        ControlaProcesso(0);
        throw;
    }
}

void TControladorEstacao::Para()
{
    FCampos->DefineReiniciaThread(false);
    ControlaProcesso(0);
}

void TControladorEstacao::Recicla(const QString &nomeEstacao, bool reinicia)
{
    qCInfo(lcProducao, "reciclagem da leitura");
    FReciclando = true;
    const auto fim = qScopeGuard([this] { FReciclando = false; });
    Para();
    Inicia(nomeEstacao, reinicia);
}

void TControladorEstacao::Encerra()
{
    FEncerrado = true;
    FTimerReciclagem->stop();
    if (TThreadLeitura *thread = FThreadLeitura.data()) {
        InterrompeThread(thread);
        FThreadLeitura = nullptr;
    }
    LiberaEstacao();
}

void TControladorEstacao::ControlaProcesso(int estado)
{
    if (estado == 1) {
        DefineEstado(Estado::Executando);
        DefineStatus(kStatusIniciando);
        emit CicloMudou(true);
        FTimerReciclagem->start(kIntervaloReciclagemMs);
        // Only a thread that has not started yet is prepared and started: the item of a
        // running one is its own.
        if (TThreadLeitura *thread = FThreadLeitura.data(); thread && !thread->Iniciada()) {
            thread->LimparDadosItem();
            const QVariant rendimento = ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
            thread->Item().utiliza_rendimento = rendimento.isNull() ? QVariant(0) : rendimento;
            thread->Item().idioma = 0;
            thread->Inicia();
        }
        return;
    }

    DefineEstado(FCampos->ErroThread() ? Estado::Falhou : Estado::Parado);
    DefineStatus(kStatusParado);
    emit CicloMudou(false);
    FTimerReciclagem->stop();
    // Codes the reader delivered that no cycle took: a later start would weigh whatever is on the
    // scale then, so they leave the queue, each named in the log; the journal keeps them open and
    // the next start refuses them as not handled. A recycle keeps them queued for its new thread.
    if (!FReciclando) {
        DescartaCodigosPendentes();
        LiberaEstacao();
    }
    FechaPorta(FPortas->ClientAutomatizacao());
    // The PLC's write tag of "Asuan" lines is reset by the PLC link.
    if (TThreadLeitura *thread = FThreadLeitura.data())
        InterrompeThread(thread);
}

void TControladorEstacao::DefineEstado(Estado estado)
{
    if (estado == FEstado)
        return;
    FEstado = estado;
    emit EstadoMudou(estado);
}

void TControladorEstacao::InterrompeThread(TThreadLeitura *thread)
{
    if (thread->isInterruptionRequested())
        return;
    thread->DesconectarThread();
    thread->requestInterruption();
    FCampos->Acorda();
}

void TControladorEstacao::DescartaCodigosPendentes()
{
    QString codigo;
    quint64 seq = 0;
    while (FCampos->TomaCodigo(codigo, &seq)) {
        // left open in the journal: the next start refuses it as not handled
        FCampos->LiberaCodigo(seq);
        const QString texto = peripherals::textoParaRegistro(codigo);
        qCWarning(lcProducao, "código %s não tratado: a estação parou antes de pesá-lo", qUtf8Printable(texto));
        emit Monitoragem(QStringLiteral("Código %1 não tratado: a estação parou antes de pesá-lo").arg(texto));
    }
}

void TControladorEstacao::AbreDiario(const QString &nomeEstacao)
{
    if (FCampos->Diario())
        return;
    try {
        FCampos->DefineDiario(std::make_shared<TDiarioCodigos>(TDiarioCodigos::ArquivoEstacao(nomeEstacao)));
    } catch (const std::exception &e) {
        // without it a power cut would forget the boxes in hand: the line does not start
        const QString texto =
            QStringLiteral("A estação não pode guardar os códigos recebidos: %1").arg(QString::fromUtf8(e.what()));
        qCCritical(lcProducao, "%s", qUtf8Printable(texto));
        ExibeAdvertencia(texto);
        throw TCriacaoAbortada(texto);
    }
}

void TControladorEstacao::AbreGravacao(const QString &nomeEstacao)
{
    const gravacao::TConfiguracaoGravacao configuracao = gravacao::Configuracao();
    if (!configuracao.ativa)
        return;
    // a recording that stopped on its disk is tried again at each start; one that records is kept
    if (const auto atual = FCampos->Gravador(); atual && atual->Falha().isEmpty())
        return;
    try {
        const QString pasta = gravacao::TGravadorLinha::PastaConfigurada(configuracao);
        auto gravador = std::make_shared<gravacao::TGravadorLinha>(pasta, nomeEstacao, configuracao.dias);
        QPointer<TControladorEstacao> controlador(this);
        // on the writer's thread: handed to this one queued (the recorder holds the call while
        // its owner drops the callback, so `this` is alive when it is queued)
        gravador->AoFalhar([this, controlador](const QString &falha) {
            QMetaObject::invokeMethod(
                this, [controlador, falha] {
                    if (controlador)
                        controlador->DefineFalha(TFalhaEstacao::Gravacao, true, falha);
                },
                Qt::QueuedConnection);
        });
        FCampos->DefineGravador(std::move(gravador));
        DefineFalha(TFalhaEstacao::Gravacao, false);
        qCInfo(lcProducao, "gravação da linha em %s",
               qUtf8Printable(gravacao::TGravadorLinha::ArquivoDoDia(pasta, nomeEstacao, QDate::currentDate())));
    } catch (const std::exception &e) {
        // the recording only witnesses the line: the line starts without it
        qCCritical(lcProducao, "gravação da linha não iniciada (a linha continua): %s", e.what());
        DefineFalha(TFalhaEstacao::Gravacao, true, QString::fromUtf8(e.what()));
    }
}

void TControladorEstacao::ReservaEstacao(const QString &nomeEstacao)
{
    if (!FEstacaoReservada.isEmpty())
        return; // a recycle keeps it
    bool reservada = false;
    try {
        db::Query q;
        q.prepare(kSqlReservaEstacao);
        q.bind(QStringLiteral("classe"), kClasseReserva);
        q.bind(QStringLiteral("nome_estacao"), nomeEstacao);
        q.exec();
        reservada = q.next() && q.value(0).toBool();
    } catch (const db::DatabaseError &e) {
        if (!db::connectionLost(e))
            throw;
        // the cycle waits for the database itself; the name is checked at the next start
        qCWarning(lcProducao, "reserva da estação %s não verificada: %s", qUtf8Printable(nomeEstacao),
                  qUtf8Printable(e.message()));
        return;
    }
    if (!reservada) {
        const QString texto =
            QStringLiteral("A estação %1 já está em execução em outro computador ligado a este banco de dados: "
                           "o ciclo não foi iniciado. Verifique o nome da estação (ClientName) deste computador.")
                .arg(nomeEstacao);
        qCCritical(lcProducao, "%s", qUtf8Printable(texto));
        ExibeAdvertencia(texto);
        throw TCriacaoAbortada(texto);
    }
    FEstacaoReservada = nomeEstacao;
}

void TControladorEstacao::LiberaEstacao()
{
    if (FEstacaoReservada.isEmpty())
        return;
    const QString nome = std::exchange(FEstacaoReservada, QString());
    try {
        db::Query q;
        q.prepare(kSqlLiberaEstacao);
        q.bind(QStringLiteral("classe"), kClasseReserva);
        q.bind(QStringLiteral("nome_estacao"), nome);
        q.exec();
    } catch (const std::exception &e) {
        // a session that is gone holds nothing any more
        qCInfo(lcProducao, "reserva da estação %s: %s", qUtf8Printable(nome), e.what());
    }
}

void TControladorEstacao::ThreadTerminou(TThreadLeitura *thread)
{
    FThreadsVivas.removeAll(thread);
    FThreadsVivas.removeAll(nullptr);
    const auto fim = qScopeGuard([this] { emit ThreadEncerrada(); });
    // A thread recycled or left behind by a close ends on its own: the running one is another.
    if (thread != FThreadLeitura.data())
        return;
    FThreadLeitura = nullptr;
    FCampos->Registra(gravacao::kCiclo, 0, QStringLiteral("fim"));
    DefineStatus(kStatusParado);
    if (FCampos->ErroThread())
        ControlaProcesso(0);
    const QString erro = thread->ErroFatal();
    if (!erro.isEmpty()) {
        ControlaProcesso(0);
        thread->Perifericos().pesagemAtiva = false;
        thread->Perifericos().FechaLinks();
        FPortas->FechaModelos();
        DefineStatus(kPrefixoErro + erro);
        emit ErroFatal(erro);
    }
    if (FCampos->ErroThread() || !erro.isEmpty())
        DefineEstado(Estado::Falhou);
    if (FCampos->ReiniciaThread() && !FEncerrado) {
        qCInfo(lcProducao, "ciclo terminado por erro: reinício automático em %d ms", kPausaReinicioMs);
        QTimer::singleShot(kPausaReinicioMs, this, [this] {
            if (!FEncerrado && !Executando())
                emit ReinicioPedido();
        });
    }
}

void TControladorEstacao::DefineStatus(const QString &texto)
{
    // said again even when unchanged: whoever shows it may have shown something else meanwhile
    FStatus = texto;
    emit StatusMudou(texto);
}

void TControladorEstacao::DefineFalha(TFalhaEstacao falha, bool ativa, const QString &detalhe)
{
    emit FalhaMudou(falha, ativa, detalhe);
}

void TControladorEstacao::AtualizaGrade(const std::optional<TLimitesPeso> &limites)
{
    emit GradeAtualizada(limites);
}

void TControladorEstacao::ConcluiCaixa(const TCaixaTratada &caixa, const std::optional<TLimitesPeso> &limites)
{
    ++FCaixasTratadas;
    emit CaixaTratada(caixa, limites, FCaixasTratadas);
    emit GradeAtualizada(limites);
}

} // namespace tavro
