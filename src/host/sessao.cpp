#include "host/sessao.h"

#include "db/database_error.h"
#include "db/query.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QTimeZone>

Q_DECLARE_LOGGING_CATEGORY(lcHost)

namespace tavro {

using db::DatabaseError;
using db::Query;

void PreparaSessao(QSqlDatabase &db, const QString &alias, const ConfiguracaoBanco &configuracao,
                   double empresa)
{
    Query q(db, alias);

    // 1. The application role, enabled with its password (checked by the database).
    if (configuracao.rolePassword.isEmpty())
        throw DatabaseError(alias, QString(),
                            QStringLiteral("Senha do papel TAVRO_USER não configurada: defina "
                                           "TAVRO_ROLE_PASSWORD ou role_password em %1")
                                .arg(configuracao.arquivo));
    try {
        q.prepare(QStringLiteral("SELECT tavro.verifica_senha_papel('tavro_user', :senha)"));
        q.bind(QStringLiteral("senha"), configuracao.rolePassword);
        q.exec();
        q.execDirect(QStringLiteral("SET ROLE tavro_user"));
    } catch (const DatabaseError &e) {
        throw DatabaseError(alias, e.statement(),
                            QStringLiteral("Não foi possível habilitar o papel TAVRO_USER: %1")
                                .arg(e.databaseText()));
    }

    // 2. The host's language settings. The session also takes the station's time zone, so that
    // server date-times and the station's clock mean the same instant.
    q.prepare(QStringLiteral("SELECT tavro.set_nls_parameters()"));
    q.exec();
    // Set directly (scanning pg_timezone_names for it cost ~40 ms per connection); a zone the
    // server does not know leaves the server's own, as the scan did.
    if (const QString fuso = QString::fromUtf8(QTimeZone::systemTimeZoneId()); !fuso.isEmpty()) {
        try {
            q.prepare(QStringLiteral("SELECT set_config('TimeZone', :fuso, false)"));
            q.bind(QStringLiteral("fuso"), fuso);
            q.exec();
        } catch (const DatabaseError &) {
            qCWarning(lcHost, "alias %s: time zone %s not known to the server, the server's own is kept",
                      qUtf8Printable(alias), qUtf8Printable(fuso));
        }
    }

    // 3. The current company.
    q.prepare(QStringLiteral("SELECT pkg_tavro.set_empresa(:empresa)"));
    q.bind(QStringLiteral("empresa"), empresa);
    q.exec();
    qCInfo(lcHost, "alias %s: session ready for company %g", qUtf8Printable(alias), empresa);
}

QSqlDatabase AbreSessaoHost(const QString &nomeConexao, double empresa)
{
    const ConfiguracaoBanco configuracao = ConfiguracaoBanco::carrega();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeConexao);
        db.setConnectOptions(configuracao.serverName.isEmpty()
                                 ? QString()
                                 : QStringLiteral("service=") + configuracao.serverName);
        db.setDatabaseName(configuracao.databaseName);
        db.setUserName(configuracao.userName);
        db.setPassword(configuracao.password);
        try {
            if (!db.open())
                throw DatabaseError(nomeConexao, QString(),
                                    QStringLiteral("Não foi possível conectar ao banco de dados: %1")
                                        .arg(db.lastError().text()));
            PreparaSessao(db, nomeConexao, configuracao, empresa);
            return db;
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nomeConexao);
            throw;
        }
    }
}

} // namespace tavro
