#include "production/diario_codigos.h"

#include "db/private_folder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

QString textoErro()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The record of a code received.
QByteArray linhaRecebido(quint64 seq, qint64 recebidoMs, const QString &fonte, const QString &texto)
{
    return "R " + QByteArray::number(seq) + ' ' + QByteArray::number(recebidoMs) + ' ' + fonte.toUtf8().toPercentEncoding()
           + ' ' + texto.toUtf8().toPercentEncoding() + '\n';
}

int abre(const QString &arquivo)
{
    return ::open(QFile::encodeName(arquivo).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

TDiarioCodigos::TDiarioCodigos(const QString &arquivo)
    : FArquivo(arquivo)
{
    FFd = abre(arquivo);
    if (FFd < 0)
        throw std::runtime_error(
            QStringLiteral("Não foi possível abrir o diário de códigos %1: %2").arg(arquivo, textoErro()).toStdString());
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(FFd);
        FFd = -1;
        throw std::runtime_error(
            QStringLiteral("O diário de códigos %1 não é um arquivo comum").arg(arquivo).toStdString());
    }
    // every record counts, closed codes' too: a number is never given twice
    QFile f(FArquivo);
    qint64 inteiras = 0; // the bytes of whole records
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd()) {
            const QByteArray linha = f.readLine();
            const QList<QByteArray> campos = linha.trimmed().split(' ');
            if (campos.size() >= 2)
                FProximoSeq = std::max(FProximoSeq, campos.at(1).toULongLong() + 1);
            if (linha.endsWith('\n'))
                inteiras = f.pos();
        }
    // A record cut by a power cut (or by a disk that filled up under it) was never acknowledged;
    // left in place, the next record would be appended to it and read as part of that broken
    // line, so a code received now would be missing after the next crash.
    if (f.isOpen() && inteiras < f.size()
        && (::ftruncate(FFd, inteiras) != 0 || ::fdatasync(FFd) != 0)) {
        const QString erro = textoErro();
        ::close(FFd);
        FFd = -1;
        throw std::runtime_error(
            QStringLiteral("O diário de códigos %1 tem um registro incompleto que não pôde ser retirado: %2")
                .arg(arquivo, erro)
                .toStdString());
    }
}

TDiarioCodigos::~TDiarioCodigos()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString TDiarioCodigos::ArquivoEstacao(const QString &estacao)
{
    const QString definida = qEnvironmentVariable("TAVRO_DIARIO");
    const QString pasta =
        definida.isEmpty() ? db::privateDataFolder(QStringLiteral("DIARIO")) : db::checkedPrivateFolder(definida);
    // the workstation name may hold anything: only letters, digits, '-' and '_' reach the name
    QString nome = estacao;
    nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return pasta + QStringLiteral("codigos_%1.diario").arg(nome.isEmpty() ? QStringLiteral("estacao") : nome);
}

