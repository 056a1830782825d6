// Stands in for the ERP that hosts the station: opens its own database session, leaves its
// connection parameters in the session table, loads the station library from its own folder,
// hands over the session (DBSync) and opens the automated production screen.
//
//   tavro_erp [--modal] [--idioma N] [--empresa N]   open the screen (non-modal by default)
//   tavro_erp --version                               the release
//   tavro_erp --report                                report what the station will work with
//                                                     (company, lines, station parameters), no screen
//   tavro_erp --linha ID [--data DD/MM/AAAA] [--iniciar] [--caixas N] [--tempo-maximo S]
//                                                     a scripted run: the line (0: "TODAS") and the
//                                                     date picked on the screen, "Iniciar" pressed;
//                                                     with --caixas, the cycle is stopped after N
//                                                     boxes and the grid is printed
//   tavro_erp --sem-tela --linha ID [--caixas N] [--tempo-maximo S]
//                                                     the line's cycle without a screen, by the
//                                                     station's core alone (a line without an
//                                                     operator, as a service): sem_tela.h
//   tavro_erp --quiosque [--linha ID] [--iniciar]    the screen full screen for a station with an
//                                                     operator: it closes only once the cycle is
//                                                     stopped
//   tavro_erp --estado [--estacao NOME] [--prazo S]  what the running station published for the
//                                                     plant's monitoring (estado.h), with an exit
//                                                     code a monitor uses
//   tavro_erp --painel [--linha ID] [--data DD/MM/AAAA] [--png FILE]
//                                                     the line board of that line and day, opened
//                                                     with the screen's board button; with --png
//                                                     it is saved as a picture and the program ends
//
// SIGTERM and SIGINT stop a running cycle cleanly: a message box still open is refused, the
// screen is closed, which stops its reading thread, and the program ends (exit 0) once the thread
// has let go of it.
//
// Every line the program and the station write goes to the station's log: the journal under
// systemd, else a file of the account (log/station_log.h).
//
// Without an operator (offscreen; TAVRO_SEM_OPERADOR=1 is then set unless the environment says
// otherwise) no message box is shown: the station logs its text and goes on.
//
// Without a display the program runs offscreen: a scripted run when one is asked for, else the
// report.

#include "comum.h"
#include "db/connection_state.h"
#include "db/database_error.h"
#include "db/query.h"
#include "db/u_tavro.h"
#include "estado.h"
#include "host/configuracao_banco.h"
#include "host/evento_excecao.h"
#include "host/sessao.h"
#include "log/station_log.h"
#include "roteiro.h"
#include "sem_tela.h"
#include "versao.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <limits>
#include <cstring>
#include <csignal>
#include <dlfcn.h>
#include <exception>

using namespace tavro::erp;

namespace {

using FuncaoDBSync = void (*)(void *, const char *, void *);
using FuncaoTela = void (*)(void *, bool);
using FuncaoLibExit = void (*)();

QString textoExcecao(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

// The ERP's application object: what escapes an event handler goes to the station library's
// error handler when the library is there to take it, else to the ERP's own message box.
class TAplicacaoErp : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        std::exception_ptr falha;
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            falha = std::current_exception();
        }
        if (!tavro::EntregaExcecaoBiblioteca(falha)) {
            erro(textoExcecao(falha));
            if (!semOperador())
                QMessageBox::critical(nullptr, applicationName(), textoExcecao(falha));
        }
        return false;
    }
};

bool PedeAjudaOuVersao(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char *opcao : {"--help", "-h", "-?", "--help-all", "--version", "-v"})
            if (std::strcmp(argv[i], opcao) == 0)
                return true;
    return false;
}

bool semTela()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool PedeSemTela(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--sem-tela") == 0)
            return true;
    return false;
}

