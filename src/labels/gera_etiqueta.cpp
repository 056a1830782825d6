/*
 * Runs a label job: for each copy it numbers the box, then validates, records and prints it as the
 * job record asks, and refreshes the screen. Executa drives this order on the job's own thread or
 * on the caller's, and the outcome is read from a completion object that outlives the job.
 * Printing splits by kind of layout: templates are merged as ZPL, while field layouts are queried
 * into lines or Unicode text. Port jobs share one lock and so run one at a time. Screen objects
 * are reached through NoPrincipal, which carries the call to the main thread.
 */
#include "labels/gera_etiqueta.h"

#include "db/connection_pool.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "labels/campo_layout.h"
#include "labels/erros.h"
#include "labels/etiqueta_zpl.h"
#include "labels/impressora.h"
#include "labels/log.h"
#include "labels/numero_caixa.h"
#include "labels/valida_etiqueta.h"
#include "labels/parametros_layout.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cmath>
#include <optional>

namespace tavro::labels {

namespace {

// The port lock. Held by a job that prints to a port from before its first statement to its
// closing step; padded to its own cache lines, as the host's was.
struct alignas(128) TFixCriticalSection {
    std::mutex FMutex;
};
TFixCriticalSection gSecaoCritica;

// Each job copies this value in its constructor, so a change reaches only jobs created afterwards.
// It is atomic because jobs may be created on different threads.
std::atomic<long long> gPausaConfirmacaoMs{800};

} // namespace

// ---------------------------------------------------------------------------------------------
// Completion

bool TConclusaoEtiqueta::ProcessoTerminado() const
{
    std::lock_guard trava(FMutex);
    return FprocessoTerminado;
}

bool TConclusaoEtiqueta::Aguarda(std::chrono::milliseconds limite) const
{
    std::unique_lock trava(FMutex);
    // The predicate covers a job that finished before the wait began as well as spurious wake-ups.
    // The result is false only when the limit passed with the job still running.
    return FConcluiu.wait_for(trava, limite, [this] { return FprocessoTerminado; });
}

// Waits while keeping the calling thread's events flowing. On the main thread this matters: the
// job's awaited screen calls are run by that event loop, and a plain Aguarda would hold them up
// until its limit.
bool TConclusaoEtiqueta::AguardaComEventos(std::chrono::milliseconds limite) const
{
    if (ProcessoTerminado())
        return true;
    const auto prazo = std::chrono::steady_clock::now() + limite;
    QEventLoop laco;
    QTimer verifica;
    verifica.setInterval(5);
    // The timer looks every 5 ms, so the end of the job is noticed a few milliseconds late at
    // worst when the loop is otherwise idle. The deadline uses the steady clock, which changes to
    // the system time do not move.
    QObject::connect(&verifica, &QTimer::timeout, &laco, [&] {
        if (ProcessoTerminado() || std::chrono::steady_clock::now() >= prazo)
            laco.quit();
    });
    verifica.start();
    laco.exec();
    // The state is asked again, so a job that ended just as the limit passed still counts as
    // finished.
    return ProcessoTerminado();
}

// Raises a flag and returns at once. The job looks at it before each label, so a label already
// under way is carried through.
void TConclusaoEtiqueta::SolicitaTermino()
{
    FTerminoSolicitado = true;
}

bool TConclusaoEtiqueta::TerminoSolicitado() const
{
    return FTerminoSolicitado;
}

// This result and the two below are set together by Conclui; until the job has finished they do
// not tell its outcome.
bool TConclusaoEtiqueta::EtiquetaImpressa() const
{
    std::lock_guard trava(FMutex);
    return FEtiquetaImpressa;
}

bool TConclusaoEtiqueta::RetornoValidacaoTesteira() const
{
    std::lock_guard trava(FMutex);
    return FRetornoValidacao;
}

int TConclusaoEtiqueta::EtiquetasProcessadas() const
{
    std::lock_guard trava(FMutex);
    return FEtiquetasProcessadas;
}

void TConclusaoEtiqueta::Conclui(bool etiquetaImpressa, bool retornoValidacao, int etiquetasProcessadas)
{
    {
        // The results and the finished flag change under one lock, so whoever sees the job
        // finished also sees its final results. The flag is what waiting callers test, and the
        // notification follows after unlocking so that they do not wake only to wait for the
        // mutex.
        std::lock_guard trava(FMutex);
        FEtiquetaImpressa = etiquetaImpressa;
        FRetornoValidacao = retornoValidacao;
        FEtiquetasProcessadas = etiquetasProcessadas;
        FprocessoTerminado = true;
    }
    FConcluiu.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Creation and the job's cycle

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta &etq, bool etqInterna)
    : etiqueta(etq)
    , dataBaseNameThread(etq.dataBaseName.trimmed().isEmpty() ? QStringLiteral("data_base") : etq.dataBaseName.trimmed())
    , FEfeitos(etiqueta, dataBaseNameThread,
               [this](const QString &texto, int fonte, bool som) { Mensagem(texto, fonte, som); })
    , FGanchos(GanchosEtiqueta())
    , FPausaConfirmacao(gPausaConfirmacaoMs.load())
    , FConclusao(std::make_shared<TConclusaoEtiqueta>())
{
    // An internal label job runs a single round, and the requested number is kept aside for the
    // ZPL parameters. With qtdEtiquetas at 5, quantidadeEtiquetasInternas becomes 5 and the loop
    // runs once. The number must be saved before it is overwritten with 1. Other jobs drop the
    // fields that belong to internal labels only.
    if (etqInterna) {
        etiqueta.etiquetaInterna = true;
        quantidadeEtiquetasInternas = etiqueta.qtdEtiquetas;
        etiqueta.qtdEtiquetas = 1;
    } else {
        etiqueta.Q_ParametrosAdicionais = nullptr;
        etiqueta.atualizarQuantidadeEtiquetasInternasImpressas = false;
        etiqueta.etiquetaInterna = false;
    }
}

std::shared_ptr<TConclusaoEtiqueta> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta &etq, bool etqInterna)
{
    // The completion object is taken before start(), because a short job may already have been
    // deleted when start() returns. The pointer job must not be touched after that call.
    auto *job = new TGeraEtiquetaTesteira(etq, etqInterna);
    std::shared_ptr<TConclusaoEtiqueta> conclusao = job->FConclusao;
    // The job frees itself once its thread has finished. The thread object is handed to the main
    // thread, whose event loop deletes it: the creating thread (the reading thread) runs none.
    if (QCoreApplication *app = QCoreApplication::instance(); app && job->thread() != app->thread())
        job->moveToThread(app->thread());
    // Connected before the start, so that the finished signal of a very short job is not missed
    // and the object is freed.
    connect(job, &QThread::finished, job, &QObject::deleteLater);
    job->start();
    return conclusao;
}

