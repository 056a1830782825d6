// The journal of codes in hand on its own: what it keeps across a crash, what a cut last line
// means, and that a number is never given twice.

#include "production/diario_codigos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using tavro::TDiarioCodigos;

namespace {

QList<quint64> numeros(const QList<TDiarioCodigos::TAberto> &abertos)
{
    QList<quint64> n;
    for (const auto &a : abertos)
        n << a.seq;
    return n;
}

TEST(DiarioCodigos, OpenCodesOutliveTheProcessAndACutLastLineIsNoRecord)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("codigos.diario"));
    quint64 a = 0, b = 0, c = 0;
    {
        TDiarioCodigos diario(arquivo);
        ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("0000000010000400001R1012%"), &a));
        ASSERT_TRUE(diario.Recebido(QStringLiteral("controlador"), QStringLiteral("texto com espaço\te % e\nquebra"), &b));
        ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("c"), &c));
        ASSERT_TRUE(diario.RegistroSorteado(a, 501));
        ASSERT_TRUE(diario.RegistroSorteado(a, 502));
        ASSERT_TRUE(diario.Concluido(c));
    } // the process is gone: only the file speaks
    {
        // a power cut in the middle of a record: the half line was never acknowledged
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("R 99 17000 leitor meio-escri");
    }
    TDiarioCodigos diario(arquivo);
    const QList<TDiarioCodigos::TAberto> abertos = diario.Abertos();
    ASSERT_EQ(numeros(abertos), (QList<quint64>{a, b}));
    EXPECT_EQ(abertos.at(0).texto, QStringLiteral("0000000010000400001R1012%"));
    EXPECT_EQ(abertos.at(0).registros, (QList<qint64>{501, 502}));
    EXPECT_EQ(abertos.at(1).fonte, QStringLiteral("controlador"));
    EXPECT_EQ(abertos.at(1).texto, QStringLiteral("texto com espaço\te % e\nquebra"));
    EXPECT_TRUE(abertos.at(1).registros.isEmpty());

    // compacted: the open codes stay with what was noted for them, the numbering goes on
    ASSERT_TRUE(diario.Compacta());
    EXPECT_EQ(numeros(diario.Abertos()), (QList<quint64>{a, b}));
    EXPECT_EQ(diario.Abertos().at(0).registros, (QList<qint64>{501, 502}));
    ASSERT_TRUE(diario.Concluido(a));
    ASSERT_TRUE(diario.Concluido(b));
    ASSERT_TRUE(diario.Compacta());
    EXPECT_TRUE(diario.Abertos().isEmpty());
    quint64 d = 0;
    ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("d"), &d));
    EXPECT_GT(d, c) << "a number is never given twice, even once every code is closed";
    TDiarioCodigos reaberto(arquivo);
    quint64 e = 0;
    ASSERT_TRUE(reaberto.Recebido(QStringLiteral("leitor"), QStringLiteral("e"), &e));
    EXPECT_GT(e, d);
    EXPECT_TRUE(diario.Falha().isEmpty());
}

// A compaction while codes are still open (a recycle keeps its queue): the newest of them, the
// last number given, stays open, and the numbering goes on past it.
TEST(DiarioCodigos, ACompactionKeepsTheNewestOpenCodeOpen)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("codigos.diario"));
    TDiarioCodigos diario(arquivo);
    quint64 a = 0, b = 0;
    ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("a"), &a));
    ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("b"), &b));
    ASSERT_TRUE(diario.Compacta());
    EXPECT_EQ(numeros(diario.Abertos()), (QList<quint64>{a, b}));
    TDiarioCodigos reaberto(arquivo); // a crash right after it
    EXPECT_EQ(numeros(reaberto.Abertos()), (QList<quint64>{a, b}));
    quint64 c = 0;
    ASSERT_TRUE(reaberto.Recebido(QStringLiteral("leitor"), QStringLiteral("c"), &c));
    EXPECT_GT(c, b);
}

