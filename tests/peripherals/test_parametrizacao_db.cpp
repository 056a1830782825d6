// Loading the station's peripheral parameters, and the scale-port search that stores its
// finding, against the demo plant (station DEMO01, company 1).

#include "db/database_error.h"
#include "host/datamodule_library.h"
#include "peripherals/advertencia.h"
#include "peripherals/parametrizacao_periferico.h"
#include "peripherals/portas.h"
#include "peripherals_support.h"

#include <gtest/gtest.h>

#include <QSerialPort>

using namespace tavro;
using tavro::test::PtyPair;
using tavro::test::Simulator;
using tavro::test::TemporaryStation;
using tavro::test::TestDatabase;
using tavro::test::WarningCapture;

namespace {

// Station names are matched with their case: UnknownStationCompanyOrItem passes "demo01" and gets
// nothing back.
const QString kDemo = QStringLiteral("DEMO01");

// The database and the data module are built once per suite and shared by its cases through the
// static pointers, so a case that changes a stored row has to put it back. DeteccaoBalanca
// inherits the suite functions, which run again for it and assign both pointers anew.
class Parametrizacao : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new TestDatabase();
        // Stations of the cases, all in company 1:
        //   900 without items; 901 whose only item is not the default; 902 with two default items;
        //   903 with an item on TCP port 40000 and a lower-case "s".
        db->exec(QStringLiteral(
            "INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca, porta,"
            " caracter_estab, paridade, controle_fluxo, bits_parada, porta_leitor, paridade_leitor, bits_segundos,"
            " utiliza_estabilizacao_balanca, utiliza_estabilizacao_balancao, variacao_verificacao_peso,"
            " equip_clas_bits_parada, equip_clas_inicio_toucinho, terminal_sem_porta_serial, usa_spool_impressao_etiqueta,"
            " porta_impressora_1)"
            " VALUES (900, 1, 'SEM_ITENS', 'modelo x', '/dev/ttyUSB0', 'AB', 'ímpar', 'hardware', 1.5, 'com4', NULL, 4800,"
            "         NULL, 0, 2.6, 1.5, 70000, 1, 1, 'tcp://Impressora:9100'),"
            "        (901, 1, 'SEM_PADRAO', NULL, 'COM1', NULL, 'IMPAR', 'xon', 2, NULL, 'PAR', NULL,"
            "         1, 1, NULL, NULL, NULL, 0, 0, NULL),"
            "        (902, 1, 'DOIS_PADROES', NULL, 'COM1', 'S', 'Nenhum', 'Nenhum', 1, NULL, NULL, 9600,"
            "         1, 1, NULL, NULL, NULL, 0, 0, NULL),"
            "        (903, 1, 'BALANCA_IP', NULL, NULL, 'S', 'Nenhum', 'software', 1, NULL, NULL, 9600,"
            "         1, 1, NULL, NULL, NULL, 0, 0, NULL)"));
        // Item 9022 is inserted ahead of 9021, so getting 9021 in FirstOfTwoDefaultItems shows
        // that the choice does not follow the order of insertion. The nulls in these rows let a
        // case tell a value taken from the item from one that falls back to the station row.
        db->exec(QStringLiteral(
            "INSERT INTO tavro_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca,"
            " padrao, comunicacao, ip, ip_porta, porta, tamanho_buffer, bits_segundos, caracter_estab, protocolo_captura_peso)"
            " VALUES (9011, 901, 1, 0, 'S', NULL, NULL, 'COM8', NULL, NULL, NULL, NULL),"
            "        (9022, 902, 2, 1, 'S', NULL, NULL, 'COM6', 12, 19200, NULL, 2),"
            "        (9021, 902, 1, 1, 'S', NULL, NULL, 'COM5', NULL, NULL, NULL, NULL),"
            "        (9031, 903, NULL, 1, 's', '10.1.1.9', 40000, NULL, NULL, NULL, 'XY', 70000)"));
        dm = new TDataModule_Library();
        dm->Database1();
    }
    static void TearDownTestSuite()
    {
        // Deleted in the reverse order of creation, so the data module never outlives the test
        // database.
        delete dm;
        delete db;
    }

    static TestDatabase *db;
    static TDataModule_Library *dm;
};

TestDatabase *Parametrizacao::db = nullptr;
TDataModule_Library *Parametrizacao::dm = nullptr;

