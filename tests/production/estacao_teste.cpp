/*
 * Builds the surroundings of the screen tests and takes them down again in reverse. PlantaTeste
 * sets the station name, then makes the database and the data module; CapturaErros puts recorders
 * in place of the error and message handlers; TelaTeste drives the screen through its start button
 * and waits on its threads. The log functions work as a pair: take UltimoIdLog before a cycle,
 * then ask for the rows after that id. Waiting goes through waitUntil, so queued work can run
 * meanwhile.
 */
#include "production/estacao_teste.h"

#include "host/datamodule_library.h"
#include "labels/ganchos.h"
#include "peripherals/peripherals_support.h"
#include "production/thread_leitura.h"
#include "ui/ganchos.h"
#include "ui/tratamento_excecao.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMutex>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

namespace tavro::test {

namespace {

// Guards the captured texts: errors may be handed over from any thread's queued work.
QMutex gMutex;
// These lists belong to the process and not to one CapturaErros, so making a new one clears what
// an earlier one recorded.
QStringList gErros;
QStringList gMensagens;

} // namespace

PlantaTeste::PlantaTeste()
    : FClientName(qgetenv("ClientName"))
{
    // Set before the database and the data module are made, so the demo station is already named
    // when they start.
    qputenv("ClientName", kEstacaoDemo.toUtf8());
    FDb = std::make_unique<TestDatabase>();
    FModulo = std::make_unique<TDataModule_Library>();
    FModulo->Database1();
}

PlantaTeste::~PlantaTeste()
{
    // The module goes first, while the database it works on still exists.
    FModulo.reset();
    FDb.reset();
    // qgetenv gives an empty value both for an unset and for an empty variable, so in either case
    // the variable ends up unset.
    if (FClientName.isEmpty())
        qunsetenv("ClientName");
    else
        qputenv("ClientName", FClientName);
}

CapturaErros::CapturaErros()
{
    {
        // The lock covers only the clearing and is released before the recorders, which take the
        // same mutex, are installed.
        QMutexLocker trava(&gMutex);
        gErros.clear();
        gMensagens.clear();
    }
    ui::InstalaManipuladorExcecao([](const std::exception &e) {
        QMutexLocker trava(&gMutex);
        gErros << QString::fromUtf8(e.what());
    });
    ui::DefineCaixaMensagem([](QMessageBox::Icon, const QString &, const QString &texto) {
        QMutexLocker trava(&gMutex);
        gMensagens << texto;
    });
    // a label job's operator message (a printer that refuses, no spooler) would wait for
    // someone to close it
    labels::TGanchosEtiqueta ganchos;
    ganchos.ExibeMensagemPadrao = [](const QString &texto, int, bool) {
        QMutexLocker trava(&gMutex);
        gMensagens << texto;
    };
    labels::DefineGanchosEtiqueta(ganchos);
}

CapturaErros::~CapturaErros()
{
    // Empty functions take the recorders out again. The recorded texts stay until the next
    // CapturaErros clears them.
    ui::InstalaManipuladorExcecao({});
    ui::DefineCaixaMensagem({});
    labels::DefineGanchosEtiqueta({});
}

QStringList CapturaErros::erros() const
{
    QMutexLocker trava(&gMutex);
    return gErros;
}

QStringList CapturaErros::mensagens() const
{
    QMutexLocker trava(&gMutex);
    return gMensagens;
}

TelaTeste::TelaTeste()
    : tela(new TF_ProducaoAutomatizada)
{
    tela->show();
    QCoreApplication::processEvents();
}

TelaTeste::TelaTeste(TF_ProducaoAutomatizada *alheia)
    : tela(alheia)
    , dono(false)
{
}

TelaTeste::~TelaTeste()
{
    if (!dono)
        return;
    // The threads must have ended before the screen is deleted, so a running cycle is stopped
    // first. The wait after it also covers threads still ending when no cycle runs.
    if (tela->Executando())
        Para();
    EsperaFimThreads();
    delete tela;
    // the ended threads free themselves through the event loop
    waitUntil([] { return false; }, 50);
}

bool TelaTeste::EscolheLinha(qint64 idLinha)
{
    const QList<TLinhaConsulta> &linhas = tela->Linhas();
    for (int i = 0; i < linhas.size(); ++i) {
        if (linhas.at(i).Inteiro(QStringLiteral("id_linha_producao")) == idLinha) {
            // This relies on the combo box listing the lines in the same order as Linhas().
            tela->DBLookupComboBox1()->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool TelaTeste::Inicia(int ms)
{
    tela->btnInicioClick();
    return waitUntil([this] { return status().startsWith(QStringLiteral("ERP Disponível")); }, ms);
}

bool TelaTeste::Para(int ms)
{
    // The same button starts and stops the cycle, so a click while nothing runs would start one.
    if (tela->Executando())
        tela->btnInicioClick();
    return EsperaFimThreads(ms);
}

bool TelaTeste::EsperaFimThreads(int ms)
{
    return waitUntil([this] { return tela->ThreadsAtivas() == 0; }, ms);
}

QString TelaTeste::status() const
{
    return tela->edtprogresso()->text();
}

qint64 UltimoIdLog(TestDatabase &db)
{
    // An empty table gives 0, and since LinhasLog asks for ids above the given one, every later
    // row is then found.
    return db.value(QStringLiteral("SELECT coalesce(max(id_producao_automatica), 0) FROM tavro_pcp.producao_automatica"))
        .toLongLong();
}

QList<LinhaLog> LinhasLog(TestDatabase &db, qint64 depoisDe)
{
    QList<LinhaLog> linhas;
    const QStringList ids = db.column(
        QStringLiteral("SELECT id_producao_automatica FROM tavro_pcp.producao_automatica"
                       " WHERE id_producao_automatica > ? ORDER BY id_producao_automatica"),
        {depoisDe});
    for (const QString &id : ids) {
        LinhaLog l;
        l.id = id.toLongLong();
        // A column name cannot be a bound parameter, so it is written into the statement, while
        // the id is bound.
        const auto coluna = [&db, &l](const char *nome) {
            return db.value(QStringLiteral("SELECT %1 FROM tavro_pcp.producao_automatica WHERE id_producao_automatica = ?")
                                .arg(QLatin1String(nome)),
                            {l.id});
        };
        l.id_linha_producao = coluna("id_linha_producao");
        l.id_pre_etiqueta = coluna("id_pre_etiqueta");
        l.id_lote_entrada = coluna("id_lote_entrada");
        l.id_tabela_pcp = coluna("id_tabela_pcp");
        l.data_producao = coluna("data_producao");
        l.string_plc = coluna("string_plc");
        l.mensagem_erro = coluna("mensagem_erro");
        l.usuario_criacao = coluna("usuario_criacao").toString();
        l.data_criacao = coluna("data_criacao").toDateTime();
        linhas << l;
    }
    return linhas;
}

QList<LinhaLog> EsperaLinhasLog(TestDatabase &db, qint64 depoisDe, int quantas, int ms)
{
    // The result of the wait is not passed on. After a timeout the caller gets the rows there are,
    // perhaps fewer than asked for, and has to check the count.
    waitUntil(
        [&] {
            return db.value(QStringLiteral("SELECT count(*) FROM tavro_pcp.producao_automatica"
                                           " WHERE id_producao_automatica > ?"),
                            {depoisDe})
                       .toInt()
                   >= quantas;
        },
        ms);
    return LinhasLog(db, depoisDe);
}

} // namespace tavro::test
