#pragma once

// The database a replay runs against: a copy the command makes, from a template database
// (createdb -T) or from a dump (createdb, then pg_restore for the custom format or psql for a
// plain one), on the server the libpq settings point at. Only a database named with --banco is
// used as it is.
//
// The copy is the replay's own, so it is adjusted for the replay: the recorded station's label
// ports go to the replay's printer, and a controller line's endpoint to the replay's feeder on
// this machine. Statements are fixed text; the values go in as psql variables.
//
// Threads: the caller's (it waits for the commands).

#include <QString>
#include <QStringList>

namespace tavro::gravacao {

// The port name the replay maps to its own printer.
inline const QString kPortaImpressoraRepeticao = QStringLiteral("LPT9");

// Runs `programa` with `argumentos` (and `entrada` on its standard input); false with its output
// in `erro` when it fails.
bool ExecutaComando(const QString &programa, const QStringList &argumentos, QString *erro,
                    const QByteArray &entrada = QByteArray(), QString *saida = nullptr);

// Makes `nome` from `modelo` (a database) or `dump` (a file), whichever is given.
bool CriaCopia(const QString &nome, const QString &modelo, const QString &dump, QString *erro);

// Adjusts the copy: the station's label ports, and for a controller line its endpoint
// (127.0.0.1:`portaControlador`; 0 leaves it).
bool AjustaCopia(const QString &nome, const QString &estacao, qint64 linha, int portaControlador, QString *erro);

// The line's equipment in `banco` ("Torfresma", "Aplipack", "Asuan", else serial).
QString EquipamentoLinha(const QString &banco, qint64 linha, QString *erro);

// Drops a copy the command made.
bool RemoveCopia(const QString &nome, QString *erro);

} // namespace tavro::gravacao
