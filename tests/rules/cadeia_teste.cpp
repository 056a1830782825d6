/*
 * Builds what rule tests run on: rows inserted directly into a test database, an environment that
 * answers the chain's lookups, and item text in the form the chain parses. A scenario is inserted
 * first; its product and a box id then go through TextoItem, and Processa runs the chain on the
 * result. Ids come from one process-wide counter, so scenarios and extra orders sharing a database
 * don't collide.
 */
#include "cadeia_teste.h"

#include "db/query.h"
#include "host/datamodule_library.h"

#include <atomic>

namespace tavro::test {

namespace {
std::atomic<int> gProximo {9001};
}

PlantaRegras::PlantaRegras()
    : FDb(std::make_unique<TestDatabase>())
    , FModulo(std::make_unique<TDataModule_Library>())
{
    FModulo->Database1();
}

PlantaRegras::~PlantaRegras()
{
    // The module goes first, while the database still exists.
    FModulo.reset();
    FDb.reset();
}

AmbienteTeste::AmbienteTeste()
{
    ReabreParametrosPlanta();
}

QVariant AmbienteTeste::LinhaTela(const QString &coluna) const
{
    // Column names match in either case; any other column gives a null QVariant.
    return coluna.compare(QLatin1String("codigo_empresa"), Qt::CaseInsensitive) == 0 ? QVariant(1) : QVariant();
}

QVariant AmbienteTeste::ParametroPlanta(const QString &coluna) const
{
    return FParametros.Valor(coluna);
}

// Parameters are a snapshot taken at construction: a test that changes tavro_pcp.parametros must
// call this again before the change is seen. hora_transacao is frozen with them, to the minute.
void AmbienteTeste::ReabreParametrosPlanta()
{
    db::Query q;
    q.prepare(QStringLiteral("SELECT p.*, to_char(LOCALTIMESTAMP(0), 'HH24:MI') AS hora_transacao"
                             "  FROM tavro_pcp.parametros p WHERE p.codigo_empresa = 1"));
    q.exec();
    // Without a row the previous values are dropped too, leaving an empty line.
    FParametros = q.next() ? TLinhaDados::DaConsulta(q) : TLinhaDados();
}

// Product 9001, box 9001001, 5 pieces and "11300" give "0000090010009001001R1005%11300g": 24
// characters before the "%". The widths are minimums, so longer numbers shift what follows. A
// product that isn't a number becomes zeros, and gramas goes in unchecked.
QString TextoItem(const QString &produto, qint64 preEtiqueta, int pecas, const QString &gramas)
{
    return QStringLiteral("%1").arg(produto.toLongLong(), 9, 10, QLatin1Char('0'))
           + QStringLiteral("%1").arg(preEtiqueta, 10, 10, QLatin1Char('0')) + QStringLiteral("R1")
           + QStringLiteral("%1").arg(pecas, 3, 10, QLatin1Char('0')) + QLatin1Char('%') + gramas + QLatin1Char('g');
}

void Processa(TEstadoItem &item, const QString &texto, AmbienteTeste &ambiente)
{
    // Clearing comes before the new text is set, so one item can take several boxes in turn.
    item.LimparDadosItem();
    item.FRetorno = texto;
    CadeiaItemPadrao().Executa(item, ambiente);
}

TEstadoItem Processa(const QString &texto, const QString &esteira)
{
    AmbienteTeste ambiente;
    TEstadoItem item;
    item.vEsteira = esteira;
    Processa(item, texto, ambiente);
    return item;
}

Cenario NovoCenario(TestDatabase &db, const Destino &d, int caixas, double quantidadeKg)
{
    const int n = gProximo++;
    Cenario c;
    c.produto = QString::number(n);
    c.sequencial = n;
    c.destino = n;
    db.exec(QStringLiteral(
                "INSERT INTO tavro_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_linha, codigo_material,"
                " codigo_almoxarifado, codigo_embalagem, peso_liquido, peso_bruto, permite_peso_padrao, dias_validade,"
                " calcula_validade_sobre, quantidade_embalagem)"
                " VALUES (?, ?, 'PRODUTO DE TESTE', 1, 3, 1, 2, 10, 11.2, 0, 30, 'E', 1)"),
            {n, c.produto});
    db.exec(QStringLiteral(
                "INSERT INTO tavro_pec.destino_abate (id_destino_abate, descricao, mercado_interno, tipo_destino,"
                " utiliza_controle_peca, utiliza_separacao_lote, qtde_maxima_kg_lote, tempo_parada_lote, controle_lote_por_op,"
                " utiliza_coleta_lote, coleta_primeira_caixa_lote, coleta_ultima_caixa_lote, coleta_aleatoria_caixa_lote,"
                " qtde_caixa_coleta_lote) VALUES (?, 'Destino de teste', 0, 'E', 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {n, d.separacao, d.limiteKg, d.tempoParadaDias, d.porOrdem, d.coleta, d.primeira, d.ultima, d.aleatoria,
             d.periodicas});
    db.exec(QStringLiteral("INSERT INTO tavro_ven.ordem_venda (id_ordem_venda, codigo_empresa, id_destino_abate)"
                           " VALUES (?, 1, ?)"),
            {n, n});
    // c.ordem is still 0 here, so the order takes the scenario's own number.
    c.ordem = NovaOrdem(db, c, 1, caixas, &c.preEtiquetas);
    // NovaOrdem inserts a quantity of 1000; only this first order gets quantidadeKg instead.
    db.exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = ? WHERE id_tabela_pcp = ?"),
            {quantidadeKg, c.ordem});
    return c;
}