// Runs the whole job on the calling thread and returns when it is done. The thread object is never
// started; it serves only as the holder of the job's state and is destroyed here, while the
// returned completion lives on through its shared pointer.
std::shared_ptr<TConclusaoEtiqueta> TGeraEtiquetaTesteira::ExecutaEtq(const TEtiqueta &etq, bool etqInterna)
{
    TGeraEtiquetaTesteira job(etq, etqInterna);
    job.Executa(false);
    return job.FConclusao;
}

void TGeraEtiquetaTesteira::DefinePausaConfirmacao(std::chrono::milliseconds pausa)
{
    // A negative pause counts as zero, since the value is later cast to an unsigned number for
    // msleep and would otherwise become a huge wait.
    gPausaConfirmacaoMs = std::max<long long>(0, pausa.count());
}

bool TGeraEtiquetaTesteira::SolicitadoTermino() const
{
    // There are two ways to ask for a stop: the thread's own interruption request and the
    // completion object, which callers still hold when the job object is gone.
    return isInterruptionRequested() || FConclusao->TerminoSolicitado();
}

void TGeraEtiquetaTesteira::run()
{
    Executa(true);
}

// The job's full cycle: connection, port lock, the labels one by one, then the closing step.
// Errors raised in the label loop are logged here and end the remaining labels; they are not
// passed on, since an exception leaving a thread's run would end the program. A caller therefore
// learns the outcome from the completion object and not from an exception.
void TGeraEtiquetaTesteira::Executa(bool conexaoDoPool)
{
    // A ready connection of the alias for the whole job, given back before the job announces
    // its end (the next job of the reading thread starts right after). A job on the caller's
    // thread keeps to that thread's connection: a lease there would hand it to the pool.
    std::optional<db::ConnectionLease> conexao;
    if (conexaoDoPool)
        conexao.emplace(dataBaseNameThread);
    // Created unlocked: spooler jobs never take the lock, and owns_lock() in the closing step
    // tells the two cases apart.
    std::unique_lock<std::mutex> trava(gSecaoCritica.FMutex, std::defer_lock);
    const double layout = etiqueta.idLayoutImpressao;
    try {
        if (!etiqueta.usaSpoolImpressora)
            trava.lock();
        IniciaProcesso();
        for (int i = 0; i < etiqueta.qtdEtiquetas; ++i) {
            if (SolicitadoTermino()) {
                qCInfo(lcLabels, "layout %s: label job stopped before label %d of %d", qUtf8Printable(TextoId(layout)),
                       i + 1, etiqueta.qtdEtiquetas);
                break;
            }
            // Raised before the box number is chosen, because the test below uses the 1-based
            // number. With three copies and a number supplied by the caller, label 1 keeps that
            // number and labels 2 and 3 each get a new one. An empty number is generated from the
            // first label on, and "ISENTO" stays as it is throughout.
            etiqueta.iteracaoEtiquetas += 1;

            if (etiqueta.numeroCaixa.toUpper() != QLatin1String("ISENTO")
                && (etiqueta.numeroCaixa.isEmpty() || etiqueta.iteracaoEtiquetas > 1))
                etiqueta.numeroCaixa = NovoNumeroCaixa(static_cast<double>(etiqueta.idLinhaProducao),
                                                       dataBaseNameThread, &etiqueta.codigoFabricaCodBar);

            // The verdict and the state of the recording steps start afresh for each label, so a
            // refused label does not keep the next one from being validated and recorded.
            validouEtq = true;
            FEfeitos.NovaEtiqueta();
            etiqueta.retornoValidacaoTesteira = true;
            bool fechaItemGenerico = false;
            if (etiqueta.validaTesteira)
                ValidaEtiqueta(&fechaItemGenerico);
            if (validouEtq && etiqueta.geraLoteEntrada) {
                etiqueta.producao = 1;
                GravaLoteEntrada();
            }
            // after the box's own entry: the item refuses entries once it is concluded
            if (validouEtq && fechaItemGenerico)
                labels::FechaItemGenerico(etiqueta, dataBaseNameThread);
            // Unlike the steps around it, this one is not skipped for a refused label; the verdict
            // is handed on to the callee instead.
            if (etiqueta.atualizaLoteAbate == 1)
                GravaLoteAbate();
            if (validouEtq && etiqueta.atualizaPrateleira)
                AlocaPrateleira();

            if (validouEtq && etiqueta.imprimeTesteira) {
                // For a second copy, the mark on the box and the row with the reason are written
                // before printing. The mark is taken back below when either layout reports a
                // failure.
                if (etiqueta.seta2ViaImpressa) {
                    MarcaSegundaVia(1);
                    InsereSegundaVia();
                }
                // The secondary layout is tried only after the main one succeeded, so impressas
                // ends up true only if both did. A job without a secondary layout gets true from
                // the second call.
                bool impressas = ImprimeEtiqueta(false);
                if (impressas)
                    impressas = ImprimeEtiqueta(true);
                if (!impressas && etiqueta.seta2ViaImpressa)
                    MarcaSegundaVia(0);
            }
            etiqueta.retornoValidacaoTesteira = validouEtq;

            // The screen is refreshed for refused and unprinted labels too: the gauge and the
            // count follow the labels handled, not the labels that came out.
            AvancaBarraProgressao();
            AtualizaBarraStatus();
            AtualizaRastreabilidade();
            AtualizaResumo();
            AtualizaBuscaPallet();
            AtualizaSaldoProducao();

            // A label counts as good when it was printed, or when the job was never asked to
            // print.
            if (validouEtq && (etiquetaImpressa || !etiqueta.imprimeTesteira)) {
                // The pause is the time the operator sees the confirmation panel: a job without
                // a panel (the automated cycle's) has nothing to show and does not hold the line.
                if (!etiqueta.pnlConfirmaPesagem.isNull()) {
                    MostraConfirmaPesagem();
                    // A port job still holds the port lock during this pause, so the next port job
                    // waits for the panel as well.
                    QThread::msleep(static_cast<unsigned long>(FPausaConfirmacao.count()));
                    OcultaConfirmaPesagem();
                }
            } else {
                etiqueta.retornoValidacaoTesteira = etiquetaImpressa;
            }
            qCInfo(lcLabels, "layout %s, box %s: label %d of %d %s", qUtf8Printable(TextoId(layout)),
                   qUtf8Printable(etiqueta.numeroCaixa), etiqueta.iteracaoEtiquetas, etiqueta.qtdEtiquetas,
                   !etiqueta.imprimeTesteira ? "produced without printing"
                   : etiquetaImpressa        ? "printed"
                                             : "not printed");
        }
    } catch (const TAbortaEtiqueta &) {
        qCWarning(lcLabels, "layout %s, box %s: label job stopped", qUtf8Printable(TextoId(layout)),
                  qUtf8Printable(etiqueta.numeroCaixa));
    } catch (const std::exception &e) {
        qCCritical(lcLabels, "layout %s, box %s: label job ended by an error: %s", qUtf8Printable(TextoId(layout)),
                   qUtf8Printable(etiqueta.numeroCaixa), qUtf8Printable(TextoDoErro(e)));
    } catch (...) {
        qCCritical(lcLabels, "layout %s, box %s: label job ended by an unknown error",
                   qUtf8Printable(TextoId(layout)), qUtf8Printable(etiqueta.numeroCaixa));
    }
    // Closing step: the lock is left before the completion is announced, so a caller that starts
    // the next port job as soon as it learns of this one's end does not wait for it.
    if (trava.owns_lock())
        trava.unlock();
    if (conexao)
        conexao->release();
    FprocessoTerminado = true;
    // Comes last, because a waiting caller may go on as soon as this is announced. By then the
    // lock and the leased connection have already been given back.
    FConclusao->Conclui(etiquetaImpressa, etiqueta.retornoValidacaoTesteira, etiqueta.iteracaoEtiquetas);
}

