#include "labels/impressora.h"

#include "labels/erros.h"
#include "labels/estado_impressora.h"
#include "labels/log.h"
#include "peripherals/port_map.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cups/cups.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>


namespace tavro::labels {

namespace {

std::atomic<long long> gTempoLimiteMs{5000};
std::atomic<bool> gConsultaEstado{true};

using Relogio = std::chrono::steady_clock;

// Network printers ("host:port") that left a status request unanswered, and when. They are not
// asked again for a while: a printer without host status costs one wait, not one per label.
// Forgotten when the station's printer settings change.
constexpr auto kSemEstadoPor = std::chrono::minutes(10);
std::mutex gSemEstadoMutex;
std::map<QString, Relogio::time_point> gSemEstado;

void esqueceImpressorasSemEstado()
{
    std::lock_guard trava(gSemEstadoMutex);
    gSemEstado.clear();
}

enum class Etapa {
    Desconhecida, // the port name is not known on this station
    Anexar, // the port name does not name an output
    Abrir,  // the output could not be created or reached
    Enviar, // the data did not get through
    Fechar, // the output did not close cleanly
    Impedida, // the printer said it cannot print: the message names the causes
};

struct FalhaPorta {
    Etapa etapa;
    QString detalhe; // for the log: the system's reason; for Impedida the operator's message
};

QString mensagemEtapa(Etapa etapa, const QString &porta, const QString &detalhe = QString())
{
    switch (etapa) {
    case Etapa::Impedida:
        return detalhe;
    case Etapa::Desconhecida:
        return QStringLiteral("A porta %1 da impressora não é conhecida nesta estação: informe no mapa de portas "
                              "(PORTAS.INI) o dispositivo, o arquivo ou o endereço tcp:// da impressora !")
            .arg(porta);
    case Etapa::Anexar:
        return QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta);
    case Etapa::Abrir:
        return QStringLiteral("Problemas ao abrir a porta %1 da impressora !").arg(porta);
    case Etapa::Enviar:
        return QStringLiteral("Problemas ao enviar dados para a impressora !");
    case Etapa::Fechar:
        break;
    }
    return QStringLiteral("Problemas ao fechar a conexão com a impressora !");
}

QString erroSistema(int codigo)
{
    return QString::fromLocal8Bit(std::strerror(codigo));
}

int msRestantes(Relogio::time_point limite)
{
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    return resta <= 0 ? 0 : static_cast<int>(std::min<long long>(resta, 60000));
}

// Writes everything to a non-blocking descriptor. The time limit counts from the last write that
// made progress, so a slow printer that keeps taking data is not cut off.
void escreveTudo(int fd, const QByteArray &dados, bool socket)
{
    const auto limiteSemProgresso = TempoLimiteImpressora();
    const char *p = dados.constData();
    qsizetype resta = dados.size();
    auto limite = Relogio::now() + limiteSemProgresso;
    while (resta > 0) {
        const ssize_t n = socket ? ::send(fd, p, static_cast<size_t>(resta), MSG_NOSIGNAL)
                                 : ::write(fd, p, static_cast<size_t>(resta));
        if (n > 0) {
            p += n;
            resta -= n;
            limite = Relogio::now() + limiteSemProgresso;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw FalhaPorta{Etapa::Enviar, erroSistema(errno)};
        pollfd pfd{fd, POLLOUT, 0};
        const int espera = msRestantes(limite);
        if (espera == 0)
            throw FalhaPorta{Etapa::Enviar, QStringLiteral("a impressora não recebe os dados")};
        const int r = ::poll(&pfd, 1, espera);
        if (r < 0 && errno != EINTR)
            throw FalhaPorta{Etapa::Enviar, erroSistema(errno)};
        if (r > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(pfd.revents & POLLOUT))
            throw FalhaPorta{Etapa::Enviar, QStringLiteral("a conexão com a impressora caiu")};
    }
}

// One opened printer output: Abre, Envia (once), Fecha. Each step raises FalhaPorta.
class SaidaPorta {
public:
    virtual ~SaidaPorta() = default;
    virtual void Abre() = 0;
    virtual void Envia(const QByteArray &dados) = 0;
    virtual void Fecha() = 0;
    // The printer's own status, asked before the data goes (only outputs that can answer).
    virtual std::optional<EstadoImpressora> ConsultaEstado() { return std::nullopt; }
};

// A device or a file. Opened without blocking, so that a FIFO nobody reads or a device that
// never becomes ready fails within the time limit.
class SaidaArquivo : public SaidaPorta {
public:
    explicit SaidaArquivo(QString caminho)
        : FCaminho(std::move(caminho))
    {
    }
    ~SaidaArquivo() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    void Abre() override
    {
        int flags = O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        // A missing device is a missing printer: never create a plain file among the devices.
        if (!FCaminho.startsWith(QLatin1String("/dev/")))
            flags |= O_CREAT;
        FFd = ::open(QFile::encodeName(FCaminho).constData(), flags, 0666);
        if (FFd < 0)
            throw FalhaPorta{Etapa::Abrir, erroSistema(errno)};
    }

    void Envia(const QByteArray &dados) override { escreveTudo(FFd, dados, false); }

    void Fecha() override
    {
        const int fd = FFd;
        FFd = -1;
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            throw FalhaPorta{Etapa::Fechar, erroSistema(errno)};
    }

private:
    QString FCaminho;
    int FFd = -1;
};

// A raw network printer. The job ends with our side shut down (half-close). The job counts as
// delivered once the printer's end has acknowledged every byte, or when it closes its side;
// many printers keep the connection open until the sender goes, so their close is not awaited.
// A printer that takes the data but never acknowledges it all is caught by the time limit.
class SaidaTcp : public SaidaPorta {
public:
    SaidaTcp(QString host, int porta)
        : FHost(std::move(host))
        , FPorta(porta)
    {
    }
    ~SaidaTcp() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    void Abre() override
    {
        addrinfo dica{};
        dica.ai_family = AF_UNSPEC;
        dica.ai_socktype = SOCK_STREAM;
        addrinfo *enderecos = nullptr;
        const int r = ::getaddrinfo(FHost.toUtf8().constData(), QByteArray::number(FPorta).constData(), &dica,
                                    &enderecos);
        if (r != 0)
            throw FalhaPorta{Etapa::Abrir, QString::fromLocal8Bit(::gai_strerror(r))};
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guarda(enderecos, &::freeaddrinfo);

        const auto limite = Relogio::now() + TempoLimiteImpressora();
        QString motivo = QStringLiteral("sem endereço");
        for (addrinfo *a = enderecos; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                motivo = erroSistema(errno);
                continue;
            }
            if (conecta(fd, a, limite, &motivo)) {
                FFd = fd;
                return;
            }
            ::close(fd);
        }
        throw FalhaPorta{Etapa::Abrir, motivo};
    }

    // The printer's host status, unless it left the last request unanswered a short while ago.
    std::optional<EstadoImpressora> ConsultaEstado() override
    {
        const QString chave = QStringLiteral("%1:%2").arg(FHost).arg(FPorta);
        {
            std::lock_guard trava(gSemEstadoMutex);
            const auto marca = gSemEstado.find(chave);
            if (marca != gSemEstado.end() && Relogio::now() - marca->second < kSemEstadoPor)
                return std::nullopt;
        }
        const std::optional<EstadoImpressora> estado = PedeEstado();
        std::lock_guard trava(gSemEstadoMutex);
        if (estado)
            gSemEstado.erase(chave);
        else
            gSemEstado[chave] = Relogio::now();
        return estado;
    }

    // Asks "~HS" on the job's own connection and reads the answer within the time limit. No
    // answer, a cut line or an answer that is no host status: nothing, and the job goes on as
    // it would have without asking (the send then meets whatever is wrong with the line).
    std::optional<EstadoImpressora> PedeEstado()
    {
        try {
            escreveTudo(FFd, QByteArray(kPedidoEstadoZpl), true);
        } catch (const FalhaPorta &) {
            return std::nullopt;
        }
        QByteArray resposta;
        const auto limite = Relogio::now() + TempoLimiteImpressora();
        char bloco[512];
        // a printer that keeps talking without ever completing an answer is not waited for
        while (!RespostaEstadoCompleta(resposta) && resposta.size() < 64 * 1024) {
            const ssize_t n = ::recv(FFd, bloco, sizeof bloco, 0);
            if (n > 0) {
                resposta.append(bloco, n);
                continue;
            }
            if (n == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                break;
            const int espera = msRestantes(limite);
            if (espera == 0)
                break;
            pollfd pfd{FFd, POLLIN, 0};
            ::poll(&pfd, 1, espera);
        }
        const std::optional<EstadoImpressora> estado = LeEstadoImpressora(resposta);
        if (!estado)
            qCDebug(lcLabels, "%s:%d: no host status answer (%lld bytes); the label is sent", qUtf8Printable(FHost),
                    FPorta, static_cast<long long>(resposta.size()));
        return estado;
    }

    void Envia(const QByteArray &dados) override
    {
        try {
            escreveTudo(FFd, dados, true);
        } catch (...) {
            FEnvioFalhou = true;
            throw;
        }
    }

    void Fecha() override
    {
        const int fd = FFd;
        FFd = -1;
        struct FechaAoSair {
            int fd;
            ~FechaAoSair() { ::close(fd); }
        } guarda{fd};
        if (FEnvioFalhou)
            return; // already reported: the line is gone
        if (::shutdown(fd, SHUT_WR) != 0)
            throw FalhaPorta{Etapa::Enviar, erroSistema(errno)};
        const auto limite = Relogio::now() + TempoLimiteImpressora();
        std::optional<Relogio::time_point> entregue; // all acknowledged: a short wait for the close
        char descarte[512];
        for (;;) {
            const ssize_t n = ::recv(fd, descarte, sizeof descarte, 0);
            if (n == 0)
                return; // the printer closed: it has the whole job
            if (n > 0)
                continue; // status chatter of the printer
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                if (naoConfirmados(fd) == 0)
                    return; // reset after taking everything
                throw FalhaPorta{Etapa::Enviar, erroSistema(errno)}; // dropped before taking it all
            }
            const auto agora = Relogio::now();
            if (!entregue && naoConfirmados(fd) == 0)
                entregue = agora + std::chrono::milliseconds(200);
            if (entregue && agora >= *entregue)
                return; // delivered; the printer keeps its side open
            const auto ate = entregue ? std::min(*entregue, limite) : std::min(agora + std::chrono::milliseconds(20), limite);
            if (!entregue && agora >= limite)
                throw FalhaPorta{Etapa::Fechar, QStringLiteral("a impressora não confirmou o fim do trabalho")};
            pollfd pfd{fd, POLLIN, 0};
            ::poll(&pfd, 1, std::max(1, msRestantes(ate)));
        }
    }

private:
    // Bytes sent that the printer's end has not acknowledged yet (-1 when unknown).
    static int naoConfirmados(int fd)
    {
        int n = 0;
        return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
    }

    static bool conecta(int fd, const addrinfo *a, Relogio::time_point limite, QString *motivo)
    {
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            return true;
        if (errno != EINPROGRESS) {
            *motivo = erroSistema(errno);
            return false;
        }
        for (;;) {
            pollfd pfd{fd, POLLOUT, 0};
            const int espera = msRestantes(limite);
            const int r = espera == 0 ? 0 : ::poll(&pfd, 1, espera);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                *motivo = QStringLiteral("a impressora não atende");
                return false;
            }
            int erro = 0;
            socklen_t tamanho = sizeof erro;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho);
            if (erro != 0) {
                *motivo = erroSistema(erro);
                return false;
            }
            return true;
        }
    }

    QString FHost;
    int FPorta;
    int FFd = -1;
    bool FEnvioFalhou = false;
};

