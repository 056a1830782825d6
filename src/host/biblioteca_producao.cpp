#include "host/biblioteca_producao.h"

#include "db/query.h"
#include "db/u_tavro.h"
#include "host/configuracao_banco.h"
#include "host/datamodule_library.h"
#include "host/evento_excecao.h"
#include "labels/ganchos.h"
#include "labels/impressora.h"
#include "gravacao/gravador_linha.h"
#include "log/station_log.h"
#include "production/tf_producaoautomatizada.h"
#include "ui/formatos.h"
#include "ui/ganchos.h"
#include "ui/mensagem_padrao.h"
#include "ui/tf_erro.h"
#include "ui/tf_pesquisaglobal.h"
#include "ui/tf_pesquisaglobal2.h"
#include "ui/tf_pesquisaglobal5.h"
#include "ui/tf_pesquisaglobal5report.h"
#include "ui/tratamento_excecao.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QThread>

#include <memory>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcHost)

namespace tavro {

namespace {

TBibliotecaProducao::Relogio &relogio()
{
    static TBibliotecaProducao::Relogio f;
    return f;
}

QApplication *aplicacao()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

[[noreturn]] void recusa(const char *entrada, const QString &motivo)
{
    const QString texto = QStringLiteral("%1: %2").arg(QLatin1String(entrada), motivo);
    qCWarning(lcHost, "%s", qUtf8Printable(texto));
    throw std::runtime_error(texto.toStdString());
}

// Takes the reference, clears it, then frees the object: a late access finds an empty reference.
template <typename T>
void libera(T *&referencia) noexcept
{
    T *objeto = referencia;
    referencia = nullptr;
    delete objeto;
}

} // namespace

// ----------------------------------------------------------------------------------------------

TAplicacaoBiblioteca::TAplicacaoBiblioteca(QObject *parent)
    : QObject(parent)
{
    setObjectName(QLatin1String(kNomeAplicacaoBiblioteca));
}

bool TAplicacaoBiblioteca::event(QEvent *evento)
{
    if (evento->type() != TEventoExcecao::kTipo)
        return QObject::event(evento);
    ui::TrataExcecao(static_cast<TEventoExcecao *>(evento)->excecao);
    evento->accept();
    return true;
}

// ----------------------------------------------------------------------------------------------

TBibliotecaProducao::TBibliotecaProducao(const QString &pastaExecutavel)
    : FPastaExecutavel(pastaExecutavel)
{
}

TBibliotecaProducao::~TBibliotecaProducao()
{
    // At process exit the host's application is usually gone already: then nothing of Qt may
    // be touched any more and the operating system reclaims everything.
    if (FEstado == Estado::Iniciada && aplicacao())
        LibExit();
}

TBibliotecaProducao::Relogio TBibliotecaProducao::DefineRelogio(Relogio novo)
{
    std::swap(relogio(), novo);
    return novo;
}

QDateTime TBibliotecaProducao::RelogioEstacao()
{
    if (const Relogio &f = relogio())
        return f();
    return QDateTime::currentDateTime();
}

void TBibliotecaProducao::Inicia()
{
    switch (FEstado) {
    case Estado::Iniciada:
        return;
    case Estado::Finalizada:
        throw std::logic_error("A biblioteca de produção já foi finalizada (LibExit).");
    case Estado::Falhou:
        throw std::runtime_error(FFalhaInicio.toStdString());
    case Estado::Carregada:
        break;
    }
    QApplication *app = aplicacao();
    if (!app)
        throw std::runtime_error("A biblioteca de produção precisa do QApplication do programa principal.");
    if (QThread::currentThread() != app->thread())
        throw std::runtime_error("A biblioteca de produção só pode ser usada na thread da interface.");

    // The grid/editor suite of the original needed an explicit initialisation inside a library;
    // Qt's widgets need none.
    try {
        ui::F_PesquisaGlobal = new ui::TF_PesquisaGlobal;
        ui::F_PesquisaGlobal2 = new ui::TF_PesquisaGlobal2;
        ui::F_PesquisaGlobal5 = new ui::TF_PesquisaGlobal5;
        ui::F_PesquisaGlobal5Report = new ui::TF_PesquisaGlobal5Report;
        ui::F_Erro = new ui::TF_Erro;
        DataModule_Library = new TDataModule_Library(FPastaExecutavel);
    } catch (const std::exception &e) {
        liberaObjetos();
        FEstado = Estado::Falhou;
        FFalhaInicio = QStringLiteral("O início da biblioteca de produção falhou: %1").arg(QString::fromUtf8(e.what()));
        qCCritical(lcHost, "%s", qUtf8Printable(FFalhaInicio));
        throw;
    }
    // The station's log, when the host has not installed it (an ERP of its own): the ERP's own
    // message handler, if it has one, still gets every message.
    const logging::LogInstallation registro = logging::installStationLog(NomeEstacao());
    if (registro.now && registro.target == logging::LogTarget::Stderr)
        qCWarning(lcHost, "o registro da estação vai só para a saída de erro: %s", qUtf8Printable(registro.error));
    ui::DefineFormatoDataCurta(QStringLiteral("dd/MM/yyyy"));
    ui::TF_MensagemPadrao::DefineArquivoSomErro(ArquivoSomErroConfigurado());
    labels::DefineConsultaEstadoImpressora(ConsultaEstadoImpressoraConfigurada());
    {
        const TConfiguracaoGravacaoLinha c = ConfiguracaoGravacaoLinha();
        gravacao::DefineConfiguracao({c.ativa, c.pasta, c.dias});
    }
    // A label job's messages (a printer down, a layout missing) tell the operator without
    // waiting for one: the reading thread waits for the job, so a modal box would stop the line.
    labels::TGanchosEtiqueta ganchos = labels::GanchosEtiqueta();
    ganchos.ExibeMensagemPadrao = &ui::AvisaMensagemPadrao;
    labels::DefineGanchosEtiqueta(ganchos);
    FEstado = Estado::Iniciada;
    qCInfo(lcHost, "production library started");
}

void TBibliotecaProducao::IniciaNaCarga() noexcept
{
    const QApplication *app = aplicacao();
    if (!app || QThread::currentThread() != app->thread())
        return; // the first entry point starts it
    try {
        Inicia();
    } catch (...) {
        // Kept in FFalhaInicio (or a refusal that the first entry point meets again).
    }
}

void TBibliotecaProducao::exigeAtiva(const char *entrada)
{
    switch (FEstado) {
    case Estado::Finalizada:
        recusa(entrada, QStringLiteral("a biblioteca de produção já foi finalizada (LibExit); "
                                       "carregue-a de novo para usá-la."));
    case Estado::Falhou:
        recusa(entrada, FFalhaInicio);
    case Estado::Carregada:
        try {
            Inicia();
        } catch (const std::exception &e) {
            recusa(entrada, QString::fromUtf8(e.what()));
        }
        break;
    case Estado::Iniciada:
        break;
    }
    const QApplication *app = aplicacao();
    if (!app)
        recusa(entrada, QStringLiteral("o QApplication do programa principal não existe mais."));
    if (QThread::currentThread() != app->thread())
        recusa(entrada, QStringLiteral("chamada fora da thread da interface."));
}

void TBibliotecaProducao::DBSync(const char *conexaoHost)
{
    exigeAtiva("DBSync");
    // Refusals first: a refused call changes nothing.
    if (!conexaoHost || !*conexaoHost)
        recusa("DBSync", QStringLiteral("nenhuma conexão de banco de dados foi informada; nada foi alterado."));
    const QString nome = QString::fromUtf8(conexaoHost);
    if (nome == TDataModule_Library::kConnectionName)
        recusa("DBSync", QStringLiteral("a conexão \"%1\" é a da própria biblioteca, não a do programa "
                                        "principal; nada foi alterado.").arg(nome));
    if (!QSqlDatabase::contains(nome))
        recusa("DBSync", QStringLiteral("a conexão \"%1\" não existe; nada foi alterado.").arg(nome));
    if (!QSqlDatabase::database(nome, false).isOpen())
        recusa("DBSync", QStringLiteral("a conexão \"%1\" não está aberta; nada foi alterado.").arg(nome));

    // 1. The hidden application object.
    if (!FAplicacao)
        FAplicacao = new TAplicacaoBiblioteca(aplicacao());

    // 2. The error dialog handles what reaches the event loop unhandled.
    ui::InstalaManipuladorExcecao([](const std::exception &erro) {
        if (!ui::F_Erro)
            throw std::runtime_error("o diálogo de erro não existe mais");
        ui::F_Erro->Translate(erro);
    });

    // 3. The host's session, without the after-connect steps.
    DataModule_Library->AdotaSessao(nome);

    // 4. The host's parameters, consumed.
    const QString parametros = LeParametrosSessaoBDE();

    // 5-7. The parameter list is replaced whole; the alias stays on the host's session.
    DataModule_Library->SetParams(parametros.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));

