#include "production/automacao_asuan.h"

#include "db/query.h"
#include "peripherals/advertencia.h"
#include "production/campos_recebidos.h"
#include "production/log.h"
#include "production/perifericos_leitura.h"
#include "production/controlador_estacao.h"
#include "production/thread_leitura.h"
#include "rules/codigos_erro.h"
#include "rules/registro_ciclo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace tavro {

using production::lcProducao;

namespace {

// Each call into the library waits at most this long for the PLC: the stop (UI thread) may have
// to wait for a read in progress, so the bound is short.
constexpr int32_t kPrazoChamadaMs = 2000;

constexpr int kSlotEscrita = 98;
constexpr int kSlotIdentificador = 99;
constexpr int kTamanhoNome = 100;

const QString kSqlQ_ParametrosPLC = QStringLiteral(R"(SELECT /*Q_ParametrosPLC*/
       plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1
  FROM tavro_pcp.parametro_balanca
 WHERE codigo_empresa = CAST(:codigo_empresa AS bigint)
   AND estacao = CAST(:estacao AS varchar))");

// The library's operations, bound by name. A null pointer takes the operation's failure path.
struct TFuncoesOPC {
    decltype(&tavro_opc_connect) ConnectOPC = nullptr;
    decltype(&tavro_opc_add_group) AddOPCGroup = nullptr;
    decltype(&tavro_opc_number_of_items) NumberOfOPCItems = nullptr;
    decltype(&tavro_opc_get_item_name) GetOPCItemName = nullptr;
    decltype(&tavro_opc_add_item) AddOPCItem = nullptr;
    decltype(&tavro_opc_read_item) ReadOPCItem = nullptr;
    decltype(&tavro_opc_read_items) ReadOPCItems = nullptr; // absent from an older library: one Read per item
    decltype(&tavro_opc_convert_filetime_to_date) ConvertFileTimeToVBDate = nullptr;
    decltype(&tavro_opc_write_item) WriteOPCItem = nullptr;
    decltype(&tavro_opc_remove_item) RemoveOPCItem = nullptr;
    decltype(&tavro_opc_remove_group) RemoveOPCGroup = nullptr;
    decltype(&tavro_opc_disconnect) DisconnectOPC = nullptr;
    decltype(&tavro_opc_set_timeout) SetTimeout = nullptr;
};

// Bound once per process and kept: the library stays loaded until the process ends (a later
// set-up loads it again, which only counts up the loader's reference).
std::mutex gMutexFuncoes; // guards gFuncoes and gPasta
TFuncoesOPC gFuncoes;
QString gPasta;

TFuncoesOPC Funcoes()
{
    std::lock_guard trava(gMutexFuncoes);
    return gFuncoes;
}

template <typename F>
void Liga(void *biblioteca, const char *nome, F &destino)
{
    destino = reinterpret_cast<F>(::dlsym(biblioteca, nome));
}

// What one read gives of a tag: its text, and its time stamp and quality into `horario` and
// `qualidade`, where the last tag taken leaves them.
QString TomaValor(const TFuncoesOPC &f, const tavro_opc_value &valor, int64_t carimbo, int32_t qualidade,
                  QDateTime &horario, qint32 &qualidadeLida)
{
    double data = 0;
    if (f.ConvertFileTimeToVBDate && f.ConvertFileTimeToVBDate(&carimbo, &data) == 0 && carimbo != 0)
        horario = QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(qint64(std::llround(data * 86400000.0)));
    qualidadeLida = qualidade;
    return TextoValorOPC(valor);
}

// Many tags in one Read request: the item handles and what the library fills in, by position.
struct TLeituraItens {
    explicit TLeituraItens(std::vector<int32_t> handles)
        : itens(std::move(handles))
        , valores(itens.size())
        , carimbos(itens.size(), 0)
        , qualidades(itens.size(), 0)
        , situacoes(itens.size(), 0)
    {
    }
    // False when the request itself failed; each item's own result is in `situacoes`.
    bool Le(const TFuncoesOPC &f, qint32 conexao, qint32 grupo)
    {
        return f.ReadOPCItems(conexao, grupo, int(itens.size()), itens.data(), valores.data(), carimbos.data(),
                              qualidades.data(), situacoes.data())
               == 0;
    }
    std::vector<int32_t> itens;
    std::vector<tavro_opc_value> valores;
    std::vector<int64_t> carimbos;
    std::vector<int32_t> qualidades;
    std::vector<int32_t> situacoes;
};

} // namespace