TEST_F(Parametrizacao, DemoStationDefaultItem)
{
    // Item 0 stands for "no item named": the loader then looks for the station's default item,
    // which is item 1 here.
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 0);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.id_parametro_balanca_item, 1.0);
    EXPECT_EQ(r.id_parametro_balanca, 1.0);
    EXPECT_EQ(r.Balanca, QStringLiteral("TOLEDO PRIX 3"));
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("COM3"));
    EXPECT_EQ(r.TempoEspera, 20);
    EXPECT_EQ(r.CaracterEstab, QStringLiteral("S"));
    EXPECT_EQ(r.CaracterOsc, QStringLiteral("Z"));
    EXPECT_EQ(r.TamanhoString, 6);
    EXPECT_EQ(r.NumeroDecimais, 3);
    // Start and end are held as character codes, not as text: 2 is the STX control character and
    // 13 the carriage return.
    EXPECT_EQ(r.CaracterInicio, 2);
    EXPECT_EQ(r.CaracterFim, 13);
    EXPECT_EQ(r.PosicoesInicioPeso, 2);
    EXPECT_EQ(r.PosicoesInicioEstab, 1);
    EXPECT_EQ(r.QuantidadeVerificacaoPeso, 3);
    EXPECT_EQ(r.BitsSegundos, 9600);
    EXPECT_EQ(r.BitsDados, 8);
    EXPECT_EQ(r.BitsParada, 1.0);
    EXPECT_EQ(r.Paridade, ppNenhum);
    EXPECT_EQ(r.ControleFluxo, cfNenhum);
    EXPECT_EQ(r.PortaComunicacaoLeitor, QStringLiteral("COM2"));
    // QString() compares equal to a null and to an empty string alike, so this does not tell the
    // two apart.
    EXPECT_EQ(r.StringInicioLeitor, QString());
    EXPECT_EQ(r.StringFimLeitor, QStringLiteral("\r"));
    EXPECT_EQ(r.TipoLeitor, QStringLiteral("SERIAL"));
    EXPECT_EQ(r.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.portaImpressora1, QStringLiteral("LPT1"));
    // This holds only while the search flag of item 1 is 0 in the table. DeteccaoBalanca sets it
    // to 1 for its own cases, and its TearDown sets it back.
    EXPECT_EQ(r.detectar_porta_serial, 0);
}

// An item named by its number is taken whatever its default flag says, as item 9011 with padrao 0
// shows further down. Its own values win over those of the station, and a null one leaves the
// station's value in place.
TEST_F(Parametrizacao, ExplicitItemOverridesTheStation)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 2);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.id_parametro_balanca_item, 2.0);
    EXPECT_EQ(r.Balanca, QStringLiteral("BALANCA IP"));
    EXPECT_EQ(r.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(r.balancaIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r.balancaIpPorta, 9200);
    EXPECT_EQ(r.TamanhoBuffer, 7);
    EXPECT_EQ(r.CaracterInicio, 2);
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("COM3")); // item's port is null: the station's
}

// A station with no items at all still counts as parametrised and lives on its own row, with item
// id 0. That differs from station 901, which has an item but no default one and is refused.
TEST_F(Parametrizacao, StationWithoutItemsIsParametrisedWithItsOwnValues)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, QStringLiteral("SEM_ITENS"), 0);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_EQ(r.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(r.TamanhoBuffer, 0);
    EXPECT_EQ(r.id_parametro_balanca_item, 0.0);
    EXPECT_EQ(r.id_parametro_balanca, 900.0);
    // The stored model is "modelo x": the text is upper-cased on loading, as is "com4" for the
    // reader's port below.
    EXPECT_EQ(r.Balanca, QStringLiteral("MODELO X"));
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("/dev/ttyUSB0")); // a device path keeps its case
    EXPECT_EQ(r.PortaComunicacaoLeitor, QStringLiteral("COM4"));
    // The column holds "AB"; the first character alone is kept.
    EXPECT_EQ(r.CaracterEstab, QStringLiteral("A"));
    EXPECT_EQ(r.Paridade, ppImpar);
    EXPECT_EQ(r.ControleFluxo, cfHardware);
    EXPECT_EQ(r.ParidadeLeitor, ppEspaco); // null
    // Text that is missing or not recognised falls back differently in the two mappings: flow
    // control becomes cfNenhum, while the parity above becomes ppEspaco.
    EXPECT_EQ(r.ControleFluxoLeitor, cfNenhum);
    EXPECT_EQ(r.BitsParada, 1.5);
    EXPECT_EQ(r.BitsSegundos, 4800);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 0);  // null column: 0, not the initial 1
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 0);
    EXPECT_EQ(r.VariacaoVerificacaoPeso, 3.0);   // read as a whole number
    // 1.5 is stored and 2 comes back, since this column is also rounded to a whole number.
    // BitsParada above has the same 1.5 in its column and keeps the fraction.
    EXPECT_EQ(r.EquipClasBitsParada, 2.0);
    // The field has 16 bits and keeps the low part of the stored number: 70000 - 65536 = 4464.
    EXPECT_EQ(r.PosicaoInicialToucinho, static_cast<qint16>(70000 - 65536));
    EXPECT_EQ(r.TerminalSemPortaSerial, 1);
    EXPECT_TRUE(r.UsaSpoolImpressaoEtiqueta);
    EXPECT_EQ(r.portaImpressora1, QStringLiteral("tcp://Impressora:9100"));
    // The communication type comes from the item, so without one it stays empty, which is neither
    // "S" nor "I".
    EXPECT_EQ(r.balancaComunicacao, QString());
}

