/*
 * Turns dates into display text with one process-wide format, which a mutex guards.
 */
#include "ui/formatos.h"

#include <mutex>

namespace tavro::ui {

namespace {

// Guards formato(): written once by the start routine, read by any thread.
std::mutex &mutexFormato()
{
    static std::mutex m;
    return m;
}

QString &formato()
{
    static QString f = QStringLiteral("dd/MM/yyyy");
    return f;
}

} // namespace

void DefineFormatoDataCurta(const QString &novo)
{
    std::lock_guard trava(mutexFormato());
    formato() = novo;
}

QString FormatoDataCurta()
{
    std::lock_guard trava(mutexFormato());
    // The copy is made while the lock is held, so no reader sees a format being replaced.
    return formato();
}

QString TextoData(const QDate &data)
{
    return data.isValid() ? data.toString(FormatoDataCurta()) : QString();
}

QString TextoDataHora(const QDateTime &dataHora)
{
    if (!dataHora.isValid())
        return QString();
    const QString data = TextoData(dataHora.date());
    // Exactly 00:00 counts as no time, so a real midnight shows the date alone.
    if (dataHora.time() == QTime(0, 0))
        return data;
    return data + QLatin1Char(' ') + dataHora.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace tavro::ui