QString TextoFalhaCargaBiblioteca(const QString &arquivo)
{
    return QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"%1\"!").arg(arquivo);
}

QString TextoValorOPC(const tavro_opc_value &valor)
{
    switch (valor.type) {
    case TAVRO_OPC_BOOLEAN:
        return valor.integer ? QStringLiteral("1") : QStringLiteral("0");
    case TAVRO_OPC_INTEGER:
        return QString::number(valor.integer);
    case TAVRO_OPC_REAL:
        return TextoDecimal(valor.real, QLocale::c());
    case TAVRO_OPC_TEXT:
        return QString::fromUtf8(valor.text, int(qstrnlen(valor.text, sizeof valor.text)));
    default:
        return QString();
    }
}

bool AcrescentaCaractere(const QString &texto, QString &item)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    const qlonglong codigo = t.toLongLong(&ok);
    if (!ok || codigo < 0 || codigo > 0xFFFF)
        return false;
    if (codigo != 0)
        item += QChar(char16_t(codigo));
    return true;
}

TAutomacaoAsuan::TAutomacaoAsuan(TThreadLeitura &thread)
    : FThread(thread)
{
}

TAutomacaoAsuan::~TAutomacaoAsuan()
{
    // a thread freed without its stop (its creation aborted) still lets go of the server
    DesconectarOPC();
}

void TAutomacaoAsuan::DefinePastaBiblioteca(const QString &pasta)
{
    std::lock_guard trava(gMutexFuncoes);
    gPasta = pasta;
}

QString TAutomacaoAsuan::PastaBiblioteca()
{
    std::lock_guard trava(gMutexFuncoes);
    return gPasta.isEmpty() ? QCoreApplication::applicationDirPath() : gPasta;
}

bool TAutomacaoAsuan::Conectado() const
{
    std::lock_guard trava(FMutex);
    return myconnectionhandle != -1;
}

int TAutomacaoAsuan::ItensAdicionados() const
{
    std::lock_guard trava(FMutex);
    return mynumselecteditems;
}

// ---------------------------------------------------------------------------------------------
// Set-up (UI thread)
// ---------------------------------------------------------------------------------------------

void TAutomacaoAsuan::Configura()
{
    const qint64 linhaTela = FThread.LinhaSelecionada().Inteiro(QStringLiteral("id_linha_producao"));
    TControladorEstacao *controlador = FThread.Controlador();
    // the rows of the link's failures belong to the chosen line (the item's line is not known
    // before the first item)
    if (linhaTela > 0)
        FThread.Item().vLinhaProducao = linhaTela;

    // 1.
    QtdeTagLeitura = 31;

    // 2-4.
    try {
        QString erro;
        if (!CarregaBiblioteca(erro))
            throw std::runtime_error(erro.toStdString());
        LeParametrosPLC();
    } catch (const std::exception &e) {
        qCWarning(lcProducao, "linha %lld: ligação com o CLP: %s", static_cast<long long>(linhaTela), e.what());
        // straight to the controller: a start refused below frees this thread with its queued calls
        if (controlador)
            controlador->RegistraMonitoragem(QString::fromUtf8(e.what()));
        RegistraErroSetup(ERROR_9994, linhaTela);
    }

    // 5.
    ConectaServidorOPC(TagServer);
    if (!Conectado()) {
        // 5.6: the station does not start without its PLC (the banner straight from here: the
        // refused start frees this thread with its queued calls)
        if (controlador)
            controlador->DefineFalha(TFalhaEstacao::CLP, true, ERROR_9995.left(10));
        throw TCriacaoAbortada(ERROR_9995);
    }

    // 6.
    try {
        AdicionaItemOPC(TagWrite, kSlotEscrita);
        AdicionaItemOPC(TagIdent, kSlotIdentificador);
        for (int slot = 0; slot <= QtdeTagLeitura; ++slot)
            AdicionaItemOPC(TagRead + QLatin1Char('[') + QString::number(slot) + QLatin1Char(']'), slot);
    } catch (const TCriacaoAbortada &) {
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcProducao, "linha %lld: itens do CLP: %s", static_cast<long long>(linhaTela), e.what());
        RegistraErroSetup(ERROR_9993, linhaTela);
    }
    qCInfo(lcProducao, "linha %lld: CLP %s, %d itens", static_cast<long long>(linhaTela), qUtf8Printable(TagServer),
           ItensAdicionados());
}