// This process may grow no file past `limite` bytes while it lives (a full disk, seen by the
// journal as EFBIG instead of ENOSPC); the limit and the signal's handling are given back after.
class DiscoCheio {
public:
    explicit DiscoCheio(qint64 limite)
    {
        ::getrlimit(RLIMIT_FSIZE, &FAntes);
        FSinal = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{static_cast<rlim_t>(limite), FAntes.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~DiscoCheio()
    {
        ::setrlimit(RLIMIT_FSIZE, &FAntes);
        ::signal(SIGXFSZ, FSinal);
    }

private:
    rlimit FAntes {};
    void (*FSinal)(int) = nullptr;
};

// The disk fills under the journal, in the middle of a record: that record and every one after
// it are refused (the caller must stop), including small ones that would still fit. A restart
// finds the half record gone and its next record whole; and in the same process, a compaction
// once the disk has room makes the journal take records again, with every open code kept.
TEST(DiarioCodigos, AFullDiskRefusesEveryRecordUntilTheJournalIsRewritten)
{
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("codigos.diario"));
    TDiarioCodigos diario(arquivo);
    quint64 a = 0, b = 0, c = 0;
    ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("a"), &a));
    ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("b"), &b));
    ASSERT_TRUE(diario.Concluido(a));
    {
        DiscoCheio cheio(QFileInfo(arquivo).size() + 10); // room for part of the next record
        EXPECT_FALSE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("c-codigo-longo"), &c));
        EXPECT_TRUE(diario.Falha().contains(QStringLiteral("File too large"))) << diario.Falha().toStdString();
        EXPECT_FALSE(diario.Concluido(b)) << "once failed, no record is trusted to the disk";
        EXPECT_FALSE(diario.RegistroSorteado(b, 7));
    }
    {
        // a restart: the half record is taken off, and the next record is a line of its own
        TDiarioCodigos reiniciado(arquivo);
        quint64 d = 0;
        ASSERT_TRUE(reiniciado.Recebido(QStringLiteral("leitor"), QStringLiteral("d"), &d));
        const QList<TDiarioCodigos::TAberto> abertos = reiniciado.Abertos();
        ASSERT_EQ(numeros(abertos), (QList<quint64>{b, d}));
        EXPECT_EQ(abertos.at(1).texto, QStringLiteral("d"));
        ASSERT_TRUE(reiniciado.Concluido(d));
    }
    // the disk has room: the same journal, rewritten, takes records again
    ASSERT_TRUE(diario.Compacta()) << diario.Falha().toStdString();
    EXPECT_TRUE(diario.Falha().isEmpty());
    EXPECT_EQ(numeros(diario.Abertos()), (QList<quint64>{b}));
    ASSERT_TRUE(diario.RegistroSorteado(b, 8));
    ASSERT_TRUE(diario.Concluido(b));
    quint64 e = 0;
    ASSERT_TRUE(diario.Recebido(QStringLiteral("leitor"), QStringLiteral("e"), &e));
    EXPECT_EQ(numeros(TDiarioCodigos(arquivo).Abertos()), (QList<quint64>{e}));
}

TEST(DiarioCodigos, OnlyARegularFileOfItsOwnIsAJournal)
{
    QTemporaryDir pasta;
    // a folder in the way of the file, or a link: never opened, never followed
    const QString pastaNoCaminho = pasta.filePath(QStringLiteral("pasta.diario"));
    ASSERT_TRUE(QDir().mkdir(pastaNoCaminho));
    EXPECT_THROW(TDiarioCodigos{pastaNoCaminho}, std::runtime_error);
    const QString atalho = pasta.filePath(QStringLiteral("atalho.diario"));
    ASSERT_TRUE(QFile::link(pasta.filePath(QStringLiteral("alvo")), atalho));
    EXPECT_THROW(TDiarioCodigos{atalho}, std::runtime_error);
    EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("alvo"))));

    // nor a device: a journal is a file of the station's disk
    EXPECT_THROW(TDiarioCodigos{QStringLiteral("/dev/null")}, std::runtime_error);
}

} // namespace