void TGeraEtiquetaTesteira::IniciaProcesso()
{
    FprocessoTerminado = false;
    etiqueta.iteracaoEtiquetas = 0;
    IniciaBarraStatus();
    // Zero or a negative count means one label. This is settled before the gauge starts, as the
    // count is the gauge's maximum and also the limit of the label loop.
    if (etiqueta.qtdEtiquetas <= 0)
        etiqueta.qtdEtiquetas = 1;
    IniciaBarraProgressao();
}

// ---------------------------------------------------------------------------------------------
// Validations and database records

void TGeraEtiquetaTesteira::ValidaEtiqueta(bool *fechaItemGenerico)
{
    // The qualified name selects the free function; without it the call would resolve to this
    // method. A refusal only clears validouEtq, and nothing here sets it back to true within the
    // same label.
    if (!labels::ValidaEtiqueta(etiqueta, dataBaseNameThread,
                                [this](const QString &texto, int fonte, bool som) { Mensagem(texto, fonte, som); },
                                fechaItemGenerico))
        validouEtq = false;
}

void TGeraEtiquetaTesteira::GravaLoteEntrada()
{
    FEfeitos.GravaLoteEntrada();
}

void TGeraEtiquetaTesteira::GravaLoteAbate()
{
    FEfeitos.GravaLoteAbate(validouEtq);
}