bool TAutomacaoAsuan::CarregaBiblioteca(QString &erro)
{
    {
        // a failed load leaves no operation bound, whatever an earlier load bound
        std::lock_guard trava(gMutexFuncoes);
        gFuncoes = TFuncoesOPC();
    }
    const QString caminho = QDir(PastaBiblioteca()).filePath(kBibliotecaOPC);
    if (!QFileInfo::exists(caminho)) {
        erro = TextoFalhaCargaBiblioteca(kBibliotecaOPC);
        return false;
    }
    void *biblioteca = ::dlopen(QFile::encodeName(caminho).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!biblioteca) {
        const char *texto = ::dlerror();
        erro = QString::fromLocal8Bit(texto ? texto : "dlopen");
        return false;
    }
    TFuncoesOPC f;
    Liga(biblioteca, "tavro_opc_connect", f.ConnectOPC);
    Liga(biblioteca, "tavro_opc_add_group", f.AddOPCGroup);
    Liga(biblioteca, "tavro_opc_number_of_items", f.NumberOfOPCItems);
    Liga(biblioteca, "tavro_opc_get_item_name", f.GetOPCItemName);
    Liga(biblioteca, "tavro_opc_add_item", f.AddOPCItem);
    Liga(biblioteca, "tavro_opc_read_item", f.ReadOPCItem);
    Liga(biblioteca, "tavro_opc_read_items", f.ReadOPCItems);
    Liga(biblioteca, "tavro_opc_convert_filetime_to_date", f.ConvertFileTimeToVBDate);
    Liga(biblioteca, "tavro_opc_write_item", f.WriteOPCItem);
    Liga(biblioteca, "tavro_opc_remove_item", f.RemoveOPCItem);
    Liga(biblioteca, "tavro_opc_remove_group", f.RemoveOPCGroup);
    Liga(biblioteca, "tavro_opc_disconnect", f.DisconnectOPC);
    Liga(biblioteca, "tavro_opc_set_timeout", f.SetTimeout);
    if (f.SetTimeout)
        f.SetTimeout(kPrazoChamadaMs);
    std::lock_guard trava(gMutexFuncoes);
    gFuncoes = f;
    return true;
}

void TAutomacaoAsuan::LeParametrosPLC()
{
    db::Query q;
    q.prepare(kSqlQ_ParametrosPLC);
    q.bind(QStringLiteral("codigo_empresa"), FThread.LinhaSelecionada().Inteiro(QStringLiteral("codigo_empresa")));
    q.bind(QStringLiteral("estacao"), FThread.NomeEstacao());
    q.exec();
    // a station without a row has no tags: the connection fails with ERROR_9995
    if (q.next()) {
        TagServer = q.asString(QStringLiteral("plc_tag_server")).trimmed();
        TagIdent = q.asString(QStringLiteral("plc_tag_identificador")).trimmed();
        TagRead = q.asString(QStringLiteral("plc_tag_read_item1")).trimmed();
        TagWrite = q.asString(QStringLiteral("plc_tag_write_item1")).trimmed();
    }
}