TEST_F(Parametrizacao, NoDefaultItemMeansNotParametrised)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, QStringLiteral("SEM_PADRAO"), 0);
    EXPECT_FALSE(r.Parametrizado);
    // Row 901 stores 1 in both flags and the initial record has 1 too, so these two lines cannot
    // tell them apart. The empty port below does: the row has COM1, and it was not copied.
    EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(r.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_TRUE(r.PortaComunicacao.isEmpty());

    // Naming the item gets past the missing default. COM8 is the item's own port and wins over the
    // station's COM1, while parity, flow control and stop bits come from the station row.
    const TParametrizacaoPeriferico item = CarregaParametrizacaoPeriferico(1, QStringLiteral("SEM_PADRAO"), 9011);
    ASSERT_TRUE(item.Parametrizado);
    EXPECT_EQ(item.PortaComunicacao, QStringLiteral("COM8"));
    EXPECT_EQ(item.Paridade, ppEspaco);     // "IMPAR" without its accent
    EXPECT_EQ(item.ControleFluxo, cfNenhum); // "xon"
    EXPECT_EQ(item.ParidadeLeitor, ppPar);
    EXPECT_EQ(item.BitsParada, 2.0);
}

TEST_F(Parametrizacao, FirstOfTwoDefaultItems)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, QStringLiteral("DOIS_PADROES"), 0);
    ASSERT_TRUE(r.Parametrizado);
    // 9021 has both the lower item id and the lower id_balanca, so ordering by either one gives
    // this result.
    EXPECT_EQ(r.id_parametro_balanca_item, 9021.0);
    EXPECT_EQ(r.PortaComunicacao, QStringLiteral("COM5"));

    const TParametrizacaoPeriferico other = CarregaParametrizacaoPeriferico(1, QStringLiteral("DOIS_PADROES"), 9022);
    EXPECT_EQ(other.PortaComunicacao, QStringLiteral("COM6"));
    EXPECT_EQ(other.TamanhoBuffer, 12);
    // The station row says 9600; the item's 19200 takes its place.
    EXPECT_EQ(other.BitsSegundos, 19200);
    EXPECT_EQ(other.protocoloCapturaPeso, 2);
    EXPECT_EQ(other.protocoloBalancaPrix, 2); // the same column
    // Station 902 has no model of its own, so the name comes from the scale the item points to,
    // id_balanca 2.
    EXPECT_EQ(other.Balanca, QStringLiteral("BALANCA IP"));
}

TEST_F(Parametrizacao, ValuesThatDoNotFitOrStayAsStored)
{
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, QStringLiteral("BALANCA_IP"), 0);
    ASSERT_TRUE(r.Parametrizado);
    EXPECT_NE(r.balancaIpPorta, 40000);
    // A TCP port above 32767 does not fit the signed 16-bit field: 40000 - 65536 = -25536. The
    // protocol number below wraps the same way, from 70000 to 4464.
    EXPECT_EQ(r.balancaIpPorta, static_cast<qint16>(40000 - 65536));
    EXPECT_EQ(r.protocoloCapturaPeso, static_cast<qint16>(70000 - 65536));
    EXPECT_EQ(r.balancaComunicacao, QStringLiteral("s")); // neither serial nor TCP for the set-up
    EXPECT_EQ(r.CaracterEstab, QStringLiteral("X"));
    EXPECT_EQ(r.ControleFluxo, cfSoftware);
    EXPECT_EQ(r.Balanca, QString()); // no model, no station model
}