bool TGeraEtiquetaTesteira::AlocaPrateleira()
{
    return FEfeitos.AlocaPrateleira();
}

void TGeraEtiquetaTesteira::AtualizaRegistroAbate(const TEtiqueta &etq)
{
    FEfeitos.AtualizaRegistroAbate(etq);
}

void TGeraEtiquetaTesteira::CancelaImpressao(const QString &motivo)
{
    FEfeitos.CancelaImpressao(motivo);
}

// Sets or clears the second-copy mark, 1 before printing and 0 after a failed print. The box is
// found by its number, so the number must already be final when this is called.
void TGeraEtiquetaTesteira::MarcaSegundaVia(int valor)
{
    db::Query q(dataBaseNameThread);
    q.prepare(QStringLiteral("UPDATE /*PRG #8214*/ TAVRO_PCP.LOTE_ENTRADA\n"
                             "   SET SEGUNDA_VIA = :segunda_via\n"
                             " WHERE NUMERO_CAIXA = :numero_caixa"));
    q.bind(QStringLiteral("segunda_via"), valor);
    bool ok = false;
    q.bind(QStringLiteral("numero_caixa"), ConverteParaTipo(etiqueta.numeroCaixa, tdString, &ok));
    q.exec();
}

void TGeraEtiquetaTesteira::InsereSegundaVia()
{
    db::Query q(dataBaseNameThread);
    q.prepare(QStringLiteral("INSERT /*PRG #8214*/ INTO TAVRO_PCP.SEGUNDA_VIA\n"
                             "       (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)\n"
                             "VALUES (:ID_LOTE_ENTRADA, :ID_MOTIVO_SEGUNDA_VIA, :ESTACAO)"));
    bool ok = false;
    for (const auto &[nome, valor] : {std::pair{"ID_LOTE_ENTRADA", etiqueta.idLoteEntrada},
                                      std::pair{"ID_MOTIVO_SEGUNDA_VIA", etiqueta.idMotivoSegundaVia}}) {
        // Both identifiers are converted to numbers before binding. One that cannot be converted
        // raises, which ends the job before the label is printed.
        const QVariant v = ConverteParaTipo(valor, tdFloat, &ok);
        if (!ok)
            throw TErroEtiqueta(QStringLiteral("Valor %1 inválido para o parâmetro %2")
                                    .arg(TextoDoValor(valor), QString::fromLatin1(nome)));
        q.bind(QString::fromLatin1(nome), v);
    }
    q.bind(QStringLiteral("ESTACAO"), ConverteParaTipo(etiqueta.nomeTerminal, tdString, &ok));
    q.exec();
}

// ---------------------------------------------------------------------------------------------
// Printing

