// One headless packing station of the load harness (see carga.cpp). It runs, per box, what the
// station's reading thread runs: a code from its reader and a weight from its scale make the item
// string, the station's item chain checks and records it (pre-label checks, order, weights,
// batches, the entry with its log row, the box label through a label job to this station's
// printer), and a refused box gets the error tail's log row. The reader and the scale are
// simulated in the process; the printer is a printer simulator on loopback TCP.
//
//   carga_estacao --estacao K --estacoes N --segundos S --inicio EPOCH_MS --impressora tcp://...
//                 --saida FILE
//
// Station K of N sends codes back to back from EPOCH_MS for S seconds. Its codes overlap the
// other stations': every fourth code is the one its neighbour (K + 1) sent just before, and the
// pre-labels of all stations share lines, products, orders and batches (carga.sql). Every 25
// codes one names no pre-label and one carries a weight above the product's limit.
//
// FILE gets one line per code: "<n> <pre-label> <microseconds> <outcome> <entry id> <row id>",
// outcome "OK" (recorded and labelled), the error code of a refusal ("ERROR_0005") or
// "INESPERADO" (an error the cycle would end its run for); the entry id of a recorded box and the
// row id of a refusal's own log row (0 when none).
//
// The database is the one the libpq settings name (PGDATABASE), reached with the station's
// settings file, as the station program does. The 800 ms weighing confirmation a station shows
// after each label is left out (see main).

#include "db/connection_registry.h"
#include "db/query.h"
#include "host/datamodule_library.h"
#include "labels/gera_etiqueta.h"
#include "production/aquisicao.h"
#include "production/ciclo_leitura.h"
#include "rules/cadeia_item.h"
#include "rules/estado_item.h"
#include "rules/gravacao_lote_entrada.h"
#include "rules/registro_ciclo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace tavro;

namespace {

constexpr qint64 kBasePreEtiqueta = 50000000;
constexpr qint64 kPreEtiquetas = 100000;

struct Opcoes {
    int estacao = 0;
    int estacoes = 1;
    int segundos = 10;
    qint64 inicioMs = 0;
    QString impressora;
    QString saida;
};

// The product of pre-label 50000000 + j, as carga.sql gives it.
int produtoDe(qint64 j)
{
    if (j % 5 == 3)
        return 1;
    if (j % 5 == 4)
        return 2;
    const qint64 r = (j / 5) % 8;
    return r == 4 || r == 5 ? 3 : (r == 6 ? 2 : 1);
}

// What the station's reader and scale deliver for its n-th box.
struct Caixa {
    qint64 preEtiqueta = 0;
    QString codigo; // 25 characters, as the reader frames it
    int gramas = 0; // the scale's weight
};

Caixa caixaDe(const Opcoes &o, qint64 n)
{
    // n-th own pre-label of station k: j = n * N + k + 1; every fourth box repeats the
    // neighbour's previous one
    qint64 j = n * o.estacoes + o.estacao + 1;
    if (n % 4 == 3)
        j = (n - 1) * o.estacoes + (o.estacao + 1) % o.estacoes + 1;
    j = (j - 1) % kPreEtiquetas + 1;
    const int produto = produtoDe(j);
    Caixa c;
    c.preEtiqueta = kBasePreEtiqueta + j;
    if (n % 25 == 7)
        c.preEtiqueta = 90000000 + n; // names no pre-label
    c.gramas = produto == 2 ? 19200 + static_cast<int>((n * 53) % 700) - 350
                            : 10000 + static_cast<int>((n * 7919) % 9000);
    if (n % 25 == 13)
        c.gramas = 40000; // above every product's limit
    c.codigo = QStringLiteral("%1%2R1012%").arg(1000 + produto, 9, 10, QLatin1Char('0')).arg(c.preEtiqueta, 10, 10, QLatin1Char('0'));
    return c;
}

const QString kSqlLinha = QStringLiteral("SELECT * FROM tavro_pcp.linha_producao WHERE id_linha_producao = :id_linha_producao");
const QString kSqlParametros = QStringLiteral(
    "SELECT p.*, to_char(LOCALTIMESTAMP(0), 'HH24:MI') AS hora_transacao FROM tavro_pcp.parametros p"
    " WHERE p.codigo_empresa = CAST(:codigo_empresa AS bigint)");

// What the station's screen gives the reading thread: its line (the station's own, 91 + K % 5),
// the plant parameters, the printer port; no process is selected.
class AmbienteCarga : public TAmbienteCiclo {
public:
    AmbienteCarga(int linha, QString impressora, QString nome)
        : FImpressora(std::move(impressora))
        , FNome(std::move(nome))
    {
        db::Query q;
        q.prepare(kSqlLinha);
        q.bind(QStringLiteral("id_linha_producao"), linha);
        q.exec();
        if (!q.next())
            throw std::runtime_error("the harness line is missing: load carga.sql");
        FLinha = TLinhaDados::DaConsulta(q);
        ReabreParametrosPlanta();
    }
    const TLinhaDados &Linha() const { return FLinha; }

