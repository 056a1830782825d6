// Figures of the serial station, measured on the real screen (offscreen) against a copy of the
// demo plant, with the reader and scale simulators on pseudo-terminals:
//
//   1. Processor time of the whole process (UI thread, reading thread, everything) over 10 s
//      while the station waits for a box: once with the scale streaming a frame every 100 ms,
//      once with the scale silent (idle). Goal: under 1 % of one core.
//   2. Per box, from the code written into the reader's pseudo-terminal (the reader simulator
//      stamps the write) to the box's log row committed (stamped by the station's own log line,
//      written on the reading thread right after the insert), at 0, 1,000, 10,000 and 50,000 rows
//      of today on the line. The scale is silent, so every box ends in its refused row
//      (ERROR_0002) after the weighing window, which lasts the line's time-out: the window, as
//      long as it was open (the station's log line says), is printed apart and taken off the
//      path. Apart, too: the row shown on the screen (the waiting status the cycle queues after
//      the row). After each row the screen refreshes its grid. Boxes come back to back: the next
//      code is written while the screen is still drawing the last one.
//   3. Next to it, in the same run and at the same row counts, the bare cost of the same four
//      statements (pre-label, line, next id, log row) prepared once on one connection and run
//      through libpq, twice: back to back, and one box per window (a box's statements after the
//      database and this process sat idle for the window, as the station's do); the box's
//      statements through the query layer as the station runs them (its look-ups and the log
//      row's id in one round trip, then the row), back to back and one per window (each round
//      trip after the idle time the station leaves before it), and the grid's page (the refresh
//      after each box). Goals: path p50 <= 10 ms, p99 <= 30 ms at every row count, and <= 3 x
//      the bare statements' p50 (both bare figures printed, the ratio to each); the statements
//      through the layer one per window <= 3 x the bare ones back to back.
//   4. Recorded boxes (the scale streaming again, each box a pre-label of its own), with the
//      line's rows of today left by 2.: per box from the item string (code and weight: the end
//      of the weighing window) to the last byte of its label at the printer simulator
//      (tools/printer, which stamps the last byte as it reads it); and from the code written to
//      that label, less the line's window (goal: <= 10 ms p50) and less the window as long as it
//      was open (it runs past the line's time-out by the scale's pause, 20 ms in the demo plant,
//      when a frame comes at its end: printed apart). From the label to the cycle
//      being ready again (the label job's 800 ms confirmation pause is taken only while a
//      confirmation panel is shown, which the cycle's jobs never give it): printed apart. Next to it, the station's chain for the same kind of
//      box run in this process on one connection, label built but not printed: the statements
//      and rules without reader, threads or printer. Goal: item string to label p50 <= 10 ms,
//      p99 <= 30 ms.
//   Refused boxes print no error label here (line 4 asks for them in the demo plant).
//
// Run from the build folder, with the private PostgreSQL and the template database there:
//   ../scripts/pg.sh start . && ../tests/support/make_template.sh .
//   TAVRO_TEST_ENV=$PWD/pg/libpq.env bench/production/bench_producao [boxes per row count]
//   ../scripts/pg.sh stop .

#include "medidas.h"
#include "db/connection_registry.h"
#include "db/pg_protocol.h"
#include "db/query.h"
#include "peripherals/peripherals_support.h"
#include "production/consultas_producao.h"
#include "production/estacao_teste.h"
#include "rules/gravacao_lote_entrada.h"
#include "rules/registro_ciclo.h"
#include "cadeia_teste.h"
#include "label_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavro;
using namespace tavro::test;
using namespace tavro::bench;
namespace pg = tavro::db::pg;

