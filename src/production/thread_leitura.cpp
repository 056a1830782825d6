#include "production/thread_leitura.h"

#include "db/query.h"
#include "production/automacao_asuan.h"
#include "production/ciclo_leitura.h"
#include "production/contexto_ciclo.h"
#include "production/controlador_estacao.h"
#include "production/log.h"
#include "ui/tratamento_excecao.h"

#include <stdexcept>

namespace tavro {

using production::lcProducao;

namespace {

const QString kEsteiraAsuan = QStringLiteral("Asuan");
const QString kEsteiraAplipack = QStringLiteral("Aplipack");

// The query templates a thread copies, in their order.
const char *const kConsultasThread[] = {
    "Q_DetalhesProduto", "Q_OrdemProducao",   "Q_Prioridade_OP",         "Q_OrdemProducaoDefault",
    "Q_InsereLoteEntrada", "Q_Tara",          "Q_Aux",                   "Q_InsereProducao_Automatica",
    "Q_Layout_Ordem",    "Q_Layout",          "Q_LinhaProducao",         "Q_ValidarEtiqueta",
    "Q_DestinoOP",       "Q_LoteSeparacao",   "Q_PreEtiquetaQtdAmostra", "Q_InsereLoteSeparacao",
    "Q_PreEtiqueta",     "Q_AlteraPreEtiqueta", "Q_BuscaOPAtiva",
};

} // namespace

TThreadLeitura::TThreadLeitura(const TContextoCiclo &contexto, TControladorEstacao &controlador)
    : FControlador(&controlador)
    , FCampos(controlador.Campos())
    , FCadeia(contexto.cadeia)
    , FPerifericos(std::make_unique<TPerifericosLeitura>(*this))
    , FAsuan(std::make_unique<TAutomacaoAsuan>(*this))
{
    setObjectName(QStringLiteral("TThreadLeitura"));

    // 1. The end of the run reaches the controller on the UI thread; then the object frees itself.
    connect(this, &QThread::finished, this, &TThreadLeitura::FimExecucao, Qt::QueuedConnection);

    // 2.
    FItem.FRetorno.clear();

    FLinhaTela = contexto.linha;
    FParametros = contexto.parametros;
    FParametrosProducao = contexto.parametrosProducao;
    FProcesso = contexto.processo;
    FNomeEstacao = contexto.nomeEstacao;

    // 3.
    FItem.vEsteira = FLinhaTela.Texto(QStringLiteral("fornecedor_esteira_automat"));
    FItem.vImprimiEtiquetaErro = static_cast<qint32>(FLinhaTela.Inteiro(QStringLiteral("imprime_etiqueta_erro")));

    // 4.
    CriaQueriesThread();

    // 5-6. The PLC link of "Asuan" lines; the peripherals of every other line.
    if (FItem.vEsteira != kEsteiraAsuan) {
        CopiaConsulta(QStringLiteral("Q_Balanca"));
        CopiaConsulta(QStringLiteral("Q_ListaBalanca"));
        FPerifericos->VerificarPerifericos(controlador.Portas());
    } else {
        FAsuan->Configura();
    }
    qCInfo(lcProducao, "leitura criada: linha %lld (%s), equipamento \"%s\"",
           static_cast<long long>(FLinhaTela.Inteiro(QStringLiteral("id_linha_producao"))),
           qUtf8Printable(FLinhaTela.Texto(QStringLiteral("descricao"))), qUtf8Printable(FItem.vEsteira));
}

TThreadLeitura::~TThreadLeitura()
{
    // Normally freed after its run; a thread object freed while running would end the process.
    if (isRunning()) {
        requestInterruption();
        FCampos->Acorda();
        wait();
    }
}

TControladorEstacao *TThreadLeitura::Controlador() const
{
    return FControlador.data();
}

void TThreadLeitura::CriaQueriesThread()
{
    for (const char *nome : kConsultasThread)
        CopiaConsulta(QLatin1String(nome));
}

void TThreadLeitura::CopiaConsulta(const QString &nome)
{
    if (FConsultas.contains(nome))
        return; // each thread copies a template once
    const QHash<QString, QString> &modelos = ModelosConsultaTela();
    const auto modelo = modelos.constFind(nome);
    if (modelo != modelos.constEnd())
        FConsultas.insert(nome, *modelo);
}

QString TThreadLeitura::SqlConsulta(const QString &nome) const
{
    const auto copia = FConsultas.constFind(nome);
    if (copia == FConsultas.constEnd())
        throw std::logic_error(QStringLiteral("Consulta %1 não copiada para a leitura").arg(nome).toStdString());
    return *copia;
}

QStringList TThreadLeitura::ConsultasCopiadas() const
{
    QStringList nomes = FConsultas.keys();
    nomes.sort();
    return nomes;
}

void TThreadLeitura::Inicia()
{
    if (FIniciada)
        return;
    FIniciada = true;
    start(QThread::NormalPriority);
}

void TThreadLeitura::LimparDadosItem()
{
    FCampos->Grava(TCamposRecebidos::vRetornoComPortLeitor, QString());
    FCampos->Grava(TCamposRecebidos::vRetornoComPortBalanca, QString());
    FItem.LimparDadosItem();
}

void TThreadLeitura::RegistroSorteado(qint64 idRegistro)
{
    const std::shared_ptr<TDiarioCodigos> diario = FCampos->Diario();
    const quint64 seq = FPerifericos ? FPerifericos->seqItem : 0;
    if (diario && seq != 0 && !diario->RegistroSorteado(seq, idRegistro))
        throw std::runtime_error(diario->Falha().toStdString());
}

void TThreadLeitura::EtiquetaImpressa(bool impressa, const QString &porta)
{
    Falha(TFalhaEstacao::Impressora, !impressa, porta);
}

void TThreadLeitura::ConcluiDiario(quint64 seq)
{
    if (seq == 0)
        return;
    const std::shared_ptr<TDiarioCodigos> diario = FCampos->Diario();
    const bool ok = !diario || diario->Concluido(seq);
    FCampos->LiberaCodigo(seq);
    if (!ok)
        throw std::runtime_error(diario->Falha().toStdString());
}

void TThreadLeitura::AbandonaDiario(quint64 seq)
{
    if (seq != 0)
        FCampos->LiberaCodigo(seq);
}

void TThreadLeitura::NaInterface(std::function<void()> trabalho)
{
    // This object lives on the UI thread: the work runs there, in its turn, and is dropped with
    // the object.
    QMetaObject::invokeMethod(
        this, [trabalho = std::move(trabalho)] { ui::Protege(trabalho); }, Qt::QueuedConnection);
}

void TThreadLeitura::Aguardando()
{
    const QString esteira = FItem.vEsteira;
    // The PLC's write tag is written here, on the reading thread, in the cycle's own order: the
    // screen never waits for the PLC, and "1" never overtakes the "0" before it. The status line
    // tells the operator the station's state on every line.
    if (esteira == kEsteiraAsuan)
        FAsuan->EscreveItemOPC(FAsuan->TagWrite, 98, QStringLiteral("1"));
    Status(esteira == kEsteiraAplipack ? QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")
                                       : QStringLiteral("ERP Disponível - Aguardando..."));
}

void TThreadLeitura::Sincronizar()
{
    const QString esteira = FItem.vEsteira;
    if (esteira == kEsteiraAsuan) {
        FAsuan->EscreveItemOPC(FAsuan->TagWrite, 98, QStringLiteral("0"));
        // Taken by the handshake, the item is the station's alone: the PLC moves on and would not
        // present it again, so it goes to the journal now (once: a retry after a lost connection
        // comes here again). Before the handshake a restart finds it still at the PLC.
        if (FPerifericos && FPerifericos->seqItem == 0 && !FItem.FRetorno.isEmpty()) {
            quint64 seq = 0;
            if (FCampos->DiarioRecebido(QStringLiteral("clp"), FItem.FRetorno, &seq))
                FPerifericos->seqItem = seq;
            // the item the PLC presented, recorded as the box it now is
            FCampos->DefineCaixaGravacao(seq);
            FCampos->Registra(gravacao::kClpLeitura, seq, FItem.FRetorno);
        }
    }
    Status(esteira == kEsteiraAplipack || esteira == kEsteiraAsuan ? QStringLiteral("Executando Processo...")
                                                                   : QStringLiteral("Lendo Peso..."));
}

void TThreadLeitura::RetornoServer()
{
    if (FItem.vEsteira == kEsteiraAplipack)
        Status(QStringLiteral("Validando Retorno Server Aplipack..."));
}

void TThreadLeitura::Status(const QString &texto)
{
    NaInterface([this, texto] {
        if (FControlador)
            FControlador->DefineStatus(texto);
    });
}

void TThreadLeitura::ExecutaBotaoAtualizar(const std::optional<TLimitesPeso> &limites)
{
    NaInterface([this, limites] {
        if (FControlador)
            FControlador->AtualizaGrade(limites);
    });
}

void TThreadLeitura::CaixaTratada(const TCaixaTratada &caixa, const std::optional<TLimitesPeso> &limites)
{
    NaInterface([this, caixa, limites] {
        if (FControlador)
            FControlador->ConcluiCaixa(caixa, limites);
    });
}

void TThreadLeitura::Falha(TFalhaEstacao falha, bool ativa, const QString &detalhe)
{
    NaInterface([this, falha, ativa, detalhe] {
        if (FControlador)
            FControlador->DefineFalha(falha, ativa, detalhe);
    });
}

void TThreadLeitura::DispositivoMudou(bool disponivel, const QString &textoPerda)
{
    NaInterface([this, disponivel, textoPerda] {
        if (!FControlador)
            return;
        if (!disponivel)
            FControlador->DefineStatus(textoPerda);
        else if (FControlador->StatusAtual() == textoPerda)
            Aguardando();
    });
}

void TThreadLeitura::Monitoragem(const QString &texto)
{
    NaInterface([this, texto] {
        if (FControlador)
            FControlador->RegistraMonitoragem(texto);
    });
}

void TThreadLeitura::DesconectarThread()
{
    // "Asuan": "0" to the PLC's write tag, then the link goes
    if (FItem.vEsteira == kEsteiraAsuan) {
        FAsuan->Para();
        return;
    }
    FPerifericos->pesagemAtiva = false;
    FPerifericos->FechaLinks();
}

void TThreadLeitura::DesvincularComponentes()
{
    // The statements of the thread ran on objects of their own, all gone by now; the copies of
    // their text go, and the ports and sockets are freed on the thread that owns them.
    FConsultas.clear();
    NaInterface([this] { FPerifericos->LiberaComponentes(); });
}

QString TThreadLeitura::ErroFatal() const
{
    std::lock_guard trava(FMutexErro);
    return FErroFatal;
}

void TThreadLeitura::DefineErroFatal(const QString &texto)
{
    std::lock_guard trava(FMutexErro);
    FErroFatal = texto;
}

QVariant TThreadLeitura::LinhaTela(const QString &coluna) const
{
    return FLinhaTela.Valor(coluna);
}

QVariant TThreadLeitura::ParametroPlanta(const QString &coluna) const
{
    return FParametros.Valor(coluna);
}

void TThreadLeitura::ReabreParametrosPlanta()
{
    db::Query q;
    q.prepare(kSqlQ_Parametros);
    q.bind(QStringLiteral("codigo_empresa"), FLinhaTela.Inteiro(QStringLiteral("codigo_empresa")));
    q.exec();
    FParametros = q.next() ? TLinhaConsulta::DaConsulta(q) : TLinhaConsulta();
}

QVariant TThreadLeitura::ParametroEstacao(const QString &coluna) const
{
    return FParametrosProducao.Valor(coluna);
}

QVariant TThreadLeitura::ProcessoTela(const QString &coluna) const
{
    return FProcesso.Valor(coluna);
}

void TThreadLeitura::run()
{
    try {
        TCicloLeitura(*this).Execute();
    } catch (const std::exception &e) {
        qCCritical(lcProducao, "leitura terminada por erro não registrado: %s", e.what());
        DefineErroFatal(QString::fromUtf8(e.what()));
    } catch (...) {
        DefineErroFatal(QStringLiteral("Erro desconhecido"));
    }
}

void TThreadLeitura::FimExecucao()
{
    if (FControlador)
        ui::Protege([this] { FControlador->ThreadTerminou(this); });
    deleteLater();
}

} // namespace tavro