    QVariant LinhaTela(const QString &c) const override { return FLinha.Valor(c); }
    QVariant ParametroPlanta(const QString &c) const override { return FParametros.Valor(c); }
    void ReabreParametrosPlanta() override
    {
        db::Query q;
        q.prepare(kSqlParametros);
        q.bind(QStringLiteral("codigo_empresa"), FLinha.Inteiro(QStringLiteral("codigo_empresa")));
        q.exec();
        FParametros = q.next() ? TLinhaDados::DaConsulta(q) : TLinhaDados();
    }
    QVariant ParametroEstacao(const QString &c) const override
    {
        return c.compare(QLatin1String("PORTA_IMPRESSORA_1"), Qt::CaseInsensitive) == 0 ? QVariant(FImpressora)
                                                                                          : QVariant();
    }
    QVariant ProcessoTela(const QString &) const override { return {}; }
    QString NomeEstacao() const override { return FNome; }
    bool PararSolicitado() const override { return false; }
    void Monitoragem(const QString &) override {}

private:
    TLinhaDados FLinha;
    TLinhaDados FParametros;
    QString FImpressora;
    QString FNome;
};

// The reading thread's part: every box from its code to its outcome. Returns 0, or 1 when the
// station could not start.
int executa(const Opcoes &o)
{
    QFile saida(o.saida);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "station %d: cannot write %s\n", o.estacao, qPrintable(o.saida));
        return 1;
    }
    const QString nome = QStringLiteral("CARGA%1").arg(o.estacao, 2, 10, QLatin1Char('0'));
    std::unique_ptr<AmbienteCarga> ambiente;
    try {
        ambiente = std::make_unique<AmbienteCarga>(91 + o.estacao % 5, o.impressora, nome);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station %d: %s\n", o.estacao, e.what());
        return 1;
    }
    TEstadoItem item;
    item.vEsteira = ambiente->Linha().Texto(QStringLiteral("fornecedor_esteira_automat"));
    item.vImprimiEtiquetaErro = static_cast<qint32>(ambiente->Linha().Inteiro(QStringLiteral("imprime_etiqueta_erro")));
    const TCadeiaItem cadeia = CadeiaItemEstacao();

    const auto agoraMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    while (agoraMs() < o.inicioMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const qint64 fimMs = o.inicioMs + o.segundos * 1000LL;

    QByteArray linhas;
    const qint64 linhaEstacao = ambiente->LinhaTela(QStringLiteral("id_linha_producao")).toLongLong();
    for (qint64 n = 0; agoraMs() < fimMs; ++n) {
        const Caixa caixa = caixaDe(o, n);
        const auto inicio = std::chrono::steady_clock::now();
        QString resultado = QStringLiteral("OK");
        qint64 idRegistro = 0;
        qint64 idLoteEntrada = 0;
        // The reader's code and one weighing window of the scale make the item string.
        const TResultadoJanela janela = ExecutaJanelaPesagem(
            0, [&]() -> std::optional<QString> { return QString::number(caixa.gramas); }, [] { return false; },
            [](std::chrono::microseconds) {});
        item.LimparDadosItem();
        item.FRetorno = caixa.codigo + janela.peso + QLatin1Char('g');
        try {
            cadeia.Executa(item, *ambiente);
            if (item.vERRO.isEmpty()) {
                idLoteEntrada = qRound64(item.vIdLoteEntrada);
            } else {
                resultado = item.vERRO.section(QLatin1Char(':'), 0, 0);
                idRegistro = ProximoIdProducaoAutomatica();
                InsereProducaoAutomatica(idRegistro, TCicloLeitura::RegistroCaudaErro(item, linhaEstacao));
            }
        } catch (const std::exception &e) {
            // The cycle would end its run after this row; the harness counts it and goes on.
            resultado = QStringLiteral("INESPERADO");
            std::fprintf(stderr, "station %d, box %lld: %s\n", o.estacao, static_cast<long long>(n), e.what());
            try {
                idRegistro = GravaProducaoAutomatica(TCicloLeitura::RegistroErroInesperado(item, linhaEstacao));
            } catch (const std::exception &) {
                idRegistro = 0;
            }
        }
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio)
                            .count();
        linhas += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                      .arg(n)
                      .arg(caixa.preEtiqueta)
                      .arg(us)
                      .arg(resultado)
                      .arg(idLoteEntrada)
                      .arg(idRegistro)
                      .toLatin1();
    }
    saida.write(linhas);
    return saida.flush() ? 0 : 1;
}

