#pragma once

// The state of the box the reading thread is handling: what its item string says, the context the
// validation and recording steps fill for it and pass on to its label, and the cycle values those
// steps read (error text, line, equipment).
//
// Threads: one instance per reading thread. The screen resets it once before the thread starts;
// from then on only that thread touches it.

#include "rules/linha_dados.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tavro {

// How far the recording of an accepted box got. A retry after a lost connection gets the item as
// it stood when the connection went and goes on from here instead of checking the box again
// (it would find its own row and refuse it as already used).
struct TGravacaoCaixa {
    qint64 idRegistro = 0;   // the "Gerado Lote Entrada" row, drawn before the transaction
    bool confirmada = false; // the transaction is known to have committed
    QString numeroCaixa;
    QString codigoFabrica;
    // the box label
    bool etiquetaConcluida = false; // the job ran and its verdict is below
    bool etiquetaImpressa = false;
    QString motivoFalha;            // why it was not printed
    qint64 idRegistroFalha = 0;     // the ERROR_9992 row, drawn once
    bool falhaGravada = false;
};

// What the checks of one item leave for the later steps, the recording and the label, beyond the
// item's own fields.
struct TContextoRegras {
    // ---- read for this item (cleared before every item) ----
    TLinhaDados linha;               // the item's line, as the line check returned it
    qint64 codigo_empresa_linha = 0; // company of the pre-label's line (a new batch gets it)
    QString amostra;                 // the pre-label's sample mark and collection date
    QVariant data_coleta_amostra;
    TLinhaDados detalhes;            // the product details row; empty when the query gave none
    bool detalhesAbertos = false;    // the details query ran for this item
    QDateTime agora;                 // server date-time read once for the item's decisions
    // the separation batch the item was put in (0: the destination keeps no batches)
    qint64 id_lote_separacao = 0;
    qint64 sequencia_etiqueta = 0;
    bool amostra_selecionada = false;
    bool ultima_etiqueta_lote = false;
    // this item's recording concluded its order item (undone with the entry when the label fails)
    bool concluiuItem = false;
    TGravacaoCaixa gravacao;

    // ---- kept from one item to the next ----
    TLinhaDados ordem;          // the chosen row of the last order resolution
    qint64 ordemProducao = 0;   // the order the details were read for (0: none)
    // The pre-label this reading session holds reserved (0: none); released when the item ends.
    qint64 preEtiquetaReservada = 0;

    void LimparItem();
};

struct TEstadoItem {
    // ---- cycle control ----
    QString vERRO;                   // error text of the item (one of the error codes); empty: none
    QString vEsteira;                // line equipment: "Asuan", "Torfresma", "Aplipack", else serial
    qint64 vLinhaProducao = 0;       // production line of the item; 0 until its pre-label is found
    qint32 vImprimiEtiquetaErro = 0; // 1: print an error label for every refused item
    double vLayoutEtiquetaErro = 0;  // the error label's layout (the line's id_layout_pre_etq_erro)
    // The two above come from the item's own line row; until it is read the error tail takes the
    // station's line's.
    bool vLinhaItemLida = false;
    qint32 vLimite = 0;              // weighing window of the item's line, in milliseconds
    // The id of the box's log row, drawn with its acquisition's look-ups; taken (and set to 0)
    // by the first row the box writes (IdRegistroCaixa). 0: none drawn.
    qint64 vIdRegistro = 0;
    bool vHabilitado_UE = false;     // plant parameter habilitado_ue = 1

    // ---- item fields, read from the item string ----
    QString FRetorno; // the item string
    QString FCodigoProduto;
    QString FSequencialProduto;
    QString FNumeroCaixa; // the pre-label id
    QString FTemperatura;
    QString FTipoLinha;
    QString FPecas;
    QString FPeso;
    QString FPesoUN;

    // ---- item context: filled by the validation and recording steps, passed to the label ----
    QVariant utiliza_rendimento; // configuration "utiliza_rendimento", 0 when null
    QVariant data_producao;
    QVariant data_impressa;
    QVariant data_Validade;
    QVariant data_abate;

    QString Operacao; // the line's process type
    QString v_origem;
    QString numero_lote;
    QString operacao_lote;
    QString sexo;

    double generica = 0;
    double idioma_padrao = 0;
    double idioma = 0;
    double layout_impressao = 0;
    double vIdTabelaPcP = 0;
    double parametro_lote = 0;
    double codigo_almoxarifado = 0;
    double peso_embalagem_externa = 0;
    double tara_embalagem = 0;
    double peso_embalagem_agregado = 0;
    double taraAgregada = 0;
    double vUtilizaEmbalagemPlastica = 0;
    double id_lote_anterior = 0;
    double valida_qtde_peca = 0;
    double loteSobra = 0;
    double vPesoPadraoReal = 0;
    double pesopadraoMinimo = 0;
    double pesopadraoMaximo = 0;
    double vIdProcesso = 0;
    double vIdItemTabelaPCP = 0;

    bool segunda_via = false;
    bool reimpressao = false;
    bool reprocessa = false;
    bool reclassifica = false;
    bool ultima_etiqueta = false;
    bool producao = false;
    bool Estorno = false;
    bool layout_padrao = false;
    bool multiplas_etiquetas = false;
    bool validaPesoMinimoMaximo = false;

    QString numero_caixa;
    QString Origem;
    QString v_especieMovimento;
    QString numero_op; // the chosen production order, as text
    QString v_especieReprocessamento;
    QString v_especieReclassificacao;

    // weights in kilograms, counts in pieces
    double Peso_Gravar = 0; // net weight to record
    double campo = 0;
    double tipo_movimento = 0;
    double peca_minima = 0;
    double peca_maxima = 0;
    double peso_maximo = 0;
    double peso_minimo = 0;
    double peso_bruto_repl = 0;
    double peso_liq_repl = 0;
    double tara_repl = 0;
    double ligou = 0;
    double p_quantidade = 0;
    double p_tara = 0; // box tare
    double p_pesoCarretilha = 0;
    double p_pesoGancheira = 0;
    double vTaraTotalRecipiente = 0;
    double vtaraVara = 0;
    double vIdLoteEntrada = 0; // the recorded production entry, 0 = none
    double nId_Pallet = 0;
    double nId_PalletAnterior = 0;

    bool utilizaControlePC = false;
    bool DataProducaoDataAbate = false;
    bool v_permite_data_abate_impres_etq = false;
    bool v_imprime_data_abate_reprocesso = false;
    bool data_etiqueta_informada_op = false;

    QDateTime p_data;

    // ---- what the check steps read and decided, for the steps after them ----
    TContextoRegras regras;

    // The reset before every item (the thread's part of LimparDadosItem): the error, the item
    // fields, the line, the order, the dates and the entry are cleared; layout_padrao becomes
    // true. The limits and lot values stay as the last item left them.
    void LimparDadosItem();
    // The item's line row was read: its error label settings are the item's.
    void DefineLinhaItem(qint32 imprimeEtiquetaErro, double idLayoutEtiquetaErro);
};

} // namespace tavro
