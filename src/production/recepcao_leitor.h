#pragma once

// The reader's packets on their way to the reading thread.
//
// TRecepcaoLeitor is what happens to one packet of the reader: trimmed, kept as the latest
// reader text, refused beyond a rate when it is junk, queued for the cycle. It runs on whichever
// thread receives the reader (one at a time): the reader port's own while the cycle runs
// (porta_dedicada.h).

#include "production/aquisicao.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavro {

class TCamposRecebidos;

class TRecepcaoLeitor {
public:
    // `monitoragem` takes the lines for the operator's log; it is called on the receiving thread.
    TRecepcaoLeitor(std::shared_ptr<TCamposRecebidos> campos, std::function<void(const QString &)> monitoragem);

    void Recebe(const QString &pacote);

private:
    std::shared_ptr<TCamposRecebidos> FCampos;
    std::function<void(const QString &)> FMonitoragem;
    TLimiteRefugo FLimiteRefugo;
    bool FDescartandoRefugo = false;
};

} // namespace tavro
