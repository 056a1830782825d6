#include "production/campos_recebidos.h"

#include <utility>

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

void TCamposRecebidos::Acrescenta(Campo campo, const QString &texto, int limite)
{
    {
        std::lock_guard trava(FMutex);
        QString &atual = FTextos.at(campo);
        atual += texto;
        if (limite >= 0 && atual.size() > limite)
            atual.remove(0, atual.size() - limite);
        ++FGeracao;
    }
    FAlterado.notify_all();
}

QString TCamposRecebidos::Toma(Campo campo)
{
    std::lock_guard trava(FMutex);
    return std::exchange(FTextos.at(campo), QString());
}

bool TCamposRecebidos::EnfileiraCodigo(const QString &codigo)
{
    bool aceito = false;
    {
        std::lock_guard trava(FMutex);
        if (static_cast<int>(FCodigos.size()) < kLimiteCodigos) {
            FCodigos.push_back(codigo);
            aceito = true;
        } else {
            ++FCodigosDescartados;
        }
        ++FGeracao;
    }
    FAlterado.notify_all();
    return aceito;
}

bool TCamposRecebidos::TomaCodigo(QString &codigo)
{
    std::lock_guard trava(FMutex);
    if (FCodigos.empty())
        return false;
    codigo = std::move(FCodigos.front());
    FCodigos.pop_front();
    return true;
}

int TCamposRecebidos::CodigosPendentes() const
{
    std::lock_guard trava(FMutex);
    return static_cast<int>(FCodigos.size());
}

quint64 TCamposRecebidos::TomaCodigosDescartados()
{
    std::lock_guard trava(FMutex);
    return std::exchange(FCodigosDescartados, 0);
}

quint64 TCamposRecebidos::Geracao() const
{
    std::lock_guard trava(FMutex);
    return FGeracao;
}

void TCamposRecebidos::Aguarda(quint64 vista, std::chrono::microseconds prazo) const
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
