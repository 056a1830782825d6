// The many-stations harness: N headless stations (carga_estacao, each with its own printer
// simulator) send boxes back to back on one PostgreSQL for a fixed time over overlapping
// pre-labels, products, orders and batches; then the database is checked. Prints, per N, the
// boxes per second, the time per box (p50/p99) and every integrity check with its count of faults.
//
//   carga [--estacoes 1,5,20] [--segundos 30] [--smoke]
//
// Needs the private PostgreSQL and the plant template (tavro_template):
//   cd build && ../scripts/pg.sh start . && ../tests/support/make_template.sh .
//   TAVRO_TEST_ENV=$PWD/pg/libpq.env bench/carga/carga
// Each N runs in a database of its own (carga_nN: a copy of the template plus carga.sql),
// dropped before the run and kept afterwards for a look. --smoke (the CTest run): integrity
// only, no figures judged. The exit code is 1 when any integrity check found a fault.

#include "support/test_database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// One code a station sent and what became of it (a line of its result file).
struct Envio {
    int estacao = 0;
    qint64 n = 0;
    qint64 preEtiqueta = 0;
    qint64 us = 0;
    QString resultado;
    qint64 idLoteEntrada = 0;
    qint64 idRegistro = 0;
};

[[noreturn]] void falha(const QString &texto)
{
    throw std::runtime_error(texto.toStdString());
}

// The administrator's connection to one database (libpq settings of the run).
class Admin {
public:
    explicit Admin(const QString &banco)
        : FNome(QStringLiteral("carga_admin_") + banco)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FNome);
        db.setDatabaseName(banco);
        db.setUserName(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")));
        if (!db.open())
            falha(QStringLiteral("cannot connect to %1 as administrator: %2").arg(banco, db.lastError().text()));
    }
    ~Admin()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FNome, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FNome);
    }
    void exec(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(FNome));
        if (!q.exec(sql))
            falha(sql + QStringLiteral(": ") + q.lastError().text());
    }
    // Statements with "?" placeholders take their values bound, in order.
    qint64 valor(const QString &sql, const QVariantList &valores = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(FNome));
        if (!executa(q, sql, valores) || !q.next())
            falha(sql + QStringLiteral(": ") + q.lastError().text());
        return q.value(0).toLongLong();
    }
    QList<QList<QVariant>> linhas(const QString &sql, const QVariantList &valores = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(FNome));
        q.setForwardOnly(true);
        if (!executa(q, sql, valores))
            falha(sql + QStringLiteral(": ") + q.lastError().text());
        QList<QList<QVariant>> r;
        while (q.next()) {
            QList<QVariant> l;
            for (int i = 0; i < q.record().count(); ++i)
                l << q.value(i);
            r << l;
        }
        return r;
    }

private:
    static bool executa(QSqlQuery &q, const QString &sql, const QVariantList &valores)
    {
        if (valores.isEmpty())
            return q.exec(sql);
        if (!q.prepare(sql))
            return false;
        for (const QVariant &v : valores)
            q.addBindValue(v);
        return q.exec();
    }

    QString FNome;
};

// A printer simulator of one station (no job files: only their count matters here).
class Impressora {
public:
    explicit Impressora(const QString &programa)
    {
        FProcesso.setProgram(programa);
        FProcesso.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")});
        FProcesso.start();
        if (!FProcesso.waitForStarted(10000))
            falha(QStringLiteral("printer simulator did not start"));
        const QString linha = leLinha();
        if (!linha.startsWith(QLatin1String("LISTENING ")))
            falha(QStringLiteral("printer simulator: ") + linha);
        FPorta = linha.section(QLatin1Char(' '), 1, 1).toInt();
    }
    ~Impressora()
    {
        FProcesso.write("quit\n");
        if (!FProcesso.waitForFinished(5000)) {
            FProcesso.kill();
            FProcesso.waitForFinished(5000);
        }
    }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(FPorta); }
    // Connections it took (each label job is one).
    int trabalhos()
    {
        FProcesso.write("status\n");
        for (;;) {
            const QString linha = leLinha();
            if (linha.startsWith(QLatin1String("STATUS ")))
                return linha.section(QLatin1Char(' '), 2, 2).toInt();
            if (linha.isEmpty())
                return -1;
        }
    }

