<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QObject</name>
    <message>
        <source>Registro</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Net Weight</translation>
    </message>
    <message>
        <source>Peso Padrão</source>
        <translation>Standard Weight</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Outros</source>
        <translation>Others</translation>
    </message>
</context>
<context>
    <name>tavro::TCampoStatus</name>
    <message>
        <source>Parado</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Aguardando iniciar o processo...</source>
        <translation>Waiting for the process to start...</translation>
    </message>
    <message>
        <source>Aguardando a pesagem...</source>
        <translation>Waiting for the weighing...</translation>
    </message>
    <message>
        <source>Ocorreu um erro: %1</source>
        <translation>An error occurred: %1</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando...</source>
        <translation>ERP available - Waiting...</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando Retorno Server Aplipack...</source>
        <translation>ERP available - Waiting for the Aplipack server reply...</translation>
    </message>
    <message>
        <source>Lendo Peso...</source>
        <translation>Reading weight...</translation>
    </message>
    <message>
        <source>Executando Processo...</source>
        <translation>Running process...</translation>
    </message>
    <message>
        <source>Validando Retorno Server Aplipack...</source>
        <translation>Checking the Aplipack server reply...</translation>
    </message>
    <message>
        <source>Banco de dados inacessível - reconectando...</source>
        <translation>Database unreachable - reconnecting...</translation>
    </message>
    <message>
        <source>%1 (%2) desconectado: tentando reabrir a porta...</source>
        <translation>%1 (%2) disconnected: trying to reopen the port...</translation>
    </message>
    <message>
        <source>Leitor</source>
        <translation>Reader</translation>
    </message>
    <message>
        <source>Balança</source>
        <translation>Scale</translation>
    </message>
</context>
<context>
    <name>tavro::TF_PainelLinha</name>
    <message>
        <source>Painel da Linha - %1 - %2</source>
        <translation>Line Board - %1 - %2</translation>
    </message>
    <message>
        <source>Falha ao ler o painel: %1</source>
        <translation>Could not read the board: %1</translation>
    </message>
    <message>
        <source>Caixas por minuto</source>
        <translation>Boxes per minute</translation>
    </message>
    <message>
        <source>Gravadas</source>
        <translation>Recorded</translation>
    </message>
    <message>
        <source>Recusadas</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>% acumulado</source>
        <translation>cumulative %</translation>
    </message>
    <message>
        <source>Clique numa barra para listar os registros do código</source>
        <translation>Click a bar to list that code&apos;s records</translation>
    </message>
    <message>
        <source>Últimas caixas</source>
        <translation>Last boxes</translation>
    </message>
    <message>
        <source>Falha ao atualizar o painel: %1</source>
        <translation>Could not refresh the board: %1</translation>
    </message>
    <message>
        <source>Atualizado às %1 (hora do servidor)</source>
        <translation>Refreshed at %1 (server time)</translation>
    </message>
    <message>
        <source>Caixas: %1   Gravadas: %2   Recusadas: %3 (%4 %)</source>
        <translation>Boxes: %1   Recorded: %2   Refused: %3 (%4 %)</translation>
    </message>
    <message>
        <source>%1 kg (%2 %)</source>
        <translation>%1 kg (%2 %)</translation>
    </message>
    <message>
        <source>Peso líquido real das %1 caixas de peso padrão: %2 kg; peso padrão: %3 kg. Peso líquido de todas as %4 caixas gravadas: %5 kg.</source>
        <translation>Real net weight of the %1 standard-weight boxes: %2 kg; standard weight: %3 kg. Net weight of all %4 recorded boxes: %5 kg.</translation>
    </message>
    <message>
        <source>%1: os %2 registros mais recentes</source>
        <translation>%1: the %2 most recent records</translation>
    </message>
    <message>
        <source>%1: 1 registro</source>
        <translation>%1: 1 record</translation>
    </message>
    <message>
        <source>%1: %2 registros</source>
        <translation>%1: %2 records</translation>
    </message>
    <message>
        <source>%1 lido</source>
        <translation>%1 read</translation>
    </message>
    <message>
        <source>Lendo o dia...</source>
        <translation>Reading the day...</translation>
    </message>
    <message>
        <source>Caixas gravadas por hora</source>
        <translation>Recorded boxes per hour</translation>
    </message>
    <message>
        <source>Recusas por código de erro (parte de cada causa)</source>
        <translation>Refusals by error code (share of each cause)</translation>
    </message>
    <message>
        <source>Hoje</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Dia anterior</source>
        <translation>Day before</translation>
    </message>
    <message>
        <source>Sobrepeso dos produtos de peso padrão</source>
        <translation>Giveaway of standard-weight products</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Caixas</source>
        <translation>Boxes</translation>
    </message>
    <message>
        <source>Sobrepeso</source>
        <translation>Giveaway</translation>
    </message>
    <message>
        <source>Hora das %1: %2 caixas em %3 min, ritmo de %4 caixas/h</source>
        <translation>Hour from %1: %2 boxes in %3 min, a pace of %4 boxes/h</translation>
    </message>
    <message>
        <source>(linha sem meta de caixas por hora)</source>
        <translation>(line without a target of boxes per hour)</translation>
    </message>
    <message>
        <source>meta: %1 caixas/h</source>
        <translation>target: %1 boxes/h</translation>
    </message>
    <message>
        <source>Sem caixas de produtos de peso padrão. Peso líquido das %1 caixas gravadas: %2 kg.</source>
        <translation>No boxes of standard-weight products. Net weight of the %1 recorded boxes: %2 kg.</translation>
    </message>
    <message>
        <source>Peso líquido real: %1 kg; peso padrão: %2 kg</source>
        <translation>Real net weight: %1 kg; standard weight: %2 kg</translation>
    </message>
    <message>
        <source>Sem meta</source>
        <translation>No target</translation>
    </message>
    <message>
        <source>Meta: %1 caixas/h</source>
        <translation>Target: %1 boxes/h</translation>
    </message>
