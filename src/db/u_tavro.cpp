/*
 * Small database helpers, mostly one short-lived Query each on the default alias, plus a few plain
 * text conversions. Values are bound, whereas table and column names are checked as identifiers
 * and then written into the SQL text. Several helpers depend on server session state, namely the
 * current company and rows tagged with the backend pid, so they must run on the connection that
 * owns that state. Errors pass to the caller as exceptions, except that the logo lookup swallows
 * them and the sequence lookup replaces them with one message.
 */
#include "db/u_tavro.h"

#include "db/database_error.h"
#include "db/identifiers.h"
#include "db/query.h"

#include <QSysInfo>
#include <QStringList>

namespace tavro {

using db::DatabaseError;
using db::Query;

namespace {

// Table and column names cannot be protocol parameters, so callers must pass them through here
// before building SQL with them.
void exigeIdentificador(const QString &nome, const char *papel)
{
    if (!db::isPlainIdentifier(nome))
        throw DatabaseError(QStringLiteral("Identificador inválido para %1: \"%2\"")
                                .arg(QString::fromLatin1(papel), nome));
}

} // namespace

QDateTime DataServidor()
{
    Query q;
    // LOCALTIMESTAMP is the start time of the current transaction, so repeated calls inside one
    // transaction return the same value; (0) rounds it to whole seconds.
    q.prepare(QStringLiteral("SELECT LOCALTIMESTAMP(0) AS \"Data\""));
    q.exec();
    q.next();
    return q.asDateTime(QStringLiteral("Data"));
}

double ProximoSequencial(const QString &nomeSequence)
{
    const QString nome = nomeSequence.trimmed();
    const QString falha = QStringLiteral("Sequence %1 não existe!").arg(nome);
    if (!db::isPlainIdentifier(nome))
        throw DatabaseError(falha);
    try {
        Query q;
        // The name travels as a value and the regclass cast resolves it on the server, raising if
        // there is no such relation. nextval is not undone by a rollback, so numbers can be
        // skipped.
        q.prepare(QStringLiteral("SELECT nextval(CAST(:nome AS regclass)) AS sequencial"));
        q.bind(QStringLiteral("nome"), nome);
        q.exec();
        if (!q.next())
            throw DatabaseError(falha);
        // The number comes back as a double, which holds integers exactly up to 2^53.
        return q.asReal(QStringLiteral("sequencial"));
    } catch (const std::exception &) {
        // The original error text is dropped, so the caller sees the "não existe" message even
        // when the cause was something else, such as a missing permission.
        throw DatabaseError(falha);
    }
}

QVariant BuscaCampo(const QString &tabela, const QString &campo, const QString &campoChave,
                    const QVariant &valorChave, const QString &condicao)
{
    exigeIdentificador(tabela, "tabela");
    exigeIdentificador(campo, "campo");
    exigeIdentificador(campoChave, "campo chave");

    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :chave").arg(campo, tabela, campoChave);
    // The parentheses keep an OR inside the condition from escaping the key test: "a = 1 OR b = 2"
    // becomes key AND (a = 1 OR b = 2).
    if (!condicao.isEmpty())
        sql += QStringLiteral("\nAND (%1)").arg(condicao);

    Query q;
    q.prepare(sql);
    // The key is sent as text whatever its type. A null key becomes a non-null text, because a
    // comparison with SQL null would match no row.
    q.bind(QStringLiteral("chave"), valorChave.isNull() ? QString(QLatin1String("")) : valorChave.toString());
    q.exec();
    // An invalid QVariant means no row was found. If several rows match, the first one returned is
    // used, and without an ORDER BY that choice is the server's.
    if (!q.next())
        return QVariant();
    return q.record().value(0);
}

QVariant ValorConfiguracao(const QString &campo)
{
    exigeIdentificador(campo, "campo de configuração");
    Query q;
    q.prepare(QStringLiteral("SELECT %1 FROM tavro.config_tavro").arg(campo));
    q.exec();
    if (!q.next())
        return QVariant();
    // The server names a result column after the last part of a qualified name, so "c.campo" is
    // read back as "campo"; a name without a dot is used whole.
    return q.value(campo.section(QLatin1Char('.'), -1));
}

QVariant EmpresaAtual()
{
    Query q;
    q.prepare(QStringLiteral("SELECT pkg_tavro.get_empresa() AS empresa"));
    q.exec();
    q.next();
    // A session without a company gives 0, not a null, since asInteger turns null into 0.
    return QVariant(static_cast<int>(q.asInteger(QStringLiteral("empresa"))));
}

QString NomeEmpresa(double codigoEmpresa)
{
    // Codes of zero or below stand for all companies and are answered without a query.
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    Query q;
    q.prepare(QStringLiteral("SELECT razao_social AS nome FROM tavro_fis.empresa WHERE codigo_empresa = :empresa"));
    q.bind(QStringLiteral("empresa"), codigoEmpresa);
    q.exec();
    if (!q.next())
        return QString();
    // A company found with a null name and a company not found both end as empty text.
    return q.asString(QStringLiteral("nome")).toUpper();
}

QByteArray LogotipoEmpresa()
{
    // A report without a logo is better than no report: every failure means "no logo".
    try {
        Query q;
        q.prepare(QStringLiteral("SELECT logotipo FROM tavro_fis.empresa\n"
                                 " WHERE codigo_empresa = pkg_tavro.get_empresa()"));
        q.exec();
        if (!q.next())
            return QByteArray();
        return q.asBytes(QStringLiteral("logotipo"));
    } catch (...) {
        return QByteArray();
    }
}

QString UsuarioAtual()
{
    // session_user: the login account, also after the application role was enabled.
    Query q;
    q.prepare(QStringLiteral("SELECT session_user AS \"USER\""));
    q.exec();
    q.next();
    return q.asString(QStringLiteral("USER"));
}

// A client name is used whole, while the computer name is cut to 15 characters:
// "ESTACAO-FINANCEIRO" becomes "ESTACAO-FINANCE". A client name of three characters, such as
// "PC1", is too short and falls back to the computer name.
QString EscolheNomeEstacao(const QString &clientName, const QString &nomeComputador)
{
    const QString cliente = clientName.trimmed();
    // Remote-desktop sessions name the client; these values mean there is none worth using.
    const bool semCliente = cliente.isEmpty() || cliente == QLatin1String("Console")
        || cliente == QLatin1String("MS Sans Serif") || cliente.size() < 4
        || clientName.contains(QLatin1Char('?')) || clientName.contains(QChar(0x00FF));
    if (!semCliente)
        return cliente.toUpper();
    // The workstation's name was read into room for 16 characters, terminator included.
    return nomeComputador.left(15).toUpper();
}

QString NomeEstacao()
{
    // An unset variable reads as empty text, which selects the computer name.
    return EscolheNomeEstacao(qEnvironmentVariable("ClientName"), QSysInfo::machineHostName());
}

void LimpaClausulaIn(int chave)
{
    // Each session fills and empties only its own lists (two stations may use the same key).
    Query q;
    // InsereClausulaIn does not write sessao itself, so this match relies on the table filling
    // that column with the backend pid.
    q.prepare(QStringLiteral("DELETE FROM tavro.clausula_in WHERE chave = :chave AND sessao = pg_backend_pid()"));
    q.bind(QStringLiteral("chave"), chave);
    q.exec();
}

void InsereClausulaIn(int chave, const QVariant &valor)
{
    QString sql;
    // The type of the variant picks the column: numero, data or caracter. Types outside the list
    // raise, and that includes qlonglong, so a qint64 from Query::asInteger must be converted to
    // int or double first.
    switch (valor.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        sql = QStringLiteral("INSERT INTO tavro.clausula_in (chave, numero) VALUES (:chave, :dados)");
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        sql = QStringLiteral("INSERT INTO tavro.clausula_in (chave, data) VALUES (:chave, :dados)");
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        sql = QStringLiteral("INSERT INTO tavro.clausula_in (chave, caracter) VALUES (:chave, :dados)");
        break;
    default:
        throw DatabaseError(QStringLiteral("Tipo de dado inválido!"));
    }

    // Every value goes out as text for the server to read as the column's type. Date-times get a
    // fixed layout that drops fractions, so 10:15:30.750 is stored as 10:15:30; byte arrays map
    // each byte to one Latin-1 character.
    QString texto;
    if (valor.typeId() == QMetaType::QDateTime)
        texto = valor.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (valor.typeId() == QMetaType::UChar)
        texto = QString::number(valor.toUInt()); // a byte is a number here, not a character
    else if (valor.typeId() == QMetaType::QByteArray)
        texto = QString::fromLatin1(valor.toByteArray());
    else
        texto = valor.toString();

    Query q;
    q.prepare(sql);
    q.bind(QStringLiteral("chave"), chave);
    q.bind(QStringLiteral("dados"), texto);
    q.exec();
}

void MarcaUtilizacaoLayout(const QString &alias, double idLayoutExp)
{
    Query q(alias);
    // SELECT is just the way to call the function; its row is not read. The call goes to the alias
    // given, not to the default one.
    q.prepare(QStringLiteral("SELECT pkg_layout_exp.setar_data_utilizacao(:id_layout_exp)"));
    q.bind(QStringLiteral("id_layout_exp"), idLayoutExp);
    q.exec();
}

// Reads hex pairs as bytes and byte pairs as UTF-16 units, low byte first: "41004200" gives 41 00
// 42 00, which is "AB".
QString HexParaTexto(const QString &hex)
{
    const auto digito = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    };
    // Zero-filled at its final size, and an odd last digit is ignored.
    QByteArray buffer(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const int alto = digito(hex.at(2 * i));
        const int baixo = digito(hex.at(2 * i + 1));
        // Decoding stops at the first bad digit but the length stays: "4100ZZ00" leaves 41 00 00
        // 00, giving "A" followed by a NUL character.
        if (alto < 0 || baixo < 0)
            break;
        buffer[i] = static_cast<char>((alto << 4) | baixo);
    }
    // A leftover single byte is dropped, so "410042" yields only "A".
    const qsizetype unidades = buffer.size() / 2;
    QString texto(unidades, Qt::Uninitialized);
    for (qsizetype i = 0; i < unidades; ++i) {
        // The unsigned cast matters where char is signed: 0xE9 would otherwise extend to a
        // negative number and overwrite the high byte.
        const auto lo = static_cast<unsigned char>(buffer[2 * i]);
        const auto hi = static_cast<unsigned char>(buffer[2 * i + 1]);
        texto[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return texto;
}

QString LeParametrosSessaoBDE()
{
    // The host leaves its rows under its own session (sessao = its backend), which is ours too
    // once its connection has been adopted.
    Query q(QStringLiteral("data_base"));
    // In LIKE the asterisks are ordinary characters and only % is a wildcard, so this matches
    // names starting with "*BDE*".
    q.prepare(QStringLiteral("SELECT name, c_value FROM tavro.tavro_session\n"
                             " WHERE name LIKE '*BDE*%' AND sessao = pg_backend_pid()\n"
                             " ORDER BY n_value"));
    q.exec();
    QString texto;
    while (q.next()) {
        QString nome = q.asString(QStringLiteral("name"));
        // The marker is stripped from the output: a row "*BDE*LANG" with value "x" becomes the
        // line "LANG=x".
        nome.remove(QStringLiteral("*BDE*"));
        texto += nome + QLatin1Char('=') + q.asString(QStringLiteral("c_value")) + QStringLiteral("\r\n");
    }
    // Preparing again on the same Query drops the rows just read, so it must follow the loop. The
    // rows are consumed: a second call returns empty text unless new ones were written, and an
    // error while reading leaves them in place.
    q.prepare(QStringLiteral("DELETE FROM tavro.tavro_session\n"
                             " WHERE name LIKE '*BDE*%' AND sessao = pg_backend_pid()"));
    q.exec();
    return texto;
}

} // namespace tavro
