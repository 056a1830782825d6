#pragma once

// Small stateless routines that ask the database one thing. Each runs one statement on its own
// short-lived query on alias "Data_Base" (resolved for the calling thread), so they may be called
// from the UI thread, the reading thread and label jobs alike.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tavro {

// Date-time of the database server, in the session's time zone.
QDateTime DataServidor();

// Next value of a sequence; the name is trimmed and must be a (qualified) identifier. Any failure
// raises "Sequence <name> não existe!".
double ProximoSequencial(const QString &nomeSequence);

// First column of the first row of `tabela` where `campoChave` equals the key (bound as text),
// further restricted by `condicao` when it is not empty; null when no row matches. Table and
// column names must be identifiers; `condicao` is a fixed SQL fragment of the caller's code.
QVariant BuscaCampo(const QString &tabela, const QString &campo, const QString &campoChave,
                    const QVariant &valorChave, const QString &condicao = QString());

// Value of one column of the configuration row, or null when there is no row.
QVariant ValorConfiguracao(const QString &campo);

// Current company of the session (an integer).
QVariant EmpresaAtual();

// Legal name of a company in upper case; "<Todas>" for codes ≤ 0; empty when unknown.
QString NomeEmpresa(double codigoEmpresa);

// Encoded image bytes of the current company's logo; empty when there is none or on any error.
QByteArray LogotipoEmpresa();

// The database account the session logged in with.
QString UsuarioAtual();

// The workstation name under which the station's parameters are stored, in upper case.
QString NomeEstacao();
// The rule behind NomeEstacao, for a given client name and computer name.
QString EscolheNomeEstacao(const QString &clientName, const QString &nomeComputador);

// The temporary key lists joined by IN sub-queries.
void LimpaClausulaIn(int chave);
// Numbers (16/32-bit integers, unsigned bytes, single and double) go to NUMERO, dates to DATA,
// text to CARACTER; any other kind raises "Tipo de dado inválido!" before anything is sent.
void InsereClausulaIn(int chave, const QVariant &valor);

// Records that a label layout was used now, on the given alias.
void MarcaUtilizacaoLayout(const QString &alias, double idLayoutExp);

// Pairs of hexadecimal digits read as UTF-16 little-endian text; decoding stops quietly at the
// first bad pair (the rest reads as zero bytes) and a trailing odd byte is dropped.
QString HexParaTexto(const QString &hex);

// The host's connection parameters left in the session table, as "name=value" lines each ended
// by CR LF, in their order; the rows are consumed.
QString LeParametrosSessaoBDE();

} // namespace tavro
