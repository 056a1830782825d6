/*
 * Writes the host program's lines to the terminal and the station log, and turns termination
 * signals into an action on the Qt event loop. The two halves meet when a signal arrives: its
 * handler wakes a notifier through a socket pair shared by the process, and the notifier reports
 * the stop and runs the action.
 */
#include "comum.h"

#include "log/station_log.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace tavro::erp {

namespace {

// The log category of the host program's own lines.
constexpr const char *kCategoria = "station.erp";

bool paraDiarioSistema()
{
    return logging::stationLogTarget() == logging::LogTarget::Journal;
}

int gPipeSinal[2] = {-1, -1};

// Does nothing but write(), which is allowed inside a signal handler; Qt calls are not.
void aoSinal(int)
{
    const char c = 1;
    (void)::write(gPipeSinal[0], &c, 1);
}

} // namespace

void imprime(const QString &linha)
{
    if (!paraDiarioSistema()) {
        std::printf("%s\n", qUtf8Printable(linha));
        // Shows the line at once even when the output is a pipe or a file.
        std::fflush(stdout);
    }
    logging::logOwnLine(QtInfoMsg, kCategoria, linha);
}

void erro(const QString &linha)
{
    if (!paraDiarioSistema())
        std::fprintf(stderr, "%s\n", qUtf8Printable(linha));
    logging::logOwnLine(QtWarningMsg, kCategoria, linha);
}

bool semOperador()
{
    return qEnvironmentVariableIntValue("TAVRO_SEM_OPERADOR") == 1;
}

void ImprimeCaixasTratadas(int *contadas, int total)
{
    // With 3 counted and a total of 5 this prints boxes 4 and 5; an equal or lower total prints
    // nothing.
    while (*contadas < total)
        imprime(QStringLiteral("Caixa %1 tratada.").arg(++*contadas));
}

void InstalaSinaisTermino(std::function<void()> acao)
{
    // On failure no handler is installed and the signals keep their previous effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gPipeSinal) != 0)
        return;
    auto *aviso = new QSocketNotifier(gPipeSinal[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(aviso, &QSocketNotifier::activated, [acao = std::move(acao)] {
        char c;
        (void)::read(gPipeSinal[1], &c, 1);
        erro(QStringLiteral("Sinal recebido: parando a estação."));
        acao();
    });
    struct sigaction sinal {};
    sinal.sa_handler = aoSinal;
    sigemptyset(&sinal.sa_mask);
    sigaction(SIGTERM, &sinal, nullptr);
    sigaction(SIGINT, &sinal, nullptr);
}

} // namespace tavro::erp