void TAutomacaoAsuan::RegistraErroSetup(const QString &erro, qint64 linha)
{
    TEstadoItem &item = FThread.Item();
    item.vERRO = erro;
    TCamposRecebidos &campos = FThread.Campos();
    campos.DefineErroThread(true);
    campos.DefineReiniciaThread(false);
    TRegistroProducaoAutomatica r;
    r.id_linha_producao = linha;
    r.mensagem_erro = erro;
    GravaProducaoAutomatica(r);
}

void TAutomacaoAsuan::ConectaServidorOPC(const QString &servidor)
{
    const TFuncoesOPC f = Funcoes();
    {
        std::lock_guard trava(FMutex);
        // 5.1: the name cut to single bytes, at most 100 of them
        mysvrname = servidor.left(kTamanhoNome).toLatin1();
        myconnectionhandle = f.ConnectOPC ? f.ConnectOPC("", mysvrname.constData(), -1) : -1;
        if (myconnectionhandle != -1) {
            int32_t taxa = 0;
            float bandaMorta = 0;
            mygrouphandle = f.AddOPCGroup ? f.AddOPCGroup(myconnectionhandle, "", &taxa, &bandaMorta) : -1;
            const int n = f.NumberOfOPCItems ? qMin(f.NumberOfOPCItems(myconnectionhandle), 100) : 0;
            myitemlist.clear();
            for (int k = 1; k <= n && f.GetOPCItemName; ++k) {
                char nome[kTamanhoNome + 1] = {};
                f.GetOPCItemName(myconnectionhandle, k - 1, nome, kTamanhoNome);
                myitemlist << QString::fromLatin1(nome);
            }
        }
    }
    if (!Conectado()) {
        // 5.6-5.7
        qCWarning(lcProducao, "CLP \"%s\" inacessível", qUtf8Printable(servidor));
        FThread.Item().vERRO = ERROR_9995;
        FThread.Campos().DefineErroThread(true);
        FThread.Campos().DefineReiniciaThread(false);
        ExibeAdvertencia(ERROR_9995);
    }
}

