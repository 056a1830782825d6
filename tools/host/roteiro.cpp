/*
 * Drives the production screen from outside, through its object names, buttons and the properties
 * estadoCiclo and caixasTratadas. Executa finds the visible screen, applies the options in order
 * and presses the buttons; a 100 ms timer set by Inicia then follows the box count and the cycle
 * state. The time limit, box limit, lasting failure, saved picture, failed step and termination
 * signal all end in Encerra, which winds down through the event loop. FEncerrando marks that
 * phase, so the first ending decides the exit code: 1 for a failed step, 2 for a failed cycle, 3
 * for the time limit.
 */
#include "roteiro.h"

#include "comum.h"
#include "db/query.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>


namespace tavro::erp {

namespace {

// The screen's cycle states (its estadoCiclo property).
const QString kEstadoParado = QStringLiteral("Parado");
const QString kEstadoExecutando = QStringLiteral("Executando");
const QString kEstadoFalhou = QStringLiteral("Falhou");
// A failed cycle the screen starts again does so after 2 s.
constexpr int kPrazoReinicioMs = 3000;

// How long a stop may take before the program ends anyway (a weighing window runs to its end).
constexpr int kPrazoEncerramentoMs = 20000;

// Kiosk: the operator cannot close the screen while its cycle runs (the stop comes first); a
// stop asked by the program itself (SIGTERM) still closes it.
class TTravaFechamento : public QObject {
public:
    // The screen is the parent, so the filter is destroyed along with it.
    TTravaFechamento(QObject *tela, const bool *encerrando)
        : QObject(tela)
        , FEncerrando(encerrando)
    {
    }

