/*
 * Supplies the values for the named parameters that a layout's SQL declares. ParametrosDeclarados
 * finds the names in the statement and ParametroDoVocabulario maps a name to a field of the label
 * job, with some names depending on the layout kind. The two kinds part from there:
 * PreencheParametrosZPL collects unconverted values in a list and adds the job's extra parameters,
 * while VinculaParametrosCampos converts the values and binds them straight to a query. A name the
 * vocabulary does not know is skipped by the first and bound as null by the second.
 */
#include "labels/parametros_layout.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/erros.h"

#include <QHash>

namespace tavro::labels {

namespace {

// ASCII letters, digits and underscore; an accented letter ends a parameter name.
bool caracterDeNome(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

QVariant numero(double valor) { return QVariant(valor); }
QVariant numero(Extended valor) { return QVariant(static_cast<double>(valor)); }
// Turns the job's numeric date into a QDateTime up front, so the parameter holds a real date
// whichever way it is used later.
QVariant dataHora(TDateTime valor) { return QVariant(DataHoraDeTDateTime(valor)); }

TParametrosEtiqueta parametro(const char *nome, const QVariant &valor, TTipoDados tipo)
{
    TParametrosEtiqueta p;
    p.nome = QString::fromLatin1(nome);
    p.valor = valor;
    p.tipoDados = tipo;
    return p;
}

// The station's parameter row under this workstation's name, as text; null when there is none.
QVariant idParametroBalancaEstacao()
{
    // MAQUINA is a text parameter, hence the id as a string. Both sides are upper-cased so that
    // the spelling of the station name does not matter, and the lowest id wins if there are
    // several rows.
    db::Query q;
    q.prepare(QStringLiteral(
        "SELECT /*PRG #8214*/ ID_PARAMETRO_BALANCA FROM TAVRO_PCP.PARAMETRO_BALANCA\n"
        " WHERE upper(ESTACAO) = :estacao\n"
        " ORDER BY ID_PARAMETRO_BALANCA\n"
        " LIMIT 1"));
    q.bind(QStringLiteral("estacao"), NomeEstacao().toUpper());
    q.exec();
    if (!q.next())
        return QVariant();
    return QString::number(q.asInteger(QStringLiteral("ID_PARAMETRO_BALANCA")));
}

// The company of the job's production line, or (no line) the job's company. `recorreEmpresa`:
// also the job's company when the line gives none.
QVariant empresaDaLinha(const TEtiqueta &etiqueta, bool recorreEmpresa)
{
    if (etiqueta.idLinhaProducao == 0)
        return etiqueta.codigoEmpresa;
    const QVariant empresa = BuscaCampo(QStringLiteral("TAVRO_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                        QStringLiteral("ID_LINHA_PRODUCAO"),
                                        QVariant(static_cast<double>(etiqueta.idLinhaProducao)));
    if ((!empresa.isValid() || empresa.isNull()) && recorreEmpresa)
        return etiqueta.codigoEmpresa;
    return empresa;
}

} // namespace

// Gives the names in order of first appearance, without the colon and spelled as in the statement.
// Duplicates are dropped by exact spelling, so :peso and :PESO are two entries, which a query
// binding by name needs.
QStringList ParametrosDeclarados(const QString &sql)
{
    QStringList nomes;
    QChar aspaAberta;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Inside quotes nothing but the same quote character matters, so the colon in 'HH24:MI'
        // declares nothing. A doubled quote closes and reopens the text, which leaves the state
        // right.
        if (!aspaAberta.isNull()) {
            if (c == aspaAberta)
                aspaAberta = QChar();
            ++i;
            continue;
        }
        // A "::" cast is not a parameter: its first colon is followed by no name character and its
        // second is preceded by a colon. In ":id::int" just id is found.
        if (c == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n && caracterDeNome(sql.at(i + 1))) {
            qsizetype fim = i + 1;
            while (fim < n && caracterDeNome(sql.at(fim)))
                ++fim;
            const QString nome = sql.mid(i + 1, fim - i - 1);
            if (!nomes.contains(nome))
                nomes.append(nome);
            i = fim;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`')
            aspaAberta = c;
        ++i;
    }
    return nomes;
}

// The name is matched in upper case, and the returned parameter carries the vocabulary's spelling.
// The values are not converted here, so they may be null or not fit the type. MAQUINA, and the
// company names when the job has a line, query the database when asked for, so this can throw or
// take time.
std::optional<TParametrosEtiqueta> ParametroDoVocabulario(const QString &nome, const TEtiqueta &e,
                                                          TTipoLayout tipo, int quantidadeEtiquetasInternas)
{
    const QString n = nome.toUpper();
    const bool zpl = tipo == TTipoLayout::ModeloZPL;
    // The meaning of EMPRESA and the availability of the last three names depend on this flag,
    // which needs both a template layout and an internal label.
    const bool internaZpl = zpl && e.etiquetaInterna;

    if (n == u"ID_LOTE_ENTRADA")
        return parametro("ID_LOTE_ENTRADA", e.idLoteEntrada, tdFloat);
    if (n == u"NUMERO_CAIXA")
        return parametro("NUMERO_CAIXA", e.numeroCaixa, tdString);
    if (n == u"ID_IDIOMA")
        return parametro("ID_IDIOMA", e.idIdioma, tdFloat);
    if (n == u"MAQUINA")
        return parametro("MAQUINA", idParametroBalancaEstacao(), tdString);
    if (n == u"DATA_IMPRESSA")
        return parametro("DATA_IMPRESSA", dataHora(e.dataImpressa), tdDateTime);
    if (n == u"DATA_PRODUCAO")
        return parametro("DATA_PRODUCAO", dataHora(e.dataProducao), tdDateTime);
    // DATA belongs to template layouts; in a field-definition layout it falls through to the end
    // and counts as unknown.
    if (n == u"DATA" && zpl)
        return parametro("DATA", dataHora(e.dataProducao), tdDateTime);
    // PESO is the net weight, the same value as PESO_LIQUIDO.
    if (n == u"PESO")
        return parametro("PESO", numero(e.pesoLiquido), tdFloat);
    if (n == u"NUMERO_LOTE")
        return parametro("NUMERO_LOTE", numero(e.numeroLote), tdFloat);
    // Field-definition layouts get a plain date, template layouts a date with its time.
    if (n == u"DATA_VALIDADE")
        return parametro("DATA_VALIDADE", dataHora(e.dataValidade), zpl ? tdDateTime : tdDate);
    if (n == u"QUANTIDADE")
        return parametro("QUANTIDADE", numero(static_cast<double>(e.qtdPC)), tdFloat);
    if (n == u"CODIGO_PRODUTO")
        return parametro("CODIGO_PRODUTO", e.codigoProduto, tdString);
    if (n == u"TARA_CAIXA")
        return parametro("TARA_CAIXA", numero(e.taraCaixa), tdFloat);
    if (n == u"TARA_EMBALAGEM")
        return parametro("TARA_EMBALAGEM", numero(e.taraEmbalagem), tdFloat);
    if (n == u"PESO_BRUTO")
        return parametro("PESO_BRUTO", numero(e.pesoBruto), tdFloat);
    if (n == u"PESO_LIQUIDO")
        return parametro("PESO_LIQUIDO", numero(e.pesoLiquido), tdFloat);
    if (n == u"SEQUENCIAL_PRODUTO")
        return parametro("SEQUENCIAL_PRODUTO", numero(e.sequencialProduto), tdFloat);
    // A field-definition layout falls back to the job's company when the line has none; a template
    // layout keeps the null.
    if (n == u"CODIGO_EMPRESA")
        return parametro("CODIGO_EMPRESA", empresaDaLinha(e, !zpl), tdFloat);
    if (n == u"EMPRESA") {
        // On an internal label of a template layout this name carries the product code as text,
        // not a company.
        if (internaZpl)
            return parametro("EMPRESA", e.codigoProduto, tdString);
        return parametro("EMPRESA", empresaDaLinha(e, !zpl), tdFloat);
    }
    if (n == u"CLIENTE")
        return parametro("CLIENTE", e.codigoCliente, tdFloat);
    if (n == u"CODIGO_FABRICA")
        return parametro("CODIGO_FABRICA", e.codigoFabricaCodBar, tdString);
    if (n == u"PRODUTO_SIMILAR")
        return parametro("PRODUTO_SIMILAR", e.codigoProdutoSimilar, tdString);
    if (n == u"SEQUENCIAL_PRODUTO_SIMILAR")
        return parametro("SEQUENCIAL_PRODUTO_SIMILAR", e.sequencialProdutoSimilar, tdFloat);
    if (n == u"ID_CARCACA_PESAGEM")
        return parametro("ID_CARCACA_PESAGEM", e.idCarcacaPesagem, tdFloat);
    if (n == u"CRACHA")
        return parametro("CRACHA", e.cracha, tdString);
    if (n == u"DATA_ABATE")
        return parametro("DATA_ABATE", e.dataAbate, tdDateTime);
    if (n == u"EMPRESA_CONECTADA")
        return parametro("EMPRESA_CONECTADA", EmpresaAtual(), tdFloat);
    if (n == u"ID_PALLET")
        return parametro("ID_PALLET", e.idPallet, tdFloat);
    if (n == u"ID_GANCHEIRA")
        return parametro("ID_GANCHEIRA", e.idGancheira, tdFloat);
    if (n == u"BANDA")
        return parametro("BANDA", e.banda, tdInteger);
    if (zpl) {
        if (n == u"RASTREABILIDADE")
            return parametro("RASTREABILIDADE", e.rastreabilidade, tdString);
        if (n == u"ID_TABELA_PCP")
            return parametro("ID_TABELA_PCP", e.idTabelaPcp, tdFloat);
        if (n == u"ID_ITEM_TABELA_PCP")
            return parametro("ID_ITEM_TABELA_PCP", e.idItemTabelaPcp, tdFloat);
    }
    if (internaZpl) {
        if (n == u"REPRESENTANTE")
            return parametro("REPRESENTANTE", quantidadeEtiquetasInternas, tdInteger);
        if (n == u"QUANTIDADE_ETIQUETAS")
            return parametro("QUANTIDADE_ETIQUETAS", quantidadeEtiquetasInternas, tdInteger);
        if (n == u"CODIGO_BARRA")
            return parametro("CODIGO_BARRA", e.codigoBarrasEtiquetaInterna, tdString);
    }
    return std::nullopt;
}

void PreencheParametrosZPL(TParametrosEtiquetaList &lista, const QString &sqlLayout, const TEtiqueta &etiqueta,
                           int quantidadeEtiquetasInternas)
{
    // Items already in the list when this is called also count as present and keep their values.
    for (const QString &nome : ParametrosDeclarados(sqlLayout)) {
        // one item per name: a name declared in two spellings (":peso", ":PESO") is one parameter
        if (lista.GetParam(nome))
            continue;
        if (auto p = ParametroDoVocabulario(nome, etiqueta, TTipoLayout::ModeloZPL, quantidadeEtiquetasInternas))
            lista.Add(std::make_unique<TParametrosEtiqueta>(std::move(*p)));
    }
    // Added after the built-in ones: a built-in parameter of the same name wins (GetParam returns
    // the first match), as does the first of two rows with the same name.
    const TConjuntoDados *adicionais = etiqueta.Q_ParametrosAdicionais.data();
    // The extra rows are added whether or not the statement declares them. Name and value become
    // text through TextoDoValor, so a null value turns into an empty text and a number gets a
    // decimal comma.
    if (adicionais && adicionais->Ativo()) {
        const int total = adicionais->QuantidadeRegistros();
        for (int i = 0; i < total; ++i) {
            lista.Add(TextoDoValor(adicionais->Valor(i, QStringLiteral("parametro"))),
                      TextoDoValor(adicionais->Valor(i, QStringLiteral("valor"))), tdString);
        }
    }
}

// Returns the bound pairs in order of first appearance, holding the converted values and not the
// job's raw ones. The statement in q has to declare the same names as sql. An exception can leave
// q with part of its parameters bound, so it should not be executed then.
QList<QPair<QString, QVariant>> VinculaParametrosCampos(db::Query &q, const QString &sql, const TEtiqueta &etiqueta)
{
    QList<QPair<QString, QVariant>> vinculados;
    for (const QString &nome : ParametrosDeclarados(sql)) {
        QVariant valor; // unknown to the vocabulary: null
        // The count is 0 because the names that use it exist for template layouts alone.
        if (auto p = ParametroDoVocabulario(nome, etiqueta, TTipoLayout::Campos, 0)) {
            bool ok = false;
            valor = ConverteParaTipo(p->valor, p->tipoDados, &ok);
            // The message shows the value before conversion, since the converted one is invalid at
            // this point.
            if (!ok)
                throw TErroEtiqueta(QStringLiteral("Valor %1 inválido para o parâmetro %2")
                                        .arg(TextoDoValor(p->valor), nome));
        }
        // Bound under the spelling in the statement, not the vocabulary's upper-case name.
        q.bind(nome, valor);
        vinculados.append({nome, valor});
    }
    return vinculados;
}

} // namespace tavro::labels