bool TGeraEtiquetaTesteira::ImprimeEtiqueta(bool secundaria)
{
    const std::optional<double> id = EscolheLayout(etiqueta, secundaria);
    if (!id)
        return true; // no secondary layout: nothing to print, counts as done

    const std::optional<TLayoutExp> layout = BuscaLayout(dataBaseNameThread, *id);
    if (!layout) {
        // The operator is told first, because the abort that follows is only logged by Executa and
        // shows no message. Without a layout the remaining labels are not tried either.
        Mensagem(QStringLiteral("Verifique a existência do Layout Informado(%1)!").arg(TextoId(*id)), 20, true);
        throw TAbortaEtiqueta();
    }

    bool impressa = false;
    if (layout->Tipo() == TTipoLayout::ModeloZPL) {
        TParametrosEtiquetaList lista;
        try {
            PreencheParametrosZPL(lista, layout->SQL, etiqueta, quantidadeEtiquetasInternas);
            impressa = ImprimeEtiquetaZPL(lista, etiqueta.portaImpressora, etiqueta.sqlFixaImpressao, QString(), *id);
        } catch (const std::exception &e) {
            const QString texto = TextoDoErro(e);
            qCWarning(lcLabels, "layout %s, box %s: %s", qUtf8Printable(TextoId(*id)),
                      qUtf8Printable(etiqueta.numeroCaixa), qUtf8Printable(texto));
            Mensagem(texto, 20, true);
            impressa = false;
            // A box this job recorded must not stay in stock without its label, whatever the
            // kind of layout.
            if (etiqueta.geraLoteEntrada)
                CancelaImpressao(QStringLiteral("04-Falha na impressão"));
        }
    } else {
        impressa = ImprimeEtiquetaCampos(*layout);
    }
    // Only reached when a layout was really tried. The early return for an absent secondary layout
    // leaves the main layout's result in place.
    etiquetaImpressa = impressa;
    return impressa;
}

