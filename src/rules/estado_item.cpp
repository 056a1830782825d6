/*
 * Resets the per-box state so that one box's error, line, order number and entry do not reach the
 * next. Fields not named here carry over.
 */
#include "rules/estado_item.h"

namespace tavro {

void TEstadoItem::LimparDadosItem()
{
    vERRO.clear();
    vLinhaProducao = 0;
    vImprimiEtiquetaErro = 0;
    vLayoutEtiquetaErro = 0;
    vLinhaItemLida = false;
    // Drops an id the last box never used; one drawn for the next box must be set after this
    // reset.
    vIdRegistro = 0;
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FPesoUN.clear();
    FSequencialProduto.clear();
    FRetorno.clear();
    numero_op.clear();
    layout_padrao = true;
    data_producao = QVariant();
    data_Validade = QVariant();
    data_abate = QVariant();
    vIdLoteEntrada = 0;
    p_quantidade = 0;
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
    regras.LimparItem();
}

void TEstadoItem::DefineLinhaItem(qint32 imprimeEtiquetaErro, double idLayoutEtiquetaErro)
{
    vImprimiEtiquetaErro = imprimeEtiquetaErro;
    vLayoutEtiquetaErro = idLayoutEtiquetaErro;
    // Tells a line whose label printing is really 0 from one not read yet.
    vLinhaItemLida = true;
}

void TContextoRegras::LimparItem()
{
    linha = TLinhaDados();
    codigo_empresa_linha = 0;
    amostra.clear();
    data_coleta_amostra = QVariant();
    detalhes = TLinhaDados();
    detalhesAbertos = false;
    agora = QDateTime();
    id_lote_separacao = 0;
    sequencia_etiqueta = 0;
    amostra_selecionada = false;
    ultima_etiqueta_lote = false;
    concluiuItem = false;
    // Erases how far the recording got, so a resumption must come before this reset.
    gravacao = TGravacaoCaixa();
}

} // namespace tavro