bool leOpcoes(const QStringList &args, Opcoes *o)
{
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &a = args.at(i);
        const QString &v = args.at(i + 1);
        bool ok = true;
        if (a == u"--estacao")
            o->estacao = v.toInt(&ok);
        else if (a == u"--estacoes")
            o->estacoes = v.toInt(&ok);
        else if (a == u"--segundos")
            o->segundos = v.toInt(&ok);
        else if (a == u"--inicio")
            o->inicioMs = v.toLongLong(&ok);
        else if (a == u"--impressora")
            o->impressora = v;
        else if (a == u"--saida")
            o->saida = v;
        else
            return false;
        if (!ok)
            return false;
    }
    return args.size() % 2 == 1 && o->estacoes > 0 && o->estacao >= 0 && o->estacao < o->estacoes
           && !o->saida.isEmpty() && !o->impressora.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    // Label jobs make their screen calls on the main thread: it runs the event loop while the
    // station's cycle runs on a thread of its own, as on the station.
    QCoreApplication app(argc, argv);
    // quiet unless asked (CARGA_LOG=1 keeps the categories' own levels, for a look at one box)
    if (qEnvironmentVariableIntValue("CARGA_LOG") != 1)
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Opcoes o;
    if (!leOpcoes(app.arguments(), &o)) {
        std::fputs("usage: carga_estacao --estacao K --estacoes N --segundos S --inicio EPOCH_MS "
                   "--impressora tcp://HOST:PORT --saida FILE\n",
                   stderr);
        return 2;
    }
    // The station reaches its printer by a port name, as every station does: the address goes in
    // a port map of this run.
    QTemporaryDir pastaMapa;
    QFile mapa(pastaMapa.filePath(QStringLiteral("portas.ini")));
    if (!pastaMapa.isValid() || !mapa.open(QIODevice::WriteOnly)
        || mapa.write(QStringLiteral("[ports]\nLPT1=%1\n").arg(o.impressora).toUtf8()) < 0) {
        std::fprintf(stderr, "station %d: cannot write the port map\n", o.estacao);
        return 1;
    }
    mapa.close();
    qputenv("TAVRO_PORT_MAP", QFile::encodeName(mapa.fileName()));
    o.impressora = QStringLiteral("LPT1");
    // The station shows its weighing confirmation for 800 ms after each label, a pause for the
    // operator's eyes that no other station waits for; the harness measures without it.
    labels::TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds(0));
    std::unique_ptr<TDataModule_Library> dados;
    try {
        dados = std::make_unique<TDataModule_Library>();
        dados->Database1();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station %d: no database (%s)\n", o.estacao, e.what());
        return 1;
    }
    int resultado = 1;
    QThread *ciclo = QThread::create([&] {
        try {
            resultado = executa(o);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "station %d: %s\n", o.estacao, e.what());
        }
        db::ConnectionRegistry::releaseThreadConnections();
    });
    QObject::connect(ciclo, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    ciclo->start();
    app.exec();
    ciclo->wait();
    delete ciclo;
    return resultado;
}
