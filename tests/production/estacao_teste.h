#pragma once

// What the screen and station suites share: the plant database with the data module, the
// station's name, captured operator dialogs and errors, the screen opened offscreen, and the
// cycle log rows as the station wrote them.

#include "production/tf_producaoautomatizada.h"
#include "support/test_database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tavro {
class TDataModule_Library;
}

namespace tavro::test {

// The demo plant's station.
inline const QString kEstacaoDemo = QStringLiteral("DEMO01");

// A database copy of the demo plant with the data module on it, for one suite; ClientName names
// the demo station while it lives.
class PlantaTeste {
public:
    PlantaTeste();
    ~PlantaTeste();
    TestDatabase &db() { return *FDb; }
    // The data module, as the host's start routine makes it (its language is the host's setting).
    TDataModule_Library &modulo() { return *FModulo; }

private:
    std::unique_ptr<TestDatabase> FDb;
    std::unique_ptr<TDataModule_Library> FModulo;
    QByteArray FClientName;
};

// Errors that reached the library's error handler and message boxes, recorded instead of shown.
class CapturaErros {
public:
    CapturaErros();
    ~CapturaErros();
    QStringList erros() const;
    QStringList mensagens() const;
};

// The screen, shown (FormShow ran). Its threads are stopped and awaited when it goes.
struct TelaTeste {
    TelaTeste();
    // Drives a screen that is freed elsewhere (shown already); nothing is done to it at the end.
    explicit TelaTeste(TF_ProducaoAutomatizada *alheia);
    ~TelaTeste();
    TelaTeste(const TelaTeste &) = delete;
    TelaTeste &operator=(const TelaTeste &) = delete;
    TF_ProducaoAutomatizada *operator->() const { return tela; }
    TF_ProducaoAutomatizada &operator*() const { return *tela; }
    // Chooses a line by id in the line list; false when it is not listed.
    bool EscolheLinha(qint64 idLinha);
    // Starts the cycle and waits until the thread reports that it waits for an item.
    bool Inicia(int ms = 30000);
    // Stops the cycle and waits until every thread of the screen ended.
    bool Para(int ms = 30000);
    bool EsperaFimThreads(int ms = 30000);
    QString status() const;

    TF_ProducaoAutomatizada *tela = nullptr;
    bool dono = true;
};

// One cycle log row.
struct LinhaLog {
    qint64 id = 0;
    QVariant id_linha_producao;
    QVariant id_pre_etiqueta;
    QVariant id_lote_entrada;
    QVariant id_tabela_pcp;
    QVariant data_producao;
    QVariant string_plc;
    QVariant mensagem_erro;
    QString usuario_criacao;
    QDateTime data_criacao;
};

qint64 UltimoIdLog(TestDatabase &db);
QList<LinhaLog> LinhasLog(TestDatabase &db, qint64 depoisDe);
// Waits (running the event loop) until at least `quantas` rows follow `depoisDe`.
QList<LinhaLog> EsperaLinhasLog(TestDatabase &db, qint64 depoisDe, int quantas, int ms = 30000);

} // namespace tavro::test
