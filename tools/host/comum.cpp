#include "comum.h"

#include <cstdio>

namespace tavro::erp {

void imprime(const QString &linha)
{
    std::printf("%s\n", qUtf8Printable(linha));
    std::fflush(stdout);
}

void erro(const QString &linha)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(linha));
}

bool semOperador()
{
    return qEnvironmentVariableIntValue("TAVRO_SEM_OPERADOR") == 1;
}

} // namespace tavro::erp