// Prints a field layout: the layout's fields become column expressions over the data statement,
// and the rows of the combined statement become the label's lines. The inner try reports failures
// to the operator and cancels the box. The outer one holds back an error raised by that handling,
// so that the finishing step below still runs before the error goes on to the job.
bool TGeraEtiquetaTesteira::ImprimeEtiquetaCampos(const TLayoutExp &layout)
{
    const double id = layout.ID_LAYOUT_EXP;
    bool impressa = false;
    QString arquivo;
    bool arquivoCriado = false;
    QByteArray conteudo; // what the label file was written with
    std::exception_ptr erroDoCancelamento;

    try {
        try {
            // 1. the label file's name
            arquivo = NomeArquivoEtiqueta(PastaEtiquetas(), etiqueta.numeroCaixa);

            // 2. only active layouts
            if (layout.ATIVO == 0) {
                Mensagem(QStringLiteral("O Layout Informado(%1) encontra-se inativo! Por favor, verifique!")
                             .arg(TextoId(id)),
                         20, true);
                throw TAbortaEtiqueta();
            }

            // 3. the data statement's columns and their types: from its parsing, it is not run
            const QString comandoDados = etiqueta.sqlFixaImpressao.trimmed().isEmpty()
                                             ? layout.SQL
                                             : etiqueta.sqlFixaImpressao.trimmed();
            // Both outlive the block below: the columns shape the field expressions, and the same
            // parameter values are bound again to the final statement, which is built around the
            // data statement.
            QList<QPair<QString, QVariant>> parametros;
            QSqlRecord colunas;
            {
                // parsed, never run: only its columns are wanted
                db::Query dados(dataBaseNameThread);
                dados.prepare(comandoDados);
                parametros = VinculaParametrosCampos(dados, comandoDados, etiqueta);
                colunas = dados.describedRecord();
            }

            // 4 and 5. one column per field, over the data statement
            const int idiomaLayout = layout.ID_IDIOMA.isNull() ? 1 : layout.ID_IDIOMA.toInt();
            QStringList expressoes;
            for (const TCampoLayout &campo : BuscaCamposLayout(dataBaseNameThread, id)) {
                const QString expressao = MontaCampoLayout(campo, colunas, Impressaodll, idiomaLayout);
                // A field that yields a blank expression is left out, so it adds no empty column
                // to the statement.
                if (!expressao.trimmed().isEmpty())
                    expressoes.append(expressao);
            }
            const QString comando = MontaComandoEtiqueta(expressoes, comandoDados);

            // 6. the label's lines
            db::Query linhas(dataBaseNameThread);
            linhas.prepare(comando);
            for (const auto &[nome, valor] : parametros)
                linhas.bind(nome, valor);
            linhas.exec();

            if (!linhas.next()) {
                // 7. no data for the label
                QString mensagem = QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (%1) ! "
                                                  "Parametros: ")
                                       .arg(TextoId(id));
                for (const auto &[nome, valor] : parametros)
                    mensagem += nome + QStringLiteral(" = ") + TextoDoValor(valor) + QLatin1Char('\r');
                mensagem += QStringLiteral("Total parametros: ") + QString::number(parametros.size());
                CancelaImpressao(QStringLiteral("02-") + mensagem);
                Mensagem(mensagem, 20, true);
            } else {
                // 8 and 9. the file gets the register lines, or the Unicode text collects them
                // Created new: a file (or link) that appeared under this name meanwhile is left
                // alone and the print fails instead.
                QFile saida(arquivo);
                if (!saida.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    throw TErroEtiqueta(QStringLiteral("Não foi possível criar o arquivo de etiqueta %1: %2")
                                            .arg(arquivo, saida.errorString()));
                // Set only after the file was really created. The clean-up steps rely on it to
                // leave alone a file that was already there under the same name.
                arquivoCriado = true;
                conteudo.clear();
                QString textoUnicode;
                // The test for an empty result has already fetched the first row, so the body must
                // run before next() is called again; a while loop on next() would lose that row.
                // In the Unicode case, continue jumps to the loop condition and so still moves to
                // the next row.
                do {
                    const QSqlRecord registro = linhas.record();
                    if (Impressaodll) {
                        textoUnicode += TextoUnicodeDoRegistro(registro);
                        continue;
                    }
                    for (const QString &linha : LinhasDoRegistro(registro)) {
                        // The line is converted before its length is compared, because the write
                        // reports bytes and not characters. A short write raises, so a truncated
                        // label takes the error path. The same bytes are gathered in conteudo,
                        // which is what goes to the printer later.
                        const QByteArray bytes = TextoParaAnsi(linha) + "\r\n";
                        conteudo += bytes;
                        if (saida.write(bytes) != bytes.size())
                            throw TErroEtiqueta(QStringLiteral("Não foi possível gravar o arquivo de etiqueta %1: %2")
                                                    .arg(arquivo, saida.errorString()));
                    }
                } while (linhas.next());

                // 10. produced: the Unicode text goes straight to the port; the file is closed
                if (!saida.flush())
                    throw TErroEtiqueta(QStringLiteral("Não foi possível gravar o arquivo de etiqueta %1: %2")
                                            .arg(arquivo, saida.errorString()));
                // Flushing beforehand brings out a write error that was still waiting in the
                // buffer; on closing it would pass unnoticed.
                saida.close();
                if (Impressaodll) {
                    try {
                        // Only a true return of this route sets impressa. The route needs no file,
                        // so the finishing step sends nothing for it a second time.
                        EnviaImpressoraPorta(textoUnicode, etiqueta.portaImpressora);
                        impressa = true;
                    } catch (const TErroEtiqueta &e) {
                        qCWarning(lcLabels, "layout %s, box %s: %s", qUtf8Printable(TextoId(id)),
                                  qUtf8Printable(etiqueta.numeroCaixa), qUtf8Printable(e.mensagem()));
                    }
                }
            }
        } catch (const std::exception &e) {
            // 12. A file left half-written is removed, so it is never printed as a label.
            if (arquivoCriado && QFile::remove(arquivo))
                arquivoCriado = false;
            const QString mensagem = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") +
                                     TextoId(layout.ID_LAYOUT_EXP) + QStringLiteral(" - ") + layout.DESCRICAO +
                                     QStringLiteral("!\r\r") + TextoDoErro(e);
            qCWarning(lcLabels, "layout %s, box %s: %s", qUtf8Printable(TextoId(id)),
                      qUtf8Printable(etiqueta.numeroCaixa), qUtf8Printable(TextoDoErro(e)));
            Mensagem(mensagem, 9, true);
            CancelaImpressao(QStringLiteral("03-") + mensagem);
        }
    } catch (...) {
        erroDoCancelamento = std::current_exception(); // reaches the job after the finishing step
    }

    // 11. Finishing, whatever happened above. Only the file this print created is output and
    // deleted: a file of the same name that another job or anyone else put in the shared folder
    // is neither printed as this label nor removed.
    const QString arquivoProprio = arquivoCriado ? arquivo : QString();
    // A guard object, so that the file is removed and the Unicode switch reset on every way out,
    // including an error raised while finishing. It must be declared after arquivoProprio, to
    // which it keeps a reference: locals are destroyed in reverse order, so the name still exists
    // when the guard uses it. The reset keeps one layout's Unicode mode from carrying over into
    // the next.
    struct Arrumacao {
        TGeraEtiquetaTesteira *job;
        const QString &arquivo;
        ~Arrumacao()
        {
            if (!arquivo.isEmpty())
                QFile::remove(arquivo);
            job->Impressaodll = false;
        }
    } arrumacao{this, arquivoProprio};

    if (etiqueta.setaImpressaoClassificacaoFinalRastreabilidade && !etiqueta.cracha.trimmed().isEmpty())
        AtualizaRegistroAbate(etiqueta);
    // The switch is read here before the guard resets it; text sent straight to the port must not
    // go through this route too.
    if (!Impressaodll) {
        // No file of its own: the port route fails quietly, the spooler reports the transfer.
        // What was written goes out, not the file read back by name.
        int resultado = 1;
        if (arquivoProprio.isEmpty())
            resultado = etiqueta.usaSpoolImpressora ? ImprimeSpool(QString(), QString()) : 1;
        else
            resultado = etiqueta.usaSpoolImpressora ? ImprimeSpool(conteudo, QString())
                                                    : ImprimePorta(conteudo, etiqueta.portaImpressora);
        // Zero is success for the port and the spooler alike; any other result cancels the box
        // under the reason for a failed print.
        if (resultado == 0)
            impressa = true;
        else
            CancelaImpressao(QStringLiteral("04-Falha na impressão"));
    }
    // The layout's date of use is stamped once the label went out (whatever became of it): the
    // label does not wait for this write of bookkeeping.
    if (id != 0)
        MarcaUtilizacaoLayout(dataBaseNameThread, id);
    // Raised only now, after output and the stamp of use, with the guard's clean-up following as
    // the function is left.
    if (erroDoCancelamento)
        std::rethrow_exception(erroDoCancelamento);
    return impressa;
}

