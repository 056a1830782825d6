#pragma once

#include <QString>
#include <QtGlobal>

namespace tavro {

// Parity of a peripheral's serial line, as the station rows name it.
enum TParidadePeriferico : quint8 { ppNenhum, ppPar, ppImpar, ppMarca, ppEspaco };
// Flow control of a peripheral's serial line.
enum TControleFluxo : quint8 { cfNenhum, cfHardware, cfSoftware };

// The peripheral parameters of one station and scale item: a plain value, copied whole across
// threads. Where an item's column is null the station's column applies. The int16 fields hold
// their column truncated to 16 bits (so a TCP port above 32767 does not fit balancaIpPorta).
struct TParametrizacaoPeriferico {
    bool Parametrizado = false; // the station has a row (else the ports use PORT.INI)
    bool ArmazenaBuffer = false;
    QString Balanca;           // scale model name, upper case
    QString TipoRotinaBalanca; // "G": generic frame reading
    QString PortaComunicacao;  // scale port
    qint32 TempoEspera = 0;    // ms paused before each generic reading
    QString CaracterEstab;     // stable-weight character (one character)
    QString CaracterOsc;       // marker of the Toledo reading (one character)
    QString MascaraStringPeso;
    qint32 UtilizaEstabilizacaoBalanca = 1; // 1 by character, 0 by repetition
    qint32 UtilizaEstabilizacaoBalancao = 1;
    qint32 TamanhoBuffer = 0; // exact frame length, 0 = any
    qint32 TamanhoString = 0; // length of the weight field
    qint32 NumeroDecimais = 0;
    qint32 CaracterInicio = 0; // character code of the frame start, 0 = none
    qint32 CaracterFim = 0;    // character code of the frame end, 0 = none
    qint32 PosicoesInicioPeso = 0;
    qint32 PosicoesInicioEstab = 0;
    qint32 QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    qint32 BitsSegundos = 0;
    qint32 BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    qint32 IntervaloPeso = 0;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    qint32 BitsSegundosLeitor = 0;
    qint32 BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    qint32 EnviarFeedBackLeitorSerial = 0;
    qint32 FormaEnvioPeso = 0;
    qint32 PosicaoInicioIndicadorPesagem = 0;
    qint32 TamanhoIndicadorPesagem = 0;
    qint32 AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    qint32 BitsSegundosLeitor2 = 0;
    qint32 BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    qint32 EnviarFeedBackLeitorSerial2 = 0;
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    qint32 BitsSegundosLeitorPH = 0;
    qint32 BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    qint32 TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    qint32 TamanhoMedicaoPH = 0;
    qint32 PosicaoInicioMedicaoPH = 0;
    qint32 NumeroDecimaisMedicaoPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    qint32 TerminalSemPortaSerial = 0;
    qint32 utilizaRFID = 0;
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    qint32 EquipClasBitsSegundos = 0;
    qint32 EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    qint16 PosicaoInicialToucinho = 0;
    qint16 TamanhoToucinho = 0;
    qint16 PosicaoInicialLombo = 0;
    qint16 TamanhoLombo = 0;
    qint16 PosicaoCarneMagra = 0;
    qint16 TamanhoCarneMagra = 0;
    qint16 ComandoLeituraPrix = 0;
    qint16 protocoloBalancaPrix = 0; // 1: every frame with a weight counts as stable
    qint16 trocarProdBalancaZerada = 0;
    qint16 protocoloCapturaPeso = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao; // "S" serial, "I" TCP/IP, as stored
    QString balancaIP;
    qint16 balancaIpPorta = 0;
    qint16 terminalDIF = 0;
    qint16 detectar_porta_serial = 0; // 1: search the scale's port
    double id_parametro_balanca_item = 0;
    double id_parametro_balanca = 0;
};

// The parameters of a station (name as NomeEstacao gives it) in a company for one scale item,
// or for the station's default item when itemBalanca is 0. Without a row the record keeps its
// initial values and Parametrizado is false. Database errors raise db::DatabaseError.
// Runs on the calling thread's connection of alias "Data_Base".
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(qint32 codigoEmpresa, const QString &nomeEstacao,
                                                           qint32 itemBalanca);

// The parity and flow-control columns; the text is upper-cased first, accented letters too.
TParidadePeriferico ParidadeDoTexto(const QString &texto);
TControleFluxo ControleFluxoDoTexto(const QString &texto);

// A port column as the record holds it: plant names ("com3") in upper case; a device path or
// URL keeps its case, since upper-casing "/dev/ttyUSB0" would name another file.
QString NomePortaDoTexto(const QString &texto);

// The digits "0" to "9" of the text, in their order.
QString SomenteNumeros(const QString &texto);

// A number written in the process's number format (QLocale(), which follows the system unless
// the host sets another). With "," as decimal separator every "." is taken for a thousands
// separator and dropped first. A text that is not a finite number gives `padrao`. Never raises.
double TextoParaReal(const QString &texto, double padrao);

} // namespace tavro
