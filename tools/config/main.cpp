// tavro_config: the station's settings file for scripts, read by the station's own reader.
//
//   tavro_config valor SECAO/CHAVE    prints the value (an empty line when it is not set)
//   tavro_config verificador-senha    prints the SCRAM-SHA-256 verifier of [database] password
//   tavro_config --version
//
// The file is TAVRO_SETTINGS, else ~/.config/tavro/producao.conf. The password itself is never
// printed: the loader stores the verifier, so the password reaches neither the server's
// statements nor its log. Exit codes: 0 done, 1 usage, 2 unreadable or unsafe file, 3 no password.

#include "host/configuracao_banco.h"
#include "versao.h"

#include <libpq-fe.h>

#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace {

int uso()
{
    std::fputs("usage: tavro_config valor SECAO/CHAVE | verificador-senha | --version\n", stderr);
    return 1;
}

int verificador()
{
    const tavro::ConfiguracaoBanco c = tavro::ConfiguracaoBanco::carrega();
    if (c.password.isEmpty()) {
        std::fprintf(stderr, "tavro_config: no password= in the [database] section of %s\n",
                     qPrintable(c.arquivo));
        return 3;
    }
    // libpq wants a connection object only to report errors; this one never connects.
    PGconn *conexao = PQconnectStart("tavro_sem_conexao=1");
    if (!conexao) {
        std::fputs("tavro_config: out of memory\n", stderr);
        return 2;
    }
    const QByteArray senha = c.password.toUtf8();
    char *verificador = PQencryptPasswordConn(conexao, senha.constData(), "", "scram-sha-256");
    if (!verificador) {
        std::fprintf(stderr, "tavro_config: %s", PQerrorMessage(conexao));
        PQfinish(conexao);
        return 2;
    }
    std::printf("%s\n", verificador);
    PQfreemem(verificador);
    PQfinish(conexao);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc == 3 && qstrcmp(argv[1], "valor") == 0) {
            const QString chave = QString::fromUtf8(argv[2]).toLower();
            if (chave == QLatin1String("database/password")) {
                std::fputs("tavro_config: the password is never printed (see verificador-senha)\n", stderr);
                return 1;
            }
            const QString arquivo = tavro::CaminhoConfiguracao();
            const QString valor = QFileInfo::exists(arquivo)
                ? tavro::LeArquivoConfiguracao(arquivo).value(chave)
                : QString();
            std::printf("%s\n", valor.toUtf8().constData());
            return 0;
        }
        if (argc == 2 && qstrcmp(argv[1], "--version") == 0) {
            std::printf("tavro_config %s\n", TAVRO_VERSAO);
            return 0;
        }
        if (argc == 2 && qstrcmp(argv[1], "verificador-senha") == 0)
            return verificador();
        return uso();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tavro_config: %s\n", e.what());
        return 2;
    }
}