// The spooler's connection, closed on every path.
struct ConexaoCups {
    http_t *http = nullptr;
    ~ConexaoCups()
    {
        if (http)
            httpClose(http);
    }
    bool conecta()
    {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                            static_cast<int>(TempoLimiteImpressora().count()), nullptr);
        return http != nullptr;
    }
};

// The spooler's default destination, or empty when there is none.
QString destinoPadrao(http_t *http)
{
    cups_dest_t *destino = cupsGetNamedDest(http, nullptr, nullptr);
    if (!destino)
        return QString();
    const QString nome = QString::fromUtf8(destino->name);
    cupsFreeDests(1, destino);
    return nome;
}

// The default printer, given text to print as lines on its page (a raw queue passes it through).
class SaidaPadrao : public SaidaPorta {
public:
    void Abre() override
    {
        if (!FConexao.conecta())
            throw FalhaPorta{Etapa::Abrir, QString::fromUtf8(cupsLastErrorString())};
        FDestino = destinoPadrao(FConexao.http);
        if (FDestino.isEmpty())
            throw FalhaPorta{Etapa::Abrir, QStringLiteral("não há impressora padrão")};
    }

    void Envia(const QByteArray &dados) override
    {
        const QByteArray nome = FDestino.toUtf8();
        FTrabalho = cupsCreateJob(FConexao.http, nome.constData(), "Etiqueta", 0, nullptr);
        if (FTrabalho == 0)
            throw FalhaPorta{Etapa::Enviar, QString::fromUtf8(cupsLastErrorString())};
        if (cupsStartDocument(FConexao.http, nome.constData(), FTrabalho, "Etiqueta", CUPS_FORMAT_TEXT, 1)
                != HTTP_STATUS_CONTINUE
            || cupsWriteRequestData(FConexao.http, dados.constData(), static_cast<size_t>(dados.size()))
                != HTTP_STATUS_CONTINUE) {
            const QString motivo = QString::fromUtf8(cupsLastErrorString());
            cupsFinishDocument(FConexao.http, nome.constData());
            cupsCancelJob2(FConexao.http, nome.constData(), FTrabalho, 1);
            FTrabalho = 0;
            throw FalhaPorta{Etapa::Enviar, motivo};
        }
    }

