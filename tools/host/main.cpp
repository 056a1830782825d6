// Stands in for the ERP that hosts the station: opens its own database session, leaves its
// connection parameters in the session table, loads the station library from its own folder,
// hands over the session (DBSync) and opens the automated production screen.
//
//   tavro_erp [--modal] [--idioma N] [--empresa N]   open the screen (non-modal by default)
//   tavro_erp --report                                report what the station will work with
//                                                     (company, lines, station parameters), no screen
//
// Without a display the program runs offscreen in report mode.

#include "db/query.h"
#include "host/configuracao_banco.h"
#include "host/evento_excecao.h"
#include "host/sessao.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QSysInfo>

#include <cstdio>
#include <dlfcn.h>
#include <exception>

namespace {

const QString kConexao = QStringLiteral("tavro_erp");

using FuncaoDBSync = void (*)(void *, const char *, void *);
using FuncaoTela = void (*)(void *, bool);
using FuncaoLibExit = void (*)();

void imprime(const QString &linha)
{
    std::printf("%s\n", qUtf8Printable(linha));
    std::fflush(stdout);
}

void erro(const QString &linha)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(linha));
}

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
            QMessageBox::critical(nullptr, applicationName(), textoExcecao(falha));
        }
        return false;
    }
};

bool semTela()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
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
        " ORDER BY lp.descricao"));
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
    // The workstation name under which the station's parameters are stored.
    QString estacao = qEnvironmentVariable("ClientName").trimmed();
    if (estacao.size() < 4)
        estacao = QSysInfo::machineHostName().left(15);
    relataEstacao(db, estacao.toUpper());
}

} // namespace

int main(int argc, char **argv)
{
    const bool offscreen = semTela();
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TAplicacaoErp app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVRO"));
    QCommandLineParser opcoes;
    opcoes.setApplicationDescription(QStringLiteral("Programa principal de teste da estação de produção automatizada."));
    opcoes.addHelpOption();
    const QCommandLineOption modal(QStringLiteral("modal"), QStringLiteral("Abre a tela de forma modal."));
    const QCommandLineOption report({QStringLiteral("report"), QStringLiteral("relatorio")},
                                    QStringLiteral("Só relata empresa, linhas e parâmetros da estação, sem tela."));
    const QCommandLineOption idioma(QStringLiteral("idioma"),
                                    QStringLiteral("Idioma: 1 português, 2 espanhol, 3 inglês."),
                                    QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption empresa(QStringLiteral("empresa"), QStringLiteral("Empresa da sessão."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    opcoes.addOptions({modal, report, idioma, empresa});
    opcoes.process(app);
    const bool soRelatorio = opcoes.isSet(report) || offscreen;
    if (offscreen && !opcoes.isSet(report))
        erro(QStringLiteral("Sem tela (DISPLAY/WAYLAND_DISPLAY): executando sem janelas, no modo relatório."));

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
        QSqlDatabase db = tavro::AbreSessaoHost(kConexao, opcoes.value(empresa).toInt());
        gravaParametros(db, opcoes.value(idioma).toInt(), opcoes.value(empresa).toInt());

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
            tela(nullptr, opcoes.isSet(modal));
            if (!opcoes.isSet(modal))
                resultado = app.exec();
        }
        libExit();
        // The library stays mapped until the process ends: Qt may still refer to its code.
        return resultado;
    } catch (const std::exception &e) {
        erro(QString::fromUtf8(e.what()));
        if (!soRelatorio)
            QMessageBox::critical(nullptr, app.applicationName(), QString::fromUtf8(e.what()));
        return 1;
    }
}
