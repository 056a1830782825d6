#pragma once

#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <functional>

namespace tavro::peripherals {

// Keeps a serial port read while the station runs (also one that was missing at the start).
//
// A device that goes away (a reader unplugged, its program killed) or a read that fails leaves
// QSerialPort either polling a dead descriptor at full speed or not watching the port at all.
// The guard closes such a port, reports it once, and tries to open the same plant port again
// (its name resolved anew, so a device that comes back under another node is found) at most once
// per kIntervaloReaberturaMs; when it opens, reading resumes and that is reported too.
//
// Threads: lives on the port's thread (the UI thread); the report runs there.
class VigiaPorta : public QObject {
    Q_OBJECT
public:
    static constexpr int kPrimeiraTentativaMs = 100;
    static constexpr int kIntervaloReaberturaMs = 1000;

    // `relato`: the port was lost (disponivel false, with the reason) or is open again.
    using Relato = std::function<void(bool disponivel, const QString &motivo)>;
    // Watches `porta` (a child of it: it goes with the port).
    VigiaPorta(QSerialPort *porta, Relato relato);

    // The port did not open when the station started (a USB adapter that appears late, a device
    // switched on after the PC): reported as lost and tried again like a port that went away.
    void ComecaPerdida(const QString &motivo);

    // The station closes the port on purpose: no more reopening.
    void Para();
    bool Perdida() const { return FPerdida; }
    int Tentativas() const { return FTentativas; }

private:
    void aoErro(QSerialPort::SerialPortError erro);
    void tentaReabrir();

    QPointer<QSerialPort> FPorta;
    Relato FRelato;
    QTimer FTimer{this}; // a child: it moves with the watcher when the port changes threads
    bool FAtiva = true;
    bool FPerdida = false;
    int FTentativas = 0;
};

} // namespace tavro::peripherals
