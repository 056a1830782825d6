#include "rules/cadeia_item.h"

namespace tavro {

void TCadeiaItem::Adiciona(const QString &nome, Passo passo)
{
    FPassos.append({nome, std::move(passo)});
}

QStringList TCadeiaItem::Passos() const
{
    QStringList nomes;
    for (const PassoNomeado &p : FPassos)
        nomes << p.nome;
    return nomes;
}

QString TCadeiaItem::Executa(TEstadoItem &item, TAmbienteCiclo &ambiente) const
{
    for (const PassoNomeado &p : FPassos) {
        if (!item.vERRO.isEmpty())
            break;
        p.passo(item, ambiente);
        if (!item.vERRO.isEmpty())
            return p.nome;
    }
    return QString();
}

void TCadeiaItem::ImprimeEtiquetaErro(const QString &idRegistro, double idioma, TEstadoItem &item,
                                      TAmbienteCiclo &ambiente) const
{
    if (FImpressaoErro)
        FImpressaoErro(idRegistro, idioma, item, ambiente);
}

TCadeiaItem CadeiaItemPadrao()
{
    TCadeiaItem cadeia;
    // The steps join here, in the chain's order, as their rules are built.
    return cadeia;
}

} // namespace tavro
