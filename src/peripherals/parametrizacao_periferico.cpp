/*
 * Loads the peripheral settings of one station, for a given scale item or for its default one,
 * into a single TParametrizacaoPeriferico value. CarregaParametrizacaoPeriferico appends one of
 * two item conditions to a shared SELECT, binds the same three parameters in either case and reads
 * just the first row. Small column readers give each value the type its field needs, while port,
 * parity and flow-control texts also pass through their own converters. The fallback from item to
 * station columns happens in the SQL, so the C++ copies values without comparing sources. No
 * result is kept here between calls.
 */
#include "peripherals/parametrizacao_periferico.h"

#include "db/query.h"


namespace tavro {

namespace {

// The station row joined to its scale items and their models. A station without items still
// gives one row (the item side is null and coalesce(pbi.padrao, 1) is 1); the item conditions
// are filters after the joins, as the plant's statement had them. Among several default items
// the lowest id comes first, so the choice is the same on every load.
const QString kSelectParametros = QStringLiteral(R"(SELECT /*ROTINASBALANCA*/
       coalesce(pbi.armazena_buffer, p.armazena_buffer) AS armazena_buffer
     , coalesce(b.nome_modelo_balanca, p.balanca) AS balanca
     , coalesce(b.rotina, 'G') AS rotina
     , coalesce(pbi.porta, p.porta) AS porta
     , coalesce(pbi.sleep, p.sleep) AS sleep
     , coalesce(pbi.caracter_estab, p.caracter_estab) AS caracter_estab
     , coalesce(pbi.caracter_zerada, p.caracter_zerada) AS caracter_zerada
     , coalesce(pbi.mascara_string_peso, p.mascara_string_peso) AS mascara_string_peso
     , coalesce(pbi.utiliza_estabilizacao_balanca, p.utiliza_estabilizacao_balanca) AS utiliza_estabilizacao_balanca
     , p.utiliza_estabilizacao_balancao
     , coalesce(pbi.tamanho_buffer, 0) AS tamanho_buffer
     , coalesce(pbi.tamanho_string, p.tamanho_string) AS tamanho_string
     , coalesce(pbi.numero_decimais, p.numero_decimais) AS numero_decimais
     , coalesce(pbi.inicio_string, p.inicio_string) AS inicio_string
     , coalesce(pbi.fim_string, p.fim_string) AS fim_string
     , coalesce(pbi.posicoes_peso, p.posicoes_peso) AS posicoes_peso
     , coalesce(pbi.posicoes_estab, p.posicoes_estab) AS posicoes_estab
     , coalesce(pbi.quantidade_verificacao_peso, p.quantidade_verificacao_peso) AS quantidade_verificacao_peso
     , coalesce(pbi.variacao_verificacao_peso, p.variacao_verificacao_peso) AS variacao_verificacao_peso
     , coalesce(pbi.bits_segundos, p.bits_segundos) AS bits_segundos
     , coalesce(pbi.bits_dados, p.bits_dados) AS bits_dados
     , coalesce(pbi.bits_parada, p.bits_parada) AS bits_parada
     , coalesce(pbi.paridade, p.paridade) AS paridade
     , coalesce(pbi.controle_fluxo, p.controle_fluxo) AS controle_fluxo
     , coalesce(pbi.intervalo_peso, p.intervalo_peso) AS intervalo_peso
     , p.porta_leitor
     , p.tipo_leitor
     , p.string_inicio_leitor
     , p.string_fim_leitor
     , p.bits_segundos_leitor
     , p.bits_dados_leitor
     , p.bits_parada_leitor
     , p.paridade_leitor
     , p.controle_fluxo_leitor
     , p.enviar_feedback_leitor_serial
     , coalesce(pbi.forma_envio_peso, b.forma_envio_peso) AS forma_envio_peso
     , coalesce(pbi.posicao_inicio_seq_pesagem, b.posicao_inicio_seq_pesagem) AS posicao_inicio_seq_pesagem
     , coalesce(pbi.tamanho_seq_pesagem, b.tamanho_seq_pesagem) AS tamanho_seq_pesagem
     , p.ativa_leitor_2
     , p.porta_leitor_2
     , p.tipo_leitor_2
     , p.string_inicio_leitor_2
     , p.string_fim_leitor_2
     , p.bits_segundos_leitor_2
     , p.bits_dados_leitor_2
     , p.bits_parada_leitor_2
     , p.paridade_leitor_2
     , p.controle_fluxo_leitor_2
     , p.env_feedback_leitor_serial_2
     , p.porta_leitor_ph
     , p.tipo_leitor_ph
     , p.bits_segundos_leitor_ph
     , p.bits_dados_leitor_ph
     , p.bits_parada_leitor_ph
     , p.paridade_leitor_ph
     , p.controle_fluxo_leitor_ph
     , p.utiliza_leitor_ph
     , p.string_inicio_leitor_ph
     , p.string_fim_leitor_ph
     , p.tamanho_medicao_ph
     , p.posicao_inicio_medicao_ph
     , p.numero_decimais_medicao_ph
     , p.usa_spool_impressao_etiqueta
     , p.terminal_sem_porta_serial
     , p.utiliza_rfid
     , p.equip_clas_confirmacao_auto
     , p.equip_clas_carc_ini_str
     , p.equip_clas_carc_fim_str
     , p.equip_clas_porta
     , p.equip_clas_bits_segundos
     , p.equip_clas_bits_dados
     , p.equip_clas_bits_parada
     , p.equip_clas_paridade
     , p.equip_clas_controle_fluxo
     , p.equip_clas_inicio_toucinho
     , p.equip_clas_tamanho_toucinho
     , p.equip_clas_inicio_lombo
     , p.equip_clas_tamanho_lombo
     , p.equip_clas_inicio_pcm
     , p.equip_clas_tamanho_pcm
     , pbi.comando_leitura_balanca
     , pbi.protocolo_captura_peso
     , p.trocar_prod_balanca_zerada
     , p.porta_impressora_1
     , p.porta_impressora_2
     , pbi.comunicacao
     , pbi.ip
     , pbi.ip_porta
     , p.terminal_dif
     , pbi.detectar_porta_serial
     , pbi.id_parametro_balanca_item
     , p.id_parametro_balanca
     , coalesce(pbi.casas_decimais_arredonda_peso, p.casas_decimais_arredonda_peso) AS casas_decimais_arredonda_peso
     , p.equip_clas_utiliza
     , p.tamanho_string_leitor_ph
     , p.tamanho_string_leitor_2
     , pbi.id_parametro_balanca_item AS id_parametro_balanca_item_2
  FROM tavro_pcp.parametro_balanca p
  LEFT JOIN tavro_pcp.parametro_balanca_item pbi ON pbi.id_parametro_balanca = p.id_parametro_balanca
  LEFT JOIN tavro_pcp.balanca b ON b.id_balanca = pbi.id_balanca
 WHERE p.estacao = :NOME_ESTACAO
   AND p.codigo_empresa = :CODIGO_EMPRESA
)");

// Used when the caller names an item. Testing pbi in the WHERE clause also removes the null item
// side of the left join, so a station that lacks this item gives no row at all rather than a row
// built from the station's own columns.
const QString kCondicaoItem = QStringLiteral(R"(   AND pbi.id_parametro_balanca_item = :ITEM_BALANCA
 ORDER BY pbi.id_parametro_balanca_item)");

// The second condition only keeps the parameter present in the statement.
const QString kCondicaoPadrao = QStringLiteral(R"(   AND coalesce(pbi.padrao, 1) = 1
   AND CAST(:ITEM_BALANCA AS integer) = CAST(:ITEM_BALANCA AS integer)
 ORDER BY pbi.id_parametro_balanca_item)");

// The name passed here must be an output name of the SELECT, so the alias counts where there is
// one: "rotina", not "b.rotina". The cast checks no range, so the column has to fit 32 bits to
// arrive unchanged.
qint32 inteiro(const db::Query &q, const char *coluna)
{
    return static_cast<qint32>(q.asInteger(QLatin1String(coluna)));
}

// The host's 16-bit fields keep the low 16 bits of the column.
qint16 inteiro16(const db::Query &q, const char *coluna)
{
    // The mask comes first and the sign is taken from what remains: 9100 stays 9100, 40000 becomes
    // 40000 - 65536 = -25536, and 70000 becomes 70000 - 65536 = 4464.
    return static_cast<qint16>(static_cast<quint16>(q.asInteger(QLatin1String(coluna)) & 0xffff));
}

// Changes of case or length are left to the call, which adds toUpper() or left(1) where the field
// needs it.
QString texto(const db::Query &q, const char *coluna)
{
    return q.asString(QLatin1String(coluna));
}

double real(const db::Query &q, const char *coluna)
{
    return q.asReal(QLatin1String(coluna));
}

// Exactly 1 means yes; 0, 2 or -1 all give false.
bool marcado(const db::Query &q, const char *coluna)
{
    return q.asInteger(QLatin1String(coluna)) == 1;
}

} // namespace

// A non-zero itemBalanca selects that item and 0 selects the station's default. Nothing is caught
// here, so an error raised by the query reaches the caller instead of looking like a station
// without parameters.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(qint32 codigoEmpresa, const QString &nomeEstacao,
                                                           qint32 itemBalanca)
{
    // The struct's initial values are the whole answer when no row is found; with a row, the
    // assignments below replace them.
    TParametrizacaoPeriferico r;

    db::Query q(db::kDataBase);
    // The shared SELECT ends with a line break inside its WHERE clause, so the added text must
    // begin with AND and must carry the ORDER BY as the last clause.
    q.prepare(kSelectParametros + (itemBalanca != 0 ? kCondicaoItem : kCondicaoPadrao));
    q.bind(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    q.bind(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    // Bound for both conditions, since both mention the parameter. For the default item the value
    // is 0, and the comparison 0 = 0 filters nothing out.
    q.bind(QStringLiteral("ITEM_BALANCA"), itemBalanca);
    q.exec();
    // Later rows are never read, so the ORDER BY decides which item counts: with default items 12
    // and 40, item 12 is loaded.
    if (!q.next())
        return r;

    // Marked before the copying starts, yet no half-filled record can escape: if a reader raises,
    // the local value is discarded with the exception.
    r.Parametrizado = true;
    r.ArmazenaBuffer = marcado(q, "armazena_buffer");
    r.Balanca = texto(q, "balanca").toUpper();
    // The SQL supplies 'G' when the item has no scale model joined to it or when the model has no
    // routine, so such stations use generic frame reading.
    r.TipoRotinaBalanca = texto(q, "rotina").toUpper();
    r.PortaComunicacao = NomePortaDoTexto(texto(q, "porta"));
    r.TempoEspera = inteiro(q, "sleep");
    // Cut to one character: "EST" gives "E", and an empty text stays empty.
    r.CaracterEstab = texto(q, "caracter_estab").left(1);
    // Column and field differ in name here: caracter_zerada fills CaracterOsc. Look for both names
    // when following this value.
    r.CaracterOsc = texto(q, "caracter_zerada").left(1);
    r.MascaraStringPeso = texto(q, "mascara_string_peso");
    r.UtilizaEstabilizacaoBalanca = inteiro(q, "utiliza_estabilizacao_balanca");
    r.UtilizaEstabilizacaoBalancao = inteiro(q, "utiliza_estabilizacao_balancao");
    // This value has no station column behind it. Without one on the item the SQL gives 0, which
    // stands for any frame length.
    r.TamanhoBuffer = inteiro(q, "tamanho_buffer");
    r.TamanhoString = inteiro(q, "tamanho_string");
    r.NumeroDecimais = inteiro(q, "numero_decimais");
    // The scale's frame limits are single character codes, for example 2 for the STX control
    // character, whereas the readers below take whole strings.
    r.CaracterInicio = inteiro(q, "inicio_string");
    r.CaracterFim = inteiro(q, "fim_string");
    r.PosicoesInicioPeso = inteiro(q, "posicoes_peso");
    r.PosicoesInicioEstab = inteiro(q, "posicoes_estab");
    r.QuantidadeVerificacaoPeso = inteiro(q, "quantidade_verificacao_peso");
    r.VariacaoVerificacaoPeso = inteiro(q, "variacao_verificacao_peso");
    r.BitsSegundos = inteiro(q, "bits_segundos");
    r.BitsDados = inteiro(q, "bits_dados");
    // Read as a real number because 1.5 stop bits is a valid setting that an integer would lose;
    // AplicaBitsParada compares it with 1.0 and 1.5.
    r.BitsParada = real(q, "bits_parada");
    r.Paridade = ParidadeDoTexto(texto(q, "paridade"));
    r.ControleFluxo = ControleFluxoDoTexto(texto(q, "controle_fluxo"));
    r.IntervaloPeso = inteiro(q, "intervalo_peso");
    // The reader columns come from the station row alone, so they are the same whichever scale
    // item is loaded.
    r.PortaComunicacaoLeitor = NomePortaDoTexto(texto(q, "porta_leitor"));
    r.TipoLeitor = texto(q, "tipo_leitor");
    r.StringInicioLeitor = texto(q, "string_inicio_leitor");
    r.StringFimLeitor = texto(q, "string_fim_leitor");
    r.BitsSegundosLeitor = inteiro(q, "bits_segundos_leitor");
    r.BitsDadosLeitor = inteiro(q, "bits_dados_leitor");
    r.BitsParadaLeitor = real(q, "bits_parada_leitor");
    r.ParidadeLeitor = ParidadeDoTexto(texto(q, "paridade_leitor"));
    r.ControleFluxoLeitor = ControleFluxoDoTexto(texto(q, "controle_fluxo_leitor"));
    r.EnviarFeedBackLeitorSerial = inteiro(q, "enviar_feedback_leitor_serial");
    // This column and the next two fall back from the item to the scale model, not to the station.
    // Without an item both sources are null.
    r.FormaEnvioPeso = inteiro(q, "forma_envio_peso");
    r.PosicaoInicioIndicadorPesagem = inteiro(q, "posicao_inicio_seq_pesagem");
    r.TamanhoIndicadorPesagem = inteiro(q, "tamanho_seq_pesagem");
    r.AtivaLeitor2 = inteiro(q, "ativa_leitor_2");
    r.PortaComunicacaoLeitor2 = NomePortaDoTexto(texto(q, "porta_leitor_2"));
    r.TipoLeitor2 = texto(q, "tipo_leitor_2");
    r.StringInicioLeitor2 = texto(q, "string_inicio_leitor_2");
    r.StringFimLeitor2 = texto(q, "string_fim_leitor_2");
    r.BitsSegundosLeitor2 = inteiro(q, "bits_segundos_leitor_2");
    r.BitsDadosLeitor2 = inteiro(q, "bits_dados_leitor_2");
    r.BitsParadaLeitor2 = real(q, "bits_parada_leitor_2");
    r.ParidadeLeitor2 = ParidadeDoTexto(texto(q, "paridade_leitor_2"));
    r.ControleFluxoLeitor2 = ControleFluxoDoTexto(texto(q, "controle_fluxo_leitor_2"));
    // The column name is shortened to env_ here, unlike enviar_ for the first reader, and must
    // match the SELECT exactly.
    r.EnviarFeedBackLeitorSerial2 = inteiro(q, "env_feedback_leitor_serial_2");
    r.PortaComunicacaoLeitorPH = NomePortaDoTexto(texto(q, "porta_leitor_ph"));
    r.TipoLeitorPH = texto(q, "tipo_leitor_ph");
    r.BitsSegundosLeitorPH = inteiro(q, "bits_segundos_leitor_ph");
    r.BitsDadosLeitorPH = inteiro(q, "bits_dados_leitor_ph");
    r.BitsParadaLeitorPH = real(q, "bits_parada_leitor_ph");
    r.ParidadeLeitorPH = ParidadeDoTexto(texto(q, "paridade_leitor_ph"));
    r.ControleFluxoLeitorPH = ControleFluxoDoTexto(texto(q, "controle_fluxo_leitor_ph"));
    r.TerminalPossuiLeitorPH = inteiro(q, "utiliza_leitor_ph");
    r.StringInicioLeitorPH = texto(q, "string_inicio_leitor_ph");
    r.StringFimLeitorPH = texto(q, "string_fim_leitor_ph");
    r.TamanhoMedicaoPH = inteiro(q, "tamanho_medicao_ph");
    r.PosicaoInicioMedicaoPH = inteiro(q, "posicao_inicio_medicao_ph");
    r.NumeroDecimaisMedicaoPH = inteiro(q, "numero_decimais_medicao_ph");
    r.UsaSpoolImpressaoEtiqueta = marcado(q, "usa_spool_impressao_etiqueta");
    r.TerminalSemPortaSerial = inteiro(q, "terminal_sem_porta_serial");
    r.utilizaRFID = inteiro(q, "utiliza_rfid");
    r.EquipClasConfirmacaoAuto = marcado(q, "equip_clas_confirmacao_auto");
    r.EquipClasCarcIniStr = texto(q, "equip_clas_carc_ini_str");
    r.EquipClasCarcFimStr = texto(q, "equip_clas_carc_fim_str");
    r.EquipClasPortaComunicacao = NomePortaDoTexto(texto(q, "equip_clas_porta"));
    r.EquipClasBitsSegundos = inteiro(q, "equip_clas_bits_segundos");
    r.EquipClasBitsDados = inteiro(q, "equip_clas_bits_dados");
    r.EquipClasBitsParada = inteiro(q, "equip_clas_bits_parada");
    r.EquipClasParidade = ParidadeDoTexto(texto(q, "equip_clas_paridade"));
    r.EquipClasControleFluxo = ControleFluxoDoTexto(texto(q, "equip_clas_controle_fluxo"));
    // The classification columns hold start and length pairs, kept in 16-bit fields.
    r.PosicaoInicialToucinho = inteiro16(q, "equip_clas_inicio_toucinho");
    r.TamanhoToucinho = inteiro16(q, "equip_clas_tamanho_toucinho");
    r.PosicaoInicialLombo = inteiro16(q, "equip_clas_inicio_lombo");
    r.TamanhoLombo = inteiro16(q, "equip_clas_tamanho_lombo");
    // The column suffix pcm corresponds to the CarneMagra fields, for the start here and the
    // length on the next line.
    r.PosicaoCarneMagra = inteiro16(q, "equip_clas_inicio_pcm");
    r.TamanhoCarneMagra = inteiro16(q, "equip_clas_tamanho_pcm");
    r.ComandoLeituraPrix = inteiro16(q, "comando_leitura_balanca");
    // Reads the same column as protocoloCapturaPeso below, so both fields are equal after a load;
    // a change to one source must consider the other.
    r.protocoloBalancaPrix = inteiro16(q, "protocolo_captura_peso");
    r.trocarProdBalancaZerada = inteiro16(q, "trocar_prod_balanca_zerada");
    r.protocoloCapturaPeso = inteiro16(q, "protocolo_captura_peso");
    r.portaImpressora1 = texto(q, "porta_impressora_1");
    r.portaImpressora2 = texto(q, "porta_impressora_2");
    // The connection type, address and TCP port exist only on the item, so a scale reached over
    // the network needs an item row.
    r.balancaComunicacao = texto(q, "comunicacao");
    r.balancaIP = texto(q, "ip");
    // A port such as 9100 passes unchanged, while 40000 would arrive as -25536, which
    // ConectaSocket rejects as below 1.
    r.balancaIpPorta = inteiro16(q, "ip_porta");
    r.terminalDIF = inteiro16(q, "terminal_dif");
    r.detectar_porta_serial = inteiro16(q, "detectar_porta_serial");
    // A double holds whole ids exactly up to 2^53. GravaPortaSerialBalanca later sends this one
    // back to select the item to update.
    r.id_parametro_balanca_item = real(q, "id_parametro_balanca_item");
    r.id_parametro_balanca = real(q, "id_parametro_balanca");
    return r;
}

} // namespace tavro
