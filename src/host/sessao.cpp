#include "host/sessao.h"

#include "db/database_error.h"
#include "db/query.h"
#include "versao.h"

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

    // 0. The server's end of the link limit: a station gone silent mid-transaction (its cable
    // pulled) would otherwise hold the transaction's locks for hours, and the same box, handled
    // again over a new connection, would wait on them. Meaningless (and ignored) on a local socket.
    if (configuracao.limiteLigacao > 0) {
        const TLimiteLigacao l = TLimiteLigacao::de(configuracao.limiteLigacao);
        q.prepare(QStringLiteral("SELECT set_config('tcp_keepalives_idle', :sonda, false),"
                                 " set_config('tcp_keepalives_interval', :sonda, false),"
                                 " set_config('tcp_keepalives_count', :sondas, false),"
                                 " set_config('tcp_user_timeout', :sem_resposta, false)"));
        q.bind(QStringLiteral("sonda"), QString::number(l.sonda));
        q.bind(QStringLiteral("sondas"), QString::number(l.sondas));
        q.bind(QStringLiteral("sem_resposta"), QString::number(l.semResposta));
        q.exec();
    }

    // 0b. Not an account above the station's rules: a superuser passes by the row policies that
    // keep a station to its lines, and the owner of the database or of the plant's schema may
    // change the tables themselves. A station started with one (a settings file that names the
    // administrator, or none and the administrator's environment) is refused with the setting to
    // change, rather than run with more rights than any station should have.
    q.prepare(QStringLiteral("SELECT r.rolsuper AS superusuario,\n"
                             "       d.datdba = r.oid AS dona_banco,\n"
                             "       EXISTS (SELECT 1 FROM pg_namespace n\n"
                             "                WHERE n.nspname = 'tavro_pcp' AND n.nspowner = r.oid) AS dona_esquema,\n"
                             "       session_user AS conta, current_database() AS banco\n"
                             "  FROM pg_roles r, pg_database d\n"
                             " WHERE r.rolname = session_user AND d.datname = current_database()"));
    q.exec();
    if (q.next()) {
        const QString conta = q.asString(QStringLiteral("conta"));
        QString motivo;
        if (q.value(QStringLiteral("superusuario")).toBool())
            motivo = QStringLiteral("é superusuário do servidor de banco de dados");
        else if (q.value(QStringLiteral("dona_banco")).toBool())
            motivo = QStringLiteral("é a dona do banco de dados \"%1\"").arg(q.asString(QStringLiteral("banco")));
        else if (q.value(QStringLiteral("dona_esquema")).toBool())
            motivo = QStringLiteral("é a dona das tabelas da produção (esquema tavro_pcp)");
        if (!motivo.isEmpty())
            throw DatabaseError(alias, QString(),
                                QStringLiteral("A estação não entra no banco de dados com a conta \"%1\": ela %2 e passaria "
                                               "por cima das regras da estação. Informe em user_name do arquivo de "
                                               "configuração %3 a conta desta estação (membro de tavro_user).")
                                    .arg(conta, motivo,
                                         configuracao.arquivo.isEmpty() ? CaminhoConfiguracao() : configuracao.arquivo));
    }

    // 1. The application role. The login account authenticated itself when it connected
    // (password, scram-sha-256) and works with the rights of tavro_user through its membership;
    // an account without it is told so here rather than by the first statement it is refused.
    q.prepare(QStringLiteral("SELECT pg_has_role(session_user, 'tavro_user', 'USAGE') AS membro,"
                             " session_user AS conta"));
    q.exec();
    q.next();
    if (q.value(QStringLiteral("membro")).toBool() != true)
        throw DatabaseError(alias, QString(),
                            QStringLiteral("A conta %1 não é membro do papel TAVRO_USER: peça ao "
                                           "administrador do banco \"GRANT tavro_user TO %1\".")
                                .arg(q.asString(QStringLiteral("conta"))));

    // 1b. A session that cannot write is no session for a station: a standby reached first, or a
    // database switched to read-only while a failover is under way. Refused here, in the words
    // the reconnection waits on, so the station keeps trying until the writable server answers.
    q.prepare(QStringLiteral("SELECT current_setting('transaction_read_only') AS somente_leitura"));
    q.exec();
    q.next();
    if (q.asString(QStringLiteral("somente_leitura")) == QLatin1String("on"))
        throw DatabaseError(alias, QString(),
                            QStringLiteral("O servidor do banco de dados só aceita leitura (read-only transaction, "
                                           "SQLSTATE 25006): aguardando um servidor que aceite gravação"));

    // 1c. The schema this build was made for: a database of another version would fail on some
    // statement in the middle of a box, so it is refused here, naming both versions.
    // A database without the plant at all is left to the next steps, which name what is missing.
    q.prepare(QStringLiteral("SELECT to_regclass('tavro_pcp.versao_esquema') IS NOT NULL AS versionado,"
                             " to_regclass('tavro_pcp.lote_entrada') IS NOT NULL AS planta"));
    q.exec();
    q.next();
    const bool planta = q.value(QStringLiteral("planta")).toBool();
    QString versaoBanco;
    if (q.value(QStringLiteral("versionado")).toBool()) {
        q.prepare(QStringLiteral("SELECT max(versao) AS versao FROM tavro_pcp.versao_esquema"));
        q.exec();
        q.next();
        versaoBanco = q.asString(QStringLiteral("versao"));
    }
    if (planta && versaoBanco != QString::number(TAVRO_VERSAO_ESQUEMA)) {
        const bool maisNovo = !versaoBanco.isEmpty() && versaoBanco.toInt() > TAVRO_VERSAO_ESQUEMA;
        throw DatabaseError(alias, QString(),
                            QStringLiteral("O banco de dados está na versão %1 do esquema e este programa usa a "
                                           "versão %2: %3")
                                .arg(versaoBanco.isEmpty() ? QStringLiteral("(não registrada)") : versaoBanco)
                                .arg(TAVRO_VERSAO_ESQUEMA)
                                .arg(maisNovo ? QStringLiteral("instale a versão do programa que acompanha o banco")
                                              : QStringLiteral("atualize o banco com schema/migrate.sh")));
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

    // 2b. Rows kept per backend (host parameters, IN-lists, accounting inconsistencies) are keyed
    // on the backend's process id, which the server hands out again once a backend ends: rows a
    // dead backend left under this id would otherwise pass for this session's own.
    q.prepare(QStringLiteral("WITH parametros AS (DELETE FROM tavro.tavro_session WHERE sessao = pg_backend_pid()),\n"
                             "     listas AS (DELETE FROM tavro.clausula_in WHERE sessao = pg_backend_pid())\n"
                             "DELETE FROM tavro_fis.inconsistencia_contabilizacao WHERE sessao = pg_backend_pid()"));
    q.exec();

    // 3. The current company.
    q.prepare(QStringLiteral("SELECT pkg_tavro.set_empresa(:empresa)"));
    q.bind(QStringLiteral("empresa"), empresa);
    q.exec();
    qCInfo(lcHost, "alias %s: session ready for company %g", qUtf8Printable(alias), empresa);
}

