#pragma once

// The station's journal of codes in hand: every code a device delivers is written here, and
// forced to the disk, before the station does anything else with it; the code's outcome row is
// noted when its id is drawn, and the code is closed once its outcome is written. A code the
// journal still holds open when a cycle starts got no outcome (the station was killed, lost its
// power, or stopped with the code in its weighing window or in its queue): the cycle gives it one
// then (TCicloLeitura).
//
// Why a text file of our own: one append and one fdatasync per record, which the station's own
// disk does in well under a millisecond, nothing to install, and a file a technician can read.
// A record is one line; a line cut by a power cut (or a full disk) is ignored when read, and
// taken off the file when it is opened again, so the next record starts a line of its own.
//
//   R <seq> <ms since the epoch> <source> <text, percent-encoded>   a code received
//   G <seq> <row id>                                                its outcome row's id drawn
//   C <seq>                                                         its outcome is written
//   N <seq>                                                         the last number given (kept
//                                                                   by a compaction)
//
// The file is in the station's data folder ($TAVRO_DIARIO, else ~/.local/share/tavro/DIARIO, a
// folder of this account only; never the runtime folder, which a reboot empties), one per
// workstation name.
//
// Threads: any thread; records are written one at a time.

#include <QList>
#include <QString>

#include <mutex>

namespace tavro {

class TDiarioCodigos {
public:
    struct TAberto {
        quint64 seq = 0;
        qint64 recebidoMs = 0;
        QString fonte;
        QString texto;
        QList<qint64> registros; // outcome row ids drawn for it (any may have been written)
    };

    // Opens (creates) the journal file; raises std::runtime_error naming the file and the
    // fault when it cannot.
    explicit TDiarioCodigos(const QString &arquivo);
    ~TDiarioCodigos();
    TDiarioCodigos(const TDiarioCodigos &) = delete;
    TDiarioCodigos &operator=(const TDiarioCodigos &) = delete;

    // The journal of the workstation `estacao` in the station's data folder.
    static QString ArquivoEstacao(const QString &estacao);

    // Each returns false (and Falha() says why) when the record could not be written and forced
    // to the disk; the caller must not go on as if the code were safe. After a fault every record
    // is refused until Compacta succeeds.
    bool Recebido(const QString &fonte, const QString &texto, quint64 *seq);
    bool RegistroSorteado(quint64 seq, qint64 idRegistro);
    bool Concluido(quint64 seq);

    // The codes received and not concluded, in order.
    QList<TAberto> Abertos() const;
    // Rewrites the file with the open codes only (a new file, forced, then renamed over). On
    // success a fault met before is over: the journal takes records again (a disk that was full
    // and has room now).
    bool Compacta();

    // The first write fault met, empty while there is none.
    QString Falha() const;

private:
    bool Escreve(const QByteArray &linha);
    QList<TAberto> LeArquivo() const;

    QString FArquivo;
    mutable std::mutex FMutex; // guards everything below and the file's writes
    int FFd = -1;
    quint64 FProximoSeq = 1;
    QString FFalha;
};

} // namespace tavro