    void Fecha() override
    {
        if (FTrabalho == 0)
            return;
        if (cupsFinishDocument(FConexao.http, FDestino.toUtf8().constData()) != IPP_STATUS_OK)
            throw FalhaPorta{Etapa::Fechar, QString::fromUtf8(cupsLastErrorString())};
    }

private:
    ConexaoCups FConexao;
    QString FDestino;
    int FTrabalho = 0;
};

// The output a port name stands for. `prnEhPadrao`: "PRN" is the default printer too.
std::unique_ptr<SaidaPorta> anexaSaida(const QString &porta, bool prnEhPadrao)
{
    // Names compare exactly: "prn" is a port name like any other.
    if (porta == QLatin1String("TSPRN") || (prnEhPadrao && porta == QLatin1String("PRN")))
        return std::make_unique<SaidaPadrao>();
    if (porta.trimmed().isEmpty())
        throw FalhaPorta{Etapa::Anexar, QStringLiteral("porta não informada")};
    // the map alone turns a name into a device, a file or an address
    const QString destino = peripherals::resolvePortName(porta);
    if (destino.isEmpty())
        throw FalhaPorta{Etapa::Desconhecida, QStringLiteral("sem mapeamento: %1").arg(porta)};
    if (destino.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        const QUrl url(destino, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().isEmpty()
            || url.hasQuery() || !url.userInfo().isEmpty())
            throw FalhaPorta{Etapa::Anexar, QStringLiteral("endereço inválido: %1").arg(destino)};
        return std::make_unique<SaidaTcp>(url.host(), url.port());
    }
    // Anything else must be a path: a bare name ("PRN", "\\SERVIDOR\ZEBRA", an unmapped alias)
    // would otherwise become a plain file in the working folder and count as printed.
    if (!destino.startsWith(QLatin1Char('/')))
        throw FalhaPorta{Etapa::Desconhecida, QStringLiteral("sem mapeamento: %1").arg(destino)};
    return std::make_unique<SaidaArquivo>(destino);
}

