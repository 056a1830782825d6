/*
 * Turns recording files back into records, then groups the records into boxes with their outcomes.
 * LeGravacao dates each record from the last header above it in the same file. CaixasDaGravacao
 * needs that list in recorded order, because an outcome closes a box and the same number may open
 * another later. Files or lines that cannot be read become avisos and the reading goes on.
 */
#include "gravacao/leitura_gravacao.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <map>

namespace tavro::gravacao {

QString CodigoResultado(const QString &erro)
{
    const QString texto = erro.trimmed();
    if (texto.isEmpty())
        return QStringLiteral("OK");
    // The first ten characters are the prefix and four more: "ERROR_0015 - peso" gives
    // "ERROR_0015". Any other text is cut at its first space.
    if (texto.startsWith(QLatin1String("ERROR_")))
        return texto.left(10);
    return texto.section(QLatin1Char(' '), 0, 0);
}

QString TCaixaGravada::Resultado() const
{
    return temDesfecho ? CodigoResultado(Campo(QStringLiteral("erro"))) : QStringLiteral("?");
}

const TRegistroLido *TCaixaGravada::Primeiro(const char *tipo) const
{
    for (const TRegistroLido &r : registros)
        if (r.tipo == tipo)
            return &r;
    return nullptr;
}

TGravacaoLida LeGravacao(const QStringList &arquivos)
{
    TGravacaoLida lida;
    for (const QString &arquivo : arquivos) {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            lida.avisos << QStringLiteral("%1: %2").arg(arquivo, f.errorString());
            continue;
        }
        // Reset for each file, so a header never dates the records of the next one.
        qint64 baseUs = 0;
        qint64 baseMs = 0;
        bool temBase = false;
        int numero = 0;
        while (!f.atEnd()) {
            const QByteArray linha = f.readLine();
            ++numero;
            // Only a file's last line can lack its newline, so stopping here skips nothing else.
            // The line is dropped even if it would parse, as its end may be missing.
            if (!linha.endsWith('\n')) {
                lida.avisos << QStringLiteral("%1:%2: linha incompleta (o fim do arquivo foi cortado)").arg(arquivo).arg(numero);
                break;
            }
            if (linha.startsWith('#')) {
                qint64 us = 0;
                qint64 ms = 0;
                // A '#' line that is no header passes without an aviso and leaves the earlier base
                // in force.
                if (InterpretaCabecalho(linha, us, ms)) {
                    baseUs = us;
                    baseMs = ms;
                    temBase = true;
                }
                continue;
            }
            TRegistroLido r;
            if (!InterpretaRegistro(linha, r)) {
                lida.avisos << QStringLiteral("%1:%2: linha ilegível").arg(arquivo).arg(numero);
                continue;
            }
            r.numeroLinha = numero;
            // With baseUs 5000000, a record at 5250900 is 250900 us later, so its hora is baseMs +
            // 250.
            if (temBase)
                r.hora = QDateTime::fromMSecsSinceEpoch(baseMs + (r.tempoUs - baseUs) / 1000);
            lida.registros.append(std::move(r));
        }
    }
    return lida;
}

QList<TCaixaGravada> CaixasDaGravacao(const QList<TRegistroLido> &registros)
{
    QList<TCaixaGravada> caixas;
    // open boxes by (station, number), in the order they were first seen; ended ones too, for
    // what is sent for a box after its outcome (a controller's reply leaves after it)
    std::map<std::pair<QString, quint64>, qsizetype> abertas;
    std::map<std::pair<QString, quint64>, qsizetype> encerradas;
    QList<TCaixaGravada> pendentes;
    for (const TRegistroLido &r : registros) {
        if (r.caixa == 0)
            continue;
        const auto chave = std::make_pair(r.estacao, r.caixa);
        auto it = abertas.find(chave);
        if (it == abertas.end()) {
            const auto encerrada = encerradas.find(chave);
            if (encerrada != encerradas.end()
                && (r.tipo == kResposta || r.tipo == kRespostaPerdida || r.tipo == kClpEscrita)) {
                // The record lands after the outcome, in the latest ended box of that station and
                // number.
                caixas[encerrada->second].registros.append(r);
                continue;
            }
            TCaixaGravada nova;
            nova.caixa = r.caixa;
            pendentes.append(nova);
            // The map keeps an index, not a pointer, because pendentes may move its elements as it
            // grows. Nothing is removed from pendentes, so the index stays right.
            it = abertas.emplace(chave, pendentes.size() - 1).first;
        }
        TCaixaGravada &caixa = pendentes[it->second];
        caixa.registros.append(r);
        if (r.tipo == kDesfecho) {
            caixa.temDesfecho = true;
            InterpretaCampos(r.dados, caixa.desfecho);
            caixas.append(caixa);
            encerradas[chave] = caixas.size() - 1;
            // a later record of the same number that is not sent for it starts another box (a
            // journal begun anew)
            abertas.erase(it);
        }
    }
    // boxes without an outcome, in the order first seen
    QList<qsizetype> restantes;
    for (const auto &[chave, indice] : abertas)
        restantes << indice;
    // The map iterates by station and number; sorting the indexes brings back the order of first
    // appearance.
    std::sort(restantes.begin(), restantes.end());
    for (qsizetype i : restantes)
        caixas.append(pendentes[i]);
    return caixas;
}

} // namespace tavro::gravacao
