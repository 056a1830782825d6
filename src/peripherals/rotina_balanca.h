#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tavro {

// Turns the text frames of a weighing scale into a weight and a stability flag.
//
// Two frame layouts: the positional protocol (weight field at a fixed position, stability by a
// character or by repetition, optionally a weighing-sequence indicator that announces each new
// weighing with a zero, stable weight) and protocol 2 (bracketed frames such as "[U1.234]",
// a weight taken over only at its third reading in a row). A scale over TCP delivers a stream,
// which geraStringLeitura cuts into frames of a fixed length after a start character.
//
// A rejected frame (wrong length, a field that is not a plain number, a malformed protocol 2
// frame) leaves Peso and PesoEstavel as they were. Numbers are read in the process's number
// format (QLocale()'s decimal separator, taken when the object is made) into doubles, so the same text always gives the same value and the
// repetition rules can compare weights exactly.
//
// No database, widgets or threads: one instance belongs to one reading thread.
class TBalanca {
public:
    TBalanca();

    qint16 PosicaoCaracterEstabilizacao() const { return FPosicaoCaracterEstabilizacao; }
    void SetPosicaoCaracterEstabilizacao(qint16 v) { FPosicaoCaracterEstabilizacao = v; }
    QString CaracterPesoEstavel() const { return FCaracterPesoEstavel; }
    void SetCaracterPesoEstavel(const QString &v) { FCaracterPesoEstavel = v; }
    qint16 PosicaoInicioPeso() const { return FPosicaoInicioPeso; }
    void SetPosicaoInicioPeso(qint16 v) { FPosicaoInicioPeso = v; }
    qint16 TamanhoPeso() const { return FTamanhoPeso; }
    void SetTamanhoPeso(qint16 v) { FTamanhoPeso = v; }
    qint16 CasasDecimaisPeso() const { return FCasasDecimaisPeso; }
    void SetCasasDecimaisPeso(qint16 v) { FCasasDecimaisPeso = v; }
    // 1: stable by character; 0: stable by repetition; other values: never by these rules.
    qint16 UtilizaEstabilizacaoBalanca() const { return FUtilizaEstabilizacaoBalanca; }
    void SetUtilizaEstabilizacaoBalanca(qint16 v) { FUtilizaEstabilizacaoBalanca = v; }
    qint16 QuantidadeVerificacoesPeso() const { return FQuantidadeVerificacoesPeso; }
    void SetQuantidadeVerificacoesPeso(qint16 v) { FQuantidadeVerificacoesPeso = v; }
    double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }
    bool StringProcessada() const { return FStringProcessada; }
    void SetStringProcessada(bool v) { FStringProcessada = v; }
    bool UtilizaProtocoloPrt1() const { return FUtilizaProtocoloPrt1; }
    void SetUtilizaProtocoloPrt1(bool v) { FUtilizaProtocoloPrt1 = v; }
    // 2: bracketed frames; anything else: positional.
    qint16 ProtocoloCapturaPeso() const { return FProtocoloCapturaPeso; }
    void SetProtocoloCapturaPeso(qint16 v) { FProtocoloCapturaPeso = v; }
    qint32 CaracterInicioString() const { return FCaracterInicioString; }
    void SetCaracterInicioString(qint32 v) { FCaracterInicioString = v; }
    QDateTime UltimaLeituraBalanca() const { return FUltimaLeituraBalanca; }
    void SetUltimaLeituraBalanca(const QDateTime &v) { FUltimaLeituraBalanca = v; }
    // Exact frame length; 0: no length check (and frames of 25 for the stream cutter).
    qint16 TamanhoBuffer() const { return FTamanhoBuffer; }
    void SetTamanhoBuffer(qint16 v) { FTamanhoBuffer = v; }
    qint16 FormaEnvioPeso() const { return FFormaEnvioPeso; }
    void SetFormaEnvioPeso(qint16 v) { FFormaEnvioPeso = v; }
    qint16 PosicaoInicioIndicadorPesagem() const { return FPosicaoInicioIndicadorPesagem; }
    void SetPosicaoInicioIndicadorPesagem(qint16 v) { FPosicaoInicioIndicadorPesagem = v; }
    qint16 TamanhoIndicadorPesagem() const { return FTamanhoIndicadorPesagem; }
    void SetTamanhoIndicadorPesagem(qint16 v) { FTamanhoIndicadorPesagem = v; }

    // Where the frames come from ("COM3", "127.0.0.1:9200"), named in log lines only.
    QString Origem() const { return FOrigem; }
    void SetOrigem(const QString &v) { FOrigem = v; }

    // Takes the process's decimal separator (QLocale()) again; the constructor takes it once, so
    // a frame is read without building a locale.
    void AtualizaFormatoNumero();
    // Drops what the stream cutter holds (a new weighing starts from the text that follows).
    void DescartaStringSerial() { FStringSerial.clear(); }

    // One frame: results in Peso, PesoEstavel and StringProcessada. Never raises.
    void processarString(const QString &stringBalanca) noexcept;
    // Appends a piece of the stream and returns the next complete frame, or the empty text.
    // After each call the buffer holds at most kLimiteStringSerial characters, or fewer than
    // the frame length while no frame is complete. Never raises.
    QString geraStringLeitura(const QString &str) noexcept;

    static constexpr int kLimiteStringSerial = 200;
    // What the stream cutter holds now (diagnostics and tests).
    const QString &StringSerial() const { return FStringSerial; }

private:
    QStringView obterCaracterEstabilizacao(const QString &frame) const;
    double fatorCasasDecimais() const;
    bool extrairPeso(const QString &frame, double &peso) const;
    double extrairSequenciaPesagem(const QString &frame);
    bool extrairPesoProtocolo2(const QString &frame, double &peso, bool &estavel);
    static bool quadroProtocolo2Valido(const QString &frame);
    void rejeita(const char *motivo, const QString &frame);
    void aceita();

    qint16 FPosicaoCaracterEstabilizacao = 0;
    QString FCaracterPesoEstavel;
    qint16 FPosicaoInicioPeso = 0;
    qint16 FTamanhoPeso = 0;
    qint16 FCasasDecimaisPeso = 0;
    qint16 FUtilizaEstabilizacaoBalanca = 0;
    qint16 FQuantidadeVerificacoesPeso = 0;
    double FPeso = 0;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FUtilizaProtocoloPrt1 = false;
    qint16 FProtocoloCapturaPeso = 0;
    qint32 FCaracterInicioString = 0;
    QDateTime FUltimaLeituraBalanca;
    qint16 FTamanhoBuffer = 0;
    qint16 FFormaEnvioPeso = 0;
    qint16 FPosicaoInicioIndicadorPesagem = 0;
    qint16 FTamanhoIndicadorPesagem = 0;

    double FPesoAnterior = 0;          // last accepted weight
    double FPesoAnteriorChecagem = 0;  // last weight seen by the protocol 2 confirmation
    bool FPesoEstavelAnterior = false; // stability of the last accepted weight
    QString FStringSerial;             // stream cutter buffer
    qint32 QuantidadeVezesPesoVerificado = 0;
    qint32 QuantidadeChecagemPeso = 0;
    double vSeqPesagemAnterior = 0;

    QString FOrigem;
    char16_t FPontoDecimal = u'.'; // the process's decimal separator, taken by AtualizaFormatoNumero
    bool FFalhaRelatada = false; // a run of rejected frames was logged; cleared by a good frame
};

} // namespace tavro
