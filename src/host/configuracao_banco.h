#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tavro {

// The station's settings file: TAVRO_SETTINGS, else $XDG_CONFIG_HOME/tavro/producao.conf
// (~/.config/tavro/producao.conf). The same reader serves the station and the database loader
// (through the tavro_config tool), so a value means the same to both:
//
//   [database]
//   server_name = tavro        ; libpq service name
//   user_name   = estacao01    ; login account
//   password    = "s3nha ;com, tudo"
//
// - "[section]" starts a section; "key = value" sets a key of it. Sections and keys are
//   matched without regard to case; the last of two equal keys wins.
// - A line whose first non-blank character is ';' or '#' is a comment; so is the rest of a
//   line from a ';' or '#' that follows a blank (or starts the value).
// - The value is trimmed. Commas mean nothing. Double quotes keep a value exactly as written
//   (blanks, ';', '#' included); inside them \" is a quote and \\ a backslash.
// - Lines that are none of these are ignored.
// Keys are returned as "section/key" in lower case.
QHash<QString, QString> LeArquivoConfiguracao(const QString &caminho);
// The same for the file's bytes (UTF-8).
QHash<QString, QString> LeTextoConfiguracao(QByteArray conteudo);

// The settings file this process uses (it may not exist).
QString CaminhoConfiguracao();

// A cable pulled or a switch gone sends no word to either end: a statement sent then waits for
// TCP to give up (many minutes) while the line stands still. Within this many seconds the
// station's connections, and the server's end of them, take such a link for a lost connection.
constexpr int kLimiteLigacaoPadrao = 15;

// How a link limit is kept: TCP keepalive probes while a side waits (the first after `sonda`
// seconds of silence, then one every `sonda` seconds; `sondas` unanswered ones end it), sent data
// unacknowledged for at most `semResposta` ms, and a connection attempt given `conexao` seconds.
struct TLimiteLigacao {
    int sonda = 0;
    int sondas = 0;
    int semResposta = 0;
    int conexao = 0;
    static TLimiteLigacao de(int segundos);
};

// The driver's connection options (';' between them) for a station's own connection: the libpq
// service when one is named, unless the limit is 0 the link limit's client side, and the
// settings' TLS options (ConfiguracaoBanco::opcoesSeguranca).
QString OpcoesConexao(const QString &servico, int limiteLigacao, const QStringList &seguranca = {});

// Where the station finds its database. Server, database, account and password default to the
// standard libpq settings (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE, ~/.pgpass); the
// settings file's [database] section may name them instead. The password authenticates the
// login account (scram-sha-256); a settings file that holds one must be readable by its owner
// only. None of these values is ever logged or shown.
//
//   [database]
//   server_name=   libpq service name
//   database=      database name
//   user_name=     login account (a member of tavro_user)
//   password=      its password (or leave it to ~/.pgpass)
//   link_timeout=  seconds a dead network link to the server may go unnoticed (default 15;
//                  0: libpq's and the system's own, many minutes)
//   sslmode=       libpq's: verify-full for a server over the network (TLS, its certificate
//                  checked against sslrootcert and its name), else libpq's default (prefer)
//   sslrootcert=   the certificate authority's file that signed the server's certificate
//   channel_binding= require: the password exchange is bound to that TLS channel, so a man in
//                  the middle holding another certificate cannot relay it
struct ConfiguracaoBanco {
    QString arquivo; // the settings file consulted (may not exist)
    QString serverName;
    QString databaseName;
    QString userName;
    QString password;
    int limiteLigacao = kLimiteLigacaoPadrao;
    QString sslMode;
    QString sslRootCert;
    QString channelBinding;

    // The TLS options as libpq connection options ("sslmode=verify-full", ...), those set only.
    QStringList opcoesSeguranca() const;

    // Raises std::runtime_error when the settings file is missing or cannot be read, or holds a
    // password while others may read it.
    static ConfiguracaoBanco carrega();
};

// The station's error sound (a WAV file) for operator messages: TAVRO_ERROR_SOUND, else
// error_sound in the [station] section of the settings file; empty when none is configured
// (the messages then beep).
QString ArquivoSomErroConfigurado();

// Whether raw network printers are asked for their status before each label: printer_status in
// the [station] section of the settings file; on unless it reads off, no, false or 0.
bool ConsultaEstadoImpressoraConfigurada();

// The recording of the line's traffic (the [recording] section):
//
//   [recording]
//   enabled = on        ; off unless on, yes, true or 1
//   folder  =           ; else the station's data folder's "gravacao"
//   days    = 14        ; days of daily files kept
//
// TAVRO_GRAVACAO in the environment names a folder and switches the recording on (a replay's
// station records into its own run folder that way).
struct TConfiguracaoGravacaoLinha {
    bool ativa = false;
    QString pasta;
    int dias = 14;
};
TConfiguracaoGravacaoLinha ConfiguracaoGravacaoLinha();

} // namespace tavro
