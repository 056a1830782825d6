// Reads line recordings and replays them.
//
//   tavro_gravacao mostra ARQUIVO...            every record, one per line, with its time of day
//   tavro_gravacao caixas ARQUIVO...            one line per box: time, box, pre-label, outcome
//   tavro_gravacao porque ARQUIVO... (--caixa N | --pre-etiqueta P | --hora HH:MM:SS | --diario N)
//                                               why that box ended as it did
//   tavro_gravacao repete ARQUIVO... (--modelo BANCO | --dump ARQUIVO | --banco BANCO)
//                  [--ritmo rapido|gravado] [--pasta DIR] [--nome-copia NOME] [--remove-copia]
//                  [--espera-caixa S]           the replay (repeticao.h) and its report
//
// Exit codes: 0 done (a replay: every outcome equal), 1 an error, 2 a replay with differences,
// 3 the box asked about is not in the recording.

#include "gravacao/leitura_gravacao.h"
#include "gravacao/relatorio_repeticao.h"
#include "repeticao.h"
#include "versao.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace tavro::gravacao;

namespace {

int mostra(const TGravacaoLida &lida)
{
    QTextStream saida(stdout);
    for (const TRegistroLido &r : lida.registros) {
        // A record without a valid time still gets its line, with "-" in place of the date and
        // time.
        const QString hora = r.hora.isValid() ? r.hora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("-");
        saida << hora << ' ' << r.estacao << ' ' << r.linha << ' ' << r.caixa << ' ' << QString::fromLatin1(r.tipo) << ' '
              << QString::fromLatin1(EscapaTexto(r.dados)) << '\n';
    }
    return 0;
}

int caixas(const TGravacaoLida &lida)
{
    QTextStream saida(stdout);
    saida << "hora         | diário | caixa    | pré-etiqueta | resultado  | item\n";
    for (const TCaixaGravada &c : CaixasDaGravacao(lida.registros)) {
        // The box's time is that of its first record; the empty check must come first because
        // first() needs an element.
        const QString hora = !c.registros.isEmpty() && c.registros.first().hora.isValid()
            ? c.registros.first().hora.toString(QStringLiteral("HH:mm:ss.zzz"))
            : QStringLiteral("-");
        // The widths repeat those of the heading line. A negative width pads on the right and a
        // positive one on the left, so diary number 42 prints as four spaces and 42. Longer values
        // are not cut; they push the rest of the line along.
        saida << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
                     .arg(hora, -12)
                     .arg(c.caixa, 6)
                     .arg(c.Campo(QStringLiteral("caixa")), -8)
                     .arg(c.Campo(QStringLiteral("pre")), -12)
                     .arg(c.Resultado(), -10)
                     .arg(c.Campo(QStringLiteral("item")));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the parser runs, since process(app) takes the arguments from it. The
    // version set below is what --version prints.
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavro_gravacao"));
    app.setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral(
        "Lê e repete gravações da linha.\n"
        "  mostra ARQUIVO...    cada registro, com a hora\n"
        "  caixas ARQUIVO...    uma linha por caixa, com o resultado\n"
        "  porque ARQUIVO...    por que uma caixa (--caixa, --pre-etiqueta, --hora ou --diario) teve seu resultado\n"
        "  repete ARQUIVO...    repete a gravação numa cópia do banco (--modelo ou --dump) ou num banco nomeado (--banco)"));
    opcoes.addHelpOption();
    opcoes.addVersionOption();
    // Positional arguments declared here only feed the help text; the parser does not require
    // them, hence the count check after parsing.
    opcoes.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("mostra, caixas, porque ou repete"));
    opcoes.addPositionalArgument(QStringLiteral("arquivos"), QStringLiteral("os arquivos da gravação, em ordem"));
    // An option with a value name, like this one, expects a value after it. --remove-copia has
    // none and is a plain flag.
    const QCommandLineOption caixa(QStringLiteral("caixa"), QStringLiteral("O número da caixa."), QStringLiteral("N"));
    const QCommandLineOption pre(QStringLiteral("pre-etiqueta"), QStringLiteral("A pré-etiqueta (a última caixa dela)."),
                                 QStringLiteral("P"));
    const QCommandLineOption hora(QStringLiteral("hora"), QStringLiteral("A caixa em mãos nessa hora."), QStringLiteral("HH:MM:SS"));
    const QCommandLineOption diario(QStringLiteral("diario"), QStringLiteral("O número do código no diário."), QStringLiteral("N"));
    const QCommandLineOption modelo(QStringLiteral("modelo"), QStringLiteral("Repete numa cópia deste banco (modelo)."),
                                    QStringLiteral("BANCO"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("Repete num banco novo carregado deste dump."),
                                  QStringLiteral("ARQUIVO"));
    const QCommandLineOption banco(QStringLiteral("banco"),
                                   QStringLiteral("Repete neste banco, como está (só quando nomeado aqui)."), QStringLiteral("BANCO"));
    // The last argument is the default: value() returns rapido when the option is absent, so the
    // check further down needs no case for a missing one.
    const QCommandLineOption ritmo(QStringLiteral("ritmo"), QStringLiteral("rapido (padrão) ou gravado."), QStringLiteral("RITMO"),
                                   QStringLiteral("rapido"));
    const QCommandLineOption pasta(QStringLiteral("pasta"), QStringLiteral("Pasta da repetição (padrão ./repeticao-DATA-HORA)."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption nomeCopia(QStringLiteral("nome-copia"), QStringLiteral("Nome do banco copiado."), QStringLiteral("NOME"));
    const QCommandLineOption removeCopia(QStringLiteral("remove-copia"), QStringLiteral("Remove a cópia no fim."));
    const QCommandLineOption esperaCaixa(QStringLiteral("espera-caixa"),
                                         QStringLiteral("Segundos de espera pelo desfecho de uma caixa (padrão 120)."),
                                         QStringLiteral("S"), QStringLiteral("120"));
    opcoes.addOptions({caixa, pre, hora, diario, modelo, dump, banco, ritmo, pasta, nomeCopia, removeCopia, esperaCaixa});
    // Handles --help and --version and rejects unknown options or missing values, ending the
    // process itself in those cases. Code below this line sees only options that parsed.
    opcoes.process(app);

    QTextStream erro(stderr);
    const QStringList argumentos = opcoes.positionalArguments();
    // Two is the least that works: the command plus one file. It also guarantees that first()
    // below has an element.
    if (argumentos.size() < 2) {
        erro << "Informe o comando e os arquivos da gravação (--help).\n";
        return 1;
    }
    const QString comando = argumentos.first();
    const QStringList arquivos = argumentos.mid(1);

    // Handled before the recording is read, because the replay receives the file names and not the
    // parsed records.
    if (comando == QLatin1String("repete")) {
        TOpcoesRepeticao o;
        o.arquivos = arquivos;
        o.modelo = opcoes.value(modelo);
        o.dump = opcoes.value(dump);
        o.banco = opcoes.value(banco);
        // Counts the sources given and accepts exactly one. None gives 0 and --modelo with --dump
        // gives 2, and both are refused, so the replay never has to choose between databases.
        if (int(!o.modelo.isEmpty()) + int(!o.dump.isEmpty()) + int(!o.banco.isEmpty()) != 1) {
            erro << "repete: informe um de --modelo BANCO, --dump ARQUIVO ou --banco BANCO.\n";
            return 1;
        }
        const QString r = opcoes.value(ritmo);
        // Anything but the two exact words is refused, so a misspelt pace cannot quietly run as
        // the fast one.
        if (r != QLatin1String("rapido") && r != QLatin1String("gravado")) {
            erro << "--ritmo: rapido ou gravado.\n";
            return 1;
        }
        o.ritmoGravado = r == QLatin1String("gravado");
        // These two are empty strings when the option is not given.
        o.pasta = opcoes.value(pasta);
        o.nomeCopia = opcoes.value(nomeCopia);
        o.removeCopia = opcoes.isSet(removeCopia);
        bool ok = false;
        // toInt clears ok for text such as "abc" or "10s". Zero and negative numbers convert well,
        // so they need the second test.
        o.esperaCaixaS = opcoes.value(esperaCaixa).toInt(&ok);
        if (!ok || o.esperaCaixaS <= 0) {
            erro << "--espera-caixa: informe os segundos.\n";
            return 1;
        }
        // The replay's result becomes the exit code unchanged, which is how a script learns of
        // differing outcomes.
        return ExecutaRepeticao(o);
    }

    // The other commands share this one read of all the files, in the order given. Warnings go to
    // standard error and do not stop the command, so standard output holds only the report.
    const TGravacaoLida lida = LeGravacao(arquivos);
    for (const QString &aviso : lida.avisos)
        erro << "aviso: " << aviso << '\n';
    // Sent out now so that the warnings appear ahead of the report when both streams go to the
    // same terminal; otherwise they could sit in the buffer until main ends.
    erro.flush();
    if (comando == QLatin1String("mostra"))
        return mostra(lida);
    if (comando == QLatin1String("caixas"))
        return caixas(lida);
    if (comando == QLatin1String("porque")) {
        const QList<TCaixaGravada> lista = CaixasDaGravacao(lida.registros);
        // Stays negative when no box is found.
        qsizetype i = -1;
        // The first option set in this order is used: box number, pre-label, time, diary number.
        // With --caixa and --hora together, the time is ignored. The quoted word tells
        // ProcuraCaixa what to compare the value with.
        if (opcoes.isSet(caixa))
            i = ProcuraCaixa(lista, QStringLiteral("caixa"), opcoes.value(caixa));
        else if (opcoes.isSet(pre))
            i = ProcuraCaixa(lista, QStringLiteral("pre"), opcoes.value(pre));
        else if (opcoes.isSet(hora))
            i = ProcuraCaixa(lista, QStringLiteral("hora"), opcoes.value(hora));
        else if (opcoes.isSet(diario))
            i = ProcuraCaixa(lista, QStringLiteral("diario"), opcoes.value(diario));
        else {
            erro << "porque: informe --caixa, --pre-etiqueta, --hora ou --diario.\n";
            return 1;
        }
        // A code of its own, so that a script can tell a box that is not in the recording from a
        // wrong call, which returns 1. It must also come before lista[i], which needs a valid
        // index.
        if (i < 0) {
            erro << "Nenhuma caixa da gravação corresponde.\n";
            return 3;
        }
        // The temporary stream is destroyed at the end of the statement, which flushes the text
        // before main returns.
        QTextStream(stdout) << TextoPorque(lista[i]);
        return 0;
    }
    // Reached only when no command matched, after the recording has been read, so any reading
    // warnings come out before this message.
    erro << "Comando desconhecido: " << comando << " (mostra, caixas, porque ou repete).\n";
    return 1;
}
