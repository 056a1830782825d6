/*
 * Runs a line's production cycle from start to end and returns the exit code. The library is
 * synced with the database, then the station's controller reports through signals to handlers that
 * share the locals here. The box count, a termination signal and the time limit all stop the run
 * through encerra, which stores the code and asks the station to end; the event loop is left from
 * the Encerrada handler.
 */
#include "sem_tela.h"

#include "comum.h"
#include "db/u_tavro.h"
#include "host/biblioteca_producao.h"
#include "production/estacao_sem_tela.h"

#include <QCoreApplication>
#include <QTimer>

namespace tavro::erp {

int ExecutaSemTela(qint64 linha, int caixas, int tempoMaximo)
{
    // the station's own copy of the library, linked in: no screen entry point is needed
    tavro::BibliotecaProducao().DBSync(kConexao.toUtf8().constData());

    int codigo = 0;
    {
        TEstacaoSemTela estacao(linha, tavro::NomeEstacao());
        TControladorEstacao &controlador = estacao.Controlador();
        bool iniciada = false;
        int contadas = 0;
        const auto encerra = [&](int c) {
            codigo = c;
            estacao.Encerra();
        };
        QObject::connect(&controlador, &TControladorEstacao::EstadoMudou, &estacao,
                         [&](TControladorEstacao::Estado estado) {
                             // Executando can be entered more than once in a run, so iniciada
                             // keeps the message to the first time.
                             if (estado == TControladorEstacao::Estado::Executando && !iniciada) {
                                 iniciada = true;
                                 imprime(QStringLiteral("Estação iniciada%1.")
                                             .arg(caixas > 0 ? QStringLiteral(": parando depois de %1 caixas").arg(caixas)
                                                             : QString()));
                             }
                         });
        QObject::connect(&controlador, &TControladorEstacao::CaixaTratada, &estacao,
                         [&](const TCaixaTratada &, const std::optional<TLimitesPeso> &, int total) {
                             ImprimeCaixasTratadas(&contadas, total);
                             if (caixas > 0 && contadas >= caixas)
                                 encerra(0);
                         });
        QObject::connect(&estacao, &TEstacaoSemTela::Encerrada, &estacao, [&](int c) {
            // Zero keeps the code encerra stored, such as 3 after the time limit; an error from
            // the station replaces it.
            if (c != 0)
                codigo = c;
            QCoreApplication::exit(codigo);
        });
        // Passes the current codigo, so a signal during a stop already under way keeps its code.
        InstalaSinaisTermino([&] { encerra(codigo); });
        if (tempoMaximo > 0)
            QTimer::singleShot(tempoMaximo * 1000, &estacao, [&] {
                erro(QStringLiteral("Tempo máximo de %1 s atingido.").arg(tempoMaximo));
                encerra(3);
            });
        estacao.Inicia();
        QCoreApplication::exec();
    }
    // The inner block has ended, so the station is destroyed before the library shuts down.
    tavro::BibliotecaProducao().LibExit();
    return codigo;
}

} // namespace tavro::erp
