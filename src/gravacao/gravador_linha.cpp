/*
 * Records station events in a daily file while keeping disk work off the calling threads. Registra
 * stamps an event and queues it under FMutex; the writer thread in Executa takes the whole queue
 * at once, formats it and hands the bytes to Escreve, which has AbreDia open another file when the
 * day changes. FEntregues and FGravados count both ends of the queue, so Esvazia can tell when the
 * writer has caught up. A failed open or write goes to Para, which sets FFalha for good, and
 * Registra then discards what it is given.
 */
#include "gravacao/gravador_linha.h"

#include "db/private_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavro::gravacao {

Q_LOGGING_CATEGORY(lcGravacao, "station.gravacao")

namespace {

// Settings are copied in and out under this lock, so a reader gets one whole set, never a mix of
// two.
std::mutex gMutexConfiguracao;
TConfiguracaoGravacao gConfiguracao;

QString nomeArquivoEstacao(const QString &estacao)
{
    // the workstation name may hold anything: only letters, digits, '-' and '_' reach the name
    QString nome = estacao;
    nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return nome.isEmpty() ? QStringLiteral("estacao") : nome;
}

} // namespace

void DefineConfiguracao(const TConfiguracaoGravacao &configuracao)
{
    std::lock_guard trava(gMutexConfiguracao);
    gConfiguracao = configuracao;
}

TConfiguracaoGravacao Configuracao()
{
    std::lock_guard trava(gMutexConfiguracao);
    return gConfiguracao;
}

QString TGravadorLinha::PastaConfigurada(const TConfiguracaoGravacao &configuracao)
{
    return configuracao.pasta.isEmpty() ? db::privateDataFolder(QStringLiteral("gravacao"))
                                        : db::checkedPrivateFolder(configuracao.pasta);
}

// Adds the slash only when `pasta` lacks it. Folder `/dados` and station `Linha 1` give
// `/dados/Linha_1_`, then the ISO day and the extension; RemoveAntigos relies on this layout.
QString TGravadorLinha::ArquivoDoDia(const QString &pasta, const QString &estacao, const QDate &dia)
{
    QString base = pasta;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + nomeArquivoEstacao(estacao) + QLatin1Char('_') + dia.toString(Qt::ISODate) + QStringLiteral(".gravacao");
}

TGravadorLinha::TGravadorLinha(const QString &pasta, const QString &estacao, int dias, int limiteFila)
    : FPasta(pasta)
    , FEstacao(estacao)
    , FDias(qMax(1, dias))
    , FLimiteFila(qMax(1, limiteFila))
    , FRelogioDia([] { return QDate::currentDate(); })
{
    // Started in the body, when all members are initialised, because Executa uses them from its
    // first moment.
    FThread = std::thread([this] { Executa(); });
}

TGravadorLinha::~TGravadorLinha()
{
    {
        // Setting the flag under the lock keeps the writer from missing it between testing its
        // condition and going to sleep.
        std::lock_guard trava(FMutex);
        FEncerrar = true;
    }
    FTemRegistro.notify_all();
    // The writer empties the queue before it ends. FFd is its own until this join, so the close
    // must come after.
    FThread.join();
    if (FFd >= 0)
        ::close(FFd);
}

void TGravadorLinha::Registra(const char *tipo, const QString &dados)
{
    Registra(tipo, FCaixa.load(std::memory_order_relaxed), dados);
}

void TGravadorLinha::Registra(const char *tipo, quint64 caixa, const QString &dados)
{
    TRegistroGravado r;
    // Stamped before taking the lock, so waiting for the lock does not shift the time. Records of
    // two threads may therefore be queued slightly out of time order.
    r.tempoUs = RelogioMonotonicoUs();
    r.linha = FLinha.load(std::memory_order_relaxed);
    r.caixa = caixa;
    // The kind's characters are not copied: `tipo` must outlive the queued record, as the
    // constants in formato_gravacao.h do.
    r.tipo = QByteArray::fromRawData(tipo, qsizetype(std::strlen(tipo)));
    r.dados = dados;
    {
        std::lock_guard trava(FMutex);
        // Records refused here, after a fault or during shutdown, are not counted in FDescartados.
        if (!FFalha.isEmpty() || FEncerrar)
            return;
        if (static_cast<int>(FFila.size()) >= FLimiteFila) {
            ++FDescartados;
            return;
        }
        r.estacao = FEstacao;
        FFila.push_back(std::move(r));
        ++FEntregues;
    }
    FTemRegistro.notify_one();
}

QString TGravadorLinha::Falha() const
{
    std::lock_guard trava(FMutex);
    return FFalha;
}

// Only Para calls the callback, so one set after a fault is not called for it; Falha() tells of
// that fault.
void TGravadorLinha::AoFalhar(std::function<void(const QString &)> aviso)
{
    std::lock_guard trava(FMutexAviso);
    FAviso = std::move(aviso);
}

void TGravadorLinha::Esvazia()
{
    std::unique_lock trava(FMutex);
    // The target is fixed on entry, so records handed over later do not prolong the wait.
    const quint64 alvo = FEntregues;
    FEscrito.wait(trava, [&] { return FGravados >= alvo || !FFalha.isEmpty(); });
}

quint64 TGravadorLinha::Descartados() const
{
    std::lock_guard trava(FMutex);
    return FDescartados;
}

void TGravadorLinha::DefineRelogioDia(std::function<QDate()> relogio)
{
    std::lock_guard trava(FMutex);
    FRelogioDia = std::move(relogio);
}

