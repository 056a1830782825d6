#pragma once

// The PLC simulator of "Asuan" lines (tools/simulators/plc/servidor_clp.js, an OPC UA server on
// node-opcua) as a child process of a test or benchmark. TAVRO_PLC_SIM names the script.

#include "peripherals/peripherals_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tavro::test {

// The PLC: the node-opcua server script as a child process. Its output lines are collected as
// they come ("escrita N" for every write of the station).
class SimuladorClp {
public:
    // `pastaNode`: the build's node folder (node_modules and the server's certificates).
    // `extras`: more options of the script ("--stamp").
    explicit SimuladorClp(const QString &pastaNode, const QString &linha = QStringLiteral("Linha31"),
                          const QStringList &extras = {})
        : FPasta(pastaNode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), FPasta + QStringLiteral("/node_modules"));
        FProcesso.setProcessEnvironment(env);
        FProcesso.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&FProcesso, &QProcess::readyReadStandardOutput, [this] {
            while (FProcesso.canReadLine())
                FLinhas << QString::fromUtf8(FProcesso.readLine()).trimmed();
        });
        FProcesso.start(QStringLiteral("node"),
                        QStringList {QStringLiteral(TAVRO_PLC_SIM), QStringLiteral("--porta"), QStringLiteral("0"),
                                     QStringLiteral("--linha"), linha, QStringLiteral("--pki"),
                                     FPasta + QStringLiteral("/pki")}
                            + extras);
        // the server loads its standard address space first: give it time on a busy machine
        waitUntil([this] { return !Url().isEmpty() || FProcesso.state() == QProcess::NotRunning; }, 120000);
    }
    ~SimuladorClp()
    {
        if (FProcesso.state() != QProcess::NotRunning) {
            FProcesso.closeWriteChannel();
            if (!FProcesso.waitForFinished(5000)) {
                FProcesso.kill();
                FProcesso.waitForFinished(5000);
            }
        }
    }
    QString Url() const
    {
        for (const QString &l : FLinhas)
            if (l.startsWith(QLatin1String("pronto ")))
                return l.mid(7);
        return QString();
    }
    QString Erros() { return QString::fromUtf8(FProcesso.readAllStandardError()); }
    bool Comando(const QString &linha)
    {
        const qsizetype antes = FLinhas.size();
        FProcesso.write((linha + QLatin1Char('\n')).toUtf8());
        const QString ok = QStringLiteral("ok ") + linha.section(QLatin1Char(' '), 0, 0);
        return waitUntil([&] { return FLinhas.mid(antes).contains(ok); }, 10000);
    }
    // The values the station wrote to the write tag, in order.
    QStringList Escritas() const
    {
        QStringList valores;
        for (const QString &l : FLinhas)
            if (l.startsWith(QLatin1String("escrita ")))
                valores << l.mid(8).section(QLatin1Char(' '), 0, 0);
        return valores;
    }
    bool EsperaEscritas(qsizetype quantas, int ms = 30000)
    {
        return waitUntil([&] { return Escritas().size() >= quantas; }, ms);
    }

    qint64 Pid() const { return FProcesso.processId(); }
    // The output lines so far.
    QStringList Linhas() const { return FLinhas; }

private:
    QString FPasta;
    QProcess FProcesso;
    QStringList FLinhas;
};

} // namespace tavro::test
