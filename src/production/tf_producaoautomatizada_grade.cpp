// The automated production screen's views of what the cycle logged: the grid's refresh, the
// error table, the line board and the diagnostic log (the screen itself is in
// tf_producaoautomatizada.cpp).

#include "production/tf_producaoautomatizada.h"

#include "db/connection_registry.h"
#include "db/connection_state.h"
#include "db/database_error.h"
#include "production/conexao.h"
#include "production/log.h"
#include "production/modelo_producao_automatica.h"
#include "production/relatorio_tabela_erros.h"
#include "production/tf_painel_linha.h"
#include "ui/ganchos.h"
#include "ui/log.h"

#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <mutex>

namespace tavro {

using production::lcProducao;

namespace {

// Guards FAcaoTabelaErros: set once by the error reports, read on the UI thread.
std::mutex FMutexAcao;
TF_ProducaoAutomatizada::AcaoTela FAcaoTabelaErros;

} // namespace

void TF_ProducaoAutomatizada::btnatualizarClick()
{
    const auto atualiza = [this] {
        // the newest page; older rows are read as the grid scrolls down
        FMainTable->Abre(FcxDateEdit1->date(), LinhaAtual().Inteiro(QStringLiteral("id_linha_producao")));
        // the panel reads the row just read: no statement of its own
        MostraUltimaCaixa();
        AjustaColunas();
    };
    try {
        atualiza();
        DefineFalha(TFalhaEstacao::BancoInacessivel, false);
    } catch (const db::DatabaseError &erro) {
        // The server dropped the session (stopped, restarted): it is opened again, with the
        // session steps, and the grid read once more. While the database cannot be reached the
        // status line says so; no dialog waits for an operator an unattended station has not.
        if (!db::connectionLost(erro))
            throw;
        try {
            db::ConnectionRegistry::instance().reopenOwnerConnection(db::kDataBase);
            atualiza();
            DefineFalha(TFalhaEstacao::BancoInacessivel, false);
            qCInfo(lcProducao, "grade: sessão do banco de dados reaberta");
        } catch (const db::DatabaseError &denovo) {
            qCWarning(lcProducao, "grade não atualizada, banco de dados inacessível: %s", denovo.what());
            FControlador->DefineStatus(kStatusBancoInacessivel);
            DefineFalha(TFalhaEstacao::BancoInacessivel, true);
        }
    }
}

void TF_ProducaoAutomatizada::AtualizaDia()
{
    // Before the show the line list and the date are not the operator's yet. While the cycle runs
    // both are locked, and the cycle refreshes the grid after every box.
    if (!FDiaAberto || Executando())
        return;
    btnatualizarClick();
}

TF_ProducaoAutomatizada::AcaoTela TF_ProducaoAutomatizada::DefineTabelaErros(AcaoTela acao)
{
    std::lock_guard trava(FMutexAcao);
    std::swap(FAcaoTabelaErros, acao);
    return acao;
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick()
{
    AcaoTela acao;
    {
        std::lock_guard trava(FMutexAcao);
        acao = FAcaoTabelaErros;
    }
    if (acao)
        acao(this);
    else if (ui::SemOperador())
        ImprimeTabelaErros(); // nobody to close a preview: straight to the printer (or a PDF)
    else
        VisualizaTabelaErros(this);
}

void TF_ProducaoAutomatizada::edtprogressoChange(const QString &texto)
{
    qCInfo(ui::lcOperador, "status: %s", qUtf8Printable(texto));
    QPalette p = Fedtprogresso->palette();
    p.setColor(QPalette::Text, texto == kStatusParado ? QColor(Qt::red) : QColor(Qt::black));
    Fedtprogresso->setPalette(p);
    // setText puts the cursor at the end once this handler has run, which scrolls a text wider
    // than the field to its end ("uardando..."): the start is what the operator reads, so the
    // cursor goes home after that (queued, same thread)
    QMetaObject::invokeMethod(
        Fedtprogresso, [campo = Fedtprogresso] { campo->setCursorPosition(0); }, Qt::QueuedConnection);
}

void TF_ProducaoAutomatizada::cbMonitorarClick(bool marcado)
{
    if (marcado) {
        FmmMonitorar->clear();
        FmmMonitorar->show();
    } else {
        FmmMonitorar->hide();
    }
}

void TF_ProducaoAutomatizada::Monitoragem(const QString &texto)
{
    qCInfo(ui::lcOperador, "monitor: %s", qUtf8Printable(texto));
    FmmMonitorar->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))
                                  + QStringLiteral(": ") + texto);
}

void TF_ProducaoAutomatizada::LimpaMonitoragem()
{
    FmmMonitorar->clear();
}
void TF_ProducaoAutomatizada::btnPainelClick()
{
    // its own window, owned by the screen (it goes when the screen goes); several may be open,
    // one per line and day
    const TLinhaConsulta linha = LinhaAtual();
    auto *painel = new TF_PainelLinha(linha.Inteiro(QStringLiteral("id_linha_producao")),
                                      linha.Texto(QStringLiteral("descricao")), FcxDateEdit1->date(), this);
    painel->setAttribute(Qt::WA_DeleteOnClose);
    painel->show();
}

} // namespace tavro
