/*
 * Relays loopback TCP connections to the PostgreSQL server's Unix socket, and can cut or hold the
 * link at a chosen point of a transaction. One service thread runs Serve, which pairs each
 * accepted connection with its own server socket and copies bytes both ways. What the TCP side
 * sends goes first through Armadilha, which decides whether it passes, is followed by a cut, or is
 * swallowed. Tests arm that trap from their own thread, so the pair list and the trap's state are
 * used under FMutex while the service runs. A cut takes loopback down, which is done only inside a
 * private network namespace.
 */
#include "ligacao_rede.h"

#include "peripherals/peripherals_support.h"

#include <QFile>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tavro::test {

bool LigacaoRede::RedePropria()
{
    // said by the wrapper that made the namespace, and checked: a new namespace has its
    // loopback and nothing else
    if (qEnvironmentVariable("TAVRO_REDE_PROPRIA") != QLatin1String("1"))
        return false;
    struct if_nameindex *interfaces = ::if_nameindex();
    if (!interfaces)
        return false;
    int outras = 0;
    bool loopback = false;
    // The list ends at the entry whose index is 0. With lo and eth0 present, outras becomes 1 and
    // the answer is false.
    for (struct if_nameindex *i = interfaces; i->if_index != 0; ++i) {
        if (std::strcmp(i->if_name, "lo") == 0)
            loopback = true;
        else
            ++outras;
    }
    ::if_freenameindex(interfaces);
    return loopback && outras == 0;
}

bool LigacaoRede::Loopback(bool ativa)
{
    // never the machine's own loopback
    if (!RedePropria())
        return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq pedido {};
    std::strncpy(pedido.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that only IFF_UP changes when they are written back.
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &pedido) == 0;
    if (ok) {
        if (ativa)
            pedido.ifr_flags |= IFF_UP;
        else
            pedido.ifr_flags &= ~IFF_UP;
        ok = ::ioctl(s, SIOCSIFFLAGS, &pedido) == 0;
    }
    ::close(s);
    return ok;
}

