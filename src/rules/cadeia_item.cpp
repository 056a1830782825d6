/*
 * Walks a box through an ordered list of named checks that all work on one TEstadoItem, and builds
 * the station's standard list. CadeiaItemPadrao fills the chain, Executa runs it until a check
 * leaves text in vERRO and then triggers the closing work. Retoma and ImprimeEtiquetaErro forward
 * to optional callbacks.
 */
#include "rules/cadeia_item.h"

#include "rules/lote_separacao.h"
#include "rules/ordem_producao.h"
#include "rules/regras_peso.h"
#include "rules/validacao_pre_etiqueta.h"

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
    // The destructor covers normal end, early return and a raised exception alike. A raise from
    // the closing work would terminate the program, because destructors are noexcept by default.
    struct Encerra {
        const Passo &encerramento;
        TEstadoItem &item;
        TAmbienteCiclo &ambiente;
        ~Encerra()
        {
            if (encerramento)
                encerramento(item, ambiente);
        }
    } encerra {FEncerramento, item, ambiente};

    for (const PassoNomeado &p : FPassos) {
        // An item that arrives with an error runs no step and yields the empty name, just like a
        // pass; vERRO tells them apart.
        if (!item.vERRO.isEmpty())
            break;
        p.passo(item, ambiente);
        if (!item.vERRO.isEmpty())
            return p.nome;
    }
    return QString();
}

bool TCadeiaItem::Retoma(TEstadoItem &item, TAmbienteCiclo &ambiente) const
{
    return FRetomada && FRetomada(item, ambiente);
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
    cadeia.Adiciona(QStringLiteral("pré-etiqueta"), ValidaPreEtiqueta);
    cadeia.Adiciona(QStringLiteral("ordem de produção"), [](TEstadoItem &item, TAmbienteCiclo &ambiente) {
        CarregaDadosProdutoOrdem(item, ambiente, item.FCodigoProduto);
    });
    cadeia.Adiciona(QStringLiteral("peças"), [](TEstadoItem &item, TAmbienteCiclo &) { VerificaPecas(item); });
    cadeia.Adiciona(QStringLiteral("peso"), [](TEstadoItem &item, TAmbienteCiclo &) { VerificaPeso(item); });
    cadeia.Adiciona(QStringLiteral("saldo de peças"), [](TEstadoItem &item, TAmbienteCiclo &) { VerificaSaldoPecas(item); });
    cadeia.Adiciona(QStringLiteral("lote de separação"), ControlaLoteSeparacao);
    // As an ordinary step this would be skipped after a refusal, leaving the pre-label reserved.
    cadeia.DefineEncerramento([](TEstadoItem &item, TAmbienteCiclo &) { LiberaPreEtiqueta(item); });
    return cadeia;
}

} // namespace tavro
