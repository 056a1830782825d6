#pragma once

#include <QString>

namespace tavro {

// Where the station finds its database. Server, database, account and password default to the
// standard libpq settings (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE, ~/.pgpass); the
// settings file may name them instead. The application role's password comes from the
// environment variable TAVRO_ROLE_PASSWORD or from the settings file, which must then be
// readable by its owner only. None of these values is ever logged or shown.
//
// Settings file: TAVRO_SETTINGS, else $XDG_CONFIG_HOME/tavro/producao.conf
// (~/.config/tavro/producao.conf), INI format:
//   [database]
//   server_name=   libpq service name
//   database=      database name
//   user_name=     login account
//   password=      login password (prefer ~/.pgpass)
//   role_password= password of the application role
struct ConfiguracaoBanco {
    QString arquivo; // the settings file consulted (may not exist)
    QString serverName;
    QString databaseName;
    QString userName;
    QString password;
    QString rolePassword;

    // Raises std::runtime_error when the settings file holds a secret but others may read it.
    static ConfiguracaoBanco carrega();
};

// The station's error sound (a WAV file) for operator messages: TAVRO_ERROR_SOUND, else
// error_sound in the [station] section of the settings file; empty when none is configured
// (the messages then beep).
QString ArquivoSomErroConfigurado();

} // namespace tavro