// ZPL labels start a format with ^XA (in either case); other printer languages are never asked
// a ZPL command, which such a printer might print as text.
bool pareceZpl(const QByteArray &dados)
{
    for (qsizetype i = 0; i + 2 < dados.size(); ++i)
        if (dados.at(i) == '^' && (dados.at(i + 1) | 0x20) == 'x' && (dados.at(i + 2) | 0x20) == 'a')
            return true;
    return false;
}

// Before a ZPL label goes to a printer that can answer: a printer that says it cannot print
// gets nothing, and the job fails with the causes named (FalhaPorta of Etapa::Impedida).
void verificaEstado(SaidaPorta &saida, const QByteArray &dados, const QString &porta)
{
    if (!gConsultaEstado.load() || !pareceZpl(dados))
        return;
    const std::optional<EstadoImpressora> estado = saida.ConsultaEstado();
    if (estado && !estado->podeImprimir())
        throw FalhaPorta{Etapa::Impedida, MensagemEstadoImpressora(*estado, porta)};
}

// The log's reason of a failure: the system's, or for a printer that cannot print its status.
QString detalheLog(const FalhaPorta &f)
{
    return f.etapa == Etapa::Impedida ? QStringLiteral("host status") : f.detalhe;
}

} // namespace

void DefineConsultaEstadoImpressora(bool consulta)
{
    gConsultaEstado = consulta;
    esqueceImpressorasSemEstado();
}

bool ConsultaEstadoImpressora()
{
    return gConsultaEstado.load();
}

void DefineTempoLimiteImpressora(std::chrono::milliseconds limite)
{
    gTempoLimiteMs = std::max<long long>(1, limite.count());
    esqueceImpressorasSemEstado();
}

