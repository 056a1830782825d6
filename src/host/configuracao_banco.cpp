/*
 * Reads the station's settings from a small sectioned text file and turns the database part into
 * checked values and libpq connection options. The path is chosen first, then the file's bytes are
 * parsed into a hash keyed "section/key", from which the database, sound, printer and recording
 * readers pick their entries. Nothing is cached, so a reader that needs the file opens and parses
 * it again on each call. The database reader throws on a missing file or a bad value, while the
 * other three fall back to defaults. The option builders join values as they get them and rely on
 * the checks made at loading.
 */
#include "host/configuracao_banco.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <sys/prctl.h>

namespace tavro {

namespace {

bool ehBranco(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The value part of "key = value" (everything after the '=').
QString valorDaLinha(const QString &resto)
{
    qsizetype i = 0;
    while (i < resto.size() && ehBranco(resto.at(i)))
        ++i;
    // A quoted value ends at its closing quote and whatever follows is dropped: "a;b" ; note gives
    // a;b. It is returned untrimmed, so blanks inside the quotes survive.
    if (i < resto.size() && resto.at(i) == QLatin1Char('"')) {
        QString valor;
        for (qsizetype j = i + 1; j < resto.size(); ++j) {
            const QChar c = resto.at(j);
            if (c == QLatin1Char('"'))
                return valor;
            if (c == QLatin1Char('\\') && j + 1 < resto.size()
                && (resto.at(j + 1) == QLatin1Char('"') || resto.at(j + 1) == QLatin1Char('\\'))) {
                valor += resto.at(++j);
                continue;
            }
            valor += c;
        }
        // no closing quote: read as an unquoted value
    }
    // Scanning starts again at i, so an opening quote that was never closed stays in the value as
    // an ordinary character.
    qsizetype fim = resto.size();
    for (qsizetype j = i; j < resto.size(); ++j) {
        const QChar c = resto.at(j);
        // A comment mark counts only at the value's start or after a blank: a;b ; c yields a;b.
        // Testing j == i first also keeps j - 1 from going below zero.
        if ((c == QLatin1Char(';') || c == QLatin1Char('#')) && (j == i || ehBranco(resto.at(j - 1)))) {
            fim = j;
            break;
        }
    }
    return resto.mid(i, fim - i).trimmed();
}

// An hour: past it a dead link is no longer noticed any sooner than without a limit.
constexpr int kLimiteLigacaoMaximo = 3600;

} // namespace

// Splits one limit into the separate timers. For 15 seconds: sonda 5, sondas 2, semResposta 15000
// and conexao 15, so a silent peer is given up after 5 + 2 * 5 = 15 seconds. The division rounds
// down, so 16 also gives probes 5 seconds apart. Zero or less returns the struct with all fields
// 0.
TLimiteLigacao TLimiteLigacao::de(int segundos)
{
    TLimiteLigacao l;
    if (segundos <= 0)
        return l;
    // a silent peer is given up after the first probe's wait and two unanswered probes
    l.sonda = qMax(1, segundos / 3);
    l.sondas = 2;
    // Milliseconds in an int: the cap of 3600 applied by carrega gives at most 3600000, but a
    // caller passing more than 2147483 seconds would overflow.
    l.semResposta = segundos * 1000;
    l.conexao = qMax(2, segundos); // libpq takes less than 2 s as 2
    return l;
}

QString OpcoesConexao(const QString &servico, int limiteLigacao, const QStringList &seguranca)
{
    QStringList opcoes;
    if (!servico.isEmpty())
        opcoes << QStringLiteral("service=") + servico;
    // With a limit of 0 the timing options are left out altogether rather than written as zeros,
    // so the defaults of libpq and the system apply.
    if (limiteLigacao > 0) {
        const TLimiteLigacao l = TLimiteLigacao::de(limiteLigacao);
        opcoes << QStringLiteral("connect_timeout=%1").arg(l.conexao) << QStringLiteral("keepalives=1")
               << QStringLiteral("keepalives_idle=%1").arg(l.sonda)
               << QStringLiteral("keepalives_interval=%1").arg(l.sonda)
               << QStringLiteral("keepalives_count=%1").arg(l.sondas)
               << QStringLiteral("tcp_user_timeout=%1").arg(l.semResposta);
    }
    // Appended as they are, so an entry must not contain ';', the separator used by the join
    // below.
    opcoes << seguranca;
    return opcoes.join(QLatin1Char(';'));
}

QStringList ConfiguracaoBanco::opcoesSeguranca() const
{
    QStringList opcoes;
    // Written without quotes, which works because carrega lets through only fixed words for this
    // value and for channelBinding.
    if (!sslMode.isEmpty())
        opcoes << QStringLiteral("sslmode=") + sslMode;
    if (!sslRootCert.isEmpty()) {
        // a conninfo value in quotes, its quotes and backslashes escaped (carrega refuses ';',
        // which the driver turns into a separator)
        QString valor = sslRootCert;
        // Backslashes are doubled before quotes are escaped. In the other order the backslash
        // added for a quote would itself be doubled and the quote would end the value early. A
        // path /a'b becomes /a\'b.
        valor.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        opcoes << QStringLiteral("sslrootcert='%1'").arg(valor);
    }
    if (!channelBinding.isEmpty())
        opcoes << QStringLiteral("channel_binding=") + channelBinding;
    return opcoes;
}

QHash<QString, QString> LeArquivoConfiguracao(const QString &caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2")
                                     .arg(caminho, arquivo.errorString())
                                     .toStdString());
    return LeTextoConfiguracao(arquivo.readAll());
}

QHash<QString, QString> LeTextoConfiguracao(QByteArray conteudo)
{
    // A leading UTF-8 byte order mark is dropped from this function's own copy, so the first line
    // begins with its real text.
    if (conteudo.startsWith("\xEF\xBB\xBF"))
        conteudo.remove(0, 3);

    QHash<QString, QString> valores;
    QString secao;
    for (QString linha : QString::fromUtf8(conteudo).split(QLatin1Char('\n'))) {
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        const QString aparada = linha.trimmed();
        if (aparada.isEmpty() || aparada.startsWith(QLatin1Char(';')) || aparada.startsWith(QLatin1Char('#')))
            continue;
        if (aparada.startsWith(QLatin1Char('['))) {
            const qsizetype fecha = aparada.indexOf(QLatin1Char(']'));
            // Text after the ']' is ignored. A header without one leaves the previous section in
            // force, so the keys below it still go there.
            if (fecha > 0)
                secao = aparada.mid(1, fecha - 1).trimmed().toLower();
            continue;
        }
        // Splits at the first '=', so the value may contain more of them. The untrimmed line is
        // used because valorDaLinha handles blanks itself.
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        if (igual < 0)
            continue;
        const QString chave = linha.left(igual).trimmed().toLower();
        if (chave.isEmpty())
            continue;
        // Keys that come before any section are stored without a prefix. insert replaces an
        // earlier entry, which makes the last of two equal keys win.
        valores.insert(secao.isEmpty() ? chave : secao + QLatin1Char('/') + chave, valorDaLinha(linha.mid(igual + 1)));
    }
    return valores;
}

// A variable that is set but empty counts as unset. The path is returned without checking that it
// exists, so callers test that themselves.
QString CaminhoConfiguracao()
{
    const QString explicito = qEnvironmentVariable("TAVRO_SETTINGS");
    if (!explicito.isEmpty())
        return explicito;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tavro/producao.conf");
}

// Fills the struct step by step and throws at the first problem, so a caller gets either a fully
// checked configuration or an exception.
ConfiguracaoBanco ConfiguracaoBanco::carrega()
{
    // The process is about to hold the station's password (and libpq keeps it for as long as a
    // connection lives, to reconnect): no core file, and no other process of the same account
    // may attach to it or read its memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    ConfiguracaoBanco c;
    c.arquivo = CaminhoConfiguracao();

    // without it the login would be whatever the environment says (the administrator's account
    // on a server set up by hand): the station does not guess its account
    const QFileInfo info(c.arquivo);
    if (!info.exists())
        throw std::runtime_error(QStringLiteral("O arquivo de configuração %1 não existe: a estação não sabe com que conta "
                                                "entrar no banco de dados. Crie-o com a seção [database] (user_name e "
                                                "password da conta da estação) ou indique-o em TAVRO_SETTINGS.")
                                     .arg(c.arquivo)
                                     .toStdString());
    const QHash<QString, QString> valores = LeArquivoConfiguracao(c.arquivo);
    c.serverName = valores.value(QStringLiteral("database/server_name"));
    c.databaseName = valores.value(QStringLiteral("database/database"));
    c.userName = valores.value(QStringLiteral("database/user_name"));
    c.password = valores.value(QStringLiteral("database/password"));
    // A missing or empty link_timeout keeps the struct's default of 15. An explicit 0 is accepted
    // and switches the limit off, while 15s, -1 and 3601 are refused.
    if (const QString limite = valores.value(QStringLiteral("database/link_timeout")); !limite.isEmpty()) {
        bool ok = false;
        c.limiteLigacao = limite.toInt(&ok);
        if (!ok || c.limiteLigacao < 0 || c.limiteLigacao > kLimiteLigacaoMaximo)
            throw std::runtime_error(QStringLiteral("O arquivo de configuração %1 dá a link_timeout o valor \"%2\": "
                                                    "esperava um número de segundos de 0 a %3.")
                                         .arg(c.arquivo, limite)
                                         .arg(kLimiteLigacaoMaximo)
                                         .toStdString());
    }

    // TLS: values libpq knows, checked here so that a typing error is named at the start instead
    // of a connection that quietly goes without encryption
    const auto umDe = [&](const char *chave, const QStringList &validos) {
        // An empty value passes and leaves the choice to libpq. The comparison respects case, so
        // "Require" is refused although section and key names may be written in either case.
        const QString valor = valores.value(QStringLiteral("database/") + QLatin1String(chave)).trimmed();
        if (!valor.isEmpty() && !validos.contains(valor))
            throw std::runtime_error(QStringLiteral("O arquivo de configuração %1 dá a %2 o valor \"%3\": esperava %4.")
                                         .arg(c.arquivo, QLatin1String(chave), valor, validos.join(QStringLiteral(", ")))
                                         .toStdString());
        return valor;
    };
    c.sslMode = umDe("sslmode", {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                 QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")});
    c.channelBinding = umDe("channel_binding", {QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require")});
    c.sslRootCert = valores.value(QStringLiteral("database/sslrootcert")).trimmed();
    if (c.sslRootCert.contains(QLatin1Char(';')))
        throw std::runtime_error(QStringLiteral("O arquivo de configuração %1 dá a sslrootcert um caminho com \";\": "
                                                "mova o certificado para um caminho sem ele.")
                                     .arg(c.arquivo)
                                     .toStdString());

    const auto outros = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
        | QFileDevice::WriteOther;
    // Group or other access is refused for reading and for writing alike: modes 0640 and 0620
    // fail, 0600 passes. Without a password in the file its mode does not matter.
    if (!c.password.isEmpty() && (info.permissions() & outros))
        throw std::runtime_error(
            QStringLiteral("O arquivo de configuração %1 guarda senhas e pode ser lido por outros "
                           "usuários; restrinja-o ao dono (chmod 600).")
                .arg(c.arquivo)
                .toStdString());
    return c;
}

// The environment wins and is returned without touching the settings file. A missing file, section
// or key gives an empty string.
QString ArquivoSomErroConfigurado()
{
    const QString ambiente = qEnvironmentVariable("TAVRO_ERROR_SOUND");
    if (!ambiente.isEmpty())
        return ambiente;
    const QString arquivo = CaminhoConfiguracao();
    if (!QFileInfo::exists(arquivo))
        return QString();
    try {
        return LeArquivoConfiguracao(arquivo).value(QStringLiteral("station/error_sound"));
    } catch (const std::exception &) {
        return QString(); // an unreadable file is reported when the database settings are read
    }
}

bool ConsultaEstadoImpressoraConfigurada()
{
    const QString arquivo = CaminhoConfiguracao();
    if (!QFileInfo::exists(arquivo))
        return true;
    try {
        const QString valor =
            LeArquivoConfiguracao(arquivo).value(QStringLiteral("station/printer_status")).trimmed().toLower();
        // Anything but these four words means on, including a missing key, whose value is empty.
        return !(valor == u"off" || valor == u"no" || valor == u"false" || valor == u"0");
    } catch (const std::exception &) {
        return true; // an unreadable file is reported when the database settings are read
    }
}

// Starts from the struct's defaults, applies the file and lets the environment override last. If
// reading fails nothing has been assigned yet, so the defaults stay intact.
TConfiguracaoGravacaoLinha ConfiguracaoGravacaoLinha()
{
    TConfiguracaoGravacaoLinha c;
    const QString arquivo = CaminhoConfiguracao();
    if (QFileInfo::exists(arquivo)) {
        try {
            const QHash<QString, QString> valores = LeArquivoConfiguracao(arquivo);
            const QString ativa = valores.value(QStringLiteral("recording/enabled")).trimmed().toLower();
            c.ativa = ativa == u"on" || ativa == u"yes" || ativa == u"true" || ativa == u"1";
            c.pasta = valores.value(QStringLiteral("recording/folder")).trimmed();
            bool ok = false;
            const int dias = valores.value(QStringLiteral("recording/days")).trimmed().toInt(&ok);
            // Text that is no number, zero and negative counts are ignored without an error,
            // leaving the default of 14 days.
            if (ok && dias > 0)
                c.dias = dias;
        } catch (const std::exception &) {
            // an unreadable file is reported when the database settings are read
        }
    }
    // Comes after the file so that it also overrides enabled = off and the file's folder; the
    // number of days still comes from the file.
    const QString ambiente = qEnvironmentVariable("TAVRO_GRAVACAO");
    if (!ambiente.isEmpty()) {
        c.ativa = true;
        c.pasta = ambiente;
    }
    return c;
}

} // namespace tavro
