// Stands in for the ERP that hosts the station: connects through the station's data module and
// reports what the station will work with (company, production lines, station parameters).

#include "db/query.h"
#include "db/u_tavro.h"
#include "host/datamodule_library.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

void relataLinhas()
{
    // The lines this account may run: active, automated, of a permitted company, assigned to it.
    tavro::db::Query q;
    q.prepare(QStringLiteral(
        "SELECT lp.id_linha_producao, lp.descricao, lp.fornecedor_esteira_automat, lp.codigo_empresa\n"
        "  FROM tavro_pcp.linha_producao lp\n"
        "  JOIN tavro_pcp.usuario_linha_producao u ON u.id_linha_producao = lp.id_linha_producao\n"
        " WHERE lp.ativa = 1 AND lp.utiliza_esteira_automatizada = 1\n"
        "   AND lp.codigo_empresa IN (SELECT codigo_empresa FROM tavro.empresas_permitidas)\n"
        "   AND u.usuario = trim(session_user)\n"
        " ORDER BY lp.descricao"));
    q.exec();
    print(QStringLiteral("Linhas de produção:"));
    int linhas = 0;
    while (q.next()) {
        ++linhas;
        const QString equipamento = q.asString(QStringLiteral("fornecedor_esteira_automat"));
        print(QStringLiteral("  %1  %2  [%3]  empresa %4")
                  .arg(q.asInteger(QStringLiteral("id_linha_producao")), 4)
                  .arg(q.asString(QStringLiteral("descricao")),
                       equipamento.isEmpty() ? QStringLiteral("balança e leitor seriais") : equipamento)
                  .arg(q.asInteger(QStringLiteral("codigo_empresa"))));
    }
    if (linhas == 0)
        print(QStringLiteral("  (nenhuma linha liberada para %1)").arg(tavro::UsuarioAtual()));
}

void relataEstacao(const QString &estacao)
{
    tavro::db::Query q;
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
    print(QStringLiteral("Parâmetros da estação %1:").arg(estacao));
    if (!q.next()) {
        print(QStringLiteral("  (estação sem parâmetros)"));
        return;
    }
    print(QStringLiteral("  balança: %1  porta: %2  impressora: %3")
              .arg(q.asString(QStringLiteral("balanca")), q.asString(QStringLiteral("porta")),
                   q.asString(QStringLiteral("porta_impressora_1"))));
    print(QStringLiteral("  item padrão: %1  porta: %2")
              .arg(q.asString(QStringLiteral("descricao_balanca")), q.asString(QStringLiteral("porta_item"))));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        tavro::TDataModule_Library dataModule;
        dataModule.Database1();
        const int empresa = tavro::EmpresaAtual().toInt();
        print(QStringLiteral("Usuário: %1").arg(tavro::UsuarioAtual()));
        print(QStringLiteral("Empresa: %1 - %2").arg(empresa).arg(tavro::NomeEmpresa(empresa)));
        print(QStringLiteral("Data do servidor: %1")
                  .arg(tavro::DataServidor().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
        relataLinhas();
        relataEstacao(tavro::NomeEstacao());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
