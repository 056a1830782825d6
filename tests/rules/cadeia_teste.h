#pragma once

// What the item chain's suites share: the plant database with the data module, a station
// environment without a screen, item strings, and separate order scenarios built per case so
// that batches of one case never meet another's.

#include "rules/cadeia_item.h"
#include "support/test_database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavro {
class TDataModule_Library;
}

namespace tavro::test {

// A database copy of the demo plant with the data module on it ("Data_Base" on this thread,
// clones on others).
class PlantaRegras {
public:
    PlantaRegras();
    ~PlantaRegras();
    TestDatabase &db() { return *FDb; }

private:
    std::unique_ptr<TestDatabase> FDb;
    std::unique_ptr<TDataModule_Library> FModulo;
};

// The station around the chain: the company's plant parameters read from the database, no
// process chosen, log lines kept.
class AmbienteTeste : public TAmbienteCiclo {
public:
    AmbienteTeste();
    QVariant LinhaTela(const QString &coluna) const override;
    QVariant ParametroPlanta(const QString &coluna) const override;
    void ReabreParametrosPlanta() override;
    QVariant ParametroEstacao(const QString &) const override { return {}; }
    QVariant ProcessoTela(const QString &) const override { return {}; }
    QString NomeEstacao() const override { return QStringLiteral("DEMO01"); }
    bool PararSolicitado() const override { return false; }
    void Monitoragem(const QString &texto) override { monitor << texto; }

    QStringList monitor;

private:
    TLinhaDados FParametros;
};

// An item string: product code (9), pre-label id (10), "R1", pieces (3), "%", then the weight text
// followed by "g".
QString TextoItem(const QString &produto, qint64 preEtiqueta, int pecas, const QString &gramas);

// Runs the station's chain on a fresh item (or on `item`, kept between calls).
TEstadoItem Processa(const QString &texto, const QString &esteira = QStringLiteral("Serial"));
void Processa(TEstadoItem &item, const QString &texto, AmbienteTeste &ambiente);

// A destination's batch and sample settings.
struct Destino {
    int separacao = 1;
    double limiteKg = 100;
    double tempoParadaDias = 0.5;
    int porOrdem = 0;
    int coleta = 0;
    int primeira = 0;
    int ultima = 0;
    int aleatoria = 0;
    int periodicas = 0;
};

// A product of its own (plastic-packed: 12 pieces make a 1.3 kg tare), ordered on line 14 today
// for a destination of its own (item of `quantidadeKg` kilograms), with `caixas` pre-labels.
struct Cenario {
    QString produto;
    qint64 sequencial = 0;
    qint64 ordem = 0;
    qint64 destino = 0;
    QList<qint64> preEtiquetas;
};
Cenario NovoCenario(TestDatabase &db, const Destino &destino, int caixas, double quantidadeKg = 1000);
// Another order of the same product and destination on line 14, with its own pre-labels.
qint64 NovaOrdem(TestDatabase &db, const Cenario &cenario, int prioridade, int caixas, QList<qint64> *preEtiquetas);

// The weight text of a box of that scenario with 12 pieces and the given net weight.
QString GramasCenario(double liquidoKg);

} // namespace tavro::test
