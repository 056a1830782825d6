#include "production/ciclo_leitura.h"

#include "db/connection_registry.h"
#include "db/connection_state.h"
#include "db/database_error.h"
#include "db/query.h"
#include "peripherals/log.h"
#include "production/campos_recebidos.h"
#include "production/conexao.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"
#include "production/thread_leitura.h"
#include "rules/estado_item.h"
#include "ui/mensagem_padrao.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <stdexcept>
#include <utility>

namespace tavro {

using production::lcProducao;

namespace {

const QString kCodigoPreEtiquetaInexistente = QStringLiteral("ERROR_0004");
const QString kCodigoSemLeitura = QStringLiteral("ERROR_0001");

// A refusal is charged to the line the box was read on, never to the line of the box before it.
qint64 linhaDoRegistro(const TEstadoItem &item, qint64 linhaEstacao)
{
    return item.vLinhaProducao != 0 ? item.vLinhaProducao : linhaEstacao;
}

std::optional<qint64> seAcimaDeZero(double valor)
{
    return valor > 0 ? std::optional<qint64>(qRound64(valor)) : std::nullopt;
}

// A box recorded by the row of this id whose entry is still in stock (not cancelled).
const QString kSqlCaixaGravada = QStringLiteral(
    "SELECT le.id_lote_entrada, le.numero_caixa, pa.id_pre_etiqueta"
    "  FROM tavro_pcp.producao_automatica pa"
    "  JOIN tavro_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
    " WHERE pa.id_producao_automatica = :id_producao_automatica");

// The journal's fault, empty while it writes (or when the station keeps none).
QString falhaDiario(const TCamposRecebidos &campos)
{
    const std::shared_ptr<TDiarioCodigos> diario = campos.Diario();
    return diario ? diario->Falha() : QString();
}

// The box's outcome in the line's recording (nothing when not recording): what it was read as,
// what the chain made of it and the values a refusal is explained by.
void gravaDesfecho(const TCamposRecebidos &campos, quint64 seq, const TEstadoItem &item)
{
    const auto gravador = campos.Gravador();
    if (!gravador || seq == 0)
        return;
    const auto numero = [](double v) { return v == 0 ? QString() : QString::number(v, 'f', 3); };
    gravacao::TCampos c = {
        {QStringLiteral("item"), item.FRetorno},
        {QStringLiteral("erro"), item.vERRO},
        {QStringLiteral("pre"), item.FNumeroCaixa},
        {QStringLiteral("produto"), item.FCodigoProduto},
        {QStringLiteral("linha_item"), item.vLinhaProducao ? QString::number(item.vLinhaProducao) : QString()},
    };
    // what the box was recorded as: these fields outlive the item that set them, so a refused
    // box would show the last accepted one's
    if (item.vIdLoteEntrada > 0) {
        c.append({QStringLiteral("ordem"), item.vIdTabelaPcP > 0 ? QString::number(qint64(item.vIdTabelaPcP)) : QString()});
        c.append({QStringLiteral("lote"), item.numero_lote});
        c.append({QStringLiteral("tara"), numero(item.vTaraTotalRecipiente)});
        c.append({QStringLiteral("liquido"), numero(item.Peso_Gravar)});
        c.append({QStringLiteral("caixa"), item.numero_caixa});
        c.append({QStringLiteral("entrada"), QString::number(qint64(item.vIdLoteEntrada))});
    }
    if (const std::optional<TLimitesPeso> limites = LimitesDoItem(item, item.FNumeroCaixa)) {
        c.append({QStringLiteral("peso"), QString::number(limites->liquido, 'f', 3)});
        c.append({QStringLiteral("minimo"), QString::number(limites->minimo, 'f', 3)});
        c.append({QStringLiteral("maximo"), QString::number(limites->maximo, 'f', 3)});
    }
    gravador->Registra(gravacao::kDesfecho, seq, gravacao::FormataCampos(c));
}

} // namespace

TCicloLeitura::TCicloLeitura(TThreadLeitura &thread)
    : FThread(thread)
    , FItem(thread.Item())
{
}

TRegistroProducaoAutomatica TCicloLeitura::RegistroCaudaErro(const TEstadoItem &item, qint64 linhaEstacao)
{
    TRegistroProducaoAutomatica r;
    if (const qint64 linha = linhaDoRegistro(item, linhaEstacao); linha != 0)
        r.id_linha_producao = linha;
    if (!item.FNumeroCaixa.isEmpty() && !item.vERRO.startsWith(kCodigoPreEtiquetaInexistente)
        && !item.vERRO.startsWith(kCodigoSemLeitura))
        r.id_pre_etiqueta = InteiroOuVazio(item.FNumeroCaixa);
    r.id_lote_entrada = seAcimaDeZero(item.vIdLoteEntrada);
    r.data_producao = DataOuVazia(item.data_producao);
    r.string_plc = item.FRetorno;
    r.mensagem_erro = item.vERRO;
    if (!item.numero_op.isEmpty())
        r.id_tabela_pcp = InteiroOuVazio(item.numero_op);
    return r;
}

TRegistroProducaoAutomatica TCicloLeitura::RegistroErroInesperado(const TEstadoItem &item, qint64 linhaEstacao)
{
    TRegistroProducaoAutomatica r;
    r.id_linha_producao = linhaDoRegistro(item, linhaEstacao);
    if (!item.FNumeroCaixa.isEmpty())
        r.id_pre_etiqueta = InteiroOuVazio(item.FNumeroCaixa);
    r.id_lote_entrada = seAcimaDeZero(item.vIdLoteEntrada);
    r.data_producao = DataOuVazia(item.data_producao);
    r.string_plc = item.FRetorno;
    r.mensagem_erro = item.vERRO;
    return r;
}

void TCicloLeitura::Execute()
{
    // 1-2.
    FThread.Monitoragem(QStringLiteral("Inicio do Execute "));
    FThread.Aguardando();

    try {
        // 3-8. Each stage that reaches the database is run again after a lost connection, once
        // the database answers: the same code, the same acquired item, the same log row id.
        try {
            if (!ComReconexao([this] { TrataCodigosAbertos(); })) {
                Limpeza();
                return;
            }
            while (!FThread.PararSolicitado()) {
                if (const QString falha = falhaDiario(FThread.Campos()); !falha.isEmpty()) {
                    // the box before has its row: the stop is no outcome of it
                    FThread.LimparDadosItem();
                    throw std::runtime_error(falha.toStdString());
                }
                if (!ComReconexao([this] {
                        FThread.LimparDadosItem();
                        FItem.FRetorno = FThread.Perifericos().LeituraPreEtiquetaPeso();
                    }))
                    break;
                if (!FItem.FRetorno.isEmpty()) {
                    const TEstadoItem adquirido = FItem;
                    if (!ComReconexao([this, &adquirido] {
                            // a retry: a box whose recording committed before the connection
                            // went goes on from there; any other is handled anew
                            if (FThread.Cadeia().Retoma(FItem, FThread)) {
                                ConcluiItem(QStringLiteral("gravação"));
                                return;
                            }
                            FItem = adquirido;
                            ProcessaItem();
                        }))
                        break;
                }
                if (!FItem.vERRO.isEmpty()) {
                    TCaudaErro cauda;
                    if (!ComReconexao([this, &cauda] { CaudaErro(cauda); }))
                        break;
                }
                FechaCodigo();
            }
            // a code still in hand (the stop came while it waited for the database) stays open
            FThread.AbandonaDiario(std::exchange(FThread.Perifericos().seqItem, 0));
        } catch (const std::exception &e) {
            // 9.
            ErroInesperado(QString::fromUtf8(e.what()));
        } catch (...) {
            ErroInesperado(QStringLiteral("Erro desconhecido"));
        }
    } catch (...) {
        Limpeza();
        throw;
    }
    // 10.
    Limpeza();
}

bool TCicloLeitura::ComReconexao(const std::function<void()> &etapa)
{
    // A stage that loses its connection again and again although the database answers each time
    // (a statement that brings the server session down) is no outage: after a few rounds it
    // takes the unexpected-error path like any failing statement.
    constexpr int kMaximoRepeticoes = 5;
    for (int repeticoes = 0;; ++repeticoes) {
        try {
            etapa();
            return true;
        } catch (const db::DatabaseError &erro) {
            if (!db::connectionLost(erro) || repeticoes >= kMaximoRepeticoes)
                throw;
            if (!AguardaBanco(erro))
                return false;
        }
    }
}

bool TCicloLeitura::AguardaBanco(const db::DatabaseError &erro)
{
    qCWarning(lcProducao, "linha %lld: conexão com o banco de dados perdida, reconectando: %s",
              static_cast<long long>(FItem.vLinhaProducao), erro.what());
    FThread.Monitoragem(QStringLiteral("Banco de dados inacessível: ") + erro.message());
    FThread.Status(kStatusBancoInacessivel);
    FThread.Falha(TFalhaEstacao::BancoInacessivel, true);
    QElapsedTimer fora;
    fora.start();
    int tentativas = 0;
    TCamposRecebidos &campos = FThread.Campos();
    const bool voltou = AguardaReconexao(
        [this] { return FThread.PararSolicitado(); },
        [this, &campos](std::chrono::milliseconds pausa) {
            // codes keep arriving meanwhile (and wake the wait): the pause is waited out in full
            QDeadlineTimer prazo(pausa);
            while (!prazo.hasExpired() && !FThread.PararSolicitado())
                campos.Aguarda(campos.Geracao(), std::chrono::milliseconds(qMax<qint64>(1, prazo.remainingTime())));
        },
        &tentativas);
    if (!voltou) {
        qCInfo(lcProducao, "parada da estação durante a espera pelo banco de dados; item em mãos: %s",
               qUtf8Printable(peripherals::textoParaRegistro(FItem.FRetorno)));
        FThread.Monitoragem(QStringLiteral("Item interrompido pela parada da estação (banco de dados inacessível)"));
        return false;
    }
    qCInfo(lcProducao, "banco de dados de volta depois de %lld ms e %d tentativas; %d códigos aguardando",
           static_cast<long long>(fora.elapsed()), tentativas, campos.CodigosPendentes());
    FThread.Monitoragem(QStringLiteral("Banco de dados de volta"));
    FThread.Falha(TFalhaEstacao::BancoInacessivel, false);
    if (FItem.FRetorno.isEmpty())
        FThread.Aguardando();
    else
        FThread.Sincronizar();
    return true;
}

void TCicloLeitura::ProcessaItem()
{
    // 7.1
    FThread.Sincronizar();
    // An item the journal could not take (a PLC's, journaled by the handshake) is not handled
    // without its record: it is refused with the journal's fault, among the codes not kept.
    if (const QString falha = falhaDiario(FThread.Campos()); !falha.isEmpty() && FThread.Perifericos().seqItem == 0) {
        FThread.LimparDadosItem();
        throw std::runtime_error(falha.toStdString());
    }
    // 7.2
    ConcluiItem(FThread.Cadeia().Executa(FItem, FThread));
}

void TCicloLeitura::ConcluiItem(const QString &passo)
{
    if (!FItem.vERRO.isEmpty()) {
        qCInfo(lcProducao, "item %s recusado em \"%s\": %s", qUtf8Printable(peripherals::textoParaRegistro(FItem.FRetorno)),
               qUtf8Printable(passo), qUtf8Printable(peripherals::textoParaRegistro(FItem.vERRO, 120)));
        return;
    }
    if (FItem.vIdLoteEntrada > 0)
        FThread.Perifericos().RespondeControlador(kRespostaTransacaoOk);
    else
        qCInfo(lcProducao, "item %s: aceito, sem etapa que o grave",
               qUtf8Printable(peripherals::textoParaRegistro(FItem.FRetorno)));
    FThread.Aguardando();
    FThread.CaixaTratada(CaixaDoItem(FItem, QString()), std::nullopt);
}

void TCicloLeitura::CaudaErro(TCaudaErro &cauda)
{
    // 8.1-8.2. The row id is read once; a retry after a lost connection first looks whether the
    // row got in before the connection went, so the box never gets two rows.
    if (!cauda.gravada) {
        if (cauda.id == 0) {
            cauda.id = IdRegistroCaixa(FItem.vIdRegistro);
            FThread.RegistroSorteado(cauda.id);
        } else
            cauda.gravada = ExisteProducaoAutomatica(cauda.id);
        if (!cauda.gravada) {
            InsereProducaoAutomatica(cauda.id, RegistroCaudaErro(FItem, LinhaEstacao()));
            cauda.gravada = true;
        }
        qCInfo(lcProducao, "linha %lld: registro %lld: %s", static_cast<long long>(linhaDoRegistro(FItem, LinhaEstacao())),
               static_cast<long long>(cauda.id), qUtf8Printable(peripherals::textoParaRegistro(FItem.vERRO, 120)));
    }
    // 8.3 The error label of the box's line; before that line is known, of the station's.
    if (!FItem.vLinhaItemLida) {
        FItem.vImprimiEtiquetaErro = FThread.LinhaTela(QStringLiteral("imprime_etiqueta_erro")).toInt();
        FItem.vLayoutEtiquetaErro = FThread.LinhaTela(QStringLiteral("id_layout_pre_etq_erro")).toDouble();
    }
    if (FItem.vImprimiEtiquetaErro == 1) {
        if (FItem.vLayoutEtiquetaErro > 0)
            FThread.Cadeia().ImprimeEtiquetaErro(QString::number(cauda.id), FItem.idioma_padrao, FItem, FThread);
        else // a job without a layout can only fail, with a message waiting for an operator
            qCInfo(lcProducao, "linha %lld: registro %lld sem etiqueta de erro: a linha não tem layout de erro",
                   static_cast<long long>(linhaDoRegistro(FItem, LinhaEstacao())), static_cast<long long>(cauda.id));
    }
    // 8.4
    FThread.Perifericos().RespondeControlador(kPrefixoRespostaErro + FItem.vERRO);
    // 8.5 The weight rules' limits go with the refresh: the log row does not keep them.
    FThread.Aguardando();
    const std::optional<qint64> serial = RegistroCaudaErro(FItem, LinhaEstacao()).id_pre_etiqueta;
    const QString textoSerial = serial ? QString::number(*serial) : QString();
    FThread.CaixaTratada(CaixaDoItem(FItem, textoSerial), LimitesDoItem(FItem, textoSerial));
}

void TCicloLeitura::ErroInesperado(const QString &erro)
{
    qCCritical(lcProducao, "linha %lld: erro inesperado, o ciclo termina: %s",
               static_cast<long long>(FItem.vLinhaProducao), qUtf8Printable(erro));
    // 9.1
    TCamposRecebidos &campos = FThread.Campos();
    campos.DefineErroThread(true);
    campos.DefineReiniciaThread(campos.ReiniciaMarcado());
    const std::shared_ptr<TDiarioCodigos> diario = campos.Diario();
    bool falhaMostrada = false;
    const auto mostraFalhaDiario = [&] {
        const QString falha = falhaDiario(campos);
        if (falha.isEmpty() || std::exchange(falhaMostrada, true))
            return;
        // A full or failing disk does not mend itself within the restart's pause: the line stays
        // stopped, with the fault on the screen, until the operator starts it again.
        qCCritical(lcProducao, "diário de códigos sem gravação, a linha para: %s", qUtf8Printable(falha));
        campos.DefineReiniciaThread(false);
        FThread.Falha(TFalhaEstacao::Diario, true, falha);
        FThread.Monitoragem(QStringLiteral("Diário de códigos sem gravação: %1. A linha parou.").arg(falha));
    };
    mostraFalhaDiario();
    if (falhaMostrada && FItem.vERRO.isEmpty())
        FItem.vERRO = kMensagemDiarioSemGravacao.arg(falhaDiario(campos));

    // 9.2 The row of the code in hand is its outcome only once its id is noted in the journal;
    // when the note fails (the journal is what failed) the row is the station's alone and the
    // code stays open, so the next start refuses it once and never twice.
    const quint64 seq = std::exchange(FThread.Perifericos().seqItem, 0);
    bool anotado = true;
    const auto grava = [&] {
        const qint64 id = ProximoIdProducaoAutomatica();
        anotado = seq == 0 || !diario || diario->RegistroSorteado(seq, id);
        TRegistroProducaoAutomatica registro = RegistroErroInesperado(FItem, LinhaEstacao());
        if (!anotado) {
            registro = TRegistroProducaoAutomatica();
            registro.id_linha_producao = linhaDoRegistro(FItem, LinhaEstacao());
            registro.mensagem_erro = kMensagemDiarioSemGravacao.arg(diario->Falha());
        }
        InsereProducaoAutomatica(id, registro);
    };
    try {
        grava();
    } catch (const db::DatabaseError &falha) {
        // The thread's connection may be what failed (the server dropped it): a new one,
        // opened with the session steps, still gets the row into the log.
        qCWarning(lcProducao, "registro do erro inesperado refeito em nova conexão: %s", falha.what());
        db::ConnectionRegistry::releaseThreadConnections();
        grava();
    }
    mostraFalhaDiario();

    campos.DefineCaixaGravacao(0);
    if (anotado) {
        gravaDesfecho(campos, seq, FItem);
        // the code in hand has its row now: closed in the journal (the line stops anyway; a
        // close that fails leaves the noted row to be found at the next start)
        try {
            FThread.ConcluiDiario(seq);
        } catch (const std::exception &falha) {
            qCWarning(lcProducao, "%s", falha.what());
        }
    } else {
        qCWarning(lcProducao, "código %s sem desfecho: o diário de códigos falhou; recusado no próximo início",
                  qUtf8Printable(peripherals::textoParaRegistro(FItem.FRetorno)));
        FThread.AbandonaDiario(seq);
    }
    RecusaNaoGuardados();

    // 9.3
    FThread.ExecutaBotaoAtualizar();
}

void TCicloLeitura::RecusaNaoGuardados()
{
    quint64 descartados = 0;
    const QList<TCamposRecebidos::TNaoGuardado> codigos = FThread.Campos().TomaNaoGuardados(&descartados);
    for (const TCamposRecebidos::TNaoGuardado &c : codigos) {
        const QString texto = peripherals::textoParaRegistro(c.texto);
        TRegistroProducaoAutomatica r;
        if (const qint64 linha = LinhaEstacao(); linha != 0)
            r.id_linha_producao = linha;
        r.string_plc = c.texto.left(500);
        r.mensagem_erro = kMensagemCodigoNaoGuardado;
        try {
            const qint64 id = GravaProducaoAutomatica(r);
            qCWarning(lcProducao, "código %s (%s) não guardado no diário de códigos: registro %lld (recusado)",
                      qUtf8Printable(texto), qUtf8Printable(c.fonte), static_cast<long long>(id));
            FThread.Monitoragem(QStringLiteral("Código %1 não guardado no diário: recusado").arg(texto));
        } catch (const std::exception &falha) {
            // the line has stopped already: the code is named in the log at least
            qCCritical(lcProducao, "código %s (%s) não guardado no diário de códigos e sem registro: %s",
                       qUtf8Printable(texto), qUtf8Printable(c.fonte), falha.what());
        }
    }
    if (descartados > 0)
        qCCritical(lcProducao, "mais %llu códigos não guardados no diário de códigos, sem registro",
                   static_cast<unsigned long long>(descartados));
}

void TCicloLeitura::FechaCodigo()
{
    const quint64 seq = std::exchange(FThread.Perifericos().seqItem, 0);
    // an item string or an error text: the code has its row; neither: the stop took it from
    // its window, and the next cycle's start gives it its outcome
    FThread.Campos().DefineCaixaGravacao(0);
    if (FItem.FRetorno.isEmpty() && FItem.vERRO.isEmpty()) {
        FThread.AbandonaDiario(seq);
        return;
    }
    gravaDesfecho(FThread.Campos(), seq, FItem);
    try {
        FThread.ConcluiDiario(seq);
    } catch (...) {
        // the box has its row (noted in the journal): the line's stop is no second outcome of it
        FThread.LimparDadosItem();
        throw;
    }
}

void TCicloLeitura::TrataCodigosAbertos()
{
    TCamposRecebidos &campos = FThread.Campos();
    const std::shared_ptr<TDiarioCodigos> diario = campos.Diario();
    if (!diario)
        return;
    // A journal that failed under an earlier cycle of this station (its disk full): rewritten
    // whole, it takes records again; else this start stops on the same fault.
    if (const QString falha = diario->Falha(); !falha.isEmpty()) {
        if (!diario->Compacta())
            throw std::runtime_error(diario->Falha().toStdString());
        qCInfo(lcProducao, "diário de códigos de volta depois da falha: %s", qUtf8Printable(falha));
        FThread.Monitoragem(QStringLiteral("Diário de códigos de volta"));
    }
    FThread.Falha(TFalhaEstacao::Diario, false);
    // codes the journal refused after the last cycle ended: their refusal, before any new code
    RecusaNaoGuardados();
    const QList<TDiarioCodigos::TAberto> abertos = campos.AbertosForaDaFila();
    for (const TDiarioCodigos::TAberto &a : abertos) {
        // a row already in (written before the station went, its close not) is the outcome
        QList<qint64> escritos;
        for (qint64 id : a.registros)
            if (ExisteProducaoAutomatica(id))
                escritos << id;
        const QString texto = peripherals::textoParaRegistro(a.texto);
        if (escritos.isEmpty()) {
            TRegistroProducaoAutomatica r;
            if (const qint64 linha = LinhaEstacao(); linha != 0)
                r.id_linha_producao = linha;
            r.string_plc = a.texto.left(500);
            r.mensagem_erro = kMensagemCodigoInterrompido;
            const qint64 id = ProximoIdProducaoAutomatica();
            if (!diario->RegistroSorteado(a.seq, id))
                throw std::runtime_error(diario->Falha().toStdString());
            InsereProducaoAutomatica(id, r);
            qCWarning(lcProducao, "código %s recebido às %s sem desfecho: registro %lld (não tratado)", qUtf8Printable(texto),
                      qUtf8Printable(QDateTime::fromMSecsSinceEpoch(a.recebidoMs).toString(Qt::ISODateWithMs)),
                      static_cast<long long>(id));
            FThread.Monitoragem(QStringLiteral("Código %1 sem desfecho: recusado como não tratado").arg(texto));
        } else {
            qCInfo(lcProducao, "código %s já tinha o seu registro", qUtf8Printable(texto));
            AvisaEtiquetaIncerta(texto, escritos);
        }
        if (!diario->Concluido(a.seq))
            throw std::runtime_error(diario->Falha().toStdString());
    }
    // the closed records of the day go at every start, so the file stays small and its read
    // at the next start quick
    diario->Compacta();
    if (!abertos.isEmpty())
        FThread.ExecutaBotaoAtualizar();
}

void TCicloLeitura::AvisaEtiquetaIncerta(const QString &texto, const QList<qint64> &registros)
{
    // A recorded box whose code was not closed: the station went between the recording's
    // COMMIT and the end of its label, which may or may not have left the printer. Nothing says
    // which, so it is not printed again on a guess (a second label could go on another box);
    // the operator is told which box to look at, and the log keeps it for the plant.
    for (qint64 id : registros) {
        db::Query q;
        q.prepare(kSqlCaixaGravada);
        q.bind(QStringLiteral("id_producao_automatica"), id);
        q.exec();
        if (!q.next())
            continue; // a refusal, or an entry cancelled (its label failed)
        const QString caixa = q.asString(QStringLiteral("numero_caixa"));
        const QString preEtiqueta = q.asString(QStringLiteral("id_pre_etiqueta"));
        const qint64 lote = q.asInteger(QStringLiteral("id_lote_entrada"));
        qCWarning(lcProducao,
                  "caixa %s (pré-etiqueta %s, lote entrada %lld, código %s) gravada antes de a estação parar: "
                  "a etiqueta pode não ter sido impressa",
                  qUtf8Printable(caixa), qUtf8Printable(preEtiqueta), static_cast<long long>(lote), qUtf8Printable(texto));
        const QString aviso = QStringLiteral("Caixa %1 (pré-etiqueta %2) gravada antes de a estação parar: a etiqueta "
                                             "pode não ter sido impressa. Confira a etiqueta desta caixa.")
                                  .arg(caixa, preEtiqueta);
        FThread.Monitoragem(aviso);
        FThread.NaInterface([aviso] { ui::AvisaMensagemPadrao(aviso, 14, true); });
        return;
    }
}

qint64 TCicloLeitura::LinhaEstacao() const
{
    return FThread.LinhaTela(QStringLiteral("id_linha_producao")).toLongLong();
}

void TCicloLeitura::Limpeza()
{
    FThread.Perifericos().pesagemAtiva = false;
    FThread.Perifericos().DescartaMensagensPendentes();
    TPerifericosLeitura *perifericos = &FThread.Perifericos();
    FThread.NaInterface([perifericos] { perifericos->FechaLinks(); });
    FThread.DesvincularComponentes();
    if (!FThread.isInterruptionRequested())
        FThread.requestInterruption();
}

} // namespace tavro
