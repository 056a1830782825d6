/*
 * Prints a label whose layout is finished ZPL text with placeholders. The layout is loaded, the
 * template is picked by printer resolution, the statement's parameters are matched by name against
 * the caller's list, and each resulting row is merged into one copy and sent to the port. The
 * checks on layout, parameters and placeholders all come before the first send, so a failed check
 * leaves nothing half printed.
 */
#include "labels/etiqueta_zpl.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/erros.h"
#include "labels/impressora.h"
#include "labels/layout.h"
#include "labels/log.h"
#include "labels/parametros_layout.h"

namespace tavro::labels {

bool ImprimeEtiquetaZPL(const TParametrosEtiquetaList &lista, const QString &porta, const QString &sqlSubstituto,
                        const QString &resolucaoSubstituta, double idLayout)
{
    const QString alias = db::kDataBase;
    const QString id = TextoId(idLayout);

    const QString resolucao =
        resolucaoSubstituta.isEmpty() ? ResolucaoImpressoraEstacao(alias) : resolucaoSubstituta;

    const std::optional<TModeloLayout> layout = BuscaModeloLayout(alias, idLayout);
    if (!layout)
        throw TErroEtiqueta(QStringLiteral("Layout Etiqueta (%1) não localizado. Por favor verifique.").arg(id));
    if (layout->SQL.trimmed().isEmpty())
        throw TErroEtiqueta(
            QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor verifique.").arg(id));
    QString modelo;
    // The codes count from 1 and the table from 0: resolution "2" gives i = 1, so the 300 dpi
    // template is chosen and dpi[1] puts "300" in the error text.
    if (resolucao == QLatin1String("1") || resolucao == QLatin1String("2") || resolucao == QLatin1String("3")) {
        static const char *const dpi[] = {"203", "300", "600"};
        const int i = resolucao.toInt() - 1;
        modelo = i == 0 ? layout->LAYOUT_ETIQUETA : i == 1 ? layout->LAYOUT_ETIQUETA_300dpi : layout->LAYOUT_ETIQUETA_600dpi;
        if (modelo.trimmed().isEmpty())
            throw TErroEtiqueta(QStringLiteral("O campo Código ZPL %1 dpi do Layout Etiqueta (%2) está vazio. "
                                               "Por favor verifique.")
                                    .arg(QString::fromLatin1(dpi[i]), id));
    }
    // Any other resolution selects no template: the rows go out empty, which sends nothing.

    const QString comando = sqlSubstituto.trimmed().isEmpty() ? layout->SQL : sqlSubstituto;
    // The parameters come from the statement that will really run, so a substitute statement is
    // checked by its own names. itens stays parallel to declarados, and the binding loop below
    // relies on the same index in both.
    const QStringList declarados = ParametrosDeclarados(comando);
    QList<PParametrosEtiqueta> itens;
    for (const QString &nome : declarados) {
        const PParametrosEtiqueta item = lista.GetParam(nome.toUpper());
        if (!item || item->nome.toUpper() != nome.toUpper())
            throw TErroEtiqueta(QStringLiteral("Parâmetro (%1) informado no SQL do Layout de Etiqueta (%2) não "
                                               "previsto na Rotina de Impressão")
                                    .arg(nome, id));
        itens.append(item);
    }

    db::Query q(alias);
    q.prepare(comando);
    for (qsizetype i = 0; i < declarados.size(); ++i) {
        const PParametrosEtiqueta item = itens.at(i);
        bool ok = false;
        // The conversion follows the type noted in the list item; a value that does not fit raises
        // here, before the statement runs.
        const QVariant valor = ConverteParaTipo(item->valor, item->tipoDados, &ok);
        if (!ok)
            throw TErroEtiqueta(QStringLiteral("Atenção Problemas no parâmetro %1 com valor %2 e tipo de dados %3")
                                    .arg(declarados.at(i), TextoDoValor(item->valor))
                                    .arg(static_cast<int>(item->tipoDados)));
        q.bind(declarados.at(i), valor);
    }
    q.exec();
    // All rows are read before anything else runs on the connection: a forward-only result is
    // fetched as it is read, and another statement in between would discard the rest of it.
    QList<QSqlRecord> registros;
    while (q.next())
        registros.append(q.record());
    // A placeholder that no column fills would print as raw text: the layout is wrong.
    if (!registros.isEmpty()) {
        // This merge is a trial whose text is thrown away. One row is enough, because all rows of
        // a result have the same columns.
        QStringList naoPreenchidos;
        MesclaModeloZPL(modelo, registros.first(), &naoPreenchidos);
        if (!naoPreenchidos.isEmpty())
            throw TErroEtiqueta(QStringLiteral("O Código ZPL do Layout Etiqueta (%1) usa %2, que nenhuma coluna do "
                                               "Comando SQL preenche. Por favor verifique.")
                                    .arg(id, naoPreenchidos.join(QStringLiteral(", "))));
    }
    // Each copy is stamped right after it was sent. If the send of the third row raises, two
    // copies are already out and stamped, and the remaining rows are not tried.
    for (const QSqlRecord &registro : std::as_const(registros)) {
        EnviaImpressoraPorta(MesclaModeloZPL(modelo, registro), porta);
        MarcaUtilizacaoLayout(alias, idLayout);
    }
    qCDebug(lcLabels, "layout %s: %d ZPL label(s) for port %s", qUtf8Printable(id),
            static_cast<int>(registros.size()), qUtf8Printable(porta));
    return true;
}

} // namespace tavro::labels