namespace {

constexpr int kJanelaMs = 200;
constexpr int kMedicaoOciosaMs = 10000;
constexpr qint64 kLinha = 4;
constexpr int kAquecimento = 10;

double ocioso(const char *caso)
{
    const qint64 antes = processadorUs();
    QElapsedTimer relogio;
    relogio.start();
    espera(kMedicaoOciosaMs);
    const double percentual = 100.0 * double(processadorUs() - antes) / (double(relogio.elapsed()) * 1000.0);
    std::printf("CPU %s: %.3f %% of one core over %.1f s (goal: under 1 %%)\n", caso, percentual,
                relogio.elapsed() / 1000.0);
    return percentual;
}

// Rows of today on the line, of every kind the grid joins (entry, pre-label only, none).
void acrescentaLinhas(TestDatabase &db, int quantas)
{
    if (quantas <= 0)
        return;
    db.exec(QStringLiteral(
                "INSERT INTO tavro_pcp.producao_automatica (id_producao_automatica, id_linha_producao, id_pre_etiqueta,"
                " id_tabela_pcp, data_criacao, string_plc, mensagem_erro)"
                " SELECT nextval('tavro_pcp.sq_producao_automatica'), ?, CASE WHEN n % 4 = 0 THEN NULL ELSE 400000 + n % 20 + 1 END,"
                "        CASE WHEN n % 3 = 0 THEN 104 END, localtimestamp(0) - interval '1 second' * (n % 3600),"
                "        '0000000010000' || lpad((n % 20 + 1)::text, 6, '0') || 'R1012%', 'ERROR_0002: carga ' || n"
                "   FROM generate_series(1, ?) AS n"),
            {kLinha, quantas});
    db.exec(QStringLiteral("ANALYZE tavro_pcp.producao_automatica"));
}

// The four statements of a refused box, as the station writes them, prepared once on the UI
// thread's connection and run through libpq: the floor under the station's path.
class ComandosNus {
public:
    explicit ComandosNus(pg::Connection *c)
        : FConexao(c)
    {
        prepara("nu_pre", kSqlPreEtiquetaAquisicao);
        prepara("nu_linha", kSqlQ_LinhaProducao);
        prepara("nu_id", QStringLiteral(" select nextval('tavro_pcp.sq_producao_automatica') AS id_producao_automatica"));
        prepara("nu_insere", QStringLiteral(
                                 "INSERT /*Q_InsereProducao_Automatica*/ INTO tavro_pcp.producao_automatica\n"
                                 "       (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
                                 "        data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)\n"
                                 "VALUES (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,\n"
                                 "        LOCALTIMESTAMP(0), session_user, :string_plc, :mensagem_erro, :id_tabela_pcp)"));
        prepara("nu_grade", kSqlMainTablePaginaLinha);
    }

    // One box's statements; returns milliseconds.
    double caixa(int i)
    {
        QElapsedTimer t;
        t.start();
        const QByteArray pre = QByteArray::number(400001 + i % 20);
        const QByteArray linha = QByteArray::number(kLinha);
        executa("nu_pre", {pre.constData()});
        executa("nu_linha", {linha.constData()});
        const QByteArray id = executa("nu_id", {});
        const QByteArray plc = "000000001" + pre.rightJustified(10, '0') + "R1012%";
        executa("nu_insere", {id.constData(), linha.constData(), pre.constData(), nullptr, nullptr, plc.constData(),
                              "ERROR_0002: Peso não informado", nullptr});
        return t.nsecsElapsed() / 1e6;
    }

    double grade()
    {
        QElapsedTimer t;
        t.start();
        const QByteArray dia = QDate::currentDate().toString(Qt::ISODate).toLatin1();
        const QByteArray linha = QByteArray::number(kLinha);
        executa("nu_grade", {linha.constData(), dia.constData(), "9223372036854775807", "201"});
        return t.nsecsElapsed() / 1e6;
    }

private:
    void prepara(const char *nome, const QString &sql)
    {
        const pg::PositionalSql p = pg::toPositional(sql);
        PGresult *r = PQprepare(FConexao, nome, p.text.constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            throw std::runtime_error(std::string("prepare ") + nome + ": " + PQerrorMessage(FConexao));
        PQclear(r);
    }

    QByteArray executa(const char *nome, std::vector<const char *> valores)
    {
        PGresult *r = PQexecPrepared(FConexao, nome, static_cast<int>(valores.size()), valores.data(), nullptr, nullptr, 0);
        const ExecStatusType s = PQresultStatus(r);
        if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
            const std::string erro = PQerrorMessage(FConexao);
            PQclear(r);
            throw std::runtime_error(std::string(nome) + ": " + erro);
        }
        QByteArray primeiro = s == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        PQclear(r);
        return primeiro;
    }

