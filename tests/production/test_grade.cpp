// The screen's grid read a page at a time shows exactly the rows and values of the whole day's
// statement, for one line, for every line and for another day.

#include "db/query.h"
#include "production/consultas_producao.h"
#include "production/estacao_teste.h"
#include "production/modelo_producao_automatica.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace tavro;
using namespace tavro::test;

namespace {

QString describe(const QVariant &v)
{
    return QString::fromLatin1(v.metaType().name()) + (v.isNull() ? QStringLiteral(" null ") : QStringLiteral(" "))
           + (v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate) : v.toString());
}

QStringList linhas(const TModeloProducaoAutomatica &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList valores;
        for (int c = 0; c < TModeloProducaoAutomatica::QuantidadeColunas; ++c)
            valores << describe(m.Valor(r, static_cast<TModeloProducaoAutomatica::Coluna>(c)));
        out << valores.join(QLatin1String(" | "));
    }
    return out;
}

TEST(GradeProducao, PagesShowWhatTheWholeDayShows)
{
    PlantaTeste planta;
    TestDatabase &db = planta.db();
    // Entries for a few of line 4's pre-labels; product 1 gets a production tare of its own.
    db.exec(QStringLiteral(
        "INSERT INTO tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"
        " quantidade, tara_total, data_etiqueta, id_tabela_pcp)"
        " SELECT 700000 + n, lpad(n::text, 9, '0'), localtimestamp(0), (n - 1) % 3 + 1, 10 + n * 0.125, n, 0.5 + n * 0.01,"
        "        localtimestamp(0), CASE WHEN n % 2 = 0 THEN 900 + n END"
        "   FROM generate_series(1, 10) AS n"));
    db.exec(QStringLiteral("UPDATE tavro_ven.produto SET tara_producao = 1.2 WHERE sequencial_produto = 1"));
    // Every kind of log row, on line 4 today (more than two pages), on line 3, without a line,
    // and yesterday: with a pre-label and an entry, with a pre-label only, written by a label
    // job (origem 0, left out), with an unknown pre-label, without any.
    db.exec(QStringLiteral(
        "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"
        " id_lote_entrada, id_tabela_pcp, data_criacao, mensagem_erro, origem_automatica)"
        " SELECT 800000 + n,"
        "        CASE WHEN n % 37 = 0 THEN NULL WHEN n % 11 = 0 THEN 3 ELSE 4 END,"
        "        CASE n % 5 WHEN 0 THEN NULL WHEN 1 THEN 999999 ELSE 400000 + (n % 20) + 1 END,"
        "        CASE WHEN n % 5 = 2 THEN 700000 + (n % 10) + 1 END,"
        "        CASE WHEN n % 3 = 0 THEN 500 + n END,"
        "        date_trunc('day', localtimestamp(0)) + CASE WHEN n % 13 = 0 THEN interval '-1 hour' ELSE n * interval '1 second' END,"
        "        CASE WHEN n % 4 = 0 THEN 'ERROR_0002: caixa ' || n"
        // a pre-label is recorded once: later rows with an entry are its label failures
        "             WHEN n % 5 = 2 AND n > 20 THEN 'ERROR_9992: etiqueta ' || n ELSE 'Gerado Lote Entrada' END,"
        "        CASE WHEN n % 17 = 0 THEN 0 ELSE 1 END"
        "   FROM generate_series(1, 520) AS n"));

    const QDate hoje = QDate::currentDate();
    const struct {
        QDate dia;
        qint64 linha;
    } casos[] = {{hoje, 4}, {hoje, 0}, {hoje, 3}, {hoje.addDays(-1), 4}, {hoje, 2}};
    for (const auto &c : casos) {
        db::Query q;
        q.prepare(kSqlMainTable);
        q.bind(QStringLiteral("data_criacao"), c.dia);
        q.bind(QStringLiteral("id_linha_producao"), c.linha);
        q.exec();
        TModeloProducaoAutomatica inteiro;
        inteiro.Carrega(q);

        TModeloProducaoAutomatica paginado;
        paginado.Abre(c.dia, c.linha);
        EXPECT_LE(paginado.rowCount(), TModeloProducaoAutomatica::kPagina);
        while (paginado.canFetchMore(QModelIndex()))
            paginado.fetchMore(QModelIndex());
        EXPECT_EQ(linhas(paginado), linhas(inteiro)) << c.dia.toString(Qt::ISODate).toStdString() << " line " << c.linha;
    }
    // the fixture reaches the cases it is meant to
    TModeloProducaoAutomatica linha4;
    linha4.Abre(hoje, 4);
    EXPECT_TRUE(linha4.canFetchMore(QModelIndex()));
}

} // namespace
