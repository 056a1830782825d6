#include "rules/estado_item.h"

namespace tavro {

void TEstadoItem::LimparDadosItem()
{
    vERRO.clear();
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
    vPesoPadraoReal = 0;
    vIdProcesso = 0;
    regras.LimparItem();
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
}

} // namespace tavro