    bool eventFilter(QObject *alvo, QEvent *evento) override
    {
        // The state is read at the moment of closing, so a stopped or failed cycle lets the screen
        // close normally.
        if (evento->type() != QEvent::Close || *FEncerrando || alvo->property("estadoCiclo").toString() != kEstadoExecutando)
            return false;
        evento->ignore();
        // The event is refused before the message box opens its own event loop; returning true
        // then keeps it from reaching the screen.
        erro(QStringLiteral("Tela em modo quiosque: pare a estação antes de fechar."));
        if (!semOperador())
            QMessageBox::information(qobject_cast<QWidget *>(alvo), QCoreApplication::applicationName(),
                                     QStringLiteral("Pare a estação (botão Parar ou F10) antes de fechar a tela."));
        return true;
    }

private:
    // Points at the run's own flag instead of copying it, so an ending that begins after the
    // filter was installed is still seen.
    const bool *FEncerrando;
};

} // namespace

// FEstado starts as running, so the first poll after a successful start is not taken for a change
// of state.
TRoteiro::TRoteiro(QSqlDatabase &db, const Opcoes &opcoes)
    : FDb(db)
    , FOpcoes(opcoes)
    , FEstado(kEstadoExecutando)
{
}

void TRoteiro::InstalaSinais()
{
    // If an ending is already under way Encerra ignores the signal, and the code chosen earlier
    // stands.
    InstalaSinaisTermino([this] { Encerra(FCodigo); });
}

void TRoteiro::Executa()
{
    // Needs the screen already shown: a hidden one is passed over and counts as not opened.
    for (QWidget *janela : QApplication::topLevelWidgets())
        if (janela->objectName() == QLatin1String("F_ProducaoAutomatizada") && janela->isVisible())
            FTela = janela;
    if (!FTela) {
        erro(QStringLiteral("A tela de produção automatizada não abriu."));
        return Encerra(1);
    }
    if (FOpcoes.quiosque) {
        FTela->installEventFilter(new TTravaFechamento(FTela, &FEncerrando));
        FTela->showFullScreen();
    }
    // A negative line means none was asked for, while 0 is a real choice (TODAS). Line and date go
    // in before Inicia, which gives up if the start button is still disabled.
    if (FOpcoes.linha >= 0 && !EscolheLinha())
        return Encerra(1);
    if (FOpcoes.data.isValid())
        FTela->findChild<QDateEdit *>(QStringLiteral("cxDateEdit1"))->setDate(FOpcoes.data);
    // Armed before the start button is pressed, so the limit also runs while that click is held up
    // by a message box. main caps the seconds at 2147483, which keeps the product by 1000 within
    // an int.
    if (FOpcoes.tempoMaximo > 0)
        QTimer::singleShot(FOpcoes.tempoMaximo * 1000, FTela, [this] {
            erro(QStringLiteral("Tempo máximo de %1 s atingido.").arg(FOpcoes.tempoMaximo));
            ImprimeGrade();
            Encerra(3);
        });
    if (FOpcoes.iniciar && !Inicia())
        return Encerra(1);
    if (FOpcoes.painel && !AbrePainel())
        return Encerra(1);
}

// Returns at once; the closing happens in later timer ticks, so callers must return to the event
// loop.
void TRoteiro::Encerra(int codigo)
{
    if (FEncerrando)
        return;
    FEncerrando = true;
    FCodigo = codigo;
    // Owned by the application, not the screen: the timer has to outlive the screen to notice that
    // it is gone.
    auto *espera = new QTimer(QCoreApplication::instance());
    const QDeadlineTimer prazo(kPrazoEncerramentoMs);
    QObject::connect(espera, &QTimer::timeout, [this, espera, prazo] {
        const bool caixas = FechaCaixas();
        // A tick that rejected a dialog leaves the screen alone, giving the code waiting on that
        // dialog time to return. With one box open, the first tick rejects it, the next closes the
        // screen, and a later one finds FTela null and exits.
        if (!caixas && FTela && !FTelaFechada) {
            FTelaFechada = true;
            FTela->close();
        }
        if ((FTela || caixas) && !prazo.hasExpired())
            return;
        if (FTela)
            erro(QStringLiteral("A leitura não terminou no prazo; encerrando assim mesmo."));
        espera->deleteLater();
        QCoreApplication::exit(FCodigo);
    });
    espera->start(0);
    espera->setInterval(50);
}

// Returns true if a dialog was found open in this pass, even though it has just been rejected. The
// screen is skipped because it may be a dialog itself and is closed by Encerra.
bool TRoteiro::FechaCaixas()
{
    bool alguma = false;
    for (QWidget *janela : QApplication::topLevelWidgets()) {
        auto *caixa = qobject_cast<QDialog *>(janela);
        if (!caixa || caixa == FTela.data() || !caixa->isVisible())
            continue;
        alguma = true;
        erro(QStringLiteral("Janela \"%1\" fechada para encerrar.").arg(caixa->windowTitle()));
        caixa->reject();
    }
    return alguma;
}

bool TRoteiro::EscolheLinha()
{
    QString descricao = QStringLiteral("TODAS");
    if (FOpcoes.linha != 0) {
        tavro::db::Query q(FDb, kConexao);
        q.prepare(QStringLiteral("SELECT descricao FROM tavro_pcp.linha_producao WHERE id_linha_producao = :id"));
        q.bind(QStringLiteral("id"), FOpcoes.linha);
        q.exec();
        // An unknown id leaves the description empty, which ends in the same error as a line
        // missing from the list.
        descricao = q.next() ? q.asString(QStringLiteral("descricao")) : QString();
    }
    auto *lista = FTela->findChild<QComboBox *>(QStringLiteral("DBLookupComboBox1"));
    const int indice = descricao.isEmpty() || !lista ? -1 : lista->findText(descricao, Qt::MatchExactly);
    if (indice < 0) {
        erro(QStringLiteral("A linha %1 não está na lista da tela (ativa, automatizada e liberada para esta conta?).")
                 .arg(FOpcoes.linha));
        return false;
    }
    lista->setCurrentIndex(indice);
    imprime(QStringLiteral("Linha escolhida: %1").arg(descricao));
    return true;
}

bool TRoteiro::AbrePainel()
{
    auto *botao = FTela->findChild<QPushButton *>(QStringLiteral("btnPainel"));
    if (!botao) {
        erro(QStringLiteral("A tela não tem o botão do painel da linha."));
        return false;
    }
    // The click runs its handler before returning, so the board can be looked for right away.
    botao->click();
    QWidget *painel = nullptr;
    for (QWidget *janela : QApplication::topLevelWidgets())
        if (janela->objectName() == QLatin1String("F_PainelLinha") && janela->isVisible())
            painel = janela;
    if (!painel) {
        erro(QStringLiteral("O painel da linha não abriu."));
        return false;
    }
    imprime(QStringLiteral("Painel aberto: %1").arg(painel->windowTitle()));
    if (FOpcoes.png.isEmpty())
        return true;
    QPointer<QWidget> alvo = painel;
    // the board reads the day on a thread of its own: the picture waits for that read (or its
    // failure, then shown on the board), then for a turn of the event loop that lays the charts out
    auto *espera = new QTimer(FTela);
    espera->setInterval(50);
    QObject::connect(espera, &QTimer::timeout, FTela, [this, alvo, espera] {
        // A board closed during the wait also ends it; the save below then fails and the run ends
        // with 1.
        if (alvo && alvo->property("leituras").toInt() == 0)
            return;
        espera->deleteLater();
        QTimer::singleShot(100, FTela, [this, alvo] {
            if (!alvo || !alvo->grab().save(FOpcoes.png, "PNG")) {
                erro(QStringLiteral("Não foi possível salvar o painel em %1.").arg(FOpcoes.png));
                return Encerra(1);
            }
            imprime(QStringLiteral("Painel salvo em %1").arg(FOpcoes.png));
            Encerra(0);
        });
    });
    espera->start();
    return true;
}

bool TRoteiro::Inicia()
{
    auto *botao = FTela->findChild<QPushButton *>(QStringLiteral("btnInicio"));
    if (!botao || !botao->isEnabled()) {
        erro(QStringLiteral("A estação não está pronta para iniciar (linha, data e estação preenchidas?)."));
        return false;
    }
    botao->click();
    if (FTela->property("estadoCiclo").toString() != kEstadoExecutando) {
        erro(QStringLiteral("A estação não iniciou."));
        return false;
    }
    imprime(QStringLiteral("Estação iniciada%1.")
                .arg(FOpcoes.caixas > 0 ? QStringLiteral(": parando depois de %1 caixas").arg(FOpcoes.caixas) : QString()));
    // The cycle's own count and state, not the status line's captions: an operator's stop leaves
    // the screen to the operator, a cycle that ended on an error and did not start again ends the
    // run.
    auto *vigia = new QTimer(FTela);
    // Boxes are counted before the state is examined, so a cycle that reaches its limit and stops
    // between two polls ends as completed, not as stopped by the operator.
    QObject::connect(vigia, &QTimer::timeout, FTela, [this] {
        ContaCaixas();
        EstadoMudou();
    });
    vigia->start(100);
    return true;
}

void TRoteiro::EstadoMudou()
{
    if (!FTela || FEncerrando)
        return;
    const QString estado = FTela->property("estadoCiclo").toString();
    if (estado == FEstado)
        return;
    // Running is recorded too, so a failure after a restart counts as a new change.
    FEstado = estado;
    if (estado == kEstadoParado) {
        imprime(QStringLiteral("Estação parada pelo operador."));
    } else if (estado == kEstadoFalhou) {
        // with "Reinicia" checked the screen starts again after its pause: only a failure
        // that stays is the end of the run
        QTimer::singleShot(kPrazoReinicioMs, FTela, [this] {
            // If the cycle fails at 0 s and the screen restarts it at 2 s, this check at 3 s finds
            // it running and the run goes on.
            if (FTela && FTela->property("estadoCiclo").toString() == kEstadoFalhou && !FEncerrando) {
                erro(QStringLiteral("O ciclo terminou por um erro."));
                ImprimeGrade();
                Encerra(2);
            }
        });
    }
}

void TRoteiro::ContaCaixas()
{
    if (!FTela || FEncerrando)
        return;
    ImprimeCaixasTratadas(&FCaixas, FTela->property("caixasTratadas").toInt());
    // Several boxes may be handled between polls: with a limit of 5 the count can go from 4 to 6,
    // hence the comparison by at least. A limit of 0 never stops the cycle.
    if (FOpcoes.caixas > 0 && FCaixas >= FOpcoes.caixas) {
        ImprimeGrade();
        Encerra(0);
    }
}

void TRoteiro::ImprimeGrade()
{
    if (!FTela)
        return;
    // Refreshes the grid first, so the printout is taken from reloaded rows.
    if (auto *atualizar = FTela->findChild<QPushButton *>(QStringLiteral("btnatualizar")))
        atualizar->click();
    auto *grade = FTela->findChild<QTableView *>(QStringLiteral("cxGrid1"));
    if (!grade || !grade->model())
        return;
    const QAbstractItemModel *m = grade->model();
    QList<int> larguras;
    for (int c = 0; c < m->columnCount(); ++c) {
        int largura = m->headerData(c, Qt::Horizontal).toString().size();
        for (int r = 0; r < m->rowCount(); ++r)
            largura = qMax(largura, static_cast<int>(m->index(r, c).data().toString().size()));
        // A column is as wide as its longest text, up to 40: a longest text of 12 gives 12, one of
        // 55 is cut to 40. The last column gets 0, which prints it whole and without padding.
        larguras << (c + 1 < m->columnCount() ? qMin(largura, 40) : 0);
    }
    const auto linha = [&larguras](const QStringList &celulas) {
        QStringList partes;
        for (int c = 0; c < celulas.size(); ++c)
            partes << (larguras.at(c) > 0 ? celulas.at(c).left(larguras.at(c)).leftJustified(larguras.at(c)) : celulas.at(c));
        return partes.join(QStringLiteral(" | "));
    };
    QStringList cabecalho;
    for (int c = 0; c < m->columnCount(); ++c)
        cabecalho << m->headerData(c, Qt::Horizontal).toString();
    imprime(QString());
    imprime(QStringLiteral("Grade (%1 registros):").arg(m->rowCount()));
    imprime(linha(cabecalho));
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList celulas;
        for (int c = 0; c < m->columnCount(); ++c)
            celulas << m->index(r, c).data().toString();
        imprime(linha(celulas));
    }
    // This is the count from the last poll, independent of the number of grid rows.
    imprime(QStringLiteral("Caixas tratadas: %1").arg(FCaixas));
}

} // namespace tavro::erp