QString ExplicaFalhaConexao(const QString &textoServidor, const ConfiguracaoBanco &configuracao)
{
    const QString arquivo = configuracao.arquivo.isEmpty() ? QStringLiteral("(nenhum)") : configuracao.arquivo;
    const auto tem = [&textoServidor](const char *parte) {
        return textoServidor.contains(QLatin1String(parte), Qt::CaseInsensitive);
    };
    QString causa;
    if (tem("password authentication failed") || tem("no password supplied") || tem("SCRAM"))
        causa = QStringLiteral("O servidor recusou a senha do usuário \"%1\": confira user_name e password no arquivo "
                               "de configuração %2.")
                    .arg(configuracao.userName, arquivo);
    else if (tem("role \"") && tem("does not exist"))
        causa = QStringLiteral("O usuário \"%1\" não existe no servidor de banco de dados: confira user_name no arquivo "
                               "de configuração %2.")
                    .arg(configuracao.userName, arquivo);
    else if (tem("database \"") && tem("does not exist"))
        causa = QStringLiteral("O banco de dados \"%1\" não existe no servidor: confira database no arquivo de "
                               "configuração %2.")
                    .arg(configuracao.databaseName, arquivo);
    else if (tem("pg_hba.conf"))
        causa = QStringLiteral("O servidor de banco de dados não aceita este computador ou este usuário (pg_hba.conf): "
                               "peça ao administrador do banco de dados que libere a estação.");
    else if (tem("could not connect") || tem("connection refused") || tem("timeout expired")
             || tem("could not translate host name") || tem("no such file or directory"))
        causa = QStringLiteral("O servidor de banco de dados \"%1\" não responde: confira se ele está no ar e "
                               "server_name no arquivo de configuração %2.")
                    .arg(configuracao.serverName, arquivo);
    else
        return textoServidor; // nothing the plant can check from here: the server's words alone
    return causa + QStringLiteral("\n(") + textoServidor.trimmed() + QLatin1Char(')');
}

QSqlDatabase AbreSessaoHost(const QString &nomeConexao, double empresa)
{
    const ConfiguracaoBanco configuracao = ConfiguracaoBanco::carrega();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nomeConexao);
        db.setConnectOptions(OpcoesConexao(configuracao.serverName, configuracao.limiteLigacao, configuracao.opcoesSeguranca()));
        db.setDatabaseName(configuracao.databaseName);
        db.setUserName(configuracao.userName);
        db.setPassword(configuracao.password);
        try {
            if (!db.open())
                throw DatabaseError(nomeConexao, QString(),
                                    QStringLiteral("Não foi possível conectar ao banco de dados: %1")
                                        .arg(ExplicaFalhaConexao(db.lastError().text(), configuracao)));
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
