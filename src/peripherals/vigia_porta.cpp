/*
 * Turns serial port errors into a loss and reopening cycle driven by one single-shot timer. An
 * error signal or ComecaPerdida sets FPerdida, reports the loss and arms the timer; each timeout
 * makes one open attempt, and a failed one arms the next, so attempts never overlap. A successful
 * open clears FPerdida, which lets a later error start a new cycle. After Para, FAtiva stays false
 * and the handlers return early.
 */
#include "peripherals/vigia_porta.h"

#include "peripherals/log.h"
#include "peripherals/portas.h"

namespace tavro::peripherals {

VigiaPorta::VigiaPorta(QSerialPort *porta, Relato relato)
    : QObject(porta)
    , FPorta(porta)
    , FRelato(std::move(relato))
{
    setObjectName(QStringLiteral("VigiaPorta"));
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &VigiaPorta::tentaReabrir);
    connect(porta, &QSerialPort::errorOccurred, this, &VigiaPorta::aoErro);
}

void VigiaPorta::ComecaPerdida(const QString &motivo)
{
    if (!FAtiva || !FPorta || FPerdida)
        return;
    FPerdida = true;
    FTentativas = 0;
    qCWarning(lcSerial, "porta %s ausente ao iniciar (%s): tentando abrir a cada %d ms",
              qUtf8Printable(NomePorta(*FPorta)), qUtf8Printable(motivo), kIntervaloReaberturaMs);
    if (FRelato)
        FRelato(false, motivo);
    FTimer.start(kIntervaloReaberturaMs);
}

void VigiaPorta::Para()
{
    FAtiva = false;
    FTimer.stop();
}

void VigiaPorta::aoErro(QSerialPort::SerialPortError erro)
{
    if (!FAtiva || !FPorta)
        return;
    switch (erro) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::WriteError: // nothing the station sends matters for its reading
    case QSerialPort::OpenError:  // our own reopening while the device is still missing
        return;
    default:
        break;
    }
    // A failed reopening can also raise errors such as DeviceNotFoundError, which pass the switch;
    // FPerdida is still set then, so they neither report again nor restart the timer.
    if (FPerdida)
        return;
    // Copied first, because clearError resets the error state while the log and the report still
    // need the reason.
    const QString motivo = FPorta->errorString();
    FPorta->clearError();
    // closing stops a dead descriptor from being polled, and a read notifier Qt switched off is
    // switched on again by the next open
    if (FPorta->isOpen())
        FPorta->close();
    FPerdida = true;
    FTentativas = 0;
    qCWarning(lcSerial, "porta %s (%s) perdida (erro %d: %s): tentando reabrir a cada %d ms",
              qUtf8Printable(NomePorta(*FPorta)), qUtf8Printable(FPorta->portName()), static_cast<int>(erro),
              qUtf8Printable(motivo), kIntervaloReaberturaMs);
    if (FRelato)
        FRelato(false, motivo);
    // Attempts fall about 100, 1100 and 2100 ms after the loss.
    FTimer.start(kPrimeiraTentativaMs);
}

void VigiaPorta::tentaReabrir()
{
    if (!FAtiva || !FPorta || !FPerdida)
        return;
    ++FTentativas;
    DefineNomePorta(*FPorta, NomePorta(*FPorta));
    if (!FPorta->open(QIODevice::ReadWrite)) {
        FPorta->clearError();
        FTimer.start(kIntervaloReaberturaMs);
        return;
    }
    FPerdida = false;
    qCInfo(lcSerial, "porta %s (%s) reaberta depois de %d tentativas", qUtf8Printable(NomePorta(*FPorta)),
           qUtf8Printable(FPorta->portName()), FTentativas);
    if (FRelato)
        FRelato(true, QString());
}

} // namespace tavro::peripherals
