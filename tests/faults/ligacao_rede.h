#pragma once

// A network link between the station and its database that a test can cut, as a cable pulled:
// a TCP port on the loopback of this process's own network namespace carries each connection
// to the server's local socket; cutting takes the loopback down, so that nothing sent on the
// link arrives and neither end is told, and mending brings it back. The suite runs in a
// namespace of its own (tests/faults/rede_propria.sh), so the machine's loopback is never touched.

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::test {

class LigacaoRede {
public:
    // Whether this process has a network namespace of its own, made by rede_propria.sh.
    static bool RedePropria();
    // Brings this namespace's loopback up or down; false when that is not allowed here.
    static bool Loopback(bool ativa);

    // Connections to the returned port are carried to the server's socket file `socketServidor`.
    explicit LigacaoRede(const QString &socketServidor);
    ~LigacaoRede();
    LigacaoRede(const LigacaoRede &) = delete;
    LigacaoRede &operator=(const LigacaoRede &) = delete;

    quint16 Porta() const { return FPorta; }
    void Corta() { Loopback(false); }
    void Religa() { Loopback(true); }
    // Connections carried so far (both ends open).
    int Abertas();

    // A cut at a chosen point of a box's recording. The connection that sends `marca` (a value
    // of the recording's own statements) is watched; the link is cut
    //   AposCommit:       right after its next COMMIT was carried to the server, so the
    //                     transaction commits and its reply never reaches the station;
    //   NaEtiqueta:       once that COMMIT went through, right after the next message the same
    //                     connection sends (the box label's first statement: the label job runs
    //                     next, on the same thread and connection).
    // Or that connection is held (only it; nothing is cut, no network namespace is needed): the
    // message is not carried, nothing more is read from the station on it, so the station waits
    // for its reply at a known point until it is killed:
    //   RetemAposCommit:  the first message after the COMMIT's reply (the recording is in, its
    //                     label not begun);
    //   RetemMarca:       the message carrying `marca` itself.
    enum class Corte { AposCommit, NaEtiqueta, RetemAposCommit, RetemMarca };
    void CortaNaGravacao(const QByteArray &marca, Corte corte);
    // The armed cut (or hold) took place.
    bool Cortou() const { return FCortou; }

private:
    struct Par {
        int tcp;
        int servidor;
        bool retido = false; // held: neither end is read or written any more
    };
    enum class Acao { Passa, Corta, Retem };
    void Serve();
    void Fecha(Par &par);
    // Looks at what a station's connection sends: whether it passes, passes and then the link is
    // cut, or is held.
    Acao Armadilha(int conexao, const char *dados, std::size_t tamanho);

    QByteArray FSocketServidor;
    int FEscuta = -1;
    int FDespertar[2] = {-1, -1};
    quint16 FPorta = 0;
    std::atomic<bool> FFim {false};
    std::mutex FMutex;
    std::vector<Par> FPares;
    std::thread FServico;
    // the armed cut: touched by Serve() only, after CortaNaGravacao set it under FMutex
    bool FArmada = false;
    QByteArray FMarca;
    Corte FCorte = Corte::AposCommit;
    int FConexaoMarcada = -1;
    bool FCommitPassou = false;
    std::atomic<bool> FCortou {false};
};

} // namespace tavro::test