    // 8. The interface language.
    bool numero = false;
    int idioma = DataModule_Library->Parametro(QStringLiteral("LANGUAGE")).trimmed().toInt(&numero);
    if (!numero)
        idioma = 1;
    DataModule_Library->SetIdiomaAtivo(idioma);
    qCInfo(lcHost, "DBSync: session of connection %s adopted, %lld parameters, language %d",
           qUtf8Printable(nome), static_cast<long long>(DataModule_Library->Params().size()),
           DataModule_Library->IdiomaAtivo());
}

void TBibliotecaProducao::ExProducaoAutomatizada(bool modal)
{
    exigeAtiva("Ex_F_ProducaoAutomatizada");

    // 1. A new screen, which becomes the current one. Owned here until it is shown non-modally:
    // a failure of the clock check must not leave it behind.
    auto tela = std::make_unique<TF_ProducaoAutomatizada>();
    F_ProducaoAutomatizada = tela.get();

    // 2. Both clocks.
    const QDateTime servidor = DataServidor();
    const QDateTime local = RelogioEstacao();

    if (modal) {
        // 3. Strict on both sides: exactly 0.125 day apart still opens.
        const qint64 adiantamento = local.msecsTo(servidor); // > 0: the server is ahead
        if (adiantamento > kDiferencaMaximaMs || -adiantamento > kDiferencaMaximaMs) {
            qCWarning(lcHost, "server time %s, station time %s: screen not opened",
                      qUtf8Printable(servidor.toString(Qt::ISODate)), qUtf8Printable(local.toString(Qt::ISODate)));
            ui::MostraMensagem(QMessageBox::Warning, QStringLiteral("Aviso"),
                               QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        } else {
            ui::ExecutaModal(*tela);
        }
        return; // the screen is freed in both cases
    }

    // 4. Non-modal: no time comparison; the screen frees itself when closed.
    tela->setAttribute(Qt::WA_DeleteOnClose);
    tela.release()->show();
}

void TBibliotecaProducao::liberaObjetos() noexcept
{
    libera(ui::F_PesquisaGlobal);
    libera(ui::F_PesquisaGlobal2);
    libera(ui::F_PesquisaGlobal5);
    libera(ui::F_PesquisaGlobal5Report);
    libera(ui::F_Erro);
    libera(DataModule_Library);
}

void TBibliotecaProducao::LibExit() noexcept
{
    if (FEstado == Estado::Finalizada)
        return;
    if (const QApplication *app = aplicacao(); app && QThread::currentThread() != app->thread()) {
        // Windows may only be freed by their own thread; the host must call again from there.
        qCCritical(lcHost, "LibExit called outside the UI thread: nothing freed");
        return;
    }
    if (FEstado == Estado::Iniciada) {
        // Screens the host left open would outlive what they run on.
        if (aplicacao()) {
            QList<QPointer<TF_ProducaoAutomatizada>> telas;
            for (QWidget *janela : QApplication::topLevelWidgets())
                if (auto *tela = qobject_cast<TF_ProducaoAutomatizada *>(janela); tela && !tela->isModal())
                    telas << tela;
            for (const QPointer<TF_ProducaoAutomatizada> &tela : telas)
                delete tela.data();
        }
        ui::InstalaManipuladorExcecao({});
        liberaObjetos();
    }
    delete FAplicacao.data();
    FEstado = Estado::Finalizada;
    qCInfo(lcHost, "production library finished");
}

TBibliotecaProducao &BibliotecaProducao()
{
    static TBibliotecaProducao biblioteca;
    return biblioteca;
}

} // namespace tavro