std::chrono::milliseconds TempoLimiteImpressora()
{
    return std::chrono::milliseconds(gTempoLimiteMs.load());
}

namespace {

// Reads a label file; false (and `erro` set) when it cannot be read.
bool leArquivoEtiqueta(const QString &arquivo, QByteArray *conteudo, QString *erro)
{
    QFile entrada(arquivo);
    if (!entrada.open(QIODevice::ReadOnly)) {
        *erro = entrada.errorString();
        return false;
    }
    *conteudo = entrada.readAll();
    if (entrada.error() != QFileDevice::NoError) {
        *erro = entrada.errorString();
        return false;
    }
    return true;
}

// The spooler's part of both: `dados` null when the label could not be read (`erroLeitura` says why).
int imprimeSpool(const QByteArray *dados, int erroLeitura, const QString &impressora,
                 const TMostraMensagemImpressora &mostra)
{
    const auto falha = [&](const QString &mensagem, int codigo) {
        qCWarning(lcLabels, "spooler: %s (%s)", qUtf8Printable(mensagem), cupsLastErrorString());
        if (mostra)
            mostra(mensagem);
        return codigo == 0 ? 1 : codigo;
    };
    const auto comCodigo = [](const char *texto, int codigo) {
        return QString::fromUtf8(texto) + QStringLiteral("\r\rCódigo Técnico do Erro => ") + QString::number(codigo);
    };
    const QString semPadrao = QStringLiteral(
        "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use impressão "
        "diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!");

    ConexaoCups conexao;
    if (!conexao.conecta())
        return falha(semPadrao, static_cast<int>(cupsLastError()));
    // A station without a default printer gets the same message as one whose printer is gone.
    const QString nome = impressora.isEmpty() ? destinoPadrao(conexao.http) : impressora;
    const QByteArray nomeCups = nome.toUtf8();
    cups_dest_t *destino = nome.isEmpty() ? nullptr : cupsGetNamedDest(conexao.http, nomeCups.constData(), nullptr);
    if (!destino)
        return falha(semPadrao, static_cast<int>(cupsLastError()));
    cupsFreeDests(1, destino);

    const int trabalho = cupsCreateJob(conexao.http, nomeCups.constData(), "Etiqueta", 0, nullptr);
    if (trabalho == 0) {
        const int codigo = static_cast<int>(cupsLastError());
        return falha(comCodigo("Problemas ao adicionar a impressão na fila de Impressão!", codigo), codigo);
    }
    // A job that never got its data is cancelled, not left waiting in the queue.
    const auto cancela = [&] { cupsCancelJob2(conexao.http, nomeCups.constData(), trabalho, 1); };

    if (!dados) {
        cancela();
        return falha(comCodigo("Problemas ao transferir dados da impressão para fila de Impressão!", erroLeitura),
                     erroLeitura);
    }
    if (cupsStartDocument(conexao.http, nomeCups.constData(), trabalho, "Etiqueta", CUPS_FORMAT_RAW, 1)
            != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(conexao.http, dados->constData(), static_cast<size_t>(dados->size()))
            != HTTP_STATUS_CONTINUE) {
        const int codigo = static_cast<int>(cupsLastError());
        cupsFinishDocument(conexao.http, nomeCups.constData());
        cancela();
        return falha(comCodigo("Problemas ao transferir dados da impressão para fila de Impressão!", codigo), codigo);
    }
    if (cupsFinishDocument(conexao.http, nomeCups.constData()) != IPP_STATUS_OK) {
        const int codigo = static_cast<int>(cupsLastError());
        cancela();
        return falha(comCodigo("Problemas ao escalonar impressão na fila de Impressão!", codigo), codigo);
    }
    qCDebug(lcLabels, "spooler: label queued as job %d of %s", trabalho, nomeCups.constData());
    return 0;
}

} // namespace

int ImprimePorta(const QString &arquivo, const QString &porta, const TMostraMensagemImpressora &mostra)
{
    if (!QFileInfo::exists(arquivo))
        return 1;
    QByteArray conteudo;
    QString erro;
    if (!leArquivoEtiqueta(arquivo, &conteudo, &erro)) {
        const QString mensagem = QStringLiteral("Problemas ao ler o arquivo de impressão \"%1\"!").arg(arquivo);
        qCWarning(lcLabels, "port %s, label file %s: %s (%s)", qUtf8Printable(porta), qUtf8Printable(arquivo),
                  qUtf8Printable(mensagem), qUtf8Printable(erro));
        if (mostra)
            mostra(mensagem);
        return 1;
    }
    return ImprimeDadosPorta(conteudo, porta, mostra);
}