private:
    QString leLinha()
    {
        QElapsedTimer relogio;
        relogio.start();
        while (!FProcesso.canReadLine() && relogio.elapsed() < 10000)
            FProcesso.waitForReadyRead(100);
        return QString::fromUtf8(FProcesso.readLine()).trimmed();
    }

    QProcess FProcesso;
    int FPorta = 0;
};

double percentil(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5));
    return v[i] / 1000.0;
}

struct Verificacao {
    const char *nome;
    qint64 falhas;
};

// Every integrity check over the run's rows. `envios`: what the stations say they sent.
// The run's rows are those from `primeiroRegistro` (log) and `primeiraEntrada` (entries) on: the
// plant template's own rows are not the stations'.
QList<Verificacao> verifica(const Admin &db, const QList<Envio> &envios, qint64 primeiroRegistro, qint64 primeiraEntrada,
                            int labels)
{
    QList<Verificacao> r;
    // 1. Every code sent has exactly one outcome. A recorded box: its entry and exactly one
    //    "Gerado Lote Entrada" row for it; a refusal: its own row with its error; and no row of the
    //    run that no code accounts for.
    QHash<qint64, qint64> registrosPorEntrada; // entry -> rows naming it as recorded
    for (const auto &l : db.linhas(QStringLiteral(
             "SELECT id_lote_entrada, count(*) FROM tavro_pcp.producao_automatica WHERE id_producao_automatica >= ?"
             " AND mensagem_erro = 'Gerado Lote Entrada' GROUP BY 1"),
                                   {primeiroRegistro}))
        registrosPorEntrada.insert(l[0].toLongLong(), l[1].toLongLong());
    QHash<qint64, QString> erroPorRegistro;
    for (const auto &l : db.linhas(QStringLiteral(
             "SELECT id_producao_automatica, split_part(mensagem_erro, ':', 1) FROM tavro_pcp.producao_automatica"
             " WHERE id_producao_automatica >= ? AND mensagem_erro <> 'Gerado Lote Entrada'"),
                                   {primeiroRegistro}))
        erroPorRegistro.insert(l[0].toLongLong(), l[1].toString());
    QHash<qint64, bool> entradaViva;
    for (const auto &l : db.linhas(QStringLiteral("SELECT id_lote_entrada FROM tavro_pcp.lote_entrada")))
        entradaViva.insert(l[0].toLongLong(), true);

    qint64 semResultado = 0;
    qint64 linhasEsperadas = 0;
    qint64 inesperados = 0;
    for (const Envio &e : envios) {
        if (e.resultado == u"OK") {
            linhasEsperadas += 1;
            if (!entradaViva.contains(e.idLoteEntrada) || registrosPorEntrada.value(e.idLoteEntrada) != 1)
                ++semResultado;
        } else {
            // a failed label leaves the recorded row, its failure row and the cancellation's row
            // before the tail's
            linhasEsperadas += e.resultado == u"ERROR_9992" ? 4 : 1;
            if (e.resultado == u"INESPERADO")
                ++inesperados;
            if (erroPorRegistro.value(e.idRegistro) != e.resultado && e.resultado != u"INESPERADO")
                ++semResultado;
        }
    }
    const qint64 linhasRun = db.valor(
        QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica WHERE id_producao_automatica >= ?"),
        {primeiroRegistro});
    r << Verificacao{"code without its outcome", semResultado};
    r << Verificacao{"log rows no code accounts for (or missing)", std::abs(linhasRun - linhasEsperadas)};
    r << Verificacao{"unexpected errors (the cycle would end)", inesperados};

    // 2. No pre-label recorded twice.
    r << Verificacao{"pre-label recorded twice", db.valor(QStringLiteral(
        "SELECT count(*) FROM (SELECT pa.id_pre_etiqueta FROM tavro_pcp.producao_automatica pa"
        " JOIN tavro_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
        " WHERE pa.mensagem_erro = 'Gerado Lote Entrada' GROUP BY 1 HAVING count(*) > 1) d"))};
    // 3. Box numbers unique.
    r << Verificacao{"box number used twice", db.valor(QStringLiteral(
        "SELECT count(*) FROM (SELECT numero_caixa FROM tavro_pcp.lote_entrada GROUP BY 1 HAVING count(*) > 1) d"))};
    // 4. Batch sequences of a production date: unique, and 1..n without gaps.
    r << Verificacao{"batch sequence repeated or missing", db.valor(QStringLiteral(
        "SELECT coalesce(sum(abs(max_seq - n) + (n - distintas)), 0) FROM (SELECT data_lote, max(sequencia_lote) AS"
        " max_seq, count(*) AS n, count(DISTINCT sequencia_lote) AS distintas FROM tavro_pcp.lote_separacao"
        " GROUP BY data_lote) d"))};
    // 5. Order quantities: an item counted in boxes never gets more boxes than its quantity; one
    //    measured by weight is concluded by the box that reaches it, so without its heaviest
    //    box it stays below.
    r << Verificacao{"order item produced beyond its quantity", db.valor(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.item_tabela_pcp it"
        "  JOIN (SELECT id_item_tabela_pcp, count(*) AS caixas, sum(peso) AS peso, max(peso) AS maior"
        "          FROM tavro_pcp.lote_entrada WHERE producao = 1 GROUP BY 1) le USING (id_item_tabela_pcp)"
        " WHERE it.id_item_tabela_pcp IN (SELECT id_item_tabela_pcp FROM tavro_pcp.lote_entrada WHERE id_lote_entrada >= ?)"
        "   AND ((coalesce(it.tipo_unidade_medida, 'U') = 'U' AND le.caixas > it.quantidade_produzir)"
        "        OR (it.tipo_unidade_medida = 'P' AND le.peso - le.maior >= it.quantidade_produzir))"),
        {primeiraEntrada})};
    r << Verificacao{"order item reached but not concluded", db.valor(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.item_tabela_pcp it"
        "  JOIN (SELECT id_item_tabela_pcp, count(*) AS caixas, sum(peso) AS peso"
        "          FROM tavro_pcp.lote_entrada WHERE producao = 1 GROUP BY 1) le USING (id_item_tabela_pcp)"
        " WHERE it.id_item_tabela_pcp IN (SELECT id_item_tabela_pcp FROM tavro_pcp.lote_entrada WHERE id_lote_entrada >= ?)"
        "   AND it.situacao <> 'C' AND ((coalesce(it.tipo_unidade_medida, 'U') = 'U' AND le.caixas >= it.quantidade_produzir)"
        "        OR (it.tipo_unidade_medida = 'P' AND le.peso >= it.quantidade_produzir))"),
        {primeiraEntrada})};
    //    The produced total each item keeps is its entries' count and weight, after the stations'
    //    recordings, refusals rolled back and cancelled boxes.
    r << Verificacao{"order item's produced total differs from its entries", db.valor(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.item_tabela_pcp it"
        "  LEFT JOIN (SELECT id_item_tabela_pcp, count(*) AS caixas, sum(peso) AS peso"
        "               FROM tavro_pcp.lote_entrada WHERE producao = 1 GROUP BY 1) le USING (id_item_tabela_pcp)"
        " WHERE it.caixas_produzidas <> coalesce(le.caixas, 0) OR it.peso_produzido <> coalesce(le.peso, 0)"))};
    // 6. Entries and log rows: every entry has exactly one recorded row; a recorded row's entry
    //    exists unless a label failure row cancelled it.
    r << Verificacao{"entry without exactly one recorded row", db.valor(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.lote_entrada le WHERE le.id_lote_entrada >= ? AND (SELECT count(*)"
        " FROM tavro_pcp.producao_automatica pa"
        " WHERE pa.id_lote_entrada = le.id_lote_entrada AND pa.mensagem_erro = 'Gerado Lote Entrada') <> 1"),
        {primeiraEntrada})};
    r << Verificacao{"recorded row whose entry is gone without a label failure", db.valor(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.producao_automatica pa WHERE pa.id_producao_automatica >= ?"
        " AND pa.mensagem_erro = 'Gerado Lote Entrada'"
        " AND NOT EXISTS (SELECT 1 FROM tavro_pcp.lote_entrada le WHERE le.id_lote_entrada = pa.id_lote_entrada)"
        " AND NOT EXISTS (SELECT 1 FROM tavro_pcp.producao_automatica f WHERE f.id_lote_entrada = pa.id_lote_entrada"
        "                  AND f.mensagem_erro LIKE 'ERROR_9992%')"),
        {primeiroRegistro})};
    // 7. Batches: a batch's produced weight is the sum of its boxes' net weights.
    r << Verificacao{"batch weight differs from its boxes", db.valor(QStringLiteral(
        "SELECT count(*) FROM tavro_pcp.lote_separacao ls WHERE abs(ls.peso_produzido - coalesce((SELECT sum(p.peso_liquido)"
        " FROM tavro_pcp.pre_etiqueta p WHERE p.id_lote_separacao = ls.id_lote_separacao), 0)) > 0.0005"))};
    // 8. Labels: each recorded box reached its printer once.
    qint64 gravadas = 0;
    for (const Envio &e : envios)
        gravadas += e.resultado == u"OK";
    r << Verificacao{"labels at the printers differ from recorded boxes", labels < 0 ? -1 : std::abs(labels - gravadas)};
    return r;
}

