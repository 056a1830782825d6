/*
 * Publishes a station's state as a small key=value text file and, on the monitoring side, turns
 * such a file into a verdict with an exit code and printable lines. Publica stamps a changed state
 * with the process's identity and leaves it in a one-place slot, which a writer thread empties
 * through TextoEstado and EscreveEstado. AvaliaEstado goes the other way: it reads the file
 * through LeTextoEstado, then asks ProcessoVivo whether the writer still exists. The two sides
 * share only the file's path, its keys and the cycle names, so these must change together.
 */
#include "production/estado_estacao.h"

#include "db/private_folder.h"
#include "production/falhas_estacao.h"
#include "production/log.h"
#include "production/ultima_caixa.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

using production::lcProducao;

namespace {

// LeTextoEstado refuses any other number, so a publisher and a monitor that differ here see no
// state at all.
constexpr int kVersao = 1;
// A state file is a few hundred bytes: anything much larger is not one.
constexpr qint64 kTamanhoMaximo = 64 * 1024;

QString textoErro(int erro)
{
    return QString::fromLocal8Bit(std::strerror(erro));
}

// One line per key: a value never breaks it.
QString umaLinha(const QString &valor)
{
    // Each control character becomes one blank. A line feed left in a value would start a new
    // line, which the reader could take for another key.
    QString saida = valor;
    for (QChar &c : saida)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return saida;
}

// Written in UTC, so a change of local time does not shift the age. An invalid time becomes an
// empty text, which leHorario turns back into an invalid time.
QString horario(const QDateTime &quando)
{
    return quando.isValid() ? quando.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime leHorario(const QString &texto)
{
    return texto.isEmpty() ? QDateTime() : QDateTime::fromString(texto, Qt::ISODateWithMs);
}

QString leArquivoProc(const char *caminho)
{
    // A file that cannot be opened gives an empty text, which the callers treat as unknown and not
    // as an error.
    QFile f(QString::fromLatin1(caminho));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

// Field 22 of /proc/<pid>/stat: the process's start, in clock ticks after boot; 0 when unknown.
qint64 inicioDoProcesso(qint64 pid)
{
    // For "812 (a b) S 1 ..." the cut after ") " leaves "S 1 ...": field 3 is index 0, so field 22
    // is index 19. An empty text has no index 19, and value() then yields an empty string and so
    // 0.
    const QString texto = leArquivoProc(QStringLiteral("/proc/%1/stat").arg(pid).toLatin1().constData());
    // the command name (field 2) may hold blanks and parentheses: count from the last ')'
    const QStringList campos = texto.mid(texto.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return campos.value(19).toLongLong();
}

// The kernel draws this id anew at each boot, so two different ids mean that a pid from the file
// belongs to an earlier boot.
QString idBoot()
{
    return leArquivoProc("/proc/sys/kernel/random/boot_id");
}

// Whole units, rounded down: 119 gives "119 s", 120 gives "2 min", 7199 gives "119 min" and 7200
// gives "2 h".
QString idade(qint64 segundos)
{
    if (segundos < 120)
        return QStringLiteral("%1 s").arg(segundos);
    if (segundos < 2 * 3600)
        return QStringLiteral("%1 min").arg(segundos / 60);
    return QStringLiteral("%1 h").arg(segundos / 3600);
}

} // namespace

// Leaves out atualizado, pid, inicioProcesso and boot. CarimbaProcesso sets those at publication,
// and comparing the time would make every state look new. A new field with content of its own must
// be added here, or a change in it alone waits for the next heartbeat.
bool TEstadoEstacao::MesmoConteudo(const TEstadoEstacao &o) const
{
    return estacao == o.estacao && ciclo == o.ciclo && linha == o.linha && descricaoLinha == o.descricaoLinha
        && bancoAcessivel == o.bancoAcessivel && dispositivos == o.dispositivos && ultimaCaixa == o.ultimaCaixa
        && resultado == o.resultado && textoUltimaCaixa == o.textoUltimaCaixa;
}

QByteArray TextoEstado(const TEstadoEstacao &e)
{
    // The reader finds values by key, so the order is free but the names are not. A negative linha
    // is written empty, which the reader turns back into -1.
    const QList<QPair<const char *, QString>> campos = {
        {"versao", QString::number(kVersao)},
        {"estacao", e.estacao},
        {"ciclo", e.ciclo},
        {"atualizado", horario(e.atualizado)},
        {"pid", QString::number(e.pid)},
        {"inicio_processo", QString::number(e.inicioProcesso)},
        {"boot", e.boot},
        {"linha", e.linha < 0 ? QString() : QString::number(e.linha)},
        {"descricao_linha", e.descricaoLinha},
        {"banco", e.bancoAcessivel ? QStringLiteral("acessivel") : QStringLiteral("inacessivel")},
        {"dispositivos", e.dispositivos.join(QStringLiteral("; "))},
        {"ultima_caixa", horario(e.ultimaCaixa)},
        {"resultado", e.resultado},
        {"texto_ultima_caixa", e.textoUltimaCaixa},
    };
    QByteArray texto;
    for (const auto &[chave, valor] : campos)
        texto += QByteArray(chave) + '=' + umaLinha(valor).toUtf8() + '\n';
    return texto;
}

std::optional<TEstadoEstacao> LeTextoEstado(const QByteArray &texto)
{
    QHash<QString, QString> valores;
    for (const QByteArray &linha : texto.split('\n')) {
        // Cut at the first '=', so a value may hold more of them: "resultado=a=b" gives "a=b".
        // Lines without a key, such as the empty piece after the last line feed, are skipped.
        const qsizetype igual = linha.indexOf('=');
        if (igual > 0)
            valores.insert(QString::fromUtf8(linha.left(igual)), QString::fromUtf8(linha.mid(igual + 1)));
    }
    // An empty text ends here too, which is how AvaliaEstado learns of a file it could not read.
    // Other missing keys do not refuse the state.
    if (valores.value(QStringLiteral("versao")) != QString::number(kVersao) || !valores.contains(QStringLiteral("ciclo")))
        return std::nullopt;
    TEstadoEstacao e;
    e.estacao = valores.value(QStringLiteral("estacao"));
    e.ciclo = valores.value(QStringLiteral("ciclo"));
    e.atualizado = leHorario(valores.value(QStringLiteral("atualizado")));
    e.pid = valores.value(QStringLiteral("pid")).toLongLong();
    e.inicioProcesso = valores.value(QStringLiteral("inicio_processo")).toLongLong();
    e.boot = valores.value(QStringLiteral("boot"));
    bool numero = false;
    const qint64 linha = valores.value(QStringLiteral("linha")).toLongLong(&numero);
    e.linha = numero ? linha : -1;
    e.descricaoLinha = valores.value(QStringLiteral("descricao_linha"));
    // Only the exact word counts as a fault; a missing key reads as reachable.
    e.bancoAcessivel = valores.value(QStringLiteral("banco")) != QLatin1String("inacessivel");
    const QString dispositivos = valores.value(QStringLiteral("dispositivos"));
    // Splitting an empty text would give a list with one empty entry, and AvaliaEstado would take
    // that for a device fault.
    e.dispositivos = dispositivos.isEmpty() ? QStringList() : dispositivos.split(QStringLiteral("; "));
    e.ultimaCaixa = leHorario(valores.value(QStringLiteral("ultima_caixa")));
    e.resultado = valores.value(QStringLiteral("resultado"));
    e.textoUltimaCaixa = valores.value(QStringLiteral("texto_ultima_caixa"));
    return e;
}

QString ArquivoEstado(const QString &estacao, bool cria)
{
    const QString definida = qEnvironmentVariable("TAVRO_ESTADO");
    QString pasta;
    if (cria)
        pasta = definida.isEmpty() ? db::privateDataFolder(QStringLiteral("estado")) : db::checkedPrivateFolder(definida);
    else
        pasta = (definida.isEmpty() ? db::privateDataFolderPath(QStringLiteral("estado")) : definida) + QLatin1Char('/');
    // the workstation name may hold anything: only letters, digits, '-' and '_' reach the name
    QString nome = estacao;
    // "Linha 3/A" becomes "Linha_3_A.estado". Writer and reader both pass through here, so they
    // arrive at the same file name.
    nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return pasta + (nome.isEmpty() ? QStringLiteral("estacao") : nome) + QStringLiteral(".estado");
}

bool EscreveEstado(const QString &arquivo, const TEstadoEstacao &estado, QString *erro)
{
    // aside under a name of this process's own, so two writers never share one half-written file
    const QByteArray destino = QFile::encodeName(arquivo);
    // In the same folder as the target, since rename replaces a file in one step only within a
    // file system. A reader thus opens either the former state or the new one, never one half
    // written.
    const QByteArray novo = destino + '.' + QByteArray::number(::getpid()) + ".novo";
    const int fd = ::open(novo.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *erro = QStringLiteral("%1: %2").arg(QFile::decodeName(novo), textoErro(errno));
        return false;
    }
    const QByteArray texto = TextoEstado(estado);
    qsizetype feito = 0;
    // write may take only part of the bytes, so the loop goes on from what was taken; a signal
    // that interrupts it before any byte is simply tried again.
    while (feito < texto.size()) {
        const ssize_t n = ::write(fd, texto.constData() + feito, size_t(texto.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        // The message is built before close and unlink, since either may change errno.
        if (n <= 0) {
            *erro = QStringLiteral("%1: %2").arg(QFile::decodeName(novo), textoErro(errno));
            ::close(fd);
            ::unlink(novo.constData());
            return false;
        }
        feito += n;
    }
    // no fdatasync: after a power cut a state is stale anyway (another boot), and a monitor reads
    // a missing or cut file as "no state"
    if (::close(fd) != 0 || ::rename(novo.constData(), destino.constData()) != 0) {
        *erro = QStringLiteral("%1: %2").arg(arquivo, textoErro(errno));
        ::unlink(novo.constData());
        return false;
    }
    return true;
}

void CarimbaProcesso(TEstadoEstacao &estado)
{
    // Neither value changes while the process lives, so /proc is read at the first call only; the
    // time is taken anew each time.
    static const qint64 inicio = inicioDoProcesso(::getpid());
    static const QString boot = idBoot();
    estado.pid = ::getpid();
    estado.inicioProcesso = inicio;
    estado.boot = boot;
    estado.atualizado = QDateTime::currentDateTimeUtc();
}

bool ProcessoVivo(const TEstadoEstacao &estado)
{
    // kill gives 0 and negative ids a meaning of their own (process groups), so they must not
    // reach the call below.
    if (estado.pid <= 0)
        return false;
    const QString boot = idBoot();
    if (!boot.isEmpty() && !estado.boot.isEmpty() && boot != estado.boot)
        return false; // the machine started again since
    // 0 when the process is gone or /proc cannot be read; both then fall through to kill. Signal 0
    // delivers nothing and only checks the id, and EPERM means that the process exists under
    // another account.
    const qint64 inicio = inicioDoProcesso(estado.pid);
    if (inicio > 0 && estado.inicioProcesso > 0)
        return inicio == estado.inicioProcesso; // another process may have its id now
    // no /proc to look at: whether the id is in use at all
    return ::kill(static_cast<pid_t>(estado.pid), 0) == 0 || errno == EPERM;
}

// ---------------------------------------------------------------------------------------------

TPublicacaoEstado::TPublicacaoEstado(const QString &arquivo)
    : FArquivo(arquivo)
{
    // Started in the body, when the mutex, the condition and the slot that Executa uses are
    // already constructed.
    FThread = std::thread([this] { Executa(); });
}

TPublicacaoEstado::~TPublicacaoEstado()
{
    {
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep. Executa still writes a pending state before it ends, so a state
        // published just before destruction gets its attempt, and join waits for it.
        std::lock_guard trava(FMutex);
        FFim = true;
    }
    FCondicao.notify_one();
    FThread.join();
}

void TPublicacaoEstado::Publica(TEstadoEstacao estado, bool batimento)
{
    // Compared with the last state handed over, not the last one written: after a failed write an
    // equal state is tried again only by a heartbeat. FUltimo is used outside the mutex, so calls
    // to Publica must not overlap.
    if (!batimento && FUltimo && FUltimo->MesmoConteudo(estado))
        return;
    CarimbaProcesso(estado);
    FUltimo = estado;
    {
        // A state still waiting is replaced, so a slow disk delays the file but builds up no
        // queue; only the newest state matters to a monitor.
        std::lock_guard trava(FMutex);
        FPendente = std::move(estado);
    }
    FCondicao.notify_one();
}

void TPublicacaoEstado::Executa()
{
    std::unique_lock trava(FMutex);
    for (;;) {
        FCondicao.wait(trava, [this] { return FPendente.has_value() || FFim; });
        // The slot is tested rather than FFim, so that an end request does not discard a waiting
        // state.
        if (!FPendente)
            return; // FFim, nothing left to write
        const TEstadoEstacao estado = std::move(*FPendente);
        // A moved-from optional still holds a value; without the reset the loop would find the
        // slot full and write again.
        FPendente.reset();
        // The disk is written without the mutex, so Publica does not wait for it.
        trava.unlock();
        QString erro;
        if (EscreveEstado(FArquivo, estado, &erro)) {
            FFalhaAvisada = false;
        } else if (!FFalhaAvisada) {
            // once per failing spell: the station goes on, the monitor finds the state aging
            FFalhaAvisada = true;
            qCWarning(lcProducao, "estado da estação não publicado: %s", qUtf8Printable(erro));
        }
        trava.lock();
    }
}

void DefineFalhasPublicadas(TEstadoEstacao &estado, const TFalhasEstacao &falhas)
{
    // Replaces the lists of an earlier call. The fixed order of the faults keeps equal sets equal
    // for MesmoConteudo, whatever order they arose in.
    estado.bancoAcessivel = !falhas.Ativa(TFalhaEstacao::BancoInacessivel);
    estado.dispositivos.clear();
    for (const TFalhaEstacao f : {TFalhaEstacao::CLP, TFalhaEstacao::Leitor, TFalhaEstacao::Balanca,
                                  TFalhaEstacao::Impressora, TFalhaEstacao::Controlador, TFalhaEstacao::Diario,
                                  TFalhaEstacao::Gravacao})
        if (falhas.Ativa(f))
            estado.dispositivos << falhas.Descricao(f);
}

void DefineUltimaCaixaPublicada(TEstadoEstacao &estado, const TPainelUltimaCaixa &painel, const QDateTime &quando)
{
    // With no box to report, the fields already in estado stay as they are.
    if (painel.resultado == TPainelUltimaCaixa::Nenhuma)
        return;
    estado.ultimaCaixa = quando;
    estado.resultado = painel.resultado == TPainelUltimaCaixa::Aceita ? QStringLiteral("aceita") : QStringLiteral("recusada");
    estado.textoUltimaCaixa = painel.detalhe.isEmpty() ? painel.titulo : painel.titulo + QStringLiteral(" - ") + painel.detalhe;
}

// ---------------------------------------------------------------------------------------------

TLeituraEstado AvaliaEstado(const QString &estacao, int prazoSegundos, const QDateTime &agora)
{
    TLeituraEstado leitura;
    const QString arquivo = ArquivoEstado(estacao, false);
    // Fills the shared result and returns it, so each early exit carries code 2 and a single line.
    const auto ausente = [&](const QString &motivo) {
        leitura.situacao = TLeituraEstado::Ausente;
        leitura.codigoSaida = 2;
        leitura.linhas = {QStringLiteral("SEM ESTADO: estação %1: %2").arg(estacao, motivo)};
        return leitura;
    };
    // not a link: the folder is the account's own, and so is what a monitor believes
    const int fd = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ausente(errno == ENOENT ? QStringLiteral("nenhum estado publicado em %1").arg(arquivo)
                                       : QStringLiteral("%1: %2").arg(arquivo, textoErro(errno)));
    // Checked on the open descriptor, so it is the very file read below. Anything but a regular
    // file of at most 65536 bytes leaves texto empty and is reported as unreadable.
    struct stat st {};
    QByteArray texto;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kTamanhoMaximo) {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            texto = f.readAll();
    }
    ::close(fd);
    const std::optional<TEstadoEstacao> lido = LeTextoEstado(texto);
    if (!lido)
        return ausente(QStringLiteral("%1 não é um arquivo de estado legível").arg(arquivo));
    const TEstadoEstacao &e = *lido;

    const bool vivo = ProcessoVivo(e);
    // A time ahead of agora, as after a clock set back, counts as age 0; -1 stands for no valid
    // time.
    const qint64 segundos = e.atualizado.isValid() ? qMax<qint64>(0, e.atualizado.secsTo(agora)) : -1;
    const bool executando = e.ciclo == QLatin1String("Executando");
    QString resumo;
    // The order decides: a dead writer or an old state is judged before the faults, because faults
    // in a state nobody renews say nothing about now. With a limit of 30 s, an age of 30 still
    // passes and 31 is Vencida. Only a running cycle is held to the limit.
    if (executando && !vivo) {
        leitura.situacao = TLeituraEstado::Vencida;
        resumo = QStringLiteral("SEM ESTADO RECENTE: o processo %1 terminou sem parar o ciclo").arg(e.pid);
    } else if (executando && (segundos < 0 || segundos > prazoSegundos)) {
        leitura.situacao = TLeituraEstado::Vencida;
        resumo = QStringLiteral("SEM ESTADO RECENTE: atualizado há %1, prazo de %2 s").arg(idade(segundos)).arg(prazoSegundos);
    } else if (executando && (!e.bancoAcessivel || !e.dispositivos.isEmpty())) {
        // the cycle runs but no box gets through: a monitor must call someone, not wait
        leitura.situacao = TLeituraEstado::ExecutandoComFalhas;
        QStringList falhas = e.dispositivos;
        if (!e.bancoAcessivel)
            falhas.prepend(QStringLiteral("banco de dados inacessível"));
        resumo = QStringLiteral("EXECUTANDO COM FALHAS: %1").arg(falhas.join(QStringLiteral("; ")));
    } else if (executando) {
        leitura.situacao = TLeituraEstado::Executando;
        resumo = QStringLiteral("EXECUTANDO");
    } else if (e.ciclo == QLatin1String("Falhou")) {
        leitura.situacao = TLeituraEstado::Falhou;
        resumo = QStringLiteral("FALHOU: o ciclo terminou por um erro");
    } else {
        // Any other cycle name lands here, an unknown one too, so a renamed state would read as
        // stopped.
        leitura.situacao = TLeituraEstado::Parada;
        resumo = vivo ? QStringLiteral("PARADA") : QStringLiteral("PARADA: programa encerrado");
    }
    // Ausente has already returned through the lambda with its own 2.
    switch (leitura.situacao) {
    case TLeituraEstado::Executando: leitura.codigoSaida = 0; break;
    case TLeituraEstado::ExecutandoComFalhas: leitura.codigoSaida = 3; break;
    case TLeituraEstado::Vencida:
    case TLeituraEstado::Ausente: leitura.codigoSaida = 2; break;
    case TLeituraEstado::Parada:
    case TLeituraEstado::Falhou: leitura.codigoSaida = 1; break;
    }
    const QString semFalhas = QStringLiteral("sem falhas");
    // The verdict comes first, then the details. The station's name falls back to the one asked
    // for when the file holds none, and an unknown age shows as "?".
    leitura.linhas = {
        QStringLiteral("estação %1: %2").arg(e.estacao.isEmpty() ? estacao : e.estacao, resumo),
        QStringLiteral("ciclo: %1").arg(e.ciclo),
        QStringLiteral("linha: %1").arg(e.linha < 0 ? QStringLiteral("nenhuma")
                                                   : QStringLiteral("%1 (%2)").arg(e.linha).arg(e.descricaoLinha)),
        QStringLiteral("atualizado: %1 (há %2)")
            .arg(e.atualizado.toLocalTime().toString(Qt::ISODate), segundos < 0 ? QStringLiteral("?") : idade(segundos)),
        QStringLiteral("processo: %1 %2").arg(e.pid).arg(vivo ? QStringLiteral("rodando") : QStringLiteral("terminado")),
        QStringLiteral("última caixa: %1")
            .arg(e.ultimaCaixa.isValid() ? QStringLiteral("%1 %2")
                                               .arg(e.ultimaCaixa.toLocalTime().toString(Qt::ISODate), e.textoUltimaCaixa)
                                         : QStringLiteral("nenhuma hoje")),
        QStringLiteral("dispositivos: %1").arg(e.dispositivos.isEmpty() ? semFalhas : e.dispositivos.join(QStringLiteral("; "))),
        QStringLiteral("banco de dados: %1").arg(e.bancoAcessivel ? QStringLiteral("acessível") : QStringLiteral("inacessível")),
    };
    return leitura;
}

} // namespace tavro
