#pragma once

#include "db/database_error.h"

#include <QString>

#include <stdexcept>

namespace tavro::labels {

// A failure of label work whose text is the message to show the operator.
class TErroEtiqueta : public std::runtime_error {
public:
    explicit TErroEtiqueta(const QString &mensagem)
        : std::runtime_error(mensagem.toStdString())
    {
    }
    QString mensagem() const { return QString::fromUtf8(what()); }
};

// A stop request: the current step ends without a message of its own (the host's silent abort).
class TAbortaEtiqueta : public TErroEtiqueta {
public:
    TAbortaEtiqueta()
        : TErroEtiqueta(QStringLiteral("Operação abortada"))
    {
    }
};

// The text of an error as the operator reads it: the database's message for database errors.
inline QString TextoDoErro(const std::exception &e)
{
    if (const auto *erro = dynamic_cast<const db::DatabaseError *>(&e))
        return erro->message();
    return QString::fromUtf8(e.what());
}

} // namespace tavro::labels