    pg::Connection *FConexao;
};

// A refused box's statements through the query layer, as the reading thread runs them: its
// look-ups with the log row's id in one round trip (the acquisition's), then the row. With a
// pause, each round trip comes after the database and this process sat idle that long, as at the
// station (the reader's code after an idle line, the row after the weighing window); only the
// statements are timed. Returns milliseconds.
double caixaPelaCamada(int i, int pausaMs = 0)
{
    const auto pausa = [pausaMs] {
        if (pausaMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pausaMs));
    };
    const qint64 pre = 400001 + i % 20;
    pausa();
    QElapsedTimer t;
    t.start();
    db::Query q;
    q.prepare(kSqlAquisicaoCaixa);
    q.bind(QStringLiteral("id_pre_etiqueta"), pre);
    q.exec();
    q.next();
    qint64 id = q.asInteger(QStringLiteral("id_producao_automatica"));
    const qint64 consultas = t.nsecsElapsed();
    TRegistroProducaoAutomatica r;
    r.id_linha_producao = q.asInteger(QStringLiteral("id_linha_producao"));
    r.id_pre_etiqueta = pre;
    r.string_plc = QStringLiteral("000000001%1R1012%").arg(pre, 10, 10, QLatin1Char('0'));
    r.mensagem_erro = QStringLiteral("ERROR_0002: Peso não informado");
    pausa();
    t.start();
    InsereProducaoAutomatica(IdRegistroCaixa(id), r);
    return (consultas + t.nsecsElapsed()) / 1e6;
}

qint64 agoraNs()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// Pre-labels of line 4's order 104 for product 1001, one per recorded box, and room in the order.
void preparaCaixasGravadas(TestDatabase &db, int quantas)
{
    db.exec(QStringLiteral("INSERT INTO tavro_pcp.pre_etiqueta (id_pre_etiqueta, id_alfa, id_linha_producao,"
                           " sequencial_produto, id_tabela_pcp, amostra, amostra_automatica, data_criacao,"
                           " ultima_etiqueta_lote)"
                           " SELECT 450000 + n, 'P' || (450000 + n), ?, 1, 104, 'N', 0, localtimestamp(0), 0"
                           "   FROM generate_series(1, ?) AS n"),
            {kLinha, quantas});
    db.exec(QStringLiteral("UPDATE tavro_pcp.item_tabela_pcp SET quantidade_produzir = 1000000 WHERE id_tabela_pcp = 104"));
    // the printer is this process's socket, mapped as the station's label port; refused boxes
    // print no error label (a printed one holds the cycle for its confirmation pause)
    db.exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca SET porta_impressora_1 = 'LPT1'"));
    db.exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET imprime_etiqueta_erro = 0 WHERE id_linha_producao = ?"),
            {kLinha});
}

// The station's own log lines of its reading thread, stamped as they are written: the end of a
// weighing window (with how long it was open) and a refused box's row, written right after its
// insert committed. Nothing is printed but critical lines.
class LinhasEstacao {
public:
    struct Janela {
        qint64 fimNs;
        double abertaMs;
    };
    static LinhasEstacao &instancia()
    {
        static LinhasEstacao linhas;
        return linhas;
    }
    void instala()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("station.*=false\nstation.*.critical=true\n"
                                                        "station.production.debug=true\nstation.production.info=true"));
        FAnterior = qInstallMessageHandler(&LinhasEstacao::trata);
    }
    std::vector<Janela> janelas()
    {
        std::lock_guard trava(FMutex);
        return FJanelas;
    }
    std::vector<qint64> registros()
    {
        std::lock_guard trava(FMutex);
        return FRegistros;
    }