</context>
<context>
    <name>tavro::TF_ProducaoAutomatizada</name>
    <message>
        <source>Linha de Produção</source>
        <translation>Production Line</translation>
    </message>
    <message>
        <source>Data de Produção</source>
        <translation>Production Date</translation>
    </message>
    <message>
        <source>Estação de Trabalho</source>
        <translation>Workstation</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Atualiza Informações</source>
        <translation>Refresh Information</translation>
    </message>
    <message>
        <source>Tabela de Erros PLC/ERP</source>
        <translation>PLC/ERP Error Table</translation>
    </message>
    <message>
        <source>Legendas:</source>
        <translation>Legend:</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>General errors</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Box already used</translation>
    </message>
    <message>
        <source>Monitorar</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Reiniciar Processo Automaticamente</source>
        <translation>Restart Process Automatically</translation>
    </message>
    <message>
        <source>Produção Automática - Asuan</source>
        <translation>Automatic Production - Asuan</translation>
    </message>
    <message>
        <source>Produção Automática - Conexão Balança/Leitor Serial</source>
        <translation>Automatic Production - Serial Scale/Reader Connection</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Painel da Linha</source>
        <translation>Line Board</translation>
    </message>
    <message>
        <source>Produção Automática</source>
        <translation>Automatic Production</translation>
    </message>
    <message>
        <source>Produção Automática - Controlador de Linha %1</source>
        <translation>Automatic Production - Line Controller %1</translation>
    </message>
    <message>
        <source>Idioma</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>- Iniciar / Parar a estação</source>
        <translation>- Start / Stop the station</translation>
    </message>
</context>
<context>
    <name>tavro::TFalhasEstacao</name>
    <message>
        <source>Ciclo parado por erro</source>
        <translation>Cycle stopped by an error</translation>
    </message>
    <message>
        <source>Banco de dados inacessível</source>
        <translation>Database unreachable</translation>
    </message>
    <message>
        <source>CLP sem comunicação</source>
        <translation>PLC not communicating</translation>
    </message>
    <message>
        <source>Leitor desconectado</source>
        <translation>Reader disconnected</translation>
    </message>
    <message>
        <source>Balança desconectada</source>
        <translation>Scale disconnected</translation>
    </message>
    <message>
        <source>Diário de códigos sem gravação</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Impressora sem imprimir</source>
        <translation>Printer not printing</translation>
    </message>
    <message>
        <source>Controlador da linha sem conexão</source>
        <translation>Line controller not connected</translation>
    </message>
</context>
<context>
    <name>tavro::TModeloProducaoAutomatica</name>
    <message>
        <source>Registro</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Product</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Peso Bruto</source>
        <translation>Gross Weight</translation>
    </message>
    <message>
        <source>Tara</source>
        <translation>Tare</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Net Weight</translation>
    </message>
    <message>
        <source>Qtd</source>
        <translation>Qty</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>PO</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
</context>
<context>
    <name>tavro::TRelatorioTabelaErros</name>
    <message>
        <source>Tabela de Erros do PLC / ERP</source>
        <translation>PLC / ERP Error Table</translation>
    </message>
    <message>
        <source>Código DataMatrix</source>
        <translation>DataMatrix Code</translation>
    </message>
    <message>
        <source>Descrição do Erro</source>
        <translation>Error Description</translation>
    </message>
    <message>
        <source>Página %1</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>Impresso em %1</source>
        <translation>Printed on %1</translation>
    </message>
    <message>
        <source>Produção automatizada - estação de embalagem</source>
        <translation>Automated production - packing station</translation>
    </message>