// Each tuple misses in one respect: an unknown station, another company, an unknown item, and a
// station name in the wrong case. None of them throws; the caller gets the initial record, with
// Parametrizado false and the stability flag at 1.
TEST_F(Parametrizacao, UnknownStationCompanyOrItem)
{
    for (const auto &[empresa, estacao, item] :
         {std::tuple {1, QStringLiteral("NAO_EXISTE"), 0}, std::tuple {2, kDemo, 0}, std::tuple {1, kDemo, 9999},
          std::tuple {1, QStringLiteral("demo01"), 0}}) {
        const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(empresa, estacao, item);
        EXPECT_FALSE(r.Parametrizado) << qPrintable(estacao) << " " << empresa << " " << item;
        EXPECT_EQ(r.UtilizaEstabilizacaoBalanca, 1);
    }
}

// Pasted into the statement, this text would close the quote and add a condition that is always
// true, so some station would load. Handed over as a value, it is just a name that no station has.
TEST_F(Parametrizacao, StationNameIsAValueNotSql)
{
    const TParametrizacaoPeriferico r =
        CarregaParametrizacaoPeriferico(1, QStringLiteral("x' OR '1'='1"), 0);
    EXPECT_FALSE(r.Parametrizado);
}

// The scale-port search stores what it finds through the host procedure; a trigger counts
// the stores.
class DeteccaoBalanca : public Parametrizacao {
protected:
    void SetUp() override
    {
        db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.portas_gravadas (porta text)"));
        // SECURITY DEFINER makes the insert run with the rights of the function's owner, so the
        // role that updates the item needs no rights of its own on the counting table.
        db->exec(QStringLiteral(
            "CREATE OR REPLACE FUNCTION public.conta_porta_gravada() RETURNS trigger LANGUAGE plpgsql"
            " SECURITY DEFINER AS $$ BEGIN INSERT INTO public.portas_gravadas VALUES (NEW.porta); RETURN NEW; END $$"));
        // CREATE TRIGGER fails if the trigger is already there, as it would be after a run that
        // stopped before TearDown.
        db->exec(QStringLiteral("DROP TRIGGER IF EXISTS conta_porta_gravada ON tavro_pcp.parametro_balanca_item"));
        // A trigger on UPDATE OF porta fires whenever the statement sets that column, even to the
        // value it already has. Storing COM3 over COM3 would therefore be counted as well.
        db->exec(QStringLiteral("CREATE TRIGGER conta_porta_gravada AFTER UPDATE OF porta ON tavro_pcp.parametro_balanca_item"
                                " FOR EACH ROW EXECUTE FUNCTION public.conta_porta_gravada()"));
        db->exec(QStringLiteral("TRUNCATE public.portas_gravadas"));
        db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET detectar_porta_serial = 1 WHERE id_parametro_balanca_item = 1"));
        // Emptied once more after the set-up's own update, so a case starts counting from zero.
        db->exec(QStringLiteral("TRUNCATE public.portas_gravadas"));
    }
    void TearDown() override
    {
        // The trigger goes before the port is reset, so this update is not counted. The row has to
        // return to COM3 and flag 0 because the later cases of the suite load the same item.
        db->exec(QStringLiteral("DROP TRIGGER IF EXISTS conta_porta_gravada ON tavro_pcp.parametro_balanca_item"));
        db->exec(QStringLiteral("UPDATE tavro_pcp.parametro_balanca_item SET porta = 'COM3', detectar_porta_serial = 0"
                                " WHERE id_parametro_balanca_item = 1"));
    }
    static QStringList gravadas() { return db->column(QStringLiteral("SELECT porta FROM public.portas_gravadas")); }
    static QString portaDoItem()
    {
        return db->value(QStringLiteral("SELECT porta FROM tavro_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 1")).toString();
    }
    static QStringList scaleArgs()
    {
        return {QStringLiteral("--interval"), QStringLiteral("10"), QStringLiteral("--weight"), QStringLiteral("1.5")};
    }

    // These two are created anew for each case, before SetUp, and destroyed after TearDown, so
    // neither port maps nor captured warnings carry over to the next case.
    TemporaryStation station;
    WarningCapture captured;
};