private:
    static void trata(QtMsgType tipo, const QMessageLogContext &contexto, const QString &texto)
    {
        const qint64 agora = std::chrono::steady_clock::now().time_since_epoch().count();
        LinhasEstacao &l = instancia();
        if (tipo == QtCriticalMsg || tipo == QtFatalMsg) {
            if (l.FAnterior)
                l.FAnterior(tipo, contexto, texto);
            return;
        }
        if (qstrcmp(contexto.category, "station.production") != 0)
            return;
        static const QRegularExpression aberta(QStringLiteral("^janela de pesagem .*\\(aberta ([0-9.]+) ms\\)"));
        static const QRegularExpression registro(QStringLiteral("^linha -?[0-9]+: registro [0-9]+: "));
        if (const QRegularExpressionMatch m = aberta.match(texto); m.hasMatch()) {
            std::lock_guard trava(l.FMutex);
            l.FJanelas.push_back({agora, m.captured(1).toDouble()});
        } else if (registro.match(texto).hasMatch()) {
            std::lock_guard trava(l.FMutex);
            l.FRegistros.push_back(agora);
        }
    }

    QtMessageHandler FAnterior = nullptr;
    std::mutex FMutex;
    std::vector<Janela> FJanelas;
    std::vector<qint64> FRegistros;
};

// The write time the reader simulator gives with --stamp ("ok code TEXT at NS"); 0 without.
qint64 momentoEscrita(const QString &resposta)
{
    const qsizetype em = resposta.lastIndexOf(QStringLiteral(" at "));
    return em < 0 ? 0 : resposta.mid(em + 4).toLongLong();
}