int TGeraEtiquetaTesteira::ImprimePorta(const QByteArray &conteudo, const QString &porta)
{
    // disparaSomErro doubles as the failure flag of this call. Mensagem sets it to true when the
    // callback reports something, so the result is 1 if a message was shown, even when the
    // transfer itself returned 0. It has to be cleared first, or the sound of an earlier message
    // would count as a failure.
    disparaSomErro = false;
    const int resultado = labels::ImprimeDadosPorta(conteudo, porta, [this](const QString &mensagem) {
        Mensagem(mensagem, 20, true);
    });
    if (resultado != 0)
        disparaSomErro = true;
    return disparaSomErro ? 1 : 0;
}

int TGeraEtiquetaTesteira::ImprimeSpool(const QByteArray &conteudo, const QString &impressora)
{
    return labels::ImprimeDadosSpool(conteudo, impressora, [this](const QString &mensagem) { Mensagem(mensagem, 9, true); });
}

// Takes the name of a file, while the overload above takes the label's bytes. The type of the
// first argument decides, so a QString argument ends up here.
int TGeraEtiquetaTesteira::ImprimeSpool(const QString &arquivo, const QString &impressora)
{
    return labels::ImprimeSpool(arquivo, impressora, [this](const QString &mensagem) { Mensagem(mensagem, 9, true); });
}

// ---------------------------------------------------------------------------------------------
// Screen calls

