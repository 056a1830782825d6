#include "comum.h"

#include "log/station_log.h"

#include <cstdio>

namespace tavro::erp {

namespace {

// The log category of the host program's own lines.
constexpr const char *kCategoria = "station.erp";

bool paraDiarioSistema()
{
    return logging::stationLogTarget() == logging::LogTarget::Journal;
}

} // namespace

void imprime(const QString &linha)
{
    if (!paraDiarioSistema()) {
        std::printf("%s\n", qUtf8Printable(linha));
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

} // namespace tavro::erp