</context>
<context>
    <name>tavro::TUltimaCaixa</name>
    <message>
        <source>líquido %1</source>
        <translation>net %1</translation>
    </message>
    <message>
        <source>mínimo %1</source>
        <translation>minimum %1</translation>
    </message>
    <message>
        <source>máximo %1</source>
        <translation>maximum %1</translation>
    </message>
    <message>
        <source>fora de %1 a %2</source>
        <translation>outside %1 to %2</translation>
    </message>
    <message>
        <source>Nenhuma caixa tratada hoje</source>
        <translation>No box handled today</translation>
    </message>
    <message>
        <source>ACEITA  Caixa %1</source>
        <translation>ACCEPTED  Box %1</translation>
    </message>
    <message>
        <source>RECUSADA  %1</source>
        <translation>REFUSED  %1</translation>
    </message>
    <message>
        <source>pré-etiqueta %1</source>
        <translation>pre-label %1</translation>
    </message>
    <message>
        <source>lido %1</source>
        <translation>read %1</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_Erro</name>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copiar informações técnicas</source>
        <translation>Copy technical information</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_MensagemPadrao</name>
    <message>
        <source>Mensagem</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>&amp;Sim</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>&amp;Não</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_PesquisaGlobal</name>
    <message>
        <source>Conteúdo</source>
        <translation>Contains</translation>
    </message>
    <message>
        <source>Iniciado por</source>
        <translation>Starts with</translation>
    </message>
    <message>
        <source>Finalizado por</source>
        <translation>Ends with</translation>
    </message>
    <message>
        <source>&amp;Pesquisar</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>Erro no filtro!</source>
        <translation>Filter error!</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_PesquisaGlobal5Report</name>
    <message>
        <source>Ativos</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Inativos</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source>Selecionar Todos</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Desmarcar Todos</source>
        <translation>Clear all</translation>
    </message>
    <message>
        <source>Inverter Seleção</source>
        <translation>Invert selection</translation>
    </message>
    <message>
        <source>Informe uma das situações, &quot;Ativo&quot; ou &quot;Inativo&quot; !</source>
        <translation>Choose one of the states, &quot;Active&quot; or &quot;Inactive&quot;!</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_Preview</name>
    <message>
        <source>Largura da Página</source>
        <translation>Page Width</translation>
    </message>
    <message>
        <source>Página Inteira</source>
        <translation>Whole Page</translation>
    </message>
    <message>
        <source>Tamanho Normal</source>
        <translation>Normal Size</translation>
    </message>
    <message>
        <source>Visualização</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Fechar a janela</source>
        <translation>Close the window</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Print the report</translation>
    </message>
    <message>
        <source>Paginação</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>Primeira página</source>
        <translation>First page</translation>
    </message>
    <message>
        <source>Página anterior</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>Ir para a página ...</source>
        <translation>Go to page ...</translation>
    </message>
    <message>
        <source>Próxima página</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>Última página</source>
        <translation>Last page</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Imprime</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Ir para página ...</source>
        <translation>Go to page ...</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Relatório não impresso</source>
        <translation>Report not printed</translation>
    </message>
    <message>
        <source>Gravado em %1</source>
        <translation>Saved to %1</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_ProcessarContabilizacaoInconsistencia</name>
    <message>
        <source>Empresa</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Espécie</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Documento</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Inconsistências Contábeis</source>
        <translation>Accounting inconsistencies</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Print the report</translation>
    </message>
    <message>
        <source>Relação Inconsistências Contabilização</source>
        <translation>Accounting posting inconsistencies</translation>
    </message>
    <message>
        <source>Empresa:</source>
        <translation>Company:</translation>
    </message>
    <message>
        <source>Período:</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>Emissão:</source>
        <translation>Printed:</translation>
    </message>
    <message>
        <source>Pag.:</source>
        <translation>Page:</translation>
    </message>
    <message>
        <source>Não foi possível imprimir o relatório.</source>
        <translation>The report could not be printed.</translation>
    </message>
    <message>
        <source>Sem impressora: o relatório foi gravado em %1</source>
        <translation>No printer: the report was saved to %1</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_Single_Form5</name>
    <message>
        <source>&amp;Sair</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Close the screen</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TPesquisaFiltro</name>
    <message>
        <source>&amp;Maiúsculas</source>
        <translation>&amp;Upper case</translation>
    </message>
    <message>
        <source>Mi&amp;núsculas</source>
        <translation>&amp;Lower case</translation>
    </message>
    <message>
        <source>&amp;Idêntico</source>
        <translation>&amp;Exact</translation>
    </message>
    <message>
        <source>Contendo</source>
        <translation>Contains</translation>
    </message>
    <message>
        <source>Iniciado</source>
        <translation>Starts</translation>
    </message>
    <message>
        <source>Finalizado</source>
        <translation>Ends</translation>
    </message>
    <message>
        <source>&amp;Pesquisar</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>&amp;Localizar</source>
        <translation>&amp;Find</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TPesquisaGrade</name>
    <message>
        <source>Pesquisa </source>
        <translation>Search </translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancela</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
</TS>
