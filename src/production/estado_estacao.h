#pragma once

// What a running station tells the plant's monitoring, and how `tavro_erp --estado` reads it.
//
// The screen publishes its state (the cycle's state, the line, the last box's time and outcome,
// the devices' faults, the database link) to a small file of the station's account:
// $TAVRO_ESTADO/<station>.estado, else ~/.local/share/tavro/estado/<station>.estado (folders
// 0700, file 0600). The file is replaced whole (written aside, then renamed over), when what it
// says changes and every kIntervaloMs while the screen lives, by a thread of its own: the screen
// only hands a copy over, so no box waits on a disk. A monitor reads it without touching the
// station, the database or a display.
//
// The file names the process (its id, its start and the machine's boot), so a reader tells a
// station that is gone (killed, the PC restarted) from one that runs, and a running cycle whose
// file stopped being refreshed (the screen's thread stuck) from one that is merely idle.
//
//   versao=1                         estacao=DEMO01           ciclo=Executando
//   atualizado=<ISO time, UTC>       pid=.. inicio_processo=.. boot=..
//   linha=4  descricao_linha=..      banco=acessivel|inacessivel
//   dispositivos=<faults, "; " between them; empty: none>
//   ultima_caixa=<ISO time or empty> resultado=aceita|recusada|  texto_ultima_caixa=..
//
// The screen's state and the core alone's (estacao_sem_tela.h) are filled by the same two
// functions below, so a monitor reads the same words from either.
//
// Threads: TPublicacaoEstado::Publica on the UI thread; the rest are plain functions.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tavro {

struct TEstadoEstacao {
    QString estacao;
    QString ciclo; // the screen's estadoCiclo: "Parado", "Executando", "Falhou"
    qint64 linha = -1;
    QString descricaoLinha;
    bool bancoAcessivel = true;
    QStringList dispositivos; // the devices' faults, as the fault banner says them
    QDateTime ultimaCaixa;    // invalid: none yet today
    QString resultado;        // "aceita", "recusada", empty with no box
    QString textoUltimaCaixa; // as the last-box panel says it
    // stamped when published
    QDateTime atualizado;
    qint64 pid = 0;
    qint64 inicioProcesso = 0; // clock ticks after boot (/proc/<pid>/stat)
    QString boot;              // the kernel's boot id

    // The same state, its stamp aside.
    bool MesmoConteudo(const TEstadoEstacao &outro) const;
};

// The file's text, and the state read back from it (nullopt: not a state file).
QByteArray TextoEstado(const TEstadoEstacao &estado);

class TFalhasEstacao;
struct TPainelUltimaCaixa;
// The database link and the devices' faults (the journal's disk and the line's recording among
// them: each needs someone at the PC), as the fault banner says them.
void DefineFalhasPublicadas(TEstadoEstacao &estado, const TFalhasEstacao &falhas);
// The last box as its panel reads ("ACEITA  Caixa 12" or "RECUSADA  ERROR_...", then its detail),
// handled at `quando`; nothing for a panel without a box.
void DefineUltimaCaixaPublicada(TEstadoEstacao &estado, const TPainelUltimaCaixa &painel, const QDateTime &quando);
std::optional<TEstadoEstacao> LeTextoEstado(const QByteArray &texto);

// The state file of `estacao`. `cria`: the folder is made (0700) and checked, raising
// std::runtime_error naming it when it is not safe; else only the path is given.
QString ArquivoEstado(const QString &estacao, bool cria);
// Replaces the file with this state (written aside with mode 0600, then renamed over). False,
// with the reason in `erro`, when it could not.
bool EscreveEstado(const QString &arquivo, const TEstadoEstacao &estado, QString *erro);

// This process as the state file names it.
void CarimbaProcesso(TEstadoEstacao &estado);
// Whether the process the state names still runs (same boot, same process start).
bool ProcessoVivo(const TEstadoEstacao &estado);

// The screen's publisher: the file written by a thread of its own, the newest state only.
class TPublicacaoEstado {
public:
    // The heartbeat: a running cycle's file is rewritten this often, so its age tells a screen
    // that stopped answering.
    static constexpr int kIntervaloMs = 15000;

    explicit TPublicacaoEstado(const QString &arquivo);
    // Writes what is still pending, then ends its thread.
    ~TPublicacaoEstado();
    TPublicacaoEstado(const TPublicacaoEstado &) = delete;
    TPublicacaoEstado &operator=(const TPublicacaoEstado &) = delete;

    // Hands a state over and returns at once (UI thread). A state that says what the last one
    // said is not written again, unless `batimento` (the heartbeat).
    void Publica(TEstadoEstacao estado, bool batimento = false);

    QString Arquivo() const { return FArquivo; }

private:
    void Executa();

    const QString FArquivo;
    std::optional<TEstadoEstacao> FUltimo; // UI thread only: the last state handed over
    std::mutex FMutex;                     // guards FPendente and FFim
    std::condition_variable FCondicao;
    std::optional<TEstadoEstacao> FPendente;
    bool FFim = false;
    bool FFalhaAvisada = false; // writer thread only
    std::thread FThread;
};

// What `tavro_erp --estado` says about a station, and its exit code for a monitor.
struct TLeituraEstado {
    enum Situacao { Executando, ExecutandoComFalhas, Parada, Falhou, Vencida, Ausente };
    Situacao situacao = Ausente;
    int codigoSaida = 2;  // 0 running, 1 stopped or failed, 2 stale or absent, 3 running with a fault
    QStringList linhas;   // what is printed, the summary first
};

// Reads the state file of `estacao` and judges it at `agora`: a running cycle whose file is
// older than `prazoSegundos`, or whose process is gone, is stale.
TLeituraEstado AvaliaEstado(const QString &estacao, int prazoSegundos, const QDateTime &agora);

} // namespace tavro