void TAutomacaoAsuan::AdicionaItemOPC(const QString &tag, int slot)
{
    const TFuncoesOPC f = Funcoes();
    qint32 handle = -1;
    {
        std::lock_guard trava(FMutex);
        // without a connection there is nothing to add to: ERROR_9995 told so already
        if (myconnectionhandle == -1)
            return;
        // 1-3
        ++mynumselecteditems;
        myitemname = tag.left(kTamanhoNome).toLatin1();
        handle = f.AddOPCItem ? f.AddOPCItem(myconnectionhandle, mygrouphandle, myitemname.constData()) : -1;
        myitemhandle[slot] = handle;
        FOrdemSlots << slot;
    }
    if (handle <= 0) {
        // 4.
        qCWarning(lcProducao, "CLP: item \"%s\" (posição %d) não encontrado", qUtf8Printable(tag), slot);
        TEstadoItem &item = FThread.Item();
        item.vERRO = ERROR_9996;
        FThread.Campos().DefineErroThread(true);
        FThread.Campos().DefineReiniciaThread(false);
        // the link's rows belong to the chosen line, also when the item's line was cleared
        const qint64 linhaTela = FThread.LinhaTela(QStringLiteral("id_linha_producao")).toLongLong();
        TRegistroProducaoAutomatica r;
        r.id_linha_producao = item.vLinhaProducao != 0 ? item.vLinhaProducao : linhaTela;
        r.mensagem_erro = item.vERRO;
        GravaProducaoAutomatica(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Cycle
// ---------------------------------------------------------------------------------------------

void TAutomacaoAsuan::EscreveItemOPC(const QString & /*tag*/, int slot, const QString &texto)
{
    const TFuncoesOPC f = Funcoes();
    int32_t status = -1;
    {
        std::lock_guard trava(FMutex);
        if (myconnectionhandle == -1 || !myitemhandle.contains(slot) || myitemhandle.value(slot) <= 0)
            return;
        tavro_opc_value valor{};
        valor.type = TAVRO_OPC_TEXT;
        qstrncpy(valor.text, texto.toUtf8().constData(), sizeof valor.text);
        status = f.WriteOPCItem ? f.WriteOPCItem(myconnectionhandle, mygrouphandle, myitemhandle.value(slot), &valor, 0)
                                : -1;
        if (slot == kSlotEscrita)
            FEscritaPendente = status == 0 ? QString() : texto;
        FThread.Campos().Registra(gravacao::kClpEscrita,
                                  gravacao::FormataCampos({{QStringLiteral("slot"), QString::number(slot)},
                                                           {QStringLiteral("valor"), texto},
                                                           {QStringLiteral("status"), QString::number(status)}}));
        if (status == 0) {
            FFalhaEscrita = false;
            return;
        }
        if (FFalhaEscrita)
            return;
        FFalhaEscrita = true;
    }
    qCWarning(lcProducao, "CLP: escrita de \"%s\" falhou (status 0x%08X)", qUtf8Printable(texto), uint32_t(status));
    FThread.Monitoragem(QStringLiteral("Falha na escrita da tag do CLP (\"%1\")").arg(texto));
}

bool TAutomacaoAsuan::LeItem(int slot, QString &texto)
{
    // FMutex held by the caller
    const TFuncoesOPC f = Funcoes();
    if (!f.ReadOPCItem || !myitemhandle.contains(slot) || myitemhandle.value(slot) <= 0)
        return false;
    tavro_opc_value valor{};
    int64_t carimbo = 0;
    int32_t qualidade = 0;
    if (f.ReadOPCItem(myconnectionhandle, mygrouphandle, myitemhandle.value(slot), &valor, &carimbo, &qualidade) != 0)
        return false;
    texto = TomaValor(f, valor, carimbo, qualidade, mytimestamp, myquality);
    myitemdata[slot] = texto;
    return true;
}

bool TAutomacaoAsuan::TodosItensAdicionados() const
{
    // FMutex held by the caller
    if (myitemhandle.value(kSlotIdentificador, -1) <= 0)
        return false;
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot)
        if (myitemhandle.value(slot, -1) <= 0)
            return false;
    return true;
}

bool TAutomacaoAsuan::LeItensDados(QString &resultado)
{
    // FMutex held by the caller
    const TFuncoesOPC f = Funcoes();
    if (!f.ReadOPCItems) {
        for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
            QString texto;
            if (!LeItem(slot, texto) || !AcrescentaCaractere(texto, resultado))
                return false;
        }
        return true;
    }
    // The data tags in one Read: one round trip for the box instead of one per tag. The slots
    // are still taken in their order, and the first that fails ends the item as before.
    std::vector<int32_t> itens;
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
        if (!myitemhandle.contains(slot) || myitemhandle.value(slot) <= 0)
            return false;
        itens.push_back(myitemhandle.value(slot));
    }
    TLeituraItens leitura(std::move(itens));
    if (!leitura.Le(f, myconnectionhandle, mygrouphandle))
        return false;
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
        const size_t i = size_t(slot);
        if (leitura.situacoes[i] != 0)
            return false;
        // the time stamp and quality of the last tag taken, as one read at a time leaves them
        const QString texto =
            TomaValor(f, leitura.valores[i], leitura.carimbos[i], leitura.qualidades[i], mytimestamp, myquality);
        myitemdata[slot] = texto;
        if (!AcrescentaCaractere(texto, resultado))
            return false;
    }
    return true;
}

