/*
 * Turns the rows of four queries into values that no longer depend on the query that read them,
 * and assembles them into the context of one line. The line is looked up first, because its row
 * supplies the company code that both parameter reads need. A line that isn't found raises an
 * exception, while a missing parameter or process row just leaves an empty row in the context.
 */
#include "production/contexto_ciclo.h"

#include "db/query.h"

namespace tavro {

QList<TLinhaConsulta> LeLinhas()
{
    db::Query q;
    q.prepare(kSqlQ_Empresa);
    q.exec();
    QList<TLinhaConsulta> linhas;
    while (q.next())
        linhas << TLinhaConsulta::DaConsulta(q);
    return linhas;
}

TLinhaConsulta LeParametrosPlanta(qint64 codigoEmpresa)
{
    db::Query q;
    q.prepare(kSqlQ_Parametros);
    q.bind(QStringLiteral("codigo_empresa"), codigoEmpresa);
    q.exec();
    // Only the first row counts; with none, the caller gets a default-constructed row instead of
    // an error.
    return q.next() ? TLinhaConsulta::DaConsulta(q) : TLinhaConsulta();
}

TLinhaConsulta LeParametrosProducao(qint64 codigoEmpresa, const QString &nomeEstacao)
{
    db::Query q;
    q.prepare(kSqlQ_ParametrosProducao);
    q.bind(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    q.bind(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    q.exec();
    return q.next() ? TLinhaConsulta::DaConsulta(q) : TLinhaConsulta();
}

QList<TLinhaConsulta> LeProcessos(qint64 idLinha)
{
    db::Query q;
    q.prepare(kSqlQ_Processo);
    q.bind(QStringLiteral("ID_LINHA_PRODUCAO"), idLinha);
    q.exec();
    QList<TLinhaConsulta> processos;
    while (q.next())
        processos << TLinhaConsulta::DaConsulta(q);
    return processos;
}

TContextoCiclo CarregaContextoCiclo(qint64 idLinha, const QString &nomeEstacao, const TCadeiaItem &cadeia)
{
    TContextoCiclo contexto;
    bool achada = false;
    // the pseudo-line 0 ("TODAS") only filters the grid: no equipment runs on it
    if (idLinha > 0) {
        // Searching the permitted lines applies the same rule as the screen's list: if the rows
        // hold ids 0, 3 and 5, asking for 4 leaves `achada` false.
        for (const TLinhaConsulta &linha : LeLinhas()) {
            if (linha.Inteiro(QStringLiteral("id_linha_producao")) == idLinha) {
                contexto.linha = linha;
                achada = true;
                break;
            }
        }
    }
    // Must come before the reads below, which would otherwise take the company from an empty row.
    if (!achada)
        throw TLinhaInvalida(QStringLiteral("A linha %1 não é uma linha automatizada ativa que esta estação possa "
                                                "executar.")
                                     .arg(idLinha)
                                     .toStdString());
    const qint64 empresa = contexto.linha.Inteiro(QStringLiteral("codigo_empresa"));
    contexto.parametros = LeParametrosPlanta(empresa);
    contexto.parametrosProducao = LeParametrosProducao(empresa, nomeEstacao);
    // `value(0)` yields an empty row when the list is empty, where `first()` or `[0]` would be
    // invalid.
    contexto.processo = LeProcessos(idLinha).value(0);
    contexto.nomeEstacao = nomeEstacao;
    contexto.cadeia = cadeia;
    return contexto;
}

} // namespace tavro
