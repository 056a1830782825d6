// The library's three entry points, as the host finds them with dlsym. DBSync and
// Ex_F_ProducaoAutomatizada report refusals and database errors to the host as C++ exceptions
// derived from std::exception; LibExit never raises.
//
// Headers that define inline variables come first: C++ initialises them before the load hook
// at the end of this file, which may run the start routine while the library is being loaded.
#include "db/query.h"
#include "host/datamodule_library.h"

#include "host/biblioteca_producao.h"

extern "C" {

// 1st and 3rd arguments: not read. `conexaoHost`: the name of the host's open QtSql connection.
__attribute__((visibility("default"))) void DBSync(void *, const char *conexaoHost, void *)
{
    tavro::BibliotecaProducao().DBSync(conexaoHost);
}

// 1st argument: not read. `modal`: true opens the screen modally after the server-time check.
__attribute__((visibility("default"))) void Ex_F_ProducaoAutomatizada(void *, bool modal)
{
    tavro::BibliotecaProducao().ExProducaoAutomatizada(modal);
}

__attribute__((visibility("default"))) void LibExit()
{
    tavro::BibliotecaProducao().LibExit();
}

} // extern "C"

namespace {

// The start routine at load time, when the host's QApplication already exists.
struct InicioNaCarga {
    InicioNaCarga() { tavro::BibliotecaProducao().IniciaNaCarga(); }
} gInicioNaCarga;

} // namespace