void TGeraEtiquetaTesteira::NoPrincipal(const std::function<void()> &chamada, bool aguarda)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return; // no screen to update
    // Errors are caught inside the call itself: Qt's event loop does not support exceptions
    // passing through it, and a failed screen update should not stop the label.
    const auto protegida = [chamada] {
        try {
            chamada();
        } catch (const std::exception &e) {
            qCWarning(lcLabels, "screen update failed: %s", e.what());
        } catch (...) {
            qCWarning(lcLabels, "screen update failed");
        }
    };
    // On the main thread the call is made directly, since a blocking queued call to one's own
    // thread would wait for itself forever.
    if (QThread::currentThread() == app->thread())
        protegida();
    else
        QMetaObject::invokeMethod(app, protegida, aguarda ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void TGeraEtiquetaTesteira::IniciaBarraStatus()
{
    // The first test spares a trip to the main thread when there is no bar. The one inside the
    // call is still needed, because the bar may be destroyed before the main thread gets to it.
    // The other screen methods follow the same pattern.
    if (etiqueta.BarraStatus.isNull())
        return;
    const QString texto = QStringLiteral("Etiquetas : 1 de %1").arg(etiqueta.qtdEtiquetas);
    NoPrincipal([&] {
        if (QObject *barra = etiqueta.BarraStatus.data())
            FGanchos.BarraStatus(barra, true, texto);
    });
}

void TGeraEtiquetaTesteira::IniciaBarraProgressao()
{
    if (etiqueta.BarraProgressao.isNull())
        return;
    NoPrincipal([&] {
        if (QObject *barra = etiqueta.BarraProgressao.data())
            FGanchos.BarraProgressao(barra, true, etiqueta.qtdEtiquetas);
    });
}

void TGeraEtiquetaTesteira::AvancaBarraProgressao()
{
    if (etiqueta.BarraProgressao.isNull())
        return;
    NoPrincipal([&] {
        if (QObject *barra = etiqueta.BarraProgressao.data())
            FGanchos.BarraProgressao(barra, false, etiqueta.qtdEtiquetas);
    });
}

void TGeraEtiquetaTesteira::AtualizaBarraStatus()
{
    if (etiqueta.BarraStatus.isNull())
        return;
    // The text is built on the job's thread and captured by reference, which holds only because
    // the call is awaited.
    const QString texto =
        QStringLiteral("Etiquetas Impressas: %1 de %2").arg(etiqueta.iteracaoEtiquetas).arg(etiqueta.qtdEtiquetas);
    NoPrincipal([&] {
        if (QObject *barra = etiqueta.BarraStatus.data())
            FGanchos.BarraStatus(barra, false, texto);
    });
}

void TGeraEtiquetaTesteira::AtualizaRastreabilidade()
{
    if (etiqueta.Q_Rastreabilidade.isNull())
        return;
    NoPrincipal([&] {
        if (TConjuntoDados *conjunto = etiqueta.Q_Rastreabilidade.data()) {
            conjunto->Fecha();
            conjunto->Abre();
        }
    });
}

void TGeraEtiquetaTesteira::AtualizaResumo()
{
    if (etiqueta.Q_Resumo.isNull())
        return;
    NoPrincipal([&] {
        if (TConjuntoDados *conjunto = etiqueta.Q_Resumo.data()) {
            conjunto->Fecha();
            conjunto->Abre();
        }
    });
}

void TGeraEtiquetaTesteira::AtualizaBuscaPallet()
{
    if (etiqueta.Q_BuscaPallet.isNull())
        return;
    NoPrincipal([&] {
        TConjuntoDados *conjunto = etiqueta.Q_BuscaPallet.data();
        if (!conjunto)
            return;
        conjunto->Fecha();
        // Caught here and not left to NoPrincipal, which would only write a log line; this way the
        // operator is told as well. The message hook can be called directly, as this code already
        // runs on the main thread.
        try {
            conjunto->Abre();
        } catch (const std::exception &e) {
            qCWarning(lcLabels, "pallet data set not reopened: %s", qUtf8Printable(TextoDoErro(e)));
            FGanchos.ExibeMensagemPadrao(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
        }
    });
}

void TGeraEtiquetaTesteira::AtualizaSaldoProducao()
{
    if (etiqueta.Q_SaldoProducao.isNull())
        return;
    NoPrincipal([&] {
        TConjuntoDados *conjunto = etiqueta.Q_SaldoProducao.data();
        if (!conjunto)
            return;
        // The product code must be read before closing, because the current row is lost with it.
        // After reopening, the cursor is put back on the same product. A data set that comes back
        // without rows is left closed.
        const QString codigo = TextoDoValor(conjunto->ValorAtual(QStringLiteral("CODIGO_PRODUTO")));
        conjunto->Fecha();
        conjunto->Abre();
        if (!codigo.isEmpty())
            conjunto->Localiza(QStringLiteral("CODIGO_PRODUTO"), codigo);
        if (conjunto->QuantidadeRegistros() == 0)
            conjunto->Fecha();
    });
}

void TGeraEtiquetaTesteira::MostraConfirmaPesagem()
{
    if (etiqueta.pnlConfirmaPesagem.isNull())
        return;
    NoPrincipal([&] {
        if (QObject *painel = etiqueta.pnlConfirmaPesagem.data())
            FGanchos.ConfirmaPesagem(painel, true);
    });
}

void TGeraEtiquetaTesteira::OcultaConfirmaPesagem()
{
    if (etiqueta.pnlConfirmaPesagem.isNull())
        return;
    NoPrincipal([&] {
        if (QObject *painel = etiqueta.pnlConfirmaPesagem.data())
            FGanchos.ConfirmaPesagem(painel, false);
    });
}

void TGeraEtiquetaTesteira::MostraMensagem()
{
    // Not awaited, with copies: a message may wait for an operator who is not there, and the job
    // may have ended by the time the main thread shows it.
    const std::function<void(const QString &, int, bool)> exibe = FGanchos.ExibeMensagemPadrao;
    if (!exibe)
        return;
    NoPrincipal([exibe, texto = mensagemSincronizada, fonte = tamanhoFonteMsg, som = disparaSomErro] {
        exibe(texto, fonte, som);
    }, false);
}

void TGeraEtiquetaTesteira::Mensagem(const QString &texto, int tamanhoFonte, bool somErro)
{
    // Carriage returns become spaces so that the message stays on one log line; the operator still
    // gets the text with its breaks.
    qCInfo(lcLabels, "layout %s, box %s: operator message: %s", qUtf8Printable(TextoId(etiqueta.idLayoutImpressao)),
           qUtf8Printable(etiqueta.numeroCaixa), qUtf8Printable(QString(texto).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    // The fields are filled first, as MostraMensagem takes its copies from them. A later message
    // can overwrite them without changing one that is still queued.
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    MostraMensagem();
}

} // namespace tavro::labels
