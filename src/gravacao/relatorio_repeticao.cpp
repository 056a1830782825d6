/*
 * Compares the outcomes of two runs, writes the comparison as text, and explains or finds a single
 * box. ComparaDesfechos pairs boxes by position and gives each pair at most one cause; an empty
 * cause means equal, and TextoRelatorio relies on that for its marks and groups. TextoPorque and
 * ProcuraCaixa work on the boxes directly and need no comparison.
 */
#include "gravacao/relatorio_repeticao.h"

#include <QTime>

namespace tavro::gravacao {

namespace {

// Values an accepted box is told apart by: the same outcome with another order, weight or batch
// is a difference too.
const QStringList kCamposAceita = {QStringLiteral("ordem"), QStringLiteral("liquido"), QStringLiteral("lote"),
                                   QStringLiteral("linha_item")};

// Shows an empty value as "-", so that a missing field stays visible in the text.
QString texto(const QString &valor)
{
    return valor.isEmpty() ? QStringLiteral("-") : valor;
}

} // namespace

TComparacao ComparaDesfechos(const QList<TCaixaGravada> &entaoTodas, const QList<TCaixaGravada> &agoraTodas)
{
    // Boxes without an outcome are left out before pairing; one left in on one side would shift
    // every later pair.
    QList<TCaixaGravada> entao;
    QList<TCaixaGravada> agora;
    for (const TCaixaGravada &c : entaoTodas)
        if (c.temDesfecho)
            entao << c;
    for (const TCaixaGravada &c : agoraTodas)
        if (c.temDesfecho)
            agora << c;
    TComparacao r;
    // The longer list sets the count: with 3 outcomes then and 2 now, the third pair has no box on
    // the second side and is reported as missing from the replay.
    const qsizetype n = qMax(entao.size(), agora.size());
    for (qsizetype i = 0; i < n; ++i) {
        TComparacaoCaixa c;
        c.ordem = int(i + 1);
        const TCaixaGravada *e = i < entao.size() ? &entao[i] : nullptr;
        const TCaixaGravada *a = i < agora.size() ? &agora[i] : nullptr;
        if (e) {
            c.caixaEntao = e->caixa;
            c.entao = e->Resultado();
            c.preEtiqueta = e->Campo(QStringLiteral("pre"));
            c.item = e->Campo(QStringLiteral("item"));
        }
        if (a) {
            c.caixaAgora = a->caixa;
            c.agora = a->Resultado();
            // The pre-label shown is the recorded one; the replay's fills in only when that is
            // empty.
            if (c.preEtiqueta.isEmpty())
                c.preEtiqueta = a->Campo(QStringLiteral("pre"));
        }
        if (!e) {
            c.causa = QStringLiteral("só na repetição: %1").arg(c.agora);
        } else if (!a) {
            c.causa = QStringLiteral("sem desfecho na repetição (era %1)").arg(c.entao);
        } else {
            // Set whatever the cause turns out to be, but it becomes the cause itself only when
            // nothing else differs.
            c.entradaDiferente = e->Campo(QStringLiteral("item")) != a->Campo(QStringLiteral("item"));
            // Resultado gives only the code, so two refusals with the same code and different
            // wording count as the same outcome.
            if (c.entao != c.agora) {
                c.causa = QStringLiteral("%1 -> %2").arg(c.entao, c.agora);
            } else if (c.entao == QLatin1String("OK")) {
                // The first field that differs, in the order of kCamposAceita, names the cause. If
                // both the order and the batch changed, only the order is reported.
                for (const QString &campo : kCamposAceita) {
                    if (e->Campo(campo) != a->Campo(campo)) {
                        c.causa = QStringLiteral("OK, %1 %2 -> %3").arg(campo, texto(e->Campo(campo)), texto(a->Campo(campo)));
                        break;
                    }
                }
            }
            if (c.causa.isEmpty() && c.entradaDiferente)
                c.causa = QStringLiteral("item lido diferente");
        }
        if (c.causa.isEmpty()) {
            ++r.iguais;
        } else {
            ++r.diferentes;
            // The values are part of the key, so two boxes share a group only when their cause
            // text is identical.
            r.porCausa[c.causa] << c.ordem;
        }
        r.caixas << c;
    }
    return r;
}

QString TextoRelatorio(const TComparacao &comparacao, const QStringList &cabecalho)
{
    QStringList l = cabecalho;
    l << QString();
    l << QStringLiteral("   nº | então      | agora      | pré-etiqueta | item");
    for (const TComparacaoCaixa &c : comparacao.caixas) {
        // Negative widths pad on the right, and longer values are not cut. The item and the mark
        // go in with a single call, so a "%6" inside the item's text is not taken for a
        // placeholder.
        l << QStringLiteral("%1 | %2 | %3 | %4 | %5%6")
                 .arg(c.ordem, 5)
                 .arg(texto(c.entao), -10)
                 .arg(texto(c.agora), -10)
                 .arg(texto(c.preEtiqueta), -12)
                 .arg(c.item, c.causa.isEmpty() ? QString() : QStringLiteral("   <- ") + c.causa);
    }
    l << QString();
    l << QStringLiteral("Caixas: %1; iguais: %2; diferentes: %3")
             .arg(comparacao.caixas.size())
             .arg(comparacao.iguais)
             .arg(comparacao.diferentes);
    if (!comparacao.porCausa.isEmpty()) {
        l << QStringLiteral("Diferenças por causa:");
        // QMap iterates by key, so the causes come out in text order, not by how many boxes they
        // have.
        for (auto it = comparacao.porCausa.cbegin(); it != comparacao.porCausa.cend(); ++it) {
            QStringList ordens;
            for (int o : it.value())
                ordens << QString::number(o);
            l << QStringLiteral("  %1 (%2): caixas %3").arg(it.key()).arg(it.value().size()).arg(ordens.join(QStringLiteral(", ")));
        }
    }
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TextoPorque(const TCaixaGravada &caixa)
{
    QStringList l;
    const auto campo = [&](const char *chave) { return caixa.Campo(QString::fromLatin1(chave)); };
    l << QStringLiteral("Caixa %1 do diário (número da caixa %2, pré-etiqueta %3)")
             .arg(caixa.caixa)
             .arg(texto(campo("caixa")), texto(campo("pre")));
    l << QStringLiteral("Recebido e enviado:");
    for (const TRegistroLido &r : caixa.registros) {
        // The outcome is left out of the traffic list because its fields are laid out one by one
        // below.
        if (r.tipo == kDesfecho)
            continue;
        // Without a header there is no time of day, so the raw microsecond count is shown instead.
        const QString hora = r.hora.isValid() ? r.hora.toString(QStringLiteral("HH:mm:ss.zzz")) : QString::number(r.tempoUs);
        l << QStringLiteral("  %1  %2  %3").arg(hora, QString::fromLatin1(r.tipo).leftJustified(16), QString::fromLatin1(EscapaTexto(r.dados)));
    }
    // Everything after this point reads the outcome's fields, so a box without one ends here.
    if (!caixa.temDesfecho) {
        l << QStringLiteral("Sem desfecho na gravação (a estação parou com a caixa em mãos).");
        return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    l << QStringLiteral("Item lido: %1").arg(texto(campo("item")));
    l << QStringLiteral("Verificações (os valores que a cadeia usou):");
    l << QStringLiteral("  produto %1, linha da pré-etiqueta %2").arg(texto(campo("produto")), texto(campo("linha_item")));
    // Order, batch and weights are printed only when the outcome has an "entrada" field, and the
    // weight limits below only when it has "minimo". A refused box may therefore show fewer lines.
    if (!campo("entrada").isEmpty()) {
        l << QStringLiteral("  ordem escolhida %1, lote %2").arg(texto(campo("ordem")), texto(campo("lote")));
        l << QStringLiteral("  tara %1 kg, líquido %2 kg").arg(texto(campo("tara")), texto(campo("liquido")));
    }
    if (!campo("minimo").isEmpty())
        l << QStringLiteral("  peso: líquido %1 kg, limites %2 a %3 kg").arg(campo("peso"), campo("minimo"), campo("maximo"));
    // The full error text is shown here, not the short code that Resultado gives.
    const QString erro = campo("erro");
    if (erro.isEmpty())
        l << QStringLiteral("Resultado: aceita (entrada %1, caixa %2)").arg(texto(campo("entrada")), texto(campo("caixa")));
    else
        l << QStringLiteral("Resultado: recusada: %1").arg(erro);
    return l.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

qsizetype ProcuraCaixa(const QList<TCaixaGravada> &caixas, const QString &chave, const QString &valor)
{
    if (chave == QLatin1String("hora")) {
        // Milliseconds are tried first, then whole seconds. "14:05:07" means 14:05:07.000, so a
        // box whose first record came at 14:05:07.400 is too late for it and an earlier one is
        // found.
        QTime procurada = QTime::fromString(valor, QStringLiteral("HH:mm:ss.zzz"));
        if (!procurada.isValid())
            procurada = QTime::fromString(valor, QStringLiteral("HH:mm:ss"));
        if (!procurada.isValid())
            return -1;
        // the last box whose first record came at or before that time (the box then in hand)
        qsizetype achada = -1;
        for (qsizetype i = 0; i < caixas.size(); ++i) {
            if (caixas[i].registros.isEmpty() || !caixas[i].registros.first().hora.isValid())
                continue;
            // Only the time of day is compared, not the date. In a list covering several days, the
            // last box in the list that fits wins, whichever day it belongs to.
            if (caixas[i].registros.first().hora.time() <= procurada)
                achada = i;
        }
        return achada;
    }
    // the last that matches: a pre-label refused and read again is asked about for its last outcome
    qsizetype achada = -1;
    for (qsizetype i = 0; i < caixas.size(); ++i) {
        const TCaixaGravada &c = caixas[i];
        // "diario" and "caixa" compare text, so "007" does not find journal number 7. "pre"
        // compares numbers, so leading zeros do not matter. An empty box number, or a pre-label
        // that is zero or not a number, matches nothing; otherwise it would find boxes that lack
        // the field. An unknown key gives -1.
        if ((chave == QLatin1String("diario") && QString::number(c.caixa) == valor)
            || (chave == QLatin1String("caixa") && !valor.isEmpty() && c.Campo(QStringLiteral("caixa")) == valor)
            || (chave == QLatin1String("pre") && valor.toLongLong() != 0
                && c.Campo(QStringLiteral("pre")).toLongLong() == valor.toLongLong()))
            achada = i;
    }
    return achada;
}

} // namespace tavro::gravacao
