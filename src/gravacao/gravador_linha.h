#pragma once

// The recorder of a station's line traffic: what its devices delivered and were sent, one record
// per line (formato_gravacao.h), into one file per day in the recording folder
// (<station>_<AAAA-MM-DD>.gravacao), files older than the days kept removed at each new day.
//
// The line never waits for the disk: Registra stamps the record and hands it to a bounded queue
// under a short lock; a thread of the recorder's own formats and writes it. A queue that is full
// (the disk slower than the line) drops the record and counts it (the count is written as a record
// once there is room). A write or an opening that fails (the disk full, failing, the folder gone)
// stops the recording for the rest of the recorder's life: the fault is logged once, kept in
// Falha(), and the callback of AoFalhar is called (on the writer's thread); the line goes on.
// Records reach the file within a moment of their hand-over, not forced to the disk: a power cut
// may take the last of them.
//
// Threads: Registra, DefineLinha, DefineCaixa, Falha from any thread; the rest from the thread
// that made the recorder.

#include "gravacao/formato_gravacao.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tavro::gravacao {

// Whether and where a station records its line (the settings file's [recording] section).
struct TConfiguracaoGravacao {
    bool ativa = false;
    QString pasta; // empty: the station's data folder, "gravacao"
    int dias = 14; // days of files kept
};

// The configuration the station's host read from its settings (off until set).
void DefineConfiguracao(const TConfiguracaoGravacao &configuracao);
TConfiguracaoGravacao Configuracao();

class TGravadorLinha {
public:
    static constexpr int kLimiteFila = 20000;

    // Starts the writer thread. `pasta` must exist (the caller checked it is the station's own);
    // the file is opened by the writer, so a folder that cannot take it shows as Falha() at once
    // after the first record.
    TGravadorLinha(const QString &pasta, const QString &estacao, int dias = 14, int limiteFila = kLimiteFila);
    // Writes what is queued and ends the writer.
    ~TGravadorLinha();
    TGravadorLinha(const TGravadorLinha &) = delete;
    TGravadorLinha &operator=(const TGravadorLinha &) = delete;

    // The folder a configuration records into, made or checked as the station's own (raises
    // std::runtime_error naming the folder otherwise).
    static QString PastaConfigurada(const TConfiguracaoGravacao &configuracao);
    // The file of `estacao` for `dia` in `pasta`.
    static QString ArquivoDoDia(const QString &pasta, const QString &estacao, const QDate &dia);

    // The line now recorded with every record.
    void DefineLinha(qint64 linha) { FLinha.store(linha, std::memory_order_relaxed); }
    // The box in hand (its journal number; 0: none), recorded with the records that name none.
    void DefineCaixa(quint64 caixa) { FCaixa.store(caixa, std::memory_order_relaxed); }
    quint64 Caixa() const { return FCaixa.load(std::memory_order_relaxed); }

    // Hands a record over: of the box in hand, or of `caixa`. Never waits for the disk.
    void Registra(const char *tipo, const QString &dados);
    void Registra(const char *tipo, quint64 caixa, const QString &dados);

    // Empty while recording; else why the recording stopped.
    QString Falha() const;
    // Called once, on the writer's thread, when the recording stops on a fault. Replacing it
    // (null: none) waits for a call in progress, so its owner may go once this returns.
    void AoFalhar(std::function<void(const QString &)> aviso);
    // Waits until every record handed over so far was written (or dropped by a fault).
    void Esvazia();
    // Records dropped because the queue was full, so far.
    quint64 Descartados() const;

    // The day of a file is the writer's clock's (a test moves it).
    void DefineRelogioDia(std::function<QDate()> relogio);

private:
    void Executa();
    bool Escreve(const QByteArray &bytes, const QDate &dia);
    bool AbreDia(const QDate &dia);
    void RemoveAntigos(const QDate &hoje);
    void Para(const QString &falha);

    const QString FPasta;
    const QString FEstacao;
    const int FDias;
    const int FLimiteFila;
    std::atomic<qint64> FLinha{0};
    std::atomic<quint64> FCaixa{0};

    // Guards everything below.
    mutable std::mutex FMutex;
    std::condition_variable FTemRegistro;
    std::condition_variable FEscrito;
    std::deque<TRegistroGravado> FFila;
    quint64 FEntregues = 0; // handed over and accepted
    quint64 FGravados = 0;  // written or dropped by the writer
    quint64 FDescartados = 0;
    quint64 FDescartadosRelatados = 0;
    bool FEncerrar = false;
    QString FFalha;
    std::function<QDate()> FRelogioDia;

    // Guards FAviso, held during its call.
    std::mutex FMutexAviso;
    std::function<void(const QString &)> FAviso;

    // the writer's own
    int FFd = -1;
    QDate FDiaAberto;

    std::thread FThread;
};

} // namespace tavro::gravacao
