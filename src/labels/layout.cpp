/*
 * Reads the layout catalogue from the database and settles which layout and which printer
 * resolution a print uses. BuscaLayout gives the layout row, whose Tipo() tells the two kinds
 * apart; the fields of a field-definition layout then come from BuscaCamposLayout, and the
 * finished texts of a template layout from BuscaModeloLayout. The queries run on the connection
 * named by alias, and an absent row is a normal result (nothing, an empty list or a default), not
 * an error. Nothing is cached between calls.
 */
#include "labels/layout.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/parametros_etiqueta.h"

#include <cmath>

namespace tavro::labels {

// ATIVO is handed back but not filtered on, so an inactive layout is found too and the caller has
// to look at the flag.
std::optional<TLayoutExp> BuscaLayout(const QString &alias, double idLayout)
{
    db::Query q(alias);
    // A null NOVO_LAYOUT is read as 0, which Tipo() takes for the field-definition kind.
    q.prepare(QStringLiteral(
        "SELECT /*PRG #8214*/ L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO,\n"
        "       L.ID_IDIOMA, L.SQL, L.ATIVO, coalesce(L.NOVO_LAYOUT, 0) AS NOVO_LAYOUT\n"
        "  FROM TAVRO_VEN.LAYOUT_EXP L\n"
        " WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT"));
    q.bind(QStringLiteral("ID_LAYOUT"), idLayout);
    q.exec();
    if (!q.next())
        return std::nullopt;
    TLayoutExp l;
    l.ID_LAYOUT_EXP = q.asReal(QStringLiteral("ID_LAYOUT_EXP"));
    l.DESCRICAO = q.asString(QStringLiteral("DESCRICAO"));
    l.PREFIXO = q.asString(QStringLiteral("PREFIXO"));
    l.EXTENSAO = q.asString(QStringLiteral("EXTENSAO"));
    l.TIPO = q.asString(QStringLiteral("TIPO"));
    // Kept as a QVariant so that a null language stays distinct from the number 0.
    l.ID_IDIOMA = q.value(QStringLiteral("ID_IDIOMA"));
    l.SQL = q.asString(QStringLiteral("SQL"));
    l.ATIVO = q.asInteger(QStringLiteral("ATIVO"));
    l.NOVO_LAYOUT = q.asInteger(QStringLiteral("NOVO_LAYOUT"));
    return l;
}

// The inner join leaves out registers without fields; an id with no fields at all gives an empty
// list.
QList<TCampoLayout> BuscaCamposLayout(const QString &alias, double idLayout)
{
    db::Query q(alias);
    // The ids break ties between registers or fields of the same order, so the output is stable.
    q.prepare(QStringLiteral(
        "SELECT /*PRG #8214*/ R.ORDEM AS ORDEM_REGISTRO, C.ID_LAYOUT_EXP_CAMPO,\n"
        "       C.ID_LAYOUT_EXP_REGISTRO, C.ORDEM, C.TIPO, C.FORMATO, C.TAMANHO, C.CONTEUDO,\n"
        "       C.NOME, C.ELIMINA_ESPACO_VAZIO, R.FIXO\n"
        "  FROM TAVRO_VEN.LAYOUT_EXP_CAMPO C\n"
        "  JOIN TAVRO_VEN.LAYOUT_EXP_REGISTRO R ON R.ID_LAYOUT_EXP_REGISTRO = C.ID_LAYOUT_EXP_REGISTRO\n"
        " WHERE R.ID_LAYOUT_EXP = :id_layout_exp\n"
        " ORDER BY R.ORDEM, R.ID_LAYOUT_EXP_REGISTRO, C.ORDEM, C.ID_LAYOUT_EXP_CAMPO"));
    q.bind(QStringLiteral("id_layout_exp"), idLayout);
    q.exec();
    QList<TCampoLayout> campos;
    while (q.next()) {
        TCampoLayout c;
        // Both tables have an ORDEM column, so the query's alias is what keeps the register's
        // order apart from the field's.
        c.ORDEM_REGISTRO = q.asInteger(QStringLiteral("ORDEM_REGISTRO"));
        c.ID_LAYOUT_EXP_CAMPO = q.asInteger(QStringLiteral("ID_LAYOUT_EXP_CAMPO"));
        c.ID_LAYOUT_EXP_REGISTRO = q.asInteger(QStringLiteral("ID_LAYOUT_EXP_REGISTRO"));
        c.ORDEM = q.asInteger(QStringLiteral("ORDEM"));
        c.TIPO = q.asString(QStringLiteral("TIPO"));
        c.FORMATO = q.asString(QStringLiteral("FORMATO"));
        c.TAMANHO = q.value(QStringLiteral("TAMANHO"));
        c.CONTEUDO = q.asString(QStringLiteral("CONTEUDO"));
        c.NOME = q.asString(QStringLiteral("NOME"));
        c.ELIMINA_ESPACO_VAZIO = q.asInteger(QStringLiteral("ELIMINA_ESPACO_VAZIO"));
        c.FIXO = q.asInteger(QStringLiteral("FIXO"));
        campos.append(c);
    }
    return campos;
}

// The condition NOVO_LAYOUT = 1 keeps this in step with Tipo(): a row holding 0 or null there
// gives nothing, just like an id without a row.
std::optional<TModeloLayout> BuscaModeloLayout(const QString &alias, double idLayout)
{
    db::Query q(alias);
    q.prepare(QStringLiteral(
        "SELECT /*PRG #8214*/ SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300dpi, LAYOUT_ETIQUETA_600dpi\n"
        "  FROM TAVRO_VEN.LAYOUT_EXP\n"
        " WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP\n"
        "   AND NOVO_LAYOUT = 1"));
    q.bind(QStringLiteral("ID_LAYOUT_EXP"), idLayout);
    q.exec();
    if (!q.next())
        return std::nullopt;
    TModeloLayout m;
    m.SQL = q.asString(QStringLiteral("SQL"));
    m.LAYOUT_ETIQUETA = q.asString(QStringLiteral("LAYOUT_ETIQUETA"));
    m.LAYOUT_ETIQUETA_300dpi = q.asString(QStringLiteral("LAYOUT_ETIQUETA_300dpi"));
    m.LAYOUT_ETIQUETA_600dpi = q.asString(QStringLiteral("LAYOUT_ETIQUETA_600dpi"));
    return m;
}

QString ResolucaoImpressoraEstacao(const QString &alias)
{
    db::Query q(alias);
    q.prepare(QStringLiteral(
        "SELECT /*PRG #8214*/ RESOLUCAO_IMPRESSORA_ZEBRA\n"
        "  FROM TAVRO_PCP.PARAMETRO_BALANCA\n"
        " WHERE CODIGO_EMPRESA = :codigo_empresa\n"
        "   AND ESTACAO = :estacao\n"
        " ORDER BY ID_PARAMETRO_BALANCA"));
    q.bind(QStringLiteral("codigo_empresa"), EmpresaAtual());
    q.bind(QStringLiteral("estacao"), NomeEstacao());
    q.exec();
    // If a station has several rows, the one with the lowest ID_PARAMETRO_BALANCA counts, since
    // just the first is fetched.
    if (!q.next())
        return QStringLiteral("1");
    // A station row whose resolution was never filled in prints like a station without a row;
    // taken as written it would select no template and silently print nothing.
    const QString resolucao = q.asString(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).trimmed();
    return resolucao.isEmpty() ? QStringLiteral("1") : resolucao;
}

std::optional<double> EscolheLayout(const TEtiqueta &etiqueta, bool secundaria)
{
    if (!secundaria)
        return etiqueta.idLayoutImpressao;
    // The whole part is tested but the id is returned uncut: 0.9 gives nothing, 1.5 gives 1.5. The
    // primary id above is returned without a test, even when it is 0.
    if (std::trunc(etiqueta.idLayoutImpressaoSecundaria) >= 1)
        return etiqueta.idLayoutImpressaoSecundaria;
    return std::nullopt;
}

QString TextoId(double id)
{
    return TextoDoValor(QVariant(id));
}

} // namespace tavro::labels