// The ERP's connection parameters, as its own database layer holds them. The password is
// never among them: it would be stored in the clear in the session table.
void gravaParametros(QSqlDatabase &db, int idioma, int empresa)
{
    const tavro::ConfiguracaoBanco configuracao = tavro::ConfiguracaoBanco::carrega();
    tavro::db::Query usuario(db, kConexao);
    usuario.prepare(QStringLiteral("SELECT session_user AS usuario"));
    usuario.exec();
    usuario.next();
    const QList<QPair<QString, QString>> parametros = {
        {QStringLiteral("SERVER NAME"), configuracao.serverName},
        {QStringLiteral("USER NAME"), usuario.asString(QStringLiteral("usuario"))},
        {QStringLiteral("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT")},
        {QStringLiteral("LANGUAGE"), QString::number(idioma)},
        {QStringLiteral("DEFAULT COMPANY"), QString::number(empresa)},
    };
    tavro::db::Query q(db, kConexao);
    q.prepare(QStringLiteral("DELETE FROM tavro.tavro_session WHERE name LIKE '*BDE*%' AND sessao = pg_backend_pid()"));
    q.exec();
    q.prepare(QStringLiteral("INSERT INTO tavro.tavro_session (name, n_value, c_value) VALUES (:name, :n_value, :c_value)"));
    for (int i = 0; i < parametros.size(); ++i) {
        q.bind(QStringLiteral("name"), QStringLiteral("*BDE*") + parametros.at(i).first);
        q.bind(QStringLiteral("n_value"), i + 1);
        q.bind(QStringLiteral("c_value"), parametros.at(i).second);
        q.exec();
    }
}

void relataLinhas(QSqlDatabase &db)
{
    // The lines this account may run: active, automated, of a permitted company, assigned to it.
    tavro::db::Query q(db, kConexao);
    q.prepare(QStringLiteral(
        "SELECT lp.id_linha_producao, lp.descricao, lp.fornecedor_esteira_automat, lp.codigo_empresa\n"
        "  FROM tavro_pcp.linha_producao lp\n"
        "  JOIN tavro_pcp.usuario_linha_producao u ON u.id_linha_producao = lp.id_linha_producao\n"
        " WHERE lp.ativa = 1 AND lp.utiliza_esteira_automatizada = 1\n"
        "   AND lp.codigo_empresa IN (SELECT codigo_empresa FROM tavro.empresas_permitidas)\n"
        "   AND u.usuario = trim(session_user)\n"
        " ORDER BY lp.id_linha_producao"));
    q.exec();
    imprime(QStringLiteral("Linhas de produção:"));
    int linhas = 0;
    while (q.next()) {
        ++linhas;
        const QString equipamento = q.asString(QStringLiteral("fornecedor_esteira_automat"));
        imprime(QStringLiteral("  %1  %2  [%3]  empresa %4")
                    .arg(q.asInteger(QStringLiteral("id_linha_producao")), 4)
                    .arg(q.asString(QStringLiteral("descricao")),
                         equipamento.isEmpty() ? QStringLiteral("balança e leitor seriais") : equipamento)
                    .arg(q.asInteger(QStringLiteral("codigo_empresa"))));
    }
    if (linhas == 0)
        imprime(QStringLiteral("  (nenhuma linha liberada para esta conta)"));
}

void relataEstacao(QSqlDatabase &db, const QString &estacao)
{
    tavro::db::Query q(db, kConexao);
    q.prepare(QStringLiteral(
        "SELECT pb.id_parametro_balanca, pb.balanca, pb.porta, pb.porta_impressora_1,\n"
        "       pbi.descricao_balanca, pbi.porta AS porta_item\n"
        "  FROM tavro_pcp.parametro_balanca pb\n"
        "  LEFT JOIN tavro_pcp.parametro_balanca_item pbi\n"
        "         ON pbi.id_parametro_balanca = pb.id_parametro_balanca AND pbi.padrao = 1\n"
        " WHERE pb.estacao = :estacao AND pb.codigo_empresa = pkg_tavro.get_empresa()\n"
        " ORDER BY pbi.id_parametro_balanca_item"));
    q.bind(QStringLiteral("estacao"), estacao);
    q.exec();
    imprime(QStringLiteral("Parâmetros da estação %1:").arg(estacao));
    if (!q.next()) {
        imprime(QStringLiteral("  (estação sem parâmetros)"));
        return;
    }
    imprime(QStringLiteral("  balança: %1  porta: %2  impressora: %3")
                .arg(q.asString(QStringLiteral("balanca")), q.asString(QStringLiteral("porta")),
                     q.asString(QStringLiteral("porta_impressora_1"))));
    imprime(QStringLiteral("  item padrão: %1  porta: %2")
                .arg(q.asString(QStringLiteral("descricao_balanca")), q.asString(QStringLiteral("porta_item"))));
}

