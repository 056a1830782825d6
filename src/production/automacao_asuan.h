#pragma once

// The PLC link of "Asuan" lines: the station reaches the PLC through the OPC client library
// (libtavro_opcclient.so, loaded at run time from the host program's folder) and its tags:
//
//   slot 98      TagWrite   write tag: "1" = the station waits for an item, "0" = busy or stopped
//   slot 99      TagIdent   identifier: "1" = an item is ready
//   slots 0..31  TagRead[n] the item string, one character code per tag, slot 0 first
//
// Set-up (UI thread, inside the reading thread's construction):
//   1. QtdeTagLeitura := 31.
//   2. Load the library and bind its operations; a missing file fails with "Ocorreu uma falha na
//      carga da biblioteca dinâmica "<file>"!".
//   3. Q_ParametrosPLC: the station's tag names (server = the endpoint URL, tags = node ids).
//   4. A failure of 2 or 3: ERROR_9994, a log row, the screen flagged; the set-up goes on.
//   5. ConectaServidorOPC(TagServer): connect and add the group. Unreachable: the warning with
//      ERROR_9995, the screen flagged, and the start ends there (TCriacaoAbortada): a station that
//      reaches no PLC does not poll one.
//   6. AdicionaItemOPC for slots 98, 99, 0..31: a tag the server does not know gives ERROR_9996
//      (a log row, the screen flagged); a failing loop ERROR_9993.
// Cycle (reading thread): LeituraItemOPC reads the identifier and, when it is "1", the 32 data
// tags (with a library that reads many items at once, all in one Read, the data taken only when
// the identifier is "1"); the handshake writes come from the reading thread (Aguardando "1", Sincronizar "0"), the
// stop's "0" and the disconnection from the UI thread.
//
// Threads: every library call is made under FMutex, one at a time; the disconnection waits for a
// read in progress (each call is bounded by the library's time limit, kPrazoChamadaMs).

#include "opcclient/cliente_opc.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>

namespace tavro {

class TThreadLeitura;

// The library's file, beside the host program.
inline const QString kBibliotecaOPC = QStringLiteral("libtavro_opcclient.so");

// The text of a library that could not be found.
QString TextoFalhaCargaBiblioteca(const QString &arquivo);

// A value read from a tag, as text: empty for no value, "1"/"0" for a Boolean, integers in
// decimal, reals as their shortest text, texts as they are.
QString TextoValorOPC(const tavro_opc_value &valor);

// The character a data tag's text stands for: appended to `item`. False when the text is no
// character code (not an integer, negative or beyond 0xFFFF). An empty text and the code 0 (the
// PLC's padding after the end of the item) add nothing.
bool AcrescentaCaractere(const QString &texto, QString &item);

class TAutomacaoAsuan {
public:
    explicit TAutomacaoAsuan(TThreadLeitura &thread);
    ~TAutomacaoAsuan();
    TAutomacaoAsuan(const TAutomacaoAsuan &) = delete;
    TAutomacaoAsuan &operator=(const TAutomacaoAsuan &) = delete;

    // The folder the library is loaded from: the host program's unless set (tests).
    static void DefinePastaBiblioteca(const QString &pasta);
    static QString PastaBiblioteca();

    // ---- set-up, UI thread ----
    // Steps 1 to 6 above, for the thread's line and station. Raises TCriacaoAbortada after the
    // ERROR_9995 warning.
    void Configura();
    void ConectaServidorOPC(const QString &servidor);
    void AdicionaItemOPC(const QString &tag, int slot);

    // ---- cycle ----
    // The write to a slot's item (the tag name is not used: the slot decides). A failure is
    // reported on the screen's log once until a write succeeds again; a failed write of the write
    // tag is repeated after the next read that gets through.
    void EscreveItemOPC(const QString &tag, int slot, const QString &texto);
    // Reading thread: one item string, empty when no item is ready (or the link is down). Sets
    // vERRO to ERROR_9996 when the identifier cannot be read and to ERROR_9997 when a data tag
    // cannot; each once per episode (a failure that repeats round after round is reported when it
    // starts, and the link's return is logged), then the item string read so far.
    QString LeituraItemOPC();
    // UI thread, at the stop: "0" to the write tag, then the items, the group and the connection.
    void Para();
    void DesconectarOPC();

    bool Conectado() const;
    int ItensAdicionados() const;

    // ---- state (Q_ParametrosPLC and the link) ----
    QString TagServer;
    QString TagIdent;
    QString TagRead;
    QString TagWrite;
    int QtdeTagLeitura = 31;

private:
    bool CarregaBiblioteca(QString &erro);
    void LeParametrosPLC();
    void RegistraErroSetup(const QString &erro, qint64 linha);
    bool LeItem(int slot, QString &texto);
    // Slots 0..QtdeTagLeitura appended to `resultado` as characters (AcrescentaCaractere), read in
    // one request when the library offers it; false at the first slot that fails.
    bool LeItensDados(QString &resultado);
    // The identifier and, behind it, slots 0..QtdeTagLeitura in one Read request. False when the
    // identifier could not be read; with an identifier of "1" the data tags are appended to
    // `resultado` and `falhaDados` is set at the first that fails.
    bool LeIdentificadorEDados(QString &identificador, QString &resultado, bool &falhaDados);
    // The identifier and every data tag have their items (a server that refused one is read a
    // tag at a time, so its failure is the item's own).
    bool TodosItensAdicionados() const;

    TThreadLeitura &FThread;
    // Guards every field below and serialises the library calls.
    mutable std::mutex FMutex;
    QByteArray mysvrname;
    QByteArray myitemname;
    qint32 myconnectionhandle = -1;
    qint32 mygrouphandle = -1;
    int mynumselecteditems = 0;
    QList<int> FOrdemSlots;   // the slots in the order their items were added
    QMap<int, qint32> myitemhandle; // slot -> item handle
    QMap<int, QString> myitemdata;  // slot -> last value read, as text
    QDateTime mytimestamp;
    qint32 myquality = 0;
    QStringList myitemlist;
    bool FFalhaLeitura = false; // an acquisition error was reported and has not cleared yet
    bool FFalhaEscrita = false;
    // The write tag's value whose write failed: written again once a read gets through, so a PLC
    // that missed the station's "1" during an outage still learns that the station waits.
    QString FEscritaPendente;
};

} // namespace tavro