QString codigoGravado(int i)
{
    return QStringLiteral("000001001%1R1012%").arg(450001 + i, 10, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LinhasEstacao::instancia().instala();
    const int caixas = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;

    try {
        PlantaTeste planta;
        planta.db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = ? WHERE id_linha_producao = ?"),
                         {kJanelaMs, kLinha});
        TemporaryStation estacao;
        Simulator leitor(QStringLiteral(TAVRO_READER_SIM), {QStringLiteral("--stamp")});
        Simulator balanca(QStringLiteral(TAVRO_SCALE_SIM),
                          {QStringLiteral("--weight"), QStringLiteral("12.345"), QStringLiteral("--interval"),
                           QStringLiteral("100")});
        // the printer simulator stamps each label's last byte as it reads it
        PrinterSimulator impressora({QStringLiteral("--stamp")});
        estacao.mapOnly({{QStringLiteral("COM2"), leitor.announced(QStringLiteral("pty"))},
                         {QStringLiteral("COM3"), balanca.announced(QStringLiteral("pty"))},
                         {QStringLiteral("LPT1"), impressora.url()}});
        preparaCaixasGravadas(planta.db(), 2 * (caixas + kAquecimento));
        WarningCapture advertencias;
        CapturaErros erros;

        TelaTeste tela;
        if (!tela.EscolheLinha(kLinha) || !tela.Inicia()) {
            std::fprintf(stderr, "the station did not start\n");
            return 1;
        }

        // 1.
        espera(500);
        ocioso("waiting on a box (scale streaming a frame every 100 ms)");
        balanca.command(QStringLiteral("pause"));
        espera(500);
        ocioso("idle (scale silent)");

        // 2.
        const auto escreve = [&](const QString &codigo) {
            const qint64 escrita = momentoEscrita(leitor.command(QStringLiteral("code ") + codigo));
            if (escrita <= 0)
                throw std::runtime_error("the reader simulator gave no write time");
            return escrita;
        };
        qint64 envio = -1;
        qint64 mostrada = -1;
        QObject::connect(tela->edtprogresso(), &QLineEdit::textChanged, [&](const QString &texto) {
            if (texto.startsWith(QStringLiteral("ERP Disponível")) && envio >= 0) {
                mostrada = agoraNs();
                envio = -1;
            }
        });
        LinhasEstacao &linhas = LinhasEstacao::instancia();
        // One refused box: its figures, once its row is committed and shown.
        QList<double> caminho, ateJanela, aposJanela, janelaAberta, tela_;
        const auto caixa = [&](int i) {
            const std::size_t registros = linhas.registros().size(), janelas = linhas.janelas().size();
            mostrada = -1;
            envio = escreve(QStringLiteral("000000001%1R1012%").arg(400001 + i % 20, 10, 10, QLatin1Char('0')));
            const qint64 escrita = envio;
            if (!waitUntil([&] { return mostrada >= 0 && linhas.registros().size() > registros; }, 30000))
                return false;
            const auto rs = linhas.registros();
            const auto js = linhas.janelas();
            if (js.size() != janelas + 1 || rs.size() != registros + 1)
                throw std::runtime_error("one box, one window and one row expected");
            const qint64 registro = rs.back();
            const LinhasEstacao::Janela j = js.back();
            caminho << (registro - escrita) / 1e6 - j.abertaMs;
            ateJanela << (j.fimNs - escrita) / 1e6 - j.abertaMs;
            aposJanela << (registro - j.fimNs) / 1e6;
            janelaAberta << j.abertaMs;
            tela_ << (mostrada - registro) / 1e6;
            return true;
        };
        // The scale's last frame from before the pause is still the station's latest scale text:
        // the first box after the pause weighs it. That box is not measured.
        if (!caixa(19)) {
            std::fprintf(stderr, "the first box was not handled\n");
            return 1;
        }

        ComandosNus nus(pg::connectionOf(db::ConnectionRegistry::instance().database(db::kDataBase)));
        std::printf("weighing window (taken off the path): %d ms per box; %d boxes per row count\n", kJanelaMs, caixas);
        std::printf("%9s | %-19s | %-19s | %-21s | %-19s | %-20s | %-9s | %s\n", "rows", "path p50 / p99 (ms)",
                    "layer p50 / p99", "layer, one per window", "bare, back to back", "bare, one per window",
                    "grid page", "path / bare p50 (back to back, one per window); layer per window / bare");
        int linhasHoje = 0;
        bool metas = true;
        bool metaComandos = true;
        for (const int alvo : {0, 1000, 10000, 50000}) {
            acrescentaLinhas(planta.db(), alvo - linhasHoje);
            linhasHoje = alvo;
            espera(300);

            // a few boxes first, not measured: each row count starts from the same warm state
            for (int i = 0; i < kAquecimento; ++i) {
                if (!caixa(i)) {
                    std::fprintf(stderr, "warm-up box %d: no log row\n", i + 1);
                    return 1;
                }
            }
            caminho.clear();
            ateJanela.clear();
            aposJanela.clear();
            janelaAberta.clear();
            tela_.clear();
            const qint64 antes = UltimoIdLog(planta.db());
            for (int i = 0; i < caixas; ++i) {
                if (!caixa(i)) {
                    std::fprintf(stderr, "box %d: no log row\n", i + 1);
                    return 1;
                }
            }
            const int escritas = LinhasLog(planta.db(), antes).size();

            // each comparison in a loop of its own: run in turns, the grid's page (the heaviest)
            // would slow the bare statements after it and blur the figure
            QList<double> nu, nuPausado, camada, camadaPausada, grade;
            for (int i = 0; i < caixas; ++i)
                nu << nus.caixa(i);
            for (int i = 0; i < caixas; ++i)
                camada << caixaPelaCamada(i);
            for (int i = 0; i < caixas; ++i)
                camadaPausada << caixaPelaCamada(i, kJanelaMs);
            for (int i = 0; i < caixas; ++i)
                grade << nus.grade();
            for (int i = 0; i < caixas; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kJanelaMs));
                nuPausado << nus.caixa(i);
            }
            const double p50 = percentil(caminho, 0.5), p99 = percentil(caminho, 0.99);
            const double n50 = percentil(nu, 0.5), np50 = percentil(nuPausado, 0.5);
            const double cp50 = percentil(camadaPausada, 0.5);
            std::printf("%9d | %8.2f / %-8.2f | %8.2f / %-8.2f | %8.2f / %-10.2f | %8.2f / %-8.2f | %8.2f / %-9.2f | %6.2f ms | %.1fx, %.1fx; %.1fx   (%d log rows)\n",
                        alvo, p50, p99, percentil(camada, 0.5), percentil(camada, 0.99), cp50,
                        percentil(camadaPausada, 0.99), n50, percentil(nu, 0.99), np50, percentil(nuPausado, 0.99),
                        percentil(grade, 0.5), p50 / n50, p50 / np50, cp50 / n50, escritas);
            std::printf("%9s   code written to window open p50 %.2f ms, window end to row committed p50 %.2f ms;"
                        " window open p50 %.2f ms; row committed to row shown p50 %.2f ms, p99 %.2f ms\n",
                        "", percentil(ateJanela, 0.5), percentil(aposJanela, 0.5), percentil(janelaAberta, 0.5),
                        percentil(tela_, 0.5), percentil(tela_, 0.99));
            metas = metas && p50 <= 10 && p99 <= 30 && p50 <= 3 * np50;
            metaComandos = metaComandos && cp50 <= 3 * n50;
            linhasHoje += caixas * 5 + kAquecimento; // the station's rows and those of the four comparisons
        }
        std::printf("goals (path p50 <= 10 ms, p99 <= 30 ms, p50 <= 3x the bare statements one per window) %s\n",
                    metas ? "met" : "NOT met");
        std::printf("goal (a box's statements through the layer, one per window, p50 <= 3x the four bare statements"
                    " back to back) %s\n",
                    metaComandos ? "met" : "NOT met");

        // 4.
        balanca.command(QStringLiteral("resume"));
        espera(500);
        QList<double> itemEtiqueta, ateEtiqueta, ateEtiquetaLinha, aposEtiqueta, janelaGravada;
        qint64 envioGravada = -1;
        qint64 pronto = -1;
        QObject::disconnect(tela->edtprogresso(), nullptr, nullptr, nullptr);
        QObject::connect(tela->edtprogresso(), &QLineEdit::textChanged, [&](const QString &texto) {
            if (texto.startsWith(QStringLiteral("ERP Disponível")) && envioGravada >= 0) {
                pronto = agoraNs();
                envioGravada = -1;
            }
        });
        const qint64 antesGravadas = UltimoIdLog(planta.db());
        for (int i = 0; i < caixas + kAquecimento; ++i) {
            if (i == kAquecimento) {
                itemEtiqueta.clear();
                ateEtiqueta.clear();
                ateEtiquetaLinha.clear();
                aposEtiqueta.clear();
                janelaGravada.clear();
            }
            const qsizetype etiquetasAntes = impressora.jobStamps().size();
            const std::size_t janelas = linhas.janelas().size();
            pronto = -1;
            envioGravada = escreve(codigoGravado(i));
            const qint64 escrita = envioGravada;
            if (!waitUntil([&] { return pronto >= 0; }, 30000)) {
                std::fprintf(stderr, "recorded box %d: the cycle did not come back\n", i + 1);
                return 1;
            }
            // the simulator's line of the job may come a moment after the cycle is ready
            waitUntil([&] { return impressora.jobStamps().size() > etiquetasAntes; }, 2000);
            const QList<qint64> chegadas = impressora.jobStamps();
            const auto js = linhas.janelas();
            if (chegadas.size() == etiquetasAntes + 1 && js.size() == janelas + 1) {
                const qint64 etiqueta = chegadas.back();
                const LinhasEstacao::Janela j = js.back();
                itemEtiqueta << (etiqueta - j.fimNs) / 1e6;
                ateEtiqueta << (etiqueta - escrita) / 1e6 - j.abertaMs;
                ateEtiquetaLinha << (etiqueta - escrita) / 1e6 - kJanelaMs;
                aposEtiqueta << (pronto - etiqueta) / 1e6;
                janelaGravada << j.abertaMs;
            }
        }
        int gravadas = 0;
        for (const LinhaLog &l : LinhasLog(planta.db(), antesGravadas))
            gravadas += l.mensagem_erro.toString() == QStringLiteral("Gerado Lote Entrada") ? 1 : 0;
        tela.Para();

        // The same kind of box through the chain in this process: statements and rules only.
        QList<double> cadeia;
        AmbienteTeste ambiente;
        const TExecutaEtiqueta semImpressora = [](const labels::TEtiqueta &) { return TResultadoEtiqueta {true, true}; };
        for (int i = caixas + kAquecimento; i < 2 * (caixas + kAquecimento); ++i) {
            TEstadoItem item;
            item.LimparDadosItem();
            item.FRetorno = QStringLiteral("000001001%1R1012%12345g").arg(450001 + i, 10, 10, QLatin1Char('0'));
            QElapsedTimer t;
            t.start();
            CadeiaItemEstacao(semImpressora).Executa(item, ambiente);
            if (i >= caixas + 2 * kAquecimento)
                cadeia << t.nsecsElapsed() / 1e6;
            if (!item.vERRO.isEmpty()) {
                std::fprintf(stderr, "in-process box %d: %s\n", i + 1, qUtf8Printable(item.vERRO));
                return 1;
            }
        }
        std::printf("\nrecorded boxes (%d of %d recorded, %lld labels at the printer), %d rows of today on the line:\n",
                    gravadas, caixas + kAquecimento, static_cast<long long>(impressora.jobStamps().size()), linhasHoje);
        std::printf("  item string (window end) to label at the printer: p50 %.2f ms, p99 %.2f ms\n",
                    percentil(itemEtiqueta, 0.5), percentil(itemEtiqueta, 0.99));
        std::printf("  code written to label at the printer, window off:  p50 %.2f ms, p99 %.2f ms"
                    " (window open p50 %.2f ms, p99 %.2f ms)\n",
                    percentil(ateEtiqueta, 0.5), percentil(ateEtiqueta, 0.99), percentil(janelaGravada, 0.5),
                    percentil(janelaGravada, 0.99));
        std::printf("  code written to label at the printer, less the line's window (%d ms): p50 %.2f ms, p99 %.2f ms\n",
                    kJanelaMs, percentil(ateEtiquetaLinha, 0.5), percentil(ateEtiquetaLinha, 0.99));
        std::printf("  label to cycle ready (no confirmation panel, so no confirmation pause): p50 %.2f ms, p99 %.2f ms\n",
                    percentil(aposEtiqueta, 0.5), percentil(aposEtiqueta, 0.99));
        std::printf("  chain in this process (statements, rules, label built, no printer): p50 %.2f ms, p99 %.2f ms\n",
                    percentil(cadeia, 0.5), percentil(cadeia, 0.99));
        std::printf("  station over the chain (item string to label), p50: %.2f ms\n",
                    percentil(itemEtiqueta, 0.5) - percentil(cadeia, 0.5));
        const bool metaGravadas = percentil(itemEtiqueta, 0.5) <= 10 && percentil(itemEtiqueta, 0.99) <= 30;
        std::printf("goals (item string to label p50 <= 10 ms, p99 <= 30 ms) %s\n", metaGravadas ? "met" : "NOT met");
        std::printf("goal (code written to label p50 <= the line's window + 10 ms) %s\n",
                    percentil(ateEtiquetaLinha, 0.5) <= 10 ? "met" : "NOT met");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
