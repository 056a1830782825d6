#pragma once

#include "host/configuracao_banco.h"

#include <QSqlDatabase>
#include <QString>

namespace tavro {

// The steps that put a freshly opened session into the state of the host's own sessions:
// the application role (checked: the login account must be a member of tavro_user), the host's
// language settings and the station's time zone, and the current company. Raises DatabaseError.
void PreparaSessao(QSqlDatabase &db, const QString &alias, const ConfiguracaoBanco &configuracao,
                   double empresa);

// What a failed login means in the plant's words, naming the setting to check, with the server's
// own text below it (kept whole: it is what tells a server that may come back from one that will
// not). `textoServidor`: the driver's error text.
QString ExplicaFalhaConexao(const QString &textoServidor, const ConfiguracaoBanco &configuracao);

// Opens a QtSql connection named `nomeConexao` as the host ERP opens its own: with the station's
// settings (those of the data module) and the steps above. Used by the host program and by
// tests that stand in for it. Raises DatabaseError; nothing is left registered on failure.
QSqlDatabase AbreSessaoHost(const QString &nomeConexao, double empresa);

} // namespace tavro