void TGravadorLinha::Executa()
{
    std::deque<TRegistroGravado> lote;
    for (;;) {
        quint64 descartados = 0;
        std::function<QDate()> relogio;
        {
            std::unique_lock trava(FMutex);
            FTemRegistro.wait(trava, [&] { return FEncerrar || !FFila.empty(); });
            if (FFila.empty() && FEncerrar)
                return;
            // Swapping with the emptied batch holds the lock only briefly and gives producers a
            // whole free queue while the disk is busy.
            lote.swap(FFila);
            // Only drops not yet reported: with 5 dropped in all and 2 reported earlier, this
            // batch reports 3.
            descartados = FDescartados - FDescartadosRelatados;
            FDescartadosRelatados = FDescartados;
            relogio = FRelogioDia;
        }
        QByteArray bytes;
        bytes.reserve(qsizetype(lote.size()) * 64);
        if (descartados > 0) {
            // The batch cannot be empty here, since the wait ends with either a record or a
            // shutdown that returns above. The report borrows time, station and line from the
            // first record.
            TRegistroGravado d = lote.front();
            d.tipo = kDescartados;
            d.caixa = 0;
            d.dados = QString::number(descartados);
            bytes += FormataRegistro(d);
        }
        for (const TRegistroGravado &r : lote)
            bytes += FormataRegistro(r);
        const quint64 n = lote.size();
        lote.clear();
        // The day is read when the batch is written, not from its records: one stamped just before
        // midnight may land in the next day's file.
        const bool ok = Escreve(bytes, relogio());
        {
            std::lock_guard trava(FMutex);
            // Counted even when the write failed, so that FGravados still reaches the target of
            // Esvazia.
            FGravados += n;
        }
        FEscrito.notify_all();
        if (!ok) {
            // stopped: nothing more is taken; whoever waits is let go
            std::unique_lock trava(FMutex);
            // Para has already set FFalha, so nothing can join the queue after this clearing.
            FGravados += FFila.size();
            FFila.clear();
            FEscrito.notify_all();
            if (FEncerrar)
                return;
            FTemRegistro.wait(trava, [&] { return FEncerrar; });
            return;
        }
    }
}

bool TGravadorLinha::Escreve(const QByteArray &bytes, const QDate &dia)
{
    if (FDiaAberto != dia && !AbreDia(dia))
        return false;
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        // write may take only part of the bytes; `feito` marks where the next call resumes, and a
        // call interrupted by a signal is repeated.
        const ssize_t n = ::write(FFd, bytes.constData() + feito, size_t(bytes.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int erro = n < 0 ? errno : ENOSPC;
            Para(QStringLiteral("%1: %2").arg(ArquivoDoDia(FPasta, FEstacao, FDiaAberto), QString::fromLocal8Bit(std::strerror(erro))));
            return false;
        }
        feito += n;
    }
    return true;
}

bool TGravadorLinha::AbreDia(const QDate &dia)
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    const QString arquivo = ArquivoDoDia(FPasta, FEstacao, dia);
    FDiaAberto = dia;
    // no link followed: the folder is the station's own, and so must the file be
    FFd = ::open(QFile::encodeName(arquivo).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd < 0) {
        Para(QStringLiteral("%1: %2").arg(arquivo, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // each opening says when it is: a record's time of day is told from the header before it
    const QDateTime agora = QDateTime::currentDateTime();
    // Opening appends, so a recorder restarted on the same day adds another header in mid-file;
    // the monotonic times after it belong to that header.
    const QByteArray cabecalho = FormataCabecalho(RelogioMonotonicoUs(), agora.toMSecsSinceEpoch(), agora.offsetFromUtc());
    if (::write(FFd, cabecalho.constData(), size_t(cabecalho.size())) != cabecalho.size()) {
        Para(QStringLiteral("%1: %2").arg(arquivo, QString::fromLocal8Bit(std::strerror(errno ? errno : ENOSPC))));
        return false;
    }
    RemoveAntigos(dia);
    return true;
}

void TGravadorLinha::RemoveAntigos(const QDate &hoje)
{
    const QString prefixo = nomeArquivoEstacao(FEstacao) + QLatin1Char('_');
    QDir pasta(FPasta);
    const QStringList arquivos =
        pasta.entryList({prefixo + QStringLiteral("*.gravacao")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString &nome : arquivos) {
        const QDate dia = QDate::fromString(nome.mid(prefixo.size(), 10), Qt::ISODate);
        // 10 characters of date and 9 of `.gravacao` must follow the prefix. For station `A` the
        // pattern also finds files of `A_B`, but their text after `A_` does not parse as a date.
        if (!dia.isValid() || nome.size() != prefixo.size() + 10 + 9)
            continue; // not one of ours
        // With 14 days kept and today the 15th, the file of the 1st goes and that of the 2nd
        // stays, leaving at most 14 days with today's. A failed removal is only logged.
        if (dia.daysTo(hoje) >= FDias && !pasta.remove(nome))
            qCWarning(lcGravacao, "gravação da linha: %s antigo não removido", qUtf8Printable(pasta.filePath(nome)));
    }
}

void TGravadorLinha::Para(const QString &falha)
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    {
        // FMutex is released before the callback runs, so the callback may call Falha() without
        // blocking itself.
        std::lock_guard trava(FMutex);
        FFalha = falha;
    }
    qCCritical(lcGravacao, "gravação da linha parada (a linha continua): %s", qUtf8Printable(falha));
    // Held during the call so that AoFalhar waits for it; the callback itself must therefore not
    // call AoFalhar.
    std::lock_guard trava(FMutexAviso);
    if (FAviso)
        FAviso(falha);
}

} // namespace tavro::gravacao