struct Resultado {
    int estacoes = 0;
    qint64 codigos = 0;
    qint64 gravadas = 0;
    double segundos = 0;
    double p50 = 0, p99 = 0, p50Gravadas = 0, p99Gravadas = 0;
    QHash<QString, qint64> porResultado;
    QList<Verificacao> verificacoes;
    qint64 falhas = 0;
};

Resultado rodada(int estacoes, int segundos, const QString &pasta)
{
    const QString banco = QStringLiteral("carga_n%1").arg(estacoes);
    {
        Admin postgres(QStringLiteral("postgres"));
        // the name is built from a number of this program, never from outside text
        postgres.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(banco));
        postgres.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE tavro_template").arg(banco));
    }
    QProcess psql;
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), banco,
                                        QStringLiteral("-f"), QStringLiteral(CARGA_SQL)});
    if (!psql.waitForFinished(300000) || psql.exitCode() != 0)
        falha(QStringLiteral("loading carga.sql: ") + QString::fromUtf8(psql.readAll()));

    Admin db(banco);
    const qint64 primeiroRegistro =
        db.valor(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) + 1 FROM tavro_pcp.producao_automatica"));
    const qint64 primeiraEntrada =
        db.valor(QStringLiteral("SELECT coalesce(max(id_lote_entrada), 0) + 1 FROM tavro_pcp.lote_entrada"));

    std::vector<std::unique_ptr<Impressora>> impressoras;
    std::vector<std::unique_ptr<QProcess>> processos;
    // every station connects and starts together, a moment after the last one was started
    const qint64 inicio = QDateTime::currentMSecsSinceEpoch() + 3000 + estacoes * 150;
    for (int k = 0; k < estacoes; ++k) {
        impressoras.push_back(std::make_unique<Impressora>(QStringLiteral(PRINTER_SIMULATOR)));
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("PGDATABASE"), banco);
        ambiente.insert(QStringLiteral("ClientName"), QStringLiteral("CARGA%1").arg(k, 2, 10, QLatin1Char('0')));
        // label files of each station in a folder of its own
        const QString temporaria = QStringLiteral("%1/tmp_%2").arg(pasta).arg(k);
        QDir().mkpath(temporaria);
        ambiente.insert(QStringLiteral("TMPDIR"), temporaria);
        ambiente.insert(QStringLiteral("TAVRO_SEM_OPERADOR"), QStringLiteral("1"));
        p->setProcessEnvironment(ambiente);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QStringLiteral(CARGA_ESTACAO),
                 {QStringLiteral("--estacao"), QString::number(k), QStringLiteral("--estacoes"),
                  QString::number(estacoes), QStringLiteral("--segundos"), QString::number(segundos),
                  QStringLiteral("--inicio"), QString::number(inicio), QStringLiteral("--impressora"),
                  impressoras.back()->url(), QStringLiteral("--saida"),
                  QStringLiteral("%1/estacao_%2.txt").arg(pasta).arg(k)});
        processos.push_back(std::move(p));
    }
    int falhasEstacao = 0;
    for (auto &p : processos) {
        if (!p->waitForFinished((segundos + 180) * 1000)) {
            p->kill();
            p->waitForFinished(5000);
        }
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            ++falhasEstacao;
    }
    if (falhasEstacao > 0)
        falha(QStringLiteral("%1 of %2 stations failed").arg(falhasEstacao).arg(estacoes));

    int labels = 0;
    for (auto &i : impressoras) {
        const int n = i->trabalhos();
        labels = n < 0 || labels < 0 ? -1 : labels + n;
    }
    impressoras.clear();

    Resultado r;
    r.estacoes = estacoes;
    r.segundos = segundos;
    QList<Envio> envios;
    std::vector<qint64> tempos, temposGravadas;
    for (int k = 0; k < estacoes; ++k) {
        QFile f(QStringLiteral("%1/estacao_%2.txt").arg(pasta).arg(k));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            falha(QStringLiteral("no results of station %1").arg(k));
        while (!f.atEnd()) {
            const QList<QByteArray> c = f.readLine().trimmed().split(' ');
            if (c.size() != 6)
                continue;
            Envio e{k, c[0].toLongLong(), c[1].toLongLong(), c[2].toLongLong(), QString::fromLatin1(c[3]),
                    c[4].toLongLong(), c[5].toLongLong()};
            tempos.push_back(e.us);
            if (e.resultado == u"OK")
                temposGravadas.push_back(e.us);
            r.porResultado[e.resultado] += 1;
            envios << e;
        }
    }
    r.codigos = envios.size();
    r.gravadas = static_cast<qint64>(temposGravadas.size());
    r.p50 = percentil(tempos, 0.50);
    r.p99 = percentil(tempos, 0.99);
    r.p50Gravadas = percentil(temposGravadas, 0.50);
    r.p99Gravadas = percentil(temposGravadas, 0.99);
    r.verificacoes = verifica(db, envios, primeiroRegistro, primeiraEntrada, labels);
    for (const Verificacao &v : r.verificacoes)
        r.falhas += v.falhas != 0;
    return r;
}