bool TAutomacaoAsuan::LeIdentificadorEDados(QString &identificador, QString &resultado, bool &falhaDados)
{
    // FMutex held by the caller. The identifier first and the data tags after it in one Read:
    // the server takes them in that order, so data read with an identifier of "1" are the
    // item's, as a Read of its own after the identifier would give them, one round trip sooner.
    const TFuncoesOPC f = Funcoes();
    std::vector<int32_t> itens{myitemhandle.value(kSlotIdentificador, -1)};
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot)
        itens.push_back(myitemhandle.value(slot, -1));
    TLeituraItens leitura(std::move(itens));
    if (!leitura.Le(f, myconnectionhandle, mygrouphandle) || leitura.situacoes[0] != 0)
        return false;
    const auto toma = [&](size_t i) {
        return TomaValor(f, leitura.valores[i], leitura.carimbos[i], leitura.qualidades[i], mytimestamp, myquality);
    };
    identificador = toma(0);
    myitemdata[kSlotIdentificador] = identificador;
    if (identificador.trimmed() != QLatin1String("1"))
        return true; // no item: the data tags' values mean nothing
    for (int slot = 0; slot <= QtdeTagLeitura; ++slot) {
        const size_t i = size_t(slot) + 1;
        if (leitura.situacoes[i] != 0) {
            falhaDados = true;
            return true;
        }
        const QString texto = toma(i);
        myitemdata[slot] = texto;
        if (!AcrescentaCaractere(texto, resultado)) {
            falhaDados = true;
            return true;
        }
    }
    return true;
}

QString TAutomacaoAsuan::LeituraItemOPC()
{
    TEstadoItem &item = FThread.Item();
    QString resultado;
    QString erro;
    bool voltou = false;
    QString pendente;
    {
        std::lock_guard trava(FMutex);
        if (myconnectionhandle == -1)
            return QString();
        // 1.
        QString identificador;
        bool falhaDados = false;
        if (Funcoes().ReadOPCItems && TodosItensAdicionados()) {
            // 1 and 3 in one round trip
            if (!LeIdentificadorEDados(identificador, resultado, falhaDados))
                erro = ERROR_9996;
            else if (falhaDados)
                erro = ERROR_9997;
        } else if (!LeItem(kSlotIdentificador, identificador)) {
            erro = ERROR_9996;
        } else if (identificador.trimmed() == QLatin1String("1")) {
            // 3.
            if (!LeItensDados(resultado))
                erro = ERROR_9997;
        }
        // 2: any other identifier: no item this round
        if (erro.isEmpty()) {
            voltou = FFalhaLeitura;
            FFalhaLeitura = false;
            pendente = FEscritaPendente;
        } else if (FFalhaLeitura) {
            // the same failure as the last round's: reported when it started
            return QString();
        } else {
            FFalhaLeitura = true;
        }
    }
    if (voltou) {
        qCInfo(lcProducao, "CLP: leitura restabelecida");
        FThread.Monitoragem(QStringLiteral("Leitura do CLP restabelecida"));
        FThread.Falha(TFalhaEstacao::CLP, false);
    }
    if (!pendente.isEmpty())
        EscreveItemOPC(TagWrite, kSlotEscrita, pendente);
    if (!erro.isEmpty()) {
        qCWarning(lcProducao, "CLP: %s (item lido até aqui: \"%s\")", qUtf8Printable(erro), qUtf8Printable(resultado));
        item.vERRO = erro;
        // an episode's start only (the same failure round after round returned above)
        FThread.Falha(TFalhaEstacao::CLP, true, erro.left(10));
    }
    // 4.
    return resultado;
}

void TAutomacaoAsuan::Para()
{
    EscreveItemOPC(TagWrite, kSlotEscrita, QStringLiteral("0"));
    DesconectarOPC();
}

void TAutomacaoAsuan::DesconectarOPC()
{
    const TFuncoesOPC f = Funcoes();
    std::lock_guard trava(FMutex);
    if (myconnectionhandle == -1)
        return;
    for (int slot : std::as_const(FOrdemSlots))
        if (f.RemoveOPCItem)
            f.RemoveOPCItem(myconnectionhandle, mygrouphandle, myitemhandle.value(slot));
    if (f.RemoveOPCGroup)
        f.RemoveOPCGroup(myconnectionhandle, mygrouphandle);
    if (f.DisconnectOPC)
        f.DisconnectOPC(myconnectionhandle);
    mynumselecteditems = 0;
    myconnectionhandle = -1;
    FOrdemSlots.clear();
    myitemhandle.clear();
}

} // namespace tavro
