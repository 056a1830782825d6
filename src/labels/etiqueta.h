#pragma once

// The label job record: one self-contained request handed to a label job.

#include "labels/conjunto_dados.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace tavro::labels {

// The host's date-time: days since 1899-12-30, the fraction being the time of day. Kept as a
// number so that a record starts at zero like the host's and binds the same value.
using TDateTime = double;
// The host's 80-bit extended floating point (x86 long double).
using Extended = long double;

// Local date-time of a host date-time, and back (millisecond precision).
QDateTime DataHoraDeTDateTime(TDateTime valor);
TDateTime TDateTimeDeDataHora(const QDateTime &dataHora);

// One slaughter lot and the number of the box's pieces that come from it.
struct TLoteAbate {
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};
// The slaughter-lot shares of a box. The job takes the list over: it clears its own reference
// once the shares are booked, so a second copy of the label books nothing.
using TListaLoteAbate = QList<TLoteAbate>;

// Object references (gauge, status bar, panel, timer, data sets) are non-owning references to
// objects of the main thread, used only inside the calls the job runs on the main thread; the
// QPointer turns a reference into null once its object is gone. The two data sets the job's own
// thread reads (Q_EtiquetaInterna, Q_ParametrosAdicionais) must be safe to read from it (see
// TConjuntoDados). Every field starts zero, false, null or empty: `TEtiqueta etiqueta;` is a
// blank job.
struct TEtiqueta {
    QPointer<QObject> BarraProgressao;                   //   1 gauge advanced once per label
    QPointer<QObject> BarraStatus;                       //   2 status bar with the label count
    QPointer<TConjuntoDados> Q_Rastreabilidade;          //   3 reopened after each label
    QPointer<TConjuntoDados> Q_Resumo;                   //   4 reopened after each label
    QPointer<TConjuntoDados> Q_BuscaPallet;              //   5 reopened after each label
    QPointer<TConjuntoDados> Q_SaldoProducao;            //   6 reopened, keeping its CODIGO_PRODUTO
    int32_t iteracaoEtiquetas = 0;                       //   7 label being produced (1-based)
    bool geraLoteEntrada = false;                        //   8 record the box before printing
    bool geraProducaoAutomatica = false;                 //   9 with 8: the automatic production row
    bool validaTesteira = false;                         //  10 run the label validations
    bool seta2ViaImpressa = false;                       //  11 second copy of an existing box
    QVariant idMotivoSegundaVia;                         //  12 reason of a second copy
    bool validaPcPrdRastreabilidade = false;             //  13 pieces against traced raw material
    bool atualizaPrateleira = false;                     //  14 put the box on a shelf
    bool usaSpoolImpressora = false;                     //  15 spooler instead of a port
    bool imprimeTesteira = false;                        //  16 print the label
    bool utilizaRendimento = false;                      //  17 yield control of the order
    bool OrdemProducaoGenerica = false;                  //  18 generic order
    bool retornoValidacaoTesteira = false;               //  19 written by the thread
    int32_t qtdEtiquetas = 0;                            //  20 copies; 0 or less means 1
    bool validaQtdMinima = false;                        //  21
    int32_t qtdPcMinima = 0;                             //  22
    bool validaQtdMaxima = false;                        //  23
    int32_t qtdPcMaxima = 0;                             //  24
    bool validaPesoMinimoMaximo = false;                 //  25
    Extended pesoMinimo = 0;                             //  26 kg
    Extended pesoMaximo = 0;                             //  27 kg
    bool ImprimePallet = false;                          //  28 carried for the callers
    double PreEtiquetaID = 0;                            //  29 pre-label read on the line
    double PreEtiquetaQtdePecas = 0;                     //  30 pieces read with the pre-label
    QString PreEtiquetasLeitura;                         //  31 reading text of the controller
    QVariant idLoteEntradaGerado;                        //  32 entry created by the thread
    QString origemProcessoLinha;                         //  33 process kind of the line
    QString operacaoProcessoTela;                        //  34 operation of the calling screen
    double sequencialProduto = 0;                        //  35 product key
    QString codigoProduto;                               //  36
    QString unidadeMedidaProduto;                        //  37 "U" = counted in units
    QString tipoPrateleira;                              //  38 "P" or "A"
    QString portaImpressora;                             //  39 printer port, "TSPRN"/"PRN" = default printer
    int32_t qtdPC = 0;                                   //  40 pieces in the box
    bool validaTara = false;                             //  41
    Extended tara = 0;                                   //  42 kg
    Extended taraEmbalagem = 0;                          //  43 kg
    Extended taraCaixa = 0;                              //  44 kg
    bool validaPeso = false;                             //  45
    Extended pesoLiquido = 0;                            //  46 kg
    Extended pesoBruto = 0;                              //  47 kg
    TDateTime dataProducao = 0;                          //  48
    TDateTime dataImpressa = 0;                          //  49 date printed on the label
    bool validarDataValidade = false;                    //  50
    TDateTime dataValidade = 0;                          //  51 expiry date
    QVariant dataAbate;                                  //  52 slaughter date
    QVariant dataCongelamento;                           //  53 freezing date
    QVariant sexo;                                       //  54 sex of the animals (text)
    int32_t producao = 0;                                //  55 production flag of the entry
    int32_t reimpressao = 0;                             //  56 reprint flag of the entry
    int32_t reprocessamento = 0;                         //  57 1 = replaces idLoteAnteriorRep
    int32_t reclassificacao = 0;                         //  58 carried for the callers
    double tipoMovimento = 0;                            //  59 stock movement type
    QString especieMovimento;                            //  60 stock movement kind
    QString numeroCaixa;                                 //  61 empty = generate; "ISENTO" = never
    QString codigoSif;                                   //  62 sanitary inspection number
    double numeroLote = 0;                               //  63
    double idParametroLote = 0;                          //  64
    QVariant idLocalProducao;                            //  65
    QVariant tipoEmbalagem;                              //  66
    QVariant idOrdemVenda;                               //  67
    QVariant idTabelaPcp;                                //  68 production order
    QVariant idItemTabelaPcp;                            //  69 production order item
    QVariant idLoteAnteriorRep;                          //  70 entry replaced by a reprocessed box
    QString cracha;                                      //  71 badge of the slaughtered animal
    QVariant idCarcacaPesagem;                           //  72
    QVariant idLoteEntrada;                              //  73 existing entry, for the layout SQL
    int32_t banda = 0;                                   //  74 carcass side
    Extended idLinhaProducao = 0;                        //  75 production line
    QVariant codigoEmpresa;                              //  76 company when no line is given
    bool validaIdiomaProduto = false;                    //  77
    QVariant idIdioma;                                   //  78 label language
    double idLayoutImpressao = 0;                        //  79 layout of the label
    double idLayoutImpressaoSecundaria = 0;              //  80 second layout; below 1 = none
    bool imprimeCodigoFabricaCodBar = false;             //  81
    QString codigoFabricaCodBar;                         //  82 factory code, filled with a box number
    QString sqlFixaImpressao;                            //  83 replaces the layout's SQL when not blank
    QVariant codigoCliente;                              //  84
    QVariant codigoProdutoSimilar;                       //  85
    QVariant sequencialProdutoSimilar;                   //  86
    QVariant idPallet;                                   //  87
    QVariant idGancheira;                                //  88 hook rack
    int16_t atualizaLoteAbate = 0;                       //  89 1 = book pieces per slaughter lot
    QString nomeTerminal;                                //  90 station name stored with the rows
    std::shared_ptr<TListaLoteAbate> listaLoteAbate;     //  91 taken over by the job
    double pesoPadraoReal = 0;                           //  92 0 = none
    bool utilizaProcessoProducao = false;                //  93
    double idProcesso = 0;                               //  94 0 = none
    QString agruparProcesso;                             //  95
    QPointer<QObject> pnlConfirmaPesagem;                //  96 shown for 800 ms after a good label (no panel: no pause)
    QPointer<QObject> TimerConfirmaPesagem;              //  97 carried for the callers
    double qtdeVara = 0;                                 //  98 rods
    double idRecipienteIndustrial = 0;                   //  99 0 = none
    double taraTotalVara = 0;                            // 100
    double pesoRecipiente = 0;                           // 101
    QPointer<TConjuntoDados> Q_EtiquetaInterna;          // 102 internal labels to link (column ID)
    QString rastreabilidade;                             // 103 traceability text
    QPointer<TConjuntoDados> Q_ParametrosAdicionais;     // 104 extra layout parameters
    bool etiquetaInterna = false;                        // 105 set by CriarEtq
    bool atualizarQuantidadeEtiquetasInternasImpressas = false; // 106 cleared by CriarEtq
    QString dataBaseName;                                // 107 alias of the thread; blank = "data_base"
    bool setaImpressaoClassificacaoFinalRastreabilidade = false; // 108
    QString codigoBarrasEtiquetaInterna;                 // 109
    QVariant idRecepcaoOrigem;                           // 110 0 or null = none
    QVariant idRastreioOrigem;                           // 111 0 or null = none
};

} // namespace tavro::labels
