/*
 * Answers a monitoring query about a running station: it parses the command line, has the
 * published state evaluated against an age limit, prints the resulting lines and returns the exit
 * code. PedeEstado recognises the request, and ExecutaEstado then builds its own application
 * object, without a window, to handle it.
 */
#include "estado.h"

#include "db/u_tavro.h"
#include "production/estado_estacao.h"
#include "versao.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace tavro::erp {

namespace {

// A running cycle's state is rewritten every 15 s (TPublicacaoEstado::kIntervaloMs): four missed
// heartbeats make it stale.
constexpr int kPrazoPadraoS = 60;

void imprimeLinha(const QString &linha)
{
    std::printf("%s\n", qUtf8Printable(linha));
}

} // namespace

// Looks at the raw arguments, so it works before any Qt application object exists. The match is
// exact and skips the program name.
bool PedeEstado(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--estado") == 0)
            return true;
    return false;
}

int ExecutaEstado(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVRO"));
    app.setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Estado publicado por uma estação em execução (para a monitoração)."));
    opcoes.addHelpOption();
    // Not read below, but it must be declared or the parser would reject it as unknown.
    const QCommandLineOption estado(QStringLiteral("estado"), QStringLiteral("Mostra o estado da estação e termina."));
    const QCommandLineOption estacao(QStringLiteral("estacao"),
                                     QStringLiteral("A estação de trabalho (padrão: a desta sessão, ClientName ou o computador)."),
                                     QStringLiteral("NOME"));
    const QCommandLineOption prazo(QStringLiteral("prazo"),
                                   QStringLiteral("Segundos sem atualização para um ciclo em execução contar como vencido."),
                                   QStringLiteral("S"), QString::number(kPrazoPadraoS));
    opcoes.addOptions({estado, estacao, prazo});
    // parse() leaves errors and --help to the caller, whereas process() would exit by itself with
    // code 1; a bad command line gives 2 here.
    if (!opcoes.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(opcoes.errorText()));
        return 2;
    }
    if (opcoes.isSet(QStringLiteral("help")))
        opcoes.showHelp(0);
    bool numero = false;
    const int segundos = opcoes.value(prazo).toInt(&numero);
    // Text such as "abc" fails the conversion and "0" fails the range; both end with code 2.
    if (!numero || segundos <= 0) {
        std::fprintf(stderr, "--prazo: informe os segundos (mais de 0).\n");
        return 2;
    }
    // A given name is normalised, so " est1 " becomes "EST1".
    const QString nome = opcoes.isSet(estacao) ? opcoes.value(estacao).trimmed().toUpper() : tavro::NomeEstacao();
    try {
        const TLeituraEstado leitura = AvaliaEstado(nome, segundos, QDateTime::currentDateTimeUtc());
        for (const QString &linha : leitura.linhas)
            imprimeLinha(linha);
        return leitura.codigoSaida;
    } catch (const std::exception &e) {
        // A failed evaluation is printed on standard output, where the state lines go too.
        imprimeLinha(QStringLiteral("SEM ESTADO: %1").arg(QString::fromUtf8(e.what())));
        return 2;
    }
}

} // namespace tavro::erp