bool TDiarioCodigos::Escreve(const QByteArray &linha)
{
    // FMutex held
    if (!FFalha.isEmpty())
        return false;
    qsizetype feito = 0;
    while (feito < linha.size()) {
        const ssize_t n = ::write(FFd, linha.constData() + feito, size_t(linha.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            FFalha = QStringLiteral("gravação no diário de códigos %1 falhou: %2").arg(FArquivo, textoErro());
            return false;
        }
        feito += n;
    }
    if (::fdatasync(FFd) != 0) {
        FFalha = QStringLiteral("o diário de códigos %1 não chegou ao disco: %2").arg(FArquivo, textoErro());
        return false;
    }
    return true;
}

bool TDiarioCodigos::Recebido(const QString &fonte, const QString &texto, quint64 *seq)
{
    std::lock_guard trava(FMutex);
    const quint64 numero = FProximoSeq;
    if (!Escreve(linhaRecebido(numero, QDateTime::currentMSecsSinceEpoch(), fonte, texto)))
        return false;
    ++FProximoSeq;
    *seq = numero;
    return true;
}

bool TDiarioCodigos::RegistroSorteado(quint64 seq, qint64 idRegistro)
{
    std::lock_guard trava(FMutex);
    return Escreve("G " + QByteArray::number(seq) + ' ' + QByteArray::number(idRegistro) + '\n');
}

bool TDiarioCodigos::Concluido(quint64 seq)
{
    std::lock_guard trava(FMutex);
    return Escreve("C " + QByteArray::number(seq) + '\n');
}

QList<TDiarioCodigos::TAberto> TDiarioCodigos::LeArquivo() const
{
    QList<TAberto> abertos;
    QHash<quint64, qsizetype> posicao;
    QFile f(FArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return abertos;
    while (!f.atEnd()) {
        const QByteArray linha = f.readLine();
        if (!linha.endsWith('\n'))
            break; // cut by a power cut while it was written: never acknowledged
        const QList<QByteArray> c = linha.trimmed().split(' ');
        const quint64 seq = c.value(1).toULongLong();
        if (c.value(0) == "R" && c.size() == 5) {
            TAberto a;
            a.seq = seq;
            a.recebidoMs = c.at(2).toLongLong();
            a.fonte = QString::fromUtf8(QByteArray::fromPercentEncoding(c.at(3)));
            a.texto = QString::fromUtf8(QByteArray::fromPercentEncoding(c.at(4)));
            posicao.insert(seq, abertos.size());
            abertos << a;
        } else if (c.value(0) == "G" && c.size() == 3 && posicao.contains(seq)) {
            abertos[posicao.value(seq)].registros << c.at(2).toLongLong();
        } else if (c.value(0) == "C" && c.size() == 2 && posicao.contains(seq)) {
            abertos[posicao.value(seq)].seq = 0; // closed
        }
    }
    abertos.removeIf([](const TAberto &a) { return a.seq == 0; });
    return abertos;
}

QList<TDiarioCodigos::TAberto> TDiarioCodigos::Abertos() const
{
    std::lock_guard trava(FMutex);
    return LeArquivo();
}

bool TDiarioCodigos::Compacta()
{
    std::lock_guard trava(FMutex);
    const QList<TAberto> abertos = LeArquivo();
    QByteArray conteudo;
    for (const TAberto &a : abertos) {
        conteudo += linhaRecebido(a.seq, a.recebidoMs, a.fonte, a.texto);
        for (qint64 id : a.registros)
            conteudo += "G " + QByteArray::number(a.seq) + ' ' + QByteArray::number(id) + '\n';
    }
    // the numbering goes on from the last number given, also when every code is closed (a
    // record of its own: that code may still be open)
    conteudo += "N " + QByteArray::number(FProximoSeq - 1) + '\n';
    const QString novo = FArquivo + QStringLiteral(".novo");
    const QByteArray caminhoNovo = QFile::encodeName(novo);
    ::unlink(caminhoNovo.constData());
    const int fd = ::open(caminhoNovo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    if (ok)
        ok = ::write(fd, conteudo.constData(), size_t(conteudo.size())) == ssize_t(conteudo.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok || ::rename(caminhoNovo.constData(), QFile::encodeName(FArquivo).constData()) != 0) {
        FFalha = QStringLiteral("o diário de códigos %1 não pôde ser reescrito: %2").arg(FArquivo, textoErro());
        ::unlink(caminhoNovo.constData());
        return false;
    }
    // the rename itself reaches the disk with its folder
    const QByteArray pasta = QFile::encodeName(QFileInfo(FArquivo).absolutePath());
    if (const int fdPasta = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fdPasta >= 0) {
        ::fsync(fdPasta);
        ::close(fdPasta);
    }
    // appends go to the new file from now on
    const int antigo = FFd;
    FFd = abre(FArquivo);
    if (antigo >= 0)
        ::close(antigo);
    if (FFd < 0) {
        FFalha = QStringLiteral("o diário de códigos %1 não pôde ser reaberto: %2").arg(FArquivo, textoErro());
        return false;
    }
    // Every code still open is in the new file, forced to the disk: a journal that had failed
    // (its disk full) is whole again and takes records.
    FFalha.clear();
    return true;
}

QString TDiarioCodigos::Falha() const
{
    std::lock_guard trava(FMutex);
    return FFalha;
}

} // namespace tavro
