#include "production/ultima_caixa.h"

#include "production/modelo_producao_automatica.h"
#include "rules/codigos_erro.h"
#include "rules/estado_item.h"
#include "rules/registro_ciclo.h"

#include <QCoreApplication>
#include <QLocale>

namespace tavro {

namespace {

// The panel's texts are marked where they are written (QT_TRANSLATE_NOOP, for lupdate) and
// translated here, in the language active when the panel is made.
QString traduz(const char *texto)
{
    return QCoreApplication::translate("tavro::TUltimaCaixa", texto);
}

QString quilos(double valor)
{
    return QLocale().toString(valor, 'f', 3) + QStringLiteral(" kg");
}

QString codigo(const QString &mensagem)
{
    return mensagem.left(10);
}

// "lido ..." and the limit the judged weight broke: the minimum for ERROR_0008, the maximum for
// ERROR_0009, the standard weight's band for ERROR_0015.
QString textoLimites(const TLimitesPeso &l)
{
    const QString liquido = traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "líquido %1")).arg(quilos(l.liquido));
    const QString c = codigo(l.mensagem);
    if (c == codigo(ERROR_0008))
        return liquido + QStringLiteral("  <  ") + traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "mínimo %1")).arg(quilos(l.minimo));
    if (c == codigo(ERROR_0009))
        return liquido + QStringLiteral("  >  ") + traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "máximo %1")).arg(quilos(l.maximo));
    return liquido + QStringLiteral("  ") + traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "fora de %1 a %2")).arg(quilos(l.minimo), quilos(l.maximo));
}

} // namespace

std::optional<TLimitesPeso> LimitesDoItem(const TEstadoItem &item, const QString &serial)
{
    const QString c = codigo(item.vERRO);
    TLimitesPeso l;
    l.serial = serial;
    l.mensagem = item.vERRO;
    if (c == codigo(ERROR_0008) || c == codigo(ERROR_0009)) {
        l.liquido = item.Peso_Gravar;
        l.minimo = item.peso_minimo;
        l.maximo = item.peso_maximo;
        return l;
    }
    if (c == codigo(ERROR_0015)) {
        l.liquido = item.vPesoPadraoReal;
        l.minimo = item.pesopadraoMinimo;
        l.maximo = item.pesopadraoMaximo;
        return l;
    }
    return std::nullopt;
}

TCaixaTratada CaixaDoItem(const TEstadoItem &item, const QString &serial)
{
    TCaixaTratada c;
    c.codigoProduto = item.FCodigoProduto;
    if (item.vERRO.isEmpty()) {
        c.mensagem = kMensagemLoteEntrada;
        c.serial = item.FNumeroCaixa;
        c.numeroCaixa = item.numero_caixa;
        if (item.vIdLoteEntrada > 0)
            c.pesoLiquido = item.Peso_Gravar;
    } else {
        c.mensagem = item.vERRO;
        c.serial = serial;
    }
    return c;
}

TPainelUltimaCaixa DescreveUltimaCaixa(const std::optional<TCaixaTratada> &caixa,
                                       const std::optional<TLimitesPeso> &limites)
{
    TPainelUltimaCaixa p;
    if (!caixa) {
        p.titulo = traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "Nenhuma caixa tratada hoje"));
        p.fundo = kCorSemCaixa;
        p.texto = Qt::black;
        return p;
    }
    QStringList produto;
    if (!caixa->codigoProduto.isEmpty())
        produto << caixa->codigoProduto;
    if (!caixa->descricao.isEmpty())
        produto << caixa->descricao;

    if (caixa->mensagem == kMensagemLoteEntrada) {
        p.resultado = TPainelUltimaCaixa::Aceita;
        p.titulo = traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "ACEITA  Caixa %1")).arg(caixa->numeroCaixa);
        QStringList detalhe{produto.join(QStringLiteral(" - "))};
        if (!caixa->pesoLiquido.isNull())
            detalhe << traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "líquido %1")).arg(quilos(caixa->pesoLiquido.toDouble()));
        detalhe.removeAll(QString());
        p.detalhe = detalhe.join(QStringLiteral("   "));
        p.fundo = kCorAceita;
        p.texto = Qt::white;
        return p;
    }

    // Every other row is a refusal (or the cycle's own failure): its text, as stored, is the reason.
    p.resultado = TPainelUltimaCaixa::Recusada;
    p.titulo = traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "RECUSADA  %1")).arg(caixa->mensagem);
    QStringList detalhe;
    if (!caixa->serial.isEmpty())
        detalhe << traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "pré-etiqueta %1")).arg(caixa->serial);
    if (!produto.isEmpty())
        detalhe << produto.join(QStringLiteral(" - "));
    if (!caixa->pesoLido.isNull())
        detalhe << traduz(QT_TRANSLATE_NOOP("tavro::TUltimaCaixa", "lido %1")).arg(quilos(caixa->pesoLido.toDouble()));
    // the limits are the cycle's for its last refusal: shown only on that box's own row
    if (limites && limites->serial == caixa->serial && limites->mensagem == caixa->mensagem)
        detalhe << textoLimites(*limites);
    p.detalhe = detalhe.join(QStringLiteral("   "));
    if (CodigoErroMensagem(caixa->mensagem) == 5) {
        p.fundo = kCorCaixaUtilizada; // as the grid's legend: already used is yellow
        p.texto = Qt::black;
    } else {
        p.fundo = kCorRecusada;
        p.texto = Qt::white;
    }
    return p;
}

} // namespace tavro