void imprime(const Resultado &r, bool figuras)
{
    std::printf("\n== %d station(s), %.0f s ==\n", r.estacoes, r.segundos);
    if (figuras) {
        std::printf("  codes handled   %lld  (%.1f boxes/s in total, %.2f per station)\n",
                    static_cast<long long>(r.codigos), r.codigos / r.segundos, r.codigos / r.segundos / r.estacoes);
        std::printf("  boxes recorded  %lld  (%.1f boxes/s)\n", static_cast<long long>(r.gravadas), r.gravadas / r.segundos);
        std::printf("  time per box    p50 %.1f ms, p99 %.1f ms (recorded boxes: p50 %.1f ms, p99 %.1f ms)\n", r.p50,
                    r.p99, r.p50Gravadas, r.p99Gravadas);
    } else {
        std::printf("  codes handled   %lld, boxes recorded %lld\n", static_cast<long long>(r.codigos),
                    static_cast<long long>(r.gravadas));
    }
    QStringList chaves = r.porResultado.keys();
    chaves.sort();
    std::printf("  outcomes       ");
    for (const QString &c : chaves)
        std::printf(" %s %lld", qPrintable(c), static_cast<long long>(r.porResultado.value(c)));
    std::printf("\n  integrity:\n");
    for (const Verificacao &v : r.verificacoes)
        std::printf("    %-58s %s\n", v.nome,
                    v.falhas == 0 ? "ok" : qPrintable(QStringLiteral("FAULT (%1)").arg(v.falhas)));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tavro::test::loadTestEnvironment();
    QList<int> estacoes{1, 5, 20};
    int segundos = 30;
    bool smoke = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--smoke") {
            smoke = true;
        } else if (args[i] == u"--segundos" && i + 1 < args.size()) {
            segundos = args[++i].toInt();
        } else if (args[i] == u"--estacoes" && i + 1 < args.size()) {
            estacoes.clear();
            for (const QString &n : args[++i].split(QLatin1Char(',')))
                estacoes << n.toInt();
        } else {
            std::fputs("usage: carga [--estacoes 1,5,20] [--segundos 30] [--smoke]\n", stderr);
            return 2;
        }
    }
    if (segundos <= 0 || estacoes.isEmpty() || std::any_of(estacoes.begin(), estacoes.end(), [](int n) { return n <= 0 || n > 64; })) {
        std::fputs("carga: stations 1..64, seconds above 0\n", stderr);
        return 2;
    }
    QTemporaryDir pasta;
    int falhas = 0;
    try {
        for (int n : estacoes) {
            const Resultado r = rodada(n, segundos, pasta.path());
            imprime(r, !smoke);
            falhas += r.falhas;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "carga: %s\n", e.what());
        return 1;
    }
    return falhas == 0 ? 0 : 1;
}