LigacaoRede::LigacaoRede(const QString &socketServidor)
    : FSocketServidor(QFile::encodeName(socketServidor))
{
    // The listening socket and the wake-up pipe must exist before the thread starts, because Serve
    // polls both at once.
    FEscuta = listenOnLoopback(&FPorta);
    if (::pipe2(FDespertar, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("link's wake-up pipe: ") + std::strerror(errno));
    FServico = std::thread([this] { Serve(); });
}

LigacaoRede::~LigacaoRede()
{
    // Set before the byte is written: the thread woken by the pipe tests this flag next.
    FFim = true;
    (void)!::write(FDespertar[1], "x", 1);
    // Once the thread has ended nobody else changes the pairs, so they are closed without the
    // lock.
    FServico.join();
    for (Par &p : FPares)
        Fecha(p);
    ::close(FEscuta);
    ::close(FDespertar[0]);
    ::close(FDespertar[1]);
}

int LigacaoRede::Abertas()
{
    std::lock_guard trava(FMutex);
    // Held pairs count too, since holding one leaves it in the list with its sockets open.
    return static_cast<int>(FPares.size());
}

void LigacaoRede::CortaNaGravacao(const QByteArray &marca, Corte corte)
{
    std::lock_guard trava(FMutex);
    FMarca = marca;
    FCorte = corte;
    // No descriptor is -1, so no connection matches until one carries the marker.
    FConexaoMarcada = -1;
    FCommitPassou = false;
    FCortou = false;
    FArmada = true;
}

LigacaoRede::Acao LigacaoRede::Armadilha(int conexao, const char *dados, std::size_t tamanho)
{
    std::lock_guard trava(FMutex);
    if (!FArmada)
        return Acao::Passa;
    // Wraps the caller's buffer without copying it, so it must not outlive this call.
    const QByteArray trecho = QByteArray::fromRawData(dados, static_cast<qsizetype>(tamanho));
    if (trecho.contains(FMarca)) {
        FConexaoMarcada = conexao;
        if (FCorte == Corte::RetemMarca) {
            FArmada = false;
            return Acao::Retem;
        }
    }
    // A marker and its COMMIT may arrive in one read, so this test also runs on the bytes that
    // have just marked the connection.
    if (conexao == FConexaoMarcada && !FCommitPassou && trecho.contains("COMMIT")) {
        FCommitPassou = true;
        if (FCorte == Corte::AposCommit) {
            FArmada = false;
            return Acao::Corta;
        }
        return Acao::Passa;
    }
    // Reached only by a later read than the one with COMMIT, which has already been forwarded.
    // NaEtiqueta forwards these bytes too and then cuts; RetemAposCommit swallows them.
    if (FCommitPassou && conexao == FConexaoMarcada && (FCorte == Corte::NaEtiqueta || FCorte == Corte::RetemAposCommit)) {
        FArmada = false;
        return FCorte == Corte::NaEtiqueta ? Acao::Corta : Acao::Retem;
    }
    return Acao::Passa;
}

void LigacaoRede::Fecha(Par &par)
{
    ::close(par.tcp);
    ::close(par.servidor);
    par = {-1, -1};
}

void LigacaoRede::Serve()
{
    for (;;) {
        std::vector<pollfd> vigiados {{FEscuta, POLLIN, 0}, {FDespertar[0], POLLIN, 0}};
        std::vector<Par> pares;
        {
            std::lock_guard trava(FMutex);
            pares = FPares;
        }
        // a held pair is left alone (fd -1: poll skips it), its station waiting for a reply
        for (const Par &p : pares) {
            vigiados.push_back({p.retido ? -1 : p.tcp, POLLIN, 0});
            vigiados.push_back({p.retido ? -1 : p.servidor, POLLIN, 0});
        }
        if (::poll(vigiados.data(), vigiados.size(), 500) < 0 && errno != EINTR)
            return;
        if (FFim)
            return;
        if (vigiados[0].revents & POLLIN) {
            const int tcp = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
            if (tcp >= 0) {
                // The server's end of a link to a station that asked for a link limit: a
                // silent peer is given up within about three seconds (the suite's limit).
                const int sim = 1, um = 1, sondas = 2, semResposta = 3000;
                ::setsockopt(tcp, SOL_SOCKET, SO_KEEPALIVE, &sim, sizeof sim);
                ::setsockopt(tcp, IPPROTO_TCP, TCP_KEEPIDLE, &um, sizeof um);
                ::setsockopt(tcp, IPPROTO_TCP, TCP_KEEPINTVL, &um, sizeof um);
                ::setsockopt(tcp, IPPROTO_TCP, TCP_KEEPCNT, &sondas, sizeof sondas);
                ::setsockopt(tcp, IPPROTO_TCP, TCP_USER_TIMEOUT, &semResposta, sizeof semResposta);
                const int servidor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un destino {};
                destino.sun_family = AF_UNIX;
                std::strncpy(destino.sun_path, FSocketServidor.constData(), sizeof destino.sun_path - 1);
                if (servidor >= 0 && ::connect(servidor, reinterpret_cast<sockaddr *>(&destino), sizeof destino) == 0) {
                    std::lock_guard trava(FMutex);
                    FPares.push_back({tcp, servidor});
                } else {
                    ::close(tcp);
                    if (servidor >= 0)
                        ::close(servidor);
                }
            }
        }
        // what one end sent goes to the other; an end that fails or closes ends both
        std::vector<int> fechados;
        for (std::size_t i = 2; i < vigiados.size(); ++i) {
            if (!(vigiados[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Entries 0 and 1 are the listener and the pipe, so entries 2 and 3 belong to pair 0,
            // and 4 and 5 to pair 1. The snapshot keeps this mapping valid even if a connection
            // was accepted in this round.
            const Par &p = pares[(i - 2) / 2];
            const int de = vigiados[i].fd;
            const int para = de == p.tcp ? p.servidor : p.tcp;
            char buffer[65536];
            const ssize_t n = ::recv(de, buffer, sizeof buffer, 0);
            const Acao acao = n > 0 && de == p.tcp ? Armadilha(p.tcp, buffer, static_cast<std::size_t>(n)) : Acao::Passa;
            if (acao == Acao::Retem) {
                // The bytes just read are not forwarded, and both sockets stay open, so neither
                // end sees a close.
                std::lock_guard trava(FMutex);
                for (Par &par : FPares)
                    par.retido = par.retido || par.tcp == p.tcp;
                FCortou = true;
                continue;
            }
            const bool corta = acao == Acao::Corta;
            // Zero means the peer closed. MSG_NOSIGNAL turns a write to a closed peer into an
            // error instead of a SIGPIPE that would end the test process.
            if (n <= 0 || ::send(para, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                fechados.push_back(p.tcp);
            if (corta) {
                // the message reached the server; whatever it answers stays on this side
                Loopback(false);
                FCortou = true;
            }
        }
        // Closing waits until the loop is over, because the other end of a failed pair may still
        // be due in this round. A pair listed twice is still closed once.
        if (!fechados.empty()) {
            std::lock_guard trava(FMutex);
            for (auto it = FPares.begin(); it != FPares.end();) {
                if (std::find(fechados.begin(), fechados.end(), it->tcp) != fechados.end()) {
                    Fecha(*it);
                    it = FPares.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
}

} // namespace tavro::test
