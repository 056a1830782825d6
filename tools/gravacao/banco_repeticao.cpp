/*
 * Creates, adjusts, queries and drops PostgreSQL databases by running the client programs rather
 * than holding a connection. Everything goes through ExecutaComando, which blocks until the
 * program ends and turns a failure into false plus a text in *erro, so erro must point to a
 * string. A copy has to exist before AjustaCopia can update it, and CriaCopia itself calls
 * RemoveCopia when a restore fails. The functions share no state beyond the database name passed
 * to each.
 */
#include "banco_repeticao.h"

#include <QFile>
#include <QProcess>

namespace tavro::gravacao {

bool ExecutaComando(const QString &programa, const QStringList &argumentos, QString *erro, const QByteArray &entrada,
                    QString *saida)
{
    QProcess p;
    // Kept apart so that saida gets only the program's results and the error text only its
    // complaints.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(programa, argumentos);
    if (!p.waitForStarted(30000)) {
        *erro = QStringLiteral("%1: %2").arg(programa, p.errorString());
        return false;
    }
    if (!entrada.isEmpty())
        p.write(entrada);
    // Signals end of input. psql reading its statements from standard input would otherwise keep
    // waiting for more, and the wait below has no time limit.
    p.closeWriteChannel();
    // a restore of a plant's dump may take its time
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *erro = QStringLiteral("%1 %2: %3").arg(programa, argumentos.join(QLatin1Char(' ')),
                                                  QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    if (saida)
        *saida = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

bool CriaCopia(const QString &nome, const QString &modelo, const QString &dump, QString *erro)
{
    // A template wins if both sources are given. The "--" keeps a name that starts with a dash
    // from being read as an option.
    if (!modelo.isEmpty())
        return ExecutaComando(QStringLiteral("createdb"), {QStringLiteral("-T"), modelo, QStringLiteral("--"), nome}, erro);
    // Opened before createdb runs, so an unreadable dump leaves no empty database behind.
    QFile arquivo(dump);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        *erro = QStringLiteral("%1: %2").arg(dump, arquivo.errorString());
        return false;
    }
    // pg_dump's custom format starts with these five bytes and needs pg_restore; anything else is
    // run as SQL by psql.
    const bool formatoProprio = arquivo.read(5) == "PGDMP";
    arquivo.close();
    if (!ExecutaComando(QStringLiteral("createdb"), {QStringLiteral("--"), nome}, erro))
        return false;
    // Without ON_ERROR_STOP psql carries on after a failed statement and still exits with 0. -X
    // skips the user's psqlrc.
    const bool ok = formatoProprio
        ? ExecutaComando(QStringLiteral("pg_restore"), {QStringLiteral("--no-owner"), QStringLiteral("-d"), nome, dump}, erro)
        : ExecutaComando(QStringLiteral("psql"),
                         {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                          QStringLiteral("-d"), nome, QStringLiteral("-f"), dump},
                         erro);
    // Drops the half-loaded database. Its own error goes to a separate string so that *erro still
    // tells why the restore failed.
    if (!ok) {
        QString ignorado;
        RemoveCopia(nome, &ignorado);
    }
    return ok;
}

bool AjustaCopia(const QString &nome, const QString &estacao, qint64 linha, int portaControlador, QString *erro)
{
    // psql expands :'name' to a quoted literal in statements read from standard input, which is
    // why the SQL is sent there. A null printer port stays null, and a portaControlador of 0 makes
    // the second UPDATE match no row.
    static const QByteArray kSql = QByteArrayLiteral(R"SQL(
UPDATE tavro_pcp.parametro_balanca
   SET porta_impressora_1 = CASE WHEN porta_impressora_1 IS NULL THEN NULL ELSE :'impressora' END,
       porta_impressora_2 = CASE WHEN porta_impressora_2 IS NULL THEN NULL ELSE :'impressora' END
 WHERE estacao = upper(:'estacao');
UPDATE tavro_pcp.linha_producao
   SET host_automatizacao = '127.0.0.1', port_automatizacao = :'porta'::integer
 WHERE id_linha_producao = :'linha'::bigint AND :'porta'::integer > 0
   AND fornecedor_esteira_automat IN ('Torfresma', 'Aplipack');
)SQL");
    return ExecutaComando(QStringLiteral("psql"),
                          {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                           QStringLiteral("-d"), nome, QStringLiteral("-v"), QStringLiteral("impressora=") + kPortaImpressoraRepeticao,
                           QStringLiteral("-v"), QStringLiteral("estacao=") + estacao, QStringLiteral("-v"),
                           QStringLiteral("linha=%1").arg(linha), QStringLiteral("-v"),
                           QStringLiteral("porta=%1").arg(portaControlador)},
                          erro, kSql);
}

QString EquipamentoLinha(const QString &banco, qint64 linha, QString *erro)
{
    // -A and -t leave the bare value without headers or padding. The result is empty for a line
    // with no supplier, for an unknown line and on failure, so only *erro tells a failure apart.
    static const QByteArray kSql = QByteArrayLiteral(R"SQL(
SELECT coalesce(fornecedor_esteira_automat, '') FROM tavro_pcp.linha_producao WHERE id_linha_producao = :'linha'::bigint
)SQL");
    QString saida;
    if (!ExecutaComando(QStringLiteral("psql"),
                        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), banco,
                         QStringLiteral("-v"), QStringLiteral("linha=%1").arg(linha)},
                        erro, kSql, &saida))
        return QString();
    return saida.trimmed();
}

bool RemoveCopia(const QString &nome, QString *erro)
{
    // --if-exists makes dropping a missing database a success.
    return ExecutaComando(QStringLiteral("dropdb"), {QStringLiteral("--if-exists"), QStringLiteral("--"), nome}, erro);
}

} // namespace tavro::gravacao