TEST_F(DeteccaoBalanca, FindsTheScaleOnAnotherPortAndStoresItOnce)
{
    // A pseudo-terminal that opens normally but sends nothing: being able to open a port is not
    // enough for the search to settle on it.
    PtyPair silent;
    Simulator scale(QStringLiteral(TAVRO_SCALE_SIM), scaleArgs());
    station.mapOnly({{QStringLiteral("COM3"), silent.slavePath()}, {QStringLiteral("COM5"), scale.announced(QStringLiteral("pty"))}});

    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 0);
    // With the flag at 0 the search would do nothing, as OnlyWhenAskedFor shows, and the checks
    // below would fail for a misleading reason.
    ASSERT_EQ(r.detectar_porta_serial, 1);
    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, r));
    DetectaPortaBalanca(r, &port);

    EXPECT_EQ(NomePorta(port), QStringLiteral("COM5"));
    EXPECT_TRUE(port.isOpen());
    // The list has one entry per store, so this checks the port and also that it was stored a
    // single time.
    EXPECT_EQ(gravadas(), QStringList {QStringLiteral("COM5")});
    EXPECT_EQ(portaDoItem(), QStringLiteral("COM5"));
    EXPECT_TRUE(captured.warnings.empty());

    // the next load opens the stored port straight away
    EXPECT_EQ(CarregaParametrizacaoPeriferico(1, kDemo, 0).PortaComunicacao, QStringLiteral("COM5"));
}

TEST_F(DeteccaoBalanca, ScaleOnTheConfiguredPortStoresNothing)
{
    PtyPair silent;
    Simulator scale(QStringLiteral(TAVRO_SCALE_SIM), scaleArgs());
    station.mapOnly({{QStringLiteral("COM3"), scale.announced(QStringLiteral("pty"))}, {QStringLiteral("COM5"), silent.slavePath()}});

    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 0);
    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, r));
    DetectaPortaBalanca(r, &port);
    EXPECT_EQ(NomePorta(port), QStringLiteral("COM3"));
    EXPECT_TRUE(port.isOpen());
    // Since the trigger also counts an unchanged value, an empty list means that no store was made
    // at all, not merely that COM3 stayed COM3.
    EXPECT_TRUE(gravadas().isEmpty());
    EXPECT_TRUE(captured.warnings.empty());
}

TEST_F(DeteccaoBalanca, NoScaleAnywhere)
{
    PtyPair silent;
    station.mapOnly({{QStringLiteral("COM3"), silent.slavePath()}});
    const TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 0);
    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, r));
    DetectaPortaBalanca(r, &port);

    // An ASSERT, because calling front() on an empty container is undefined behaviour.
    ASSERT_EQ(captured.warnings.size(), 1u);
    EXPECT_EQ(captured.warnings.front().text, TextoBalancaNaoLocalizada());
    EXPECT_EQ(captured.warnings.front().caption, kTituloAviso);
    EXPECT_TRUE(gravadas().isEmpty());
    // back on the configured port, not holding COM20
    EXPECT_EQ(NomePorta(port), QStringLiteral("COM3"));
    EXPECT_TRUE(port.isOpen());
}

TEST_F(DeteccaoBalanca, OnlyWhenAskedFor)
{
    PtyPair silent;
    station.mapOnly({{QStringLiteral("COM3"), silent.slavePath()}});
    TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 0);
    // The flag is cleared in the record while the table still has 1 from SetUp, so the search goes
    // by the record it is given. Had it run on this silent port, it would have ended in the
    // warning of NoScaleAnywhere.
    r.detectar_porta_serial = 0;
    QSerialPort port;
    ASSERT_TRUE(ConfiguraPortaBalanca(&port, r));
    DetectaPortaBalanca(r, &port);
    EXPECT_TRUE(captured.warnings.empty());
    EXPECT_EQ(NomePorta(port), QStringLiteral("COM3"));
}

TEST_F(DeteccaoBalanca, StoringAPort)
{
    TParametrizacaoPeriferico r = CarregaParametrizacaoPeriferico(1, kDemo, 0);
    // A blank name is dropped without an update, so the port stored before stays.
    GravaPortaSerialBalanca(r, QStringLiteral("   "));
    EXPECT_TRUE(gravadas().isEmpty());
    // The name is stored to the letter, quote and semicolon included, without being checked as a
    // port name. Reading it back whole, with both rows of the scale table still there, shows that
    // none of it ran as SQL.
    GravaPortaSerialBalanca(r, QStringLiteral("COM9'; DELETE FROM tavro_pcp.balanca; --"));
    EXPECT_EQ(portaDoItem(), QStringLiteral("COM9'; DELETE FROM tavro_pcp.balanca; --"));
    EXPECT_EQ(db->value(QStringLiteral("SELECT count(*) FROM tavro_pcp.balanca")).toInt(), 2);
}

} // namespace