int ImprimeDadosPorta(const QByteArray &conteudo, const QString &porta, const TMostraMensagemImpressora &mostra)
{
    bool falhou = false;
    const auto avisa = [&](const QString &mensagem, const QString &detalhe) {
        qCWarning(lcLabels, "port %s: %s (%s)", qUtf8Printable(porta), qUtf8Printable(mensagem), qUtf8Printable(detalhe));
        falhou = true;
        if (mostra)
            mostra(mensagem);
    };

    // The lines joined with nothing between them: the line breaks go.
    QString texto = AnsiParaTexto(conteudo);
    texto.remove(QLatin1Char('\r'));
    texto.remove(QLatin1Char('\n'));
    if (texto.isEmpty())
        return 0;

    const QByteArray dados = TextoParaAnsi(texto) + "\r\n";
    std::unique_ptr<SaidaPorta> saida;
    try {
        saida = anexaSaida(porta, true);
        saida->Abre();
        verificaEstado(*saida, dados, porta);
    } catch (const FalhaPorta &f) {
        avisa(mensagemEtapa(f.etapa, porta, f.detalhe), detalheLog(f));
        return 1;
    }
    try {
        saida->Envia(dados);
    } catch (const FalhaPorta &f) {
        avisa(mensagemEtapa(f.etapa, porta), f.detalhe);
    }
    try {
        saida->Fecha();
    } catch (const FalhaPorta &f) {
        avisa(mensagemEtapa(f.etapa, porta), f.detalhe);
    }
    if (!falhou)
        qCDebug(lcLabels, "port %s: label sent", qUtf8Printable(porta));
    return falhou ? 1 : 0;
}

int ImprimeSpool(const QString &arquivo, const QString &impressora, const TMostraMensagemImpressora &mostra)
{
    QFile entrada(arquivo);
    QByteArray conteudo;
    int codigo = 0;
    if (!entrada.open(QIODevice::ReadOnly)) {
        codigo = entrada.exists() ? EACCES : ENOENT;
    } else {
        conteudo = entrada.readAll();
        if (entrada.error() != QFileDevice::NoError)
            codigo = EIO;
    }
    return imprimeSpool(codigo == 0 ? &conteudo : nullptr, codigo, impressora, mostra);
}

int ImprimeDadosSpool(const QByteArray &conteudo, const QString &impressora, const TMostraMensagemImpressora &mostra)
{
    return imprimeSpool(&conteudo, 0, impressora, mostra);
}

void EnviaImpressoraPorta(const QString &texto, const QString &porta, bool /*naoUsado*/)
{
    if (texto.trimmed().isEmpty())
        return;
    try {
        const QByteArray dados = texto.toUtf8() + "\r\n";
        std::unique_ptr<SaidaPorta> saida = anexaSaida(porta, false);
        saida->Abre();
        verificaEstado(*saida, dados, porta);
        saida->Envia(dados);
        saida->Fecha();
    } catch (const FalhaPorta &f) {
        const QString mensagem = mensagemEtapa(f.etapa, porta, f.detalhe);
        qCWarning(lcLabels, "port %s: %s (%s)", qUtf8Printable(porta), qUtf8Printable(mensagem),
                  qUtf8Printable(detalheLog(f)));
        throw TErroEtiqueta(mensagem);
    }
}

namespace {

// Windows-1252 at 0x80..0x9F; 0 marks the five unassigned bytes, which pass through as the C1
// controls of the same number (as Windows converts them).
constexpr char16_t kAnsi80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

QByteArray TextoParaAnsi(const QString &texto)
{
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t u = texto.at(i).unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k) {
            if ((kAnsi80[k] == u) || (kAnsi80[k] == 0 && u == 0x80 + k)) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        }
        // one '?' for a character outside the basic plane, not one per half
        if (QChar::isHighSurrogate(u) && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate())
            ++i;
        bytes.append(byte);
    }
    return bytes;
}

QString AnsiParaTexto(const QByteArray &bytes)
{
    QString texto(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        char16_t u = b;
        if (b >= 0x80 && b <= 0x9F && kAnsi80[b - 0x80] != 0)
            u = kAnsi80[b - 0x80];
        texto[i] = QChar(u);
    }
    return texto;
}

} // namespace tavro::labels
