#pragma once

// What the serial line's end-to-end suites share: the demo plant (each suite changes it first),
// the station's own folders, a barcode reader and a scale (12.345 kg, a frame every 40 ms) on
// pseudo-terminals behind the station's port map as COM2 and COM3, and the check that no case
// left an unhandled error behind.

#include "peripherals/peripherals_support.h"
#include "production/estacao_teste.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tavro::test {

class SuiteSerial : public ::testing::Test {
protected:
    // The lines' weighing window, shortened for the runs.
    static constexpr int kJanelaMs = 700;

    // The demo plant with every line's window at kJanelaMs.
    static void CriaPlanta()
    {
        planta = new PlantaTeste();
        planta->db().exec(QStringLiteral("UPDATE tavro_pcp.linha_producao SET timeout_pesagem = ?"), {kJanelaMs});
    }
    // The station, reader and scale; `outrasPortas` are mapped beside them (a printer, say).
    static void LigaEquipamento(const std::vector<std::pair<QString, QString>> &outrasPortas = {})
    {
        estacao = new TemporaryStation();
        leitor = new Simulator(QStringLiteral(TAVRO_READER_SIM), {});
        balanca = new Simulator(QStringLiteral(TAVRO_SCALE_SIM),
                                {QStringLiteral("--weight"), QStringLiteral("12.345"), QStringLiteral("--interval"),
                                 QStringLiteral("40")});
        std::vector<std::pair<QString, QString>> portas = {
            {QStringLiteral("COM2"), leitor->announced(QStringLiteral("pty"))},
            {QStringLiteral("COM3"), balanca->announced(QStringLiteral("pty"))}};
        portas.insert(portas.end(), outrasPortas.begin(), outrasPortas.end());
        estacao->mapOnly(portas);
    }
    static void TearDownTestSuite()
    {
        delete leitor;
        delete balanca;
        delete estacao;
        delete planta;
        leitor = balanca = nullptr;
        estacao = nullptr;
        planta = nullptr;
    }
    void TearDown() override
    {
        EXPECT_TRUE(capturados.erros().isEmpty()) << capturados.erros().join(QLatin1Char('\n')).toStdString();
    }

    static TestDatabase &db() { return planta->db(); }
    // The reader sends `texto` as one code.
    static void Le(const QString &texto)
    {
        ASSERT_TRUE(leitor->command(QStringLiteral("code ") + texto).startsWith(QLatin1String("ok")));
    }

    inline static PlantaTeste *planta = nullptr;
    inline static TemporaryStation *estacao = nullptr;
    inline static Simulator *leitor = nullptr;
    inline static Simulator *balanca = nullptr;

    CapturaErros capturados;
};

} // namespace tavro::test