qint64 NovaOrdem(TestDatabase &db, const Cenario &c, int prioridade, int caixas, QList<qint64> *preEtiquetas)
{
    // The first order of scenario 9001 is 9001 too; later ones draw the next free number.
    const qint64 ordem = c.ordem == 0 ? c.sequencial : static_cast<qint64>(gProximo++);
    db.exec(QStringLiteral(
                "INSERT INTO tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, prioridade, situacao, operacao,"
                " origem, data_programacao, id_linha_producao, id_ordem_venda)"
                " VALUES (?, 1, 'OP de teste', ?, 'A', 'P', 'P', current_date, 14, ?)"),
            {ordem, prioridade, c.destino});
    db.exec(QStringLiteral(
                "INSERT INTO tavro_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, situacao,"
                " prioridade_producao, quantidade_produzir, tolerancia, tipo_unidade_medida, qtd_minima_pecas, qtd_maxima_pecas,"
                " limite_minimo_peso, limite_maximo_peso, id_ordem_venda, id_idioma, id_parametro_lote)"
                " VALUES (?, ?, ?, 'A', 1, 1000, 0, 'P', 1, 30, 5, 35, ?, 14, 1)"),
            {ordem, ordem, c.sequencial, c.destino});
    for (int i = 1; i <= caixas; ++i) {
        // Order 9001 gets boxes 9001001, 9001002 and so on. Past 1000 boxes the ids run into order
        // 9002's.
        const qint64 id = ordem * 1000 + i;
        db.exec(QStringLiteral(
                    "INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_linha_producao, sequencial_produto, id_tabela_pcp,"
                    " amostra, amostra_automatica, data_criacao, ultima_etiqueta_lote) VALUES (?, 14, ?, ?, 'N', 0, localtimestamp(0), 0)"),
                {id, c.sequencial, ordem});
        // Ids are appended, so a list passed twice keeps the earlier order's boxes.
        if (preEtiquetas)
            preEtiquetas->append(id);
    }
    return ordem;
}

QString GramasCenario(double liquidoKg)
{
    // Adds 1.3 kg to the net weight: 10 gives "11300". Rounding keeps binary fractions from losing
    // a gram.
    return QString::number(qRound64((liquidoKg + 1.3) * 1000));
}

} // namespace tavro::test
