// The serial station end to end with the station's own item chain: the screen offscreen on the
// demo plant, a simulated reader and scale, and boxes of the demo's products that the checks
// refuse with their codes (one log row each) or accept into their order and batch.

#include "db/query.h"
#include "production/estacao_teste.h"
#include "suite_serial.h"
#include "rules/codigos_erro.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::test;

namespace {

// A reader code: the product's code (9), pre-label id (10), "R", "1", pieces (3), "%".
QString codigo(int produto, qint64 preEtiqueta, int pecas = 12)
{
    return QStringLiteral("%1%2R1%3%").arg(produto, 9, 10, QLatin1Char('0')).arg(preEtiqueta, 10, 10, QLatin1Char('0'))
        .arg(pecas, 3, 10, QLatin1Char('0'));
}

class EstacaoCadeia : public SuiteSerial {
protected:
    static void SetUpTestSuite()
    {
        CriaPlanta();
        LigaEquipamento();
    }
    void TearDown() override
    {
        SuiteSerial::TearDown();
        EXPECT_TRUE(advertencias.warnings.empty()) << advertencias.texts().join(QLatin1Char('\n')).toStdString();
    }

    WarningCapture advertencias;
};

TEST_F(EstacaoCadeia, RefusedBoxesLeaveTheirCodesInTheLogAndAcceptedOnesTheirBatch)
{
    TelaTeste tela;
    // the checks alone: recording and labels have a run of their own (test_estacao_gravacao)
    tela->DefineCadeiaItem(CadeiaItemPadrao());
    ASSERT_TRUE(tela.EscolheLinha(4));
    ASSERT_TRUE(tela.Inicia());

    const struct {
        const char *caso;
        QString lido;
        QString mensagem; // empty: accepted, no row yet
        qint64 linha;
        qint64 ordem;
    } casos[] = {
        {"standard weight outside its variation", codigo(1002, 400002), ERROR_0015, 4, 104},
        {"accepted into line 4's export batch", codigo(1003, 400006), QString(), 4, 104},
        {"first box of a sampled batch", codigo(1003, 1400001), ERROR_0020, 14, 141},
        {"the same box again, not collected", codigo(1003, 1400001), ERROR_0018, 14, 0},
        {"more pieces than the raw material left", codigo(1005, 1600001), ERROR_0017, 16, 161},
        {"another order of the line started first", codigo(1001, 1500001),
         ErroOrdemIncompleta(QStringLiteral("143"), 40), 15, 142},
        {"the product's item is concluded", codigo(1002, 1100003), ERROR_0006, 11, 0},
        {"31 pieces", codigo(1001, 400004, 31), ERROR_0012, 4, 104},
        {"accepted on line 11's first order", codigo(1004, 1100002), QString(), 11, 112},
    };
    int recusas = 0;
    const qint64 inicio = UltimoIdLog(db());
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 antes = UltimoIdLog(db());
        Le(c.lido);
        if (c.mensagem.isEmpty()) {
            // accepted: the chain ends and the station waits for the next box, with no row
            ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("Lendo Peso..."); }));
            ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
            EXPECT_EQ(LinhasLog(db(), antes).size(), 0);
            continue;
        }
        ++recusas;
        const QList<LinhaLog> linhas = EsperaLinhasLog(db(), antes, 1);
        ASSERT_EQ(linhas.size(), 1);
        const LinhaLog &l = linhas.first();
        EXPECT_EQ(l.mensagem_erro.toString(), c.mensagem);
        EXPECT_EQ(l.string_plc.toString(), c.lido + QStringLiteral("12345g"));
        EXPECT_EQ(l.id_linha_producao.toLongLong(), c.linha);
        EXPECT_EQ(l.id_pre_etiqueta.toLongLong(), c.lido.mid(9, 10).toLongLong());
        EXPECT_TRUE(l.id_lote_entrada.isNull());
        if (c.ordem) {
            EXPECT_EQ(l.id_tabela_pcp.toLongLong(), c.ordem);
            EXPECT_FALSE(l.data_producao.isNull());
        } else {
            EXPECT_TRUE(l.id_tabela_pcp.isNull());
        }
        ASSERT_TRUE(waitUntil([&] { return tela.status() == QStringLiteral("ERP Disponível - Aguardando..."); }));
    }
    EXPECT_TRUE(tela.Para());
    EXPECT_EQ(LinhasLog(db(), inicio).size(), recusas) << "one row per refused box, none for accepted ones";

    // The accepted plastic-packed box was weighed into its batch: net 12.345 - 1.3 kg.
    EXPECT_EQ(db().value(QStringLiteral("SELECT concat_ws('|', peso_liquido, tara, pecas, id_tabela_pcp,"
                                        " id_lote_separacao IS NOT NULL) FROM tavro_pcp.pre_etiqueta"
                                        " WHERE id_pre_etiqueta = 400006"))
                  .toString(),
              QStringLiteral("11.045|1.300|12|104|t"));
    // The sample box is set apart.
    EXPECT_EQ(db().value(QStringLiteral("SELECT amostra FROM tavro_pcp.pre_etiqueta WHERE id_pre_etiqueta = 1400001"))
                  .toString(),
              QStringLiteral("S"));
    // No reservation outlives its box (other suites' databases share the cluster's lock table).
    EXPECT_EQ(db().value(QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database"
                                         " WHERE l.locktype = 'advisory' AND d.datname = current_database()")).toInt(), 0);
}

} // namespace
