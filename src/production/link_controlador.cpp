/*
 * Carries a line controller's TCP messages from sockets on the UI thread to the reading thread,
 * and the replies back. Recebe reads a bounded amount, has it cut into messages, enters them in
 * the journal and queues them; MensagemControlador takes them out on the reading thread, where
 * LeituraTorfresma or LeituraAplipack makes an item of them. The threads meet in the queue,
 * guarded by its mutex, and in the shared received fields, whose write wakes the reader. Messages
 * must therefore be queued before the field is written, and replies are posted to the UI thread,
 * which owns the sockets.
 */
#include "production/link_controlador.h"

#include "db/query.h"
#include "peripherals/advertencia.h"
#include "peripherals/log.h"
#include "peripherals/portas.h"
#include "production/aquisicao.h"
#include "production/ciclo_leitura.h"
#include "production/log.h"
#include "production/mensagem_controlador.h"
#include "production/perifericos_leitura.h"
#include "production/controlador_estacao.h"
#include "production/thread_leitura.h"
#include "rules/codigos_erro.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tavro {

using production::lcProducao;
using namespace std::chrono_literals;

namespace {

constexpr auto kPausaEsperaMensagem = 25ms;
constexpr int kEsperaReaberturaMs = 250;
constexpr int kEsperaServidorMs = 300;

// RespondeControlador compares the item's vEsteira with this text exactly, case included, to
// decide whether a reply is sent.
const QString kEsteiraTorfresma = QStringLiteral("Torfresma");

// The pre-label of an "Aplipack" message, by its alphanumeric code. Should a code name more than
// one pre-label, the newest is the box on the line.
const QString kSqlPreEtiquetaAlfa = QStringLiteral(
    " select pe.id_pre_etiqueta\n"
    "      , pe.id_linha_producao\n"
    "      , pe.amostra\n"
    "      , pe.data_coleta_amostra\n"
    "   from tavro_pcp.pre_Etiqueta pe\n"
    "  where pe.id_alfa = :vIdAlfanumerico\n"
    "  order by pe.id_pre_etiqueta desc\n"
    "  limit 1");

qint64 relogioMs()
{
    // The clock starts at the first call. Initialising a local static is thread safe in C++, so
    // the UI thread and the reading thread can both call this and share one time base. The value
    // has no meaning as a time of day; it serves for differences.
    static QElapsedTimer relogio = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return relogio.elapsed();
}

QString enderecoPeer(const QTcpSocket &socket)
{
    return QStringLiteral("%1:%2").arg(socket.peerAddress().toString()).arg(socket.peerPort());
}

// The link's lines for the station's diagnostic log (UI thread, as the link).
std::function<void(const QString &)> MonitoragemControlador(TControladorEstacao *controlador)
{
    // The QPointer becomes null when the controller object is destroyed, so a link that outlives
    // it drops the line instead of calling a dead object. A null `controlador` works the same way,
    // so callers need not check.
    return [controlador = QPointer<TControladorEstacao>(controlador)](const QString &texto) {
        if (controlador)
            controlador->RegistraMonitoragem(texto);
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Queue
// ---------------------------------------------------------------------------------------------

bool TFilaMensagens::Enfileira(TMensagemRecebida mensagem)
{
    std::lock_guard trava(FMutex);
    // A full queue refuses the newcomer and keeps what is already waiting, so the boxes in it stay
    // in order of arrival. The refusal is counted here and logged later by the reading thread.
    if (static_cast<int>(FMensagens.size()) >= kLimite) {
        ++FDescartadas;
        return false;
    }
    FMensagens.push_back(std::move(mensagem));
    return true;
}

bool TFilaMensagens::Toma(TMensagemRecebida &mensagem)
{
    // Does not wait: an empty queue gives false at once and leaves `mensagem` as it was. The
    // waiting is done in MensagemControlador, outside this lock.
    std::lock_guard trava(FMutex);
    if (FMensagens.empty())
        return false;
    mensagem = std::move(FMensagens.front());
    FMensagens.pop_front();
    return true;
}

int TFilaMensagens::Pendentes() const
{
    std::lock_guard trava(FMutex);
    return static_cast<int>(FMensagens.size());
}

quint64 TFilaMensagens::TomaDescartadas()
{
    std::lock_guard trava(FMutex);
    // Reads and zeroes the count under one lock, so a message dropped at the same moment falls
    // into the next interval's count instead of getting lost.
    return std::exchange(FDescartadas, 0);
}

bool TResumoRegistro::Conta()
{
    // True tells the caller to log this event in full; the following ones are just counted. Five
    // refusals in one interval give one full line here and a 4 from Fecha.
    if (!FAtivo) {
        FAtivo = true;
        return true;
    }
    ++FContados;
    return false;
}

quint64 TResumoRegistro::Fecha()
{
    const quint64 n = std::exchange(FContados, 0);
    // An interval that counted something leaves the summary active, so a continuing flood yields
    // one line per interval. After an interval with nothing counted it goes inactive, and the next
    // event is logged in full again.
    if (n == 0)
        FAtivo = false;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Link (UI thread)
// ---------------------------------------------------------------------------------------------

TLinkControlador::TLinkControlador(std::shared_ptr<TCamposRecebidos> campos, TCamposRecebidos::Campo campo, bool apara,
                                   peripherals::TLeiauteMensagem leiaute, QObject *parent)
    : QObject(parent)
    , FCampos(std::move(campos))
    , FCampo(campo)
    , FApara(apara)
    , FLeiaute(leiaute)
    , FFila(std::make_shared<TFilaMensagens>())
{
    FIntervaloRegistro.setInterval(kIntervaloRegistroMs);
    connect(&FIntervaloRegistro, &QTimer::timeout, this, &TLinkControlador::FechaIntervalo);
}

TLinkControlador::~TLinkControlador()
{
    // Frees the records of the sockets that are still alive. A socket destroyed earlier had its
    // record taken off the list and freed by the handler set in Adota, so no record is freed
    // twice.
    qDeleteAll(FConexoes);
}

void TLinkControlador::Log(const QString &texto)
{
    qCInfo(lcProducao, "controlador da linha: %s", qUtf8Printable(texto));
    if (Monitoragem)
        Monitoragem(texto);
}

QList<QHostAddress> TLinkControlador::EnderecosControlador(const QString &host, QString *erro)
{
    const QString nome = host.trimmed();
    // A literal address needs no look-up. A name goes through QHostInfo::fromName, which blocks
    // the calling thread until the resolver answers, and may yield several addresses; they are all
    // returned. On failure the list is empty and `erro`, when given, holds the reason.
    if (QHostAddress endereco; endereco.setAddress(nome))
        return {endereco};
    const QHostInfo info = QHostInfo::fromName(nome);
    if (info.addresses().isEmpty() && erro)
        *erro = info.errorString();
    return info.addresses();
}

bool TLinkControlador::PeerPermitido(const QHostAddress &peer, const QList<QHostAddress> &permitidos)
{
    // An IPv4 peer can be reported in its IPv4-mapped IPv6 form; the tolerant comparison still
    // matches it with the plain IPv4 address. An empty list matches nobody here, so the caller
    // must test for emptiness first when it means "no restriction".
    for (const QHostAddress &permitido : permitidos)
        if (peer.isEqual(permitido, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void TLinkControlador::EscutaServidor(QTcpServer *servidor, const QList<QHostAddress> &permitidos)
{
    connect(servidor, &QTcpServer::newConnection, this, [this, servidor, permitidos] {
        // One newConnection signal may stand for several waiting sockets, so the loop takes them
        // until none is left.
        while (servidor->hasPendingConnections()) {
            QTcpSocket *cliente = servidor->nextPendingConnection();
            // The address is checked before the limit, so a foreign peer is reported as foreign
            // and not counted among the refusals at the limit. An empty `permitidos` admits any
            // peer.
            if (!permitidos.isEmpty() && !PeerPermitido(cliente->peerAddress(), permitidos)) {
                if (FRecusados.Conta()) {
                    qCWarning(lcProducao, "conexão de %s recusada: não é o controlador da linha",
                              qUtf8Printable(enderecoPeer(*cliente)));
                    Log(QStringLiteral("Conexão recusada de %1: não é o controlador da linha").arg(enderecoPeer(*cliente)));
                }
                Resume(FRecusados);
                // A refused socket is still a child of the server and would stay in memory until
                // the server goes, hence the explicit deletion.
                cliente->abort();
                cliente->deleteLater();
                continue;
            }
            // The new socket is not adopted yet, so the count covers the earlier ones: with
            // kMaxConexoes already connected, this one would be one too many.
            if (ConexoesAtivas() >= kMaxConexoes) {
                // a peer opening connections without end: the ones in use stay, the new are refused
                if (!FNoLimite) {
                    FNoLimite = true;
                    qCWarning(lcProducao, "conexão de %s recusada: limite de %d conexões do controlador",
                              qUtf8Printable(enderecoPeer(*cliente)), kMaxConexoes);
                    Log(QStringLiteral("Conexão recusada de %1: limite de %2 conexões do controlador "
                                       "(as próximas recusas são contadas)")
                            .arg(enderecoPeer(*cliente))
                            .arg(kMaxConexoes));
                }
                // The first refusal is counted as well, so the total that SaiDoLimite logs
                // includes the one already reported in full.
                ++FRecusadasNoLimite;
                cliente->abort();
                cliente->deleteLater();
                continue;
            }
            Log(QStringLiteral("Controlador conectado: %1").arg(enderecoPeer(*cliente)));
            // An accepted socket deletes itself after it disconnects, and its destruction frees
            // the record made by Adota. The deletion is deferred to the event loop, so the other
            // disconnected handlers can still use the socket. A socket passed through LeCliente
            // gets no such connection and stays with its owner.
            connect(cliente, &QAbstractSocket::disconnected, cliente, &QObject::deleteLater);
            Adota(cliente);
        }
    });
}

void TLinkControlador::LeCliente(QTcpSocket *cliente)
{
    Adota(cliente);
}

void TLinkControlador::Adota(QTcpSocket *socket)
{
    // The id comes from a running counter and is not reused by a later connection, so a reply
    // meant for a closed connection is not mistaken for one to its successor.
    auto *conexao = new TConexao{FProximoId++, socket, peripherals::TMontadorMensagens(FLeiaute)};
    // Qt's buffer holds one read: what the station does not take stays with TCP, which slows the peer
    socket->setReadBufferSize(kBytesPorLeitura);
    // Being a child of the socket, the timer goes away with it and cannot call Recebe later on a
    // freed record.
    conexao->proximaLeitura = new QTimer(socket);
    conexao->proximaLeitura->setSingleShot(true);
    FConexoes << conexao;
    connect(socket, &QTcpSocket::readyRead, this, [this, conexao] { Recebe(*conexao); });
    connect(conexao->proximaLeitura, &QTimer::timeout, this, [this, conexao] { Recebe(*conexao); });
    // socket errors stop the delivery of text, nothing more: no dialog
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError erro) {
        qCInfo(lcProducao, "controlador da linha: erro %d: %s", static_cast<int>(erro), qUtf8Printable(socket->errorString()));
    });
    // Sockets from nextPendingConnection have their QTcpServer as parent, which tells an accepted
    // connection from a client socket. Only accepted ones get the disconnect line in the log.
    const bool servidor = qobject_cast<QTcpServer *>(socket->parent()) != nullptr;
    // The record leaves the list first, because SaiDoLimite and AvisaConexoes count the
    // connections again and must not look at the socket that is being destroyed.
    connect(socket, &QObject::destroyed, this, [this, conexao] {
        FConexoes.removeOne(conexao);
        delete conexao;
        SaiDoLimite();
        AvisaConexoes();
    });
    connect(socket, &QAbstractSocket::connected, this, &TLinkControlador::AvisaConexoes);
    connect(socket, &QAbstractSocket::disconnected, this, &TLinkControlador::AvisaConexoes);
    // An accepted socket is already connected and will not emit connected again, so the count is
    // reported here. ConexoesMudaram must be set before a socket is adopted to receive this first
    // report.
    AvisaConexoes();
    if (servidor) {
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            Log(QStringLiteral("Controlador desconectado: %1").arg(enderecoPeer(*socket)));
            SaiDoLimite();
        });
    }
}

void TLinkControlador::Recebe(TConexao &conexao)
{
    QTcpSocket *socket = conexao.socket;
    if (!socket)
        return;
    const qint64 agora = relogioMs();
    // Time during which the station itself held the peer back is added up and later subtracted
    // from the clock given to the assembler, so a half-received message does not age through a
    // pause the peer did not cause. Held from 5200 to 6000, retidoMs grows by 800 and the read at
    // 6000 is passed on as 5200.
    if (conexao.retidoDesde >= 0) {
        conexao.retidoMs += agora - conexao.retidoDesde;
        conexao.retidoDesde = -1;
    }
    // The byte count covers a window of one second that opens with the first read and opens anew
    // at the first read 1000 ms or more later. A negative start means no window yet.
    if (conexao.inicioJanela < 0 || agora - conexao.inicioJanela >= 1000) {
        conexao.inicioJanela = agora;
        conexao.bytesJanela = 0;
    }
    // The smaller of one read's limit and what the window still allows. With the window used up
    // the quota is 0 and nothing is read, so the bytes wait in the socket.
    const qint64 cota = qMin(kBytesPorLeitura, kBytesPorSegundo - conexao.bytesJanela);
    const QByteArray bytes = cota > 0 ? socket->read(cota) : QByteArray();
    conexao.bytesJanela += bytes.size();
    if (socket->bytesAvailable() > 0) {
        // the rest after the events already waiting (the screen goes on), or once the peer's second is over
        const bool retido = conexao.bytesJanela >= kBytesPorSegundo;
        if (retido)
            conexao.retidoDesde = agora;
        // Bytes already buffered may bring no further readyRead, so the timer has to call Recebe
        // again. A window opened at 5000 and used up at 5300 gives a 700 ms wait; with quota left
        // the delay is 0, which just lets the event loop take a turn. A timer already running is
        // not restarted.
        if (!conexao.proximaLeitura->isActive())
            conexao.proximaLeitura->start(retido ? static_cast<int>(qMax<qint64>(0, conexao.inicioJanela + 1000 - agora)) : 0);
    }
    if (bytes.isEmpty())
        return;
    const peripherals::TMontadorMensagens::TRecepcao r = conexao.montador.Recebe(bytes, agora - conexao.retidoMs);
    for (const QString &descartado : r.descartados) {
        if (FDescartados.Conta())
            Log(QStringLiteral("Texto incompleto descartado: %1").arg(peripherals::textoParaRegistro(descartado, 120)));
        Resume(FDescartados);
    }
    // a full queue counts what it drops; the reading thread logs the count. Each message goes to
    // the journal of codes in hand first; one the journal cannot take is not queued (the cycle
    // stops on the journal's fault).
    quint64 ultimoSeq = 0;
    for (const QString &mensagem : r.mensagens) {
        quint64 seq = 0;
        // The number from the journal travels with the message, so the reading thread can settle
        // that same record later. The connection's id goes along so that the reply can return to
        // where the message came from.
        if (FCampos->DiarioRecebido(QStringLiteral("controlador"), mensagem, &seq))
            FFila->Enfileira({mensagem, conexao.id, seq});
        else if (RespondeMensagens)
            Responde(kPrefixoRespostaErro + kMensagemCodigoNaoGuardado, conexao.id);
        // Keeps the last number that is not 0, so a message without one does not hide an earlier
        // message of the same read.
        ultimoSeq = seq ? seq : ultimoSeq;
    }
    // the field shows this read; writing it wakes the reading thread for what was queued
    const QString texto = QString::fromLatin1(bytes);
    // the read as it came, under the last message it completed (0: none)
    FCampos->Registra(gravacao::kControlador, ultimoSeq, texto);
    // This must stay after the queueing: the write wakes the reading thread, which then finds the
    // messages. Woken earlier, it could see an empty queue and go back to waiting. Trimming
    // affects the field alone; the queued messages keep their blanks.
    FCampos->Grava(FCampo, FApara ? AparaTexto(texto) : texto);
}

void TLinkControlador::Resume(TResumoRegistro &resumo)
{
    // A running timer is left alone; restarting it at every event would keep pushing the end of
    // the interval away during a flood.
    if (resumo.Ativo() && !FIntervaloRegistro.isActive())
        FIntervaloRegistro.start();
}

void TLinkControlador::FechaIntervalo()
{
    if (const quint64 n = FDescartados.Fecha(); n > 0) {
        qCWarning(lcProducao, "controlador da linha: mais %llu textos incompletos descartados",
                  static_cast<unsigned long long>(n));
        Log(QStringLiteral("Mais %1 textos incompletos descartados").arg(n));
    }
    if (const quint64 n = FRecusados.Fecha(); n > 0) {
        qCWarning(lcProducao, "controlador da linha: mais %llu conexões recusadas (não são o controlador da linha)",
                  static_cast<unsigned long long>(n));
        Log(QStringLiteral("Mais %1 conexões recusadas: não são o controlador da linha").arg(n));
    }
    // Fecha turns a summary inactive after a quiet interval, so the timer runs on for one such
    // interval after the last counted event and then stops until Resume starts it again.
    if (!FDescartados.Ativo() && !FRecusados.Ativo())
        FIntervaloRegistro.stop();
}

void TLinkControlador::SaiDoLimite()
{
    // Runs on a disconnect and again when the socket is destroyed; once FNoLimite is cleared the
    // second call does nothing. Clearing it also lets the next refusal at the limit be logged in
    // full.
    if (!FNoLimite || ConexoesAtivas() >= kMaxConexoes)
        return;
    FNoLimite = false;
    qCWarning(lcProducao, "controlador da linha: %llu conexões recusadas no limite de %d conexões",
              static_cast<unsigned long long>(FRecusadasNoLimite), kMaxConexoes);
    Log(QStringLiteral("%1 conexões recusadas no limite de %2 conexões").arg(FRecusadasNoLimite).arg(kMaxConexoes));
    FRecusadasNoLimite = 0;
}

int TLinkControlador::ConexoesAtivas() const
{
    int n = 0;
    // A client still connecting, or a closed socket awaiting its deletion, has a record but does
    // not count.
    for (const TConexao *c : FConexoes)
        if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void TLinkControlador::AvisaConexoes()
{
    if (ConexoesMudaram)
        ConexoesMudaram(ConexoesAtivas());
}

bool TLinkControlador::Responde(const QString &texto, quint64 conexao)
{
    QTcpSocket *destino = nullptr;
    for (const TConexao *c : std::as_const(FConexoes)) {
        if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // The message's own connection wins. If it is gone, the first connected one in the list is
        // used, as when a controller reconnected meanwhile: with 3 and 4 connected, a reply for 2
        // goes to 3.
        if (c->id == conexao) {
            destino = c->socket;
            break;
        }
        if (!destino)
            destino = c->socket;
    }
    // True means that the socket took the bytes, not that the controller received them. No
    // connected socket and a failed write both end in the warning below and false.
    if (destino && destino->write(texto.toLatin1()) >= 0) {
        destino->flush();
        qCInfo(lcProducao, "resposta ao controlador %s: %s", qUtf8Printable(enderecoPeer(*destino)),
               qUtf8Printable(peripherals::textoParaRegistro(texto, 120)));
        return true;
    }
    qCWarning(lcProducao, "resposta ao controlador perdida (nenhum controlador conectado): %s",
              qUtf8Printable(peripherals::textoParaRegistro(texto, 120)));
    if (Monitoragem)
        Monitoragem(QStringLiteral("Resposta não enviada, nenhum controlador conectado: ") + texto);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The reading thread's controller set-up (UI thread)
// ---------------------------------------------------------------------------------------------

void TPerifericosLeitura::ConfiguraAplipack()
{
    TControladorEstacao *controlador = FThread.Controlador();
    auto *cliente = new QTcpSocket(FPortas->ClientAutomatizacao());
    cliente->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    FComponentes << cliente;
    ssClientAutomatizacao = cliente;
    // The link is a child of the socket and is destroyed with it. The `true` trims what the field
    // shows, while the queue gets the message untrimmed, which LeituraAplipack needs because it
    // finds the fields by position.
    auto *link = new TLinkControlador(FThread.CamposCompartilhados(), TCamposRecebidos::vRetornossClientAutomatizacao,
                                      true, peripherals::TLeiauteMensagem::Fixo25, cliente);
    link->Monitoragem = MonitoragemControlador(controlador);
    // the banner shows the link down until the connection to the controller is up
    const QString controladorEm = FLinhaSetup.Texto(QStringLiteral("host_automatizacao")) + QLatin1Char(':')
                                  + QString::number(FLinhaSetup.Inteiro(QStringLiteral("port_automatizacao")));
    // Set before LeCliente, whose adoption of the socket reports the count at once; with 0
    // connected, that first report raises the fault.
    link->ConexoesMudaram = [this, controladorEm](int conectados) {
        FThread.Falha(TFalhaEstacao::Controlador, conectados == 0, controladorEm);
    };
    link->LeCliente(cliente);
    FLinkControlador = link;
    FFilaControlador = link->Fila();

    if (controlador) {
        controlador->LimpaMonitoragem();
        controlador->RegistraMonitoragem(QStringLiteral("Inicio Periferico "));
    }

    if (cliente->state() == QAbstractSocket::UnconnectedState) {
        link->Monitoragem(QStringLiteral("Client False"));
        const QString host = FLinhaSetup.Texto(QStringLiteral("host_automatizacao"));
        const int porta = static_cast<int>(FLinhaSetup.Inteiro(QStringLiteral("port_automatizacao")));
        try {
            cliente->abort();
            cliente->close();
            // Holds the UI thread for 250 ms between closing the socket and connecting again.
            QThread::msleep(kEsperaReaberturaMs);
            ConectaSocket(*cliente, host, porta);
        } catch (const std::exception &e) {
            // A failed connection is shown and the set-up goes on: the link and its queue are
            // already in place for the reading thread.
            ExibeAdvertencia(kFalhaAberturaLink + QString::fromUtf8(e.what()));
        }
    }
    VerificaConexaoSocket(cliente);
    link->AvisaConexoes();
}

void TPerifericosLeitura::ConfiguraTorfresma()
{
    auto *servidor = new QTcpServer(FPortas->ServerAutomatizacao());
    servidor->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    FComponentes << servidor;
    ssServerAutomatizacao = servidor;

    // Only the line's controller may deliver boxes and get replies, when the line names it.
    const QString host = FLinhaSetup.Texto(QStringLiteral("host_automatizacao")).trimmed();
    QList<QHostAddress> permitidos;
    if (!host.isEmpty()) {
        QString erro;
        permitidos = TLinkControlador::EnderecosControlador(host, &erro);
        // EscutaServidor takes an empty list as "any peer", so a configured name that cannot be
        // resolved must not leave the list empty.
        if (permitidos.isEmpty()) {
            // fails closed: a name that resolves to nothing lets no peer in
            permitidos << QHostAddress(QHostAddress::Null);
            qCWarning(lcProducao, "controlador %s não encontrado (%s): nenhuma conexão será aceita", qUtf8Printable(host),
                      qUtf8Printable(erro));
            MonitoragemControlador(FThread.Controlador())(
                QStringLiteral("Controlador %1 não encontrado: nenhuma conexão será aceita").arg(host));
        }
    }
    auto *link = new TLinkControlador(FThread.CamposCompartilhados(), TCamposRecebidos::vRetornossServerAutomatizacao,
                                      false, peripherals::TLeiauteMensagem::ItemCompleto, servidor);
    link->Monitoragem = MonitoragemControlador(FThread.Controlador());
    link->RespondeMensagens = true;
    // the banner shows the line without its controller until one connects
    const QString escuta = QStringLiteral("porta %1").arg(FLinhaSetup.Inteiro(QStringLiteral("port_automatizacao")));
    // Set before the final AvisaConexoes, which raises the fault if no controller has connected by
    // the end of the set-up.
    link->ConexoesMudaram = [this, escuta](int conectados) {
        FThread.Falha(TFalhaEstacao::Controlador, conectados == 0, escuta);
    };
    // Connected before the server listens, so a controller that connects right away finds its
    // handler in place.
    link->EscutaServidor(servidor, permitidos);
    FLinkControlador = link;
    FFilaControlador = link->Fila();

    if (!servidor->isListening()) {
        const qint64 porta = FLinhaSetup.Inteiro(QStringLiteral("port_automatizacao"));
        try {
            FechaPorta(servidor);
            QThread::msleep(kEsperaReaberturaMs);
            // Checked before the cast to quint16, which would wrap: 65536 would become 0, and port
            // 0 asks the system for any free port. The exception ends in the catch below, as a
            // failed listen does.
            if (porta < 0 || porta > 65535)
                throw std::invalid_argument(QStringLiteral("Porta TCP inválida: %1").arg(porta).toStdString());
            if (!servidor->listen(QHostAddress::Any, static_cast<quint16>(porta)))
                throw std::runtime_error(servidor->errorString().toStdString());
            const QString quem = host.isEmpty() ? QStringLiteral("qualquer controlador") : QStringLiteral("só ") + host;
            qCInfo(lcProducao, "servidor do controlador da linha ouvindo na porta %d (%s)", servidor->serverPort(),
                   qUtf8Printable(quem));
        } catch (const std::exception &e) {
            ExibeAdvertencia(kFalhaAberturaLink + QString::fromUtf8(e.what()));
        }
    }

    // gives a controller that was waiting for the port the time to connect
    QThread::msleep(kEsperaServidorMs);
    // Accepted connections are delivered through the event loop, which this set-up is holding up.
    // Each pass handles what arrived during the sleep before it, for a wait of 600 ms in all.
    QCoreApplication::processEvents();
    QThread::msleep(kEsperaServidorMs);
    QCoreApplication::processEvents();

    if (!servidor->isListening())
        ExibeAdvertencia(kFalhaAberturaLink);
    link->AvisaConexoes();
}

// ---------------------------------------------------------------------------------------------
// Acquisition from a controller (reading thread)
// ---------------------------------------------------------------------------------------------

bool TPerifericosLeitura::MensagemControlador()
{
    // A message taken stays in hand until its item has an outcome: an item whose look-ups were
    // cut by a lost database connection is handled again with the same message.
    if (FTemMensagemPendente)
        return true;
    TCamposRecebidos &campos = FThread.Campos();
    for (;;) {
        // Taken before the queue is looked at and handed to Aguarda below, so a field written
        // between the last look and the wait still counts as news.
        const quint64 vista = campos.Geracao();
        // A stop leaves the queue as it is; DescartaMensagensPendentes empties and logs it.
        if (FThread.PararSolicitado())
            return false;
        campos.VerificaDiario(); // a full disk ends the wait: the cycle stops on it
        // under a flood, what was dropped or ignored is one line per interval, not one per message
        if (const qint64 agora = relogioMs(); agora >= FFimIntervaloControladorMs) {
            FFimIntervaloControladorMs = agora + TLinkControlador::kIntervaloRegistroMs;
            if (const quint64 cheia = FFilaControlador->TomaDescartadas(); cheia > 0) {
                qCWarning(lcProducao, "controlador da linha: fila cheia, %llu mensagens descartadas",
                          static_cast<unsigned long long>(cheia));
                FThread.Monitoragem(QStringLiteral("Controlador: fila cheia, %1 mensagens descartadas").arg(cheia));
            }
            if (const quint64 repetidas = FRepetidasControlador.Fecha(); repetidas > 0) {
                qCInfo(lcProducao, "controlador da linha: mais %llu mensagens repetidas ignoradas",
                       static_cast<unsigned long long>(repetidas));
                FThread.Monitoragem(QStringLiteral("Mais %1 mensagens repetidas ignoradas").arg(repetidas));
            }
        }
        TMensagemRecebida mensagem;
        while (FFilaControlador->Toma(mensagem)) {
            // vControleValor holds the last message handed on. Both readers write it as soon as
            // they get a new message, and that is what lets a repetition be recognised here.
            const QString anterior = campos.Le(TCamposRecebidos::vControleValor);
            if (MensagemNova(mensagem.texto, anterior)) {
                FMensagemPendente = mensagem;
                FTemMensagemPendente = true;
                // Ties the item to its journal record; RespondeControlador later files the reply
                // under this number.
                seqItem = mensagem.seq;
                campos.DefineCaixaGravacao(mensagem.seq);
                return true;
            }
            // the same box again: its first message has the outcome
            FThread.ConcluiDiario(mensagem.seq);
            // The first repetition is logged in full, the following ones go into the count
            // reported at the end of the interval.
            if (FRepetidasControlador.Conta()) {
                qCInfo(lcProducao, "controlador da linha: mensagem repetida ignorada: %s",
                       qUtf8Printable(peripherals::textoParaRegistro(mensagem.texto)));
                FThread.Monitoragem(QStringLiteral("Mensagem repetida ignorada: ") + TextoSeguro(mensagem.texto.trimmed()));
            }
        }
        campos.Aguarda(vista, kPausaEsperaMensagem);
    }
}

QString TPerifericosLeitura::LeituraTorfresma()
{
    TEstadoItem &item = FThread.Item();
    TCamposRecebidos &campos = FThread.Campos();
    // Must be read before MensagemControlador, which sets the flag. False means that the message
    // from an earlier call is being handled again, so it is not stored or announced a second time.
    const bool nova = !FTemMensagemPendente;
    if (!MensagemControlador())
        return QString();
    const QString mensagem = FMensagemPendente.texto.trimmed();
    if (nova) {
        campos.Grava(TCamposRecebidos::vControleValor, mensagem);
        FThread.RetornoServer();
    }
    FConexaoMensagem = FMensagemPendente.conexao;
    // From here the next call waits for another message. LeituraAplipack clears the flag later,
    // after its queries.
    FTemMensagemPendente = false;

    const QString erro = ErroMensagemTorfresma(mensagem);
    if (!erro.isEmpty()) {
        // A refused item is given the line selected on the screen; when that is 0, vLinhaProducao
        // stays as it was.
        item.vERRO = erro;
        if (const qint64 linhaTela = FThread.LinhaTela(QStringLiteral("id_linha_producao")).toLongLong(); linhaTela != 0)
            item.vLinhaProducao = linhaTela;
        return TextoSeguro(mensagem);
    }
    return mensagem;
}

QString TPerifericosLeitura::LeituraAplipack()
{
    TEstadoItem &item = FThread.Item();
    TCamposRecebidos &campos = FThread.Campos();

    // 1-4.
    const bool nova = !FTemMensagemPendente;
    if (nova)
        FThread.Monitoragem(QStringLiteral("Aplipack"));
    if (!MensagemControlador())
        return QString();
    // The trimmed text serves the log and the comparison with the next message; the fields are
    // read from the untrimmed one further down.
    const QString valor = FMensagemPendente.texto.trimmed();
    if (nova) {
        FThread.Monitoragem(QStringLiteral("Valor: ") + TextoSeguro(valor));
        FThread.Monitoragem(QStringLiteral("vControleValor: ") + TextoSeguro(campos.Le(TCamposRecebidos::vControleValor)));
        // Written after the log line above, which shows the previous value.
        campos.Grava(TCamposRecebidos::vControleValor, valor);
        FThread.RetornoServer();
    }
    // The message is still in hand: a stop requested at this point returns with the flag set, and
    // step 7 is what clears it.
    FConexaoMensagem = FMensagemPendente.conexao;

    // 5.
    if (FThread.PararSolicitado())
        return QString();

    // 6. The fields are found by position on the message as it arrived.
    const TMensagemAplipack mensagem = LeMensagemAplipack(FMensagemPendente.texto);
    QString resultado;
    if (!mensagem.vERRO.isEmpty()) {
        item.vERRO = mensagem.vERRO;
        if (const qint64 linhaTela = FThread.LinhaTela(QStringLiteral("id_linha_producao")).toLongLong(); linhaTela != 0)
            item.vLinhaProducao = linhaTela;
    }
    qint64 idPreEtiqueta = 0;
    if (item.vERRO.isEmpty()) {
        // Should a query throw, the method is left before step 7 and the next call handles the
        // same message again. Each step from here on runs just while vERRO is empty, so the first
        // error found is the one kept.
        db::Query q;
        q.prepare(kSqlPreEtiquetaAlfa);
        // A message without a code is looked up as "0" instead of as empty text; no row found
        // gives ERROR_0004.
        q.bind(QStringLiteral("vIdAlfanumerico"), mensagem.idAlfa.isEmpty() ? QStringLiteral("0") : mensagem.idAlfa);
        q.exec();
        if (!q.next()) {
            item.vERRO = ERROR_0004;
        } else {
            idPreEtiqueta = q.asInteger(QStringLiteral("id_pre_etiqueta"));
            // The line comes from the pre-label, not from the screen, and the next query uses it
            // to fetch that line's settings for error labels.
            item.vLinhaProducao = q.asInteger(QStringLiteral("id_linha_producao"));
        }
    }
    if (item.vERRO.isEmpty()) {
        db::Query q;
        q.prepare(FThread.SqlConsulta(QStringLiteral("Q_LinhaProducao")));
        q.bind(QStringLiteral("id_linha_producao"), item.vLinhaProducao);
        q.exec();
        if (!q.next())
            item.vERRO = ERROR_0014;
        else
            item.DefineLinhaItem(static_cast<qint32>(q.asInteger(QStringLiteral("imprime_etiqueta_erro"))),
                                 q.asReal(QStringLiteral("id_layout_pre_etq_erro")));
    }
    if (item.vERRO.isEmpty())
        resultado = MontaItemAplipack(mensagem, idPreEtiqueta);
    else
        qCInfo(lcProducao, "mensagem do controlador recusada (%s): %s", qUtf8Printable(item.vERRO.left(10)),
               qUtf8Printable(peripherals::textoParaRegistro(valor)));

    // 7. The message has its outcome.
    FTemMensagemPendente = false;
    return resultado;
}

void TPerifericosLeitura::RespondeControlador(const QString &texto)
{
    // Only "Torfresma" controllers expect a reply. It is sent on the UI thread, which owns the
    // socket; the cycle does not wait for it, and a reply that finds no controller is only logged.
    if (FThread.Item().vEsteira != kEsteiraTorfresma)
        return;
    // Copied on the reading thread before the job is posted: by the time it runs on the UI thread,
    // the cycle may have moved on to another message and changed both members.
    const quint64 conexao = FConexaoMensagem;
    const quint64 seq = seqItem;
    FThread.NaInterface([this, texto, conexao, seq] {
        // Tested when the job runs, not when it is posted, since the link may have been closed in
        // between. The reply is recorded in either case, as sent or as lost.
        if (FLinkControlador) {
            const bool enviada = FLinkControlador->Responde(texto, conexao);
            FThread.Campos().Registra(enviada ? gravacao::kResposta : gravacao::kRespostaPerdida, seq, texto);
        } else {
            FThread.Campos().Registra(gravacao::kRespostaPerdida, seq, texto);
            qCWarning(lcProducao, "resposta ao controlador perdida (link fechado): %s",
                      qUtf8Printable(peripherals::textoParaRegistro(texto, 120)));
        }
    });
}

void TPerifericosLeitura::DescartaMensagensPendentes()
{
    // There is no queue when no controller was set up, and then nothing to discard.
    if (!FFilaControlador)
        return;
    TMensagemRecebida mensagem;
    while (FFilaControlador->Toma(mensagem)) {
        // left open in the journal: the next cycle's start refuses it as not handled
        FThread.AbandonaDiario(mensagem.seq);
        const QString texto = peripherals::textoParaRegistro(mensagem.texto);
        qCWarning(lcProducao, "mensagem do controlador %s não tratada: a leitura parou", qUtf8Printable(texto));
        FThread.Monitoragem(QStringLiteral("Mensagem do controlador %1 não tratada: a leitura parou").arg(texto));
    }
}

} // namespace tavro