void relatorio(QSqlDatabase &db)
{
    tavro::db::Query q(db, kConexao);
    q.prepare(QStringLiteral(
        "SELECT session_user AS usuario, pkg_tavro.get_empresa() AS empresa,\n"
        "       (SELECT upper(razao_social) FROM tavro_fis.empresa\n"
        "         WHERE codigo_empresa = pkg_tavro.get_empresa()) AS nome,\n"
        "       to_char(LOCALTIMESTAMP(0), 'DD/MM/YYYY HH24:MI:SS') AS agora,\n"
        "       (SELECT count(*) FROM tavro.tavro_session\n"
        "         WHERE name LIKE '*BDE*%' AND sessao = pg_backend_pid()) AS pendentes"));
    q.exec();
    q.next();
    imprime(QStringLiteral("Usuário: %1").arg(q.asString(QStringLiteral("usuario"))));
    imprime(QStringLiteral("Empresa: %1 - %2").arg(q.asInteger(QStringLiteral("empresa"))).arg(q.asString(QStringLiteral("nome"))));
    imprime(QStringLiteral("Data do servidor: %1").arg(q.asString(QStringLiteral("agora"))));
    imprime(QStringLiteral("Biblioteca: sessão entregue, %1")
                .arg(q.asInteger(QStringLiteral("pendentes")) == 0
                         ? QStringLiteral("parâmetros lidos pela biblioteca")
                         : QStringLiteral("parâmetros NÃO lidos pela biblioteca")));
    relataLinhas(db);
    // The workstation name under which the station's parameters are stored, by the library's
    // own rule (a console ClientName names no client).
    relataEstacao(db, tavro::NomeEstacao());
}


} // namespace

