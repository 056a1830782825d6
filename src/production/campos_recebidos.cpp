#include "production/campos_recebidos.h"

namespace tavro {

QString TCamposRecebidos::Le(Campo campo) const
{
    std::lock_guard trava(FMutex);
    return FTextos.at(campo);
}

void TCamposRecebidos::Grava(Campo campo, const QString &texto)
{
    {
        std::lock_guard trava(FMutex);
        FTextos.at(campo) = texto;
        ++FGeracao;
    }
    FAlterado.notify_all();
}

quint64 TCamposRecebidos::Geracao() const
{
    std::lock_guard trava(FMutex);
    return FGeracao;
}

void TCamposRecebidos::Aguarda(quint64 vista, std::chrono::milliseconds prazo) const
{
    std::unique_lock trava(FMutex);
    FAlterado.wait_for(trava, prazo, [this, vista] { return FGeracao != vista; });
}

void TCamposRecebidos::Acorda()
{
    {
        std::lock_guard trava(FMutex);
        ++FGeracao;
    }
    FAlterado.notify_all();
}

bool TCamposRecebidos::ErroThread() const
{
    std::lock_guard trava(FMutex);
    return FErroThread;
}

void TCamposRecebidos::DefineErroThread(bool valor)
{
    std::lock_guard trava(FMutex);
    FErroThread = valor;
}

bool TCamposRecebidos::ReiniciaThread() const
{
    std::lock_guard trava(FMutex);
    return FReiniciaThread;
}

void TCamposRecebidos::DefineReiniciaThread(bool valor)
{
    std::lock_guard trava(FMutex);
    FReiniciaThread = valor;
}

bool TCamposRecebidos::ReiniciaMarcado() const
{
    std::lock_guard trava(FMutex);
    return FReiniciaMarcado;
}

void TCamposRecebidos::DefineReiniciaMarcado(bool valor)
{
    std::lock_guard trava(FMutex);
    FReiniciaMarcado = valor;
}

} // namespace tavro