namespace {

std::atomic<bool> gTerminoPedido{false};

// A server that is down, starting, stopping or taking no writes may come back: worth waiting for.
// A wrong password, an unknown account or database, a refused membership will not: those end
// the program at once with their message.
bool valeEsperar(const QString &texto)
{
    static const QStringList kDefinitivos = {
        QStringLiteral("authentication"), QStringLiteral("does not exist"), QStringLiteral("pg_hba.conf"),
        QStringLiteral("permission denied"), QStringLiteral("não é membro"), QStringLiteral("arquivo de configurações"),
    };
    for (const QString &d : kDefinitivos)
        if (texto.contains(d, Qt::CaseInsensitive))
            return false;
    return tavro::db::connectionLostText(texto);
}

// The station's session, waiting for the database while it cannot be reached (a station started
// before its server, or while it restarts): the wait is said once, tried again with a back-off,
// and ends at SIGTERM (exit 0 by the caller) or at the time limit (the error is raised).
QSqlDatabase abreSessaoAguardando(int empresa, int tempoMaximo)
{
    const QDeadlineTimer prazo = tempoMaximo > 0 ? QDeadlineTimer(std::chrono::seconds(tempoMaximo))
                                                 : QDeadlineTimer(QDeadlineTimer::Forever);
    auto *anterior = std::signal(SIGTERM, [](int) { gTerminoPedido = true; });
    struct Restaura {
        decltype(anterior) sinal;
        ~Restaura() { std::signal(SIGTERM, sinal); }
    } restaura{anterior};
    std::chrono::milliseconds pausa(250);
    bool avisado = false;
    for (;;) {
        try {
            QSqlDatabase db = tavro::AbreSessaoHost(kConexao, empresa);
            if (avisado)
                imprime(QStringLiteral("Banco de dados de volta."));
            return db;
        } catch (const tavro::db::DatabaseError &e) {
            if (!valeEsperar(e.message()) || prazo.hasExpired() || gTerminoPedido)
                throw;
            if (!avisado)
                erro(QStringLiteral("Banco de dados inacessível - aguardando... (%1)").arg(e.message()));
            avisado = true;
        }
        const QDeadlineTimer fimPausa(pausa);
        while (!fimPausa.hasExpired() && !gTerminoPedido)
            QThread::msleep(50);
        pausa = std::min(pausa * 2, std::chrono::milliseconds(4000));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // the monitor's question needs no display, database or log
    if (PedeEstado(argc, argv))
        return ExecutaEstado(argc, argv);

    // Every line of the process goes to the station's log (file or journal) from the start, Qt's
    // own included; asking for the help or the version leaves no log behind.
    if (!PedeAjudaOuVersao(argc, argv)) {
        const tavro::logging::LogInstallation registro = tavro::logging::installStationLog(tavro::NomeEstacao());
        if (registro.target == tavro::logging::LogTarget::Stderr)
            erro(QStringLiteral("O registro da estação vai só para a saída de erro: %1").arg(registro.error));
        QStringList argumentos;
        for (int i = 1; i < argc; ++i)
            argumentos << QString::fromLocal8Bit(argv[i]);
        tavro::logging::logOwnLine(QtInfoMsg, "station.erp",
                                   QStringLiteral("tavro_erp %1 iniciado: %2")
                                       .arg(QStringLiteral(TAVRO_VERSAO), argumentos.join(QLatin1Char(' '))));
    }

    // the devices' traffic only when asked for (QT_LOGGING_RULES=station.*.debug=true)
    QLoggingCategory::setFilterRules(QStringLiteral("station.*.debug=false"));

    // the core alone shows no window, even on a desktop
    const bool soNucleo = PedeSemTela(argc, argv);
    const bool offscreen = semTela() || soNucleo;
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // nobody can answer a window offscreen: the station logs what it would show
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && !qEnvironmentVariableIsSet("TAVRO_SEM_OPERADOR"))
        qputenv("TAVRO_SEM_OPERADOR", "1");

    TAplicacaoErp app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVRO"));
    app.setApplicationVersion(QStringLiteral(TAVRO_VERSAO));
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Programa principal de teste da estação de produção automatizada."));
    opcoes.addHelpOption();
    opcoes.addVersionOption();
    const QCommandLineOption modal(QStringLiteral("modal"), QStringLiteral("Abre a tela de forma modal."));
    const QCommandLineOption report({QStringLiteral("report"), QStringLiteral("relatorio")},
                                    QStringLiteral("Só relata empresa, linhas e parâmetros da estação, sem tela."));
    const QCommandLineOption idioma(QStringLiteral("idioma"),
                                    QStringLiteral("Idioma: 1 português, 2 espanhol, 3 inglês."),
                                    QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption empresa(QStringLiteral("empresa"), QStringLiteral("Empresa da sessão."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption linha(QStringLiteral("linha"),
                                   QStringLiteral("Escolhe a linha de produção na tela (0: TODAS)."), QStringLiteral("ID"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data de produção na tela (padrão: a do servidor)."),
                                  QStringLiteral("DD/MM/AAAA"));
    const QCommandLineOption iniciar(QStringLiteral("iniciar"), QStringLiteral("Pressiona \"Iniciar\" na tela."));
    const QCommandLineOption caixas(QStringLiteral("caixas"),
                                    QStringLiteral("Para o ciclo depois de N caixas tratadas, imprime a grade e termina"
                                                   " (implica --iniciar)."),
                                    QStringLiteral("N"));
    const QCommandLineOption tempoMaximo(QStringLiteral("tempo-maximo"),
                                         QStringLiteral("Termina depois de S segundos, imprimindo a grade (0: sem limite)."),
                                         QStringLiteral("S"), QStringLiteral("0"));
    const QCommandLineOption painel(QStringLiteral("painel"),
                                    QStringLiteral("Abre o painel da linha escolhida (--linha, padrão TODAS) e do dia (--data)."));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Com --painel: salva o painel como imagem PNG e termina."), QStringLiteral("ARQUIVO"));
    const QCommandLineOption quiosque(QStringLiteral("quiosque"),
                                      QStringLiteral("Tela cheia para uma estação com operador: só fecha com a estação parada."));
    // answered by ExecutaEstado before anything else; listed here for --help
    const QCommandLineOption estado(QStringLiteral("estado"),
                                    QStringLiteral("Mostra o estado publicado pela estação em execução e termina (código 0 "
                                                   "executando, 1 parada ou falhou, 2 sem estado recente); com --estacao "
                                                   "NOME e --prazo S."));
    const QCommandLineOption nucleo(QStringLiteral("sem-tela"),
                                    QStringLiteral("Executa o ciclo da linha (--linha) sem tela, só com o núcleo da estação,"
                                                   " como o serviço de uma linha sem operador; reinicia o ciclo após um erro."));
    opcoes.addOptions(
        {modal, report, idioma, empresa, linha, data, iniciar, caixas, tempoMaximo, painel, png, quiosque, estado, nucleo});
    opcoes.process(app);

    TRoteiro::Opcoes roteiro;
    if (opcoes.isSet(linha)) {
        bool numero = false;
        roteiro.linha = opcoes.value(linha).toLongLong(&numero);
        if (!numero || roteiro.linha < 0) {
            erro(QStringLiteral("--linha: informe o número da linha (0: TODAS)."));
            return 1;
        }
    }
    if (opcoes.isSet(data)) {
        roteiro.data = QDate::fromString(opcoes.value(data), QStringLiteral("dd/MM/yyyy"));
        if (!roteiro.data.isValid()) {
            erro(QStringLiteral("--data: informe a data como DD/MM/AAAA."));
            return 1;
        }
    }
    // A number option that is not one is an error: taken as 0 it would change the run silently
    // (--caixas abc ran without end, --idioma 9 ran in Portuguese).
    const auto numero = [&opcoes](const QCommandLineOption &opcao, int minimo, int maximo, const QString &texto,
                                  int *valor) {
        bool ok = false;
        *valor = opcoes.value(opcao).toInt(&ok);
        if (ok && *valor >= minimo && *valor <= maximo)
            return true;
        erro(QStringLiteral("--%1: %2").arg(opcao.names().constFirst(), texto));
        return false;
    };
    int valorIdioma = 1;
    int valorEmpresa = 1;
    if (!numero(idioma, 1, 3, QStringLiteral("informe 1 (português), 2 (espanhol) ou 3 (inglês)."), &valorIdioma)
        || !numero(empresa, 1, std::numeric_limits<int>::max(), QStringLiteral("informe o número da empresa."),
                   &valorEmpresa)
        || (opcoes.isSet(caixas)
            && !numero(caixas, 0, std::numeric_limits<int>::max(), QStringLiteral("informe quantas caixas (0: sem limite)."),
                       &roteiro.caixas))
        || !numero(tempoMaximo, 0, std::numeric_limits<int>::max() / 1000,
                   QStringLiteral("informe os segundos (0: sem limite)."), &roteiro.tempoMaximo))
        return 1;
    tavro::logging::setLogLine(roteiro.linha > 0 ? roteiro.linha : -1);
    roteiro.iniciar = opcoes.isSet(iniciar) || roteiro.caixas > 0;
    roteiro.painel = opcoes.isSet(painel);
    roteiro.png = opcoes.value(png);
    roteiro.quiosque = opcoes.isSet(quiosque);
    if (!roteiro.png.isEmpty() && !roteiro.painel) {
        erro(QStringLiteral("--png: só com --painel."));
        return 1;
    }
    if (soNucleo && (roteiro.linha <= 0 || roteiro.painel || roteiro.quiosque || opcoes.isSet(modal))) {
        erro(QStringLiteral("--sem-tela: informe a linha com --linha ID (não TODAS); sem --painel, --quiosque ou --modal."));
        return 1;
    }
    const bool roteirizado = roteiro.linha >= 0 || roteiro.iniciar || roteiro.data.isValid() || roteiro.painel
        || roteiro.quiosque || soNucleo;

    const bool soRelatorio = opcoes.isSet(report) || (offscreen && !roteirizado);
    if (offscreen && !opcoes.isSet(report) && !soNucleo)
        erro(roteirizado ? QStringLiteral("Sem tela (DISPLAY/WAYLAND_DISPLAY): a estação roda sem janelas.")
                         : QStringLiteral("Sem tela (DISPLAY/WAYLAND_DISPLAY): executando sem janelas, no modo relatório."));

    // The ERP's session ends with the program; closed before Qt's drivers go away.
    struct Sessao {
        ~Sessao()
        {
            {
                QSqlDatabase db = QSqlDatabase::database(kConexao, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(kConexao);
        }
    } sessao;

    try {
        QSqlDatabase db = roteirizado && !soRelatorio
                              ? abreSessaoAguardando(valorEmpresa, roteiro.tempoMaximo)
                              : tavro::AbreSessaoHost(kConexao, valorEmpresa);
        gravaParametros(db, valorIdioma, valorEmpresa);
        if (soNucleo)
            return ExecutaSemTela(roteiro.linha, roteiro.caixas, roteiro.tempoMaximo);

        const QString caminho = QCoreApplication::applicationDirPath() + QStringLiteral("/libtavro_producao.so");
        void *biblioteca = dlopen(caminho.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!biblioteca) {
            erro(QStringLiteral("Não foi possível carregar %1: %2").arg(caminho, QString::fromLocal8Bit(dlerror())));
            return 1;
        }
        const auto dbSync = reinterpret_cast<FuncaoDBSync>(dlsym(biblioteca, "DBSync"));
        const auto tela = reinterpret_cast<FuncaoTela>(dlsym(biblioteca, "Ex_F_ProducaoAutomatizada"));
        const auto libExit = reinterpret_cast<FuncaoLibExit>(dlsym(biblioteca, "LibExit"));
        if (!dbSync || !tela || !libExit) {
            erro(QStringLiteral("%1 não exporta DBSync, Ex_F_ProducaoAutomatizada e LibExit.").arg(caminho));
            return 1;
        }

        dbSync(nullptr, kConexao.toUtf8().constData(), nullptr);
        int resultado = 0;
        if (soRelatorio) {
            relatorio(db);
        } else {
            TRoteiro execucao(db, roteiro);
            execucao.InstalaSinais();
            // the script runs once the screen is up (inside the modal loop for --modal)
            QTimer::singleShot(0, &app, [&execucao] { execucao.Executa(); });
            if (opcoes.isSet(modal)) {
                tela(nullptr, true);
                resultado = execucao.Codigo();
            } else {
                // the program ends when the screen is gone: a closed screen stays until its
                // reading thread has let go of it
                app.setQuitOnLastWindowClosed(false);
                tela(nullptr, false);
                for (QWidget *janela : QApplication::topLevelWidgets())
                    if (janela->objectName() == QLatin1String("F_ProducaoAutomatizada"))
                        QObject::connect(janela, &QObject::destroyed, &app,
                                         [&execucao] { QCoreApplication::exit(execucao.Codigo()); });
                resultado = app.exec();
            }
        }
        libExit();
        // The library stays mapped until the process ends: Qt may still refer to its code.
        return resultado;
    } catch (const std::exception &e) {
        if (gTerminoPedido)
            return 0; // stopped while waiting for the database: nothing was started
        erro(QString::fromUtf8(e.what()));
        if (!soRelatorio && !semOperador())
            QMessageBox::critical(nullptr, app.applicationName(), QString::fromUtf8(e.what()));
        return 1;
    }
}
