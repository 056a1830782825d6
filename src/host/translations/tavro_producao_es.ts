<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>QObject</name>
    <message>
        <source>Registro</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Peso Neto</translation>
    </message>
    <message>
        <source>Peso Padrão</source>
        <translation>Peso Estándar</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>Outros</source>
        <translation>Otros</translation>
    </message>
</context>
<context>
    <name>tavro::TCampoStatus</name>
    <message>
        <source>Parado</source>
        <translation>Detenido</translation>
    </message>
    <message>
        <source>Aguardando iniciar o processo...</source>
        <translation>Esperando el inicio del proceso...</translation>
    </message>
    <message>
        <source>Aguardando a pesagem...</source>
        <translation>Esperando el pesaje...</translation>
    </message>
    <message>
        <source>Ocorreu um erro: %1</source>
        <translation>Ocurrió un error: %1</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando...</source>
        <translation>ERP disponible - Esperando...</translation>
    </message>
    <message>
        <source>ERP Disponível - Aguardando Retorno Server Aplipack...</source>
        <translation>ERP disponible - Esperando respuesta del servidor Aplipack...</translation>
    </message>
    <message>
        <source>Lendo Peso...</source>
        <translation>Leyendo peso...</translation>
    </message>
    <message>
        <source>Executando Processo...</source>
        <translation>Ejecutando proceso...</translation>
    </message>
    <message>
        <source>Validando Retorno Server Aplipack...</source>
        <translation>Validando respuesta del servidor Aplipack...</translation>
    </message>
    <message>
        <source>Banco de dados inacessível - reconectando...</source>
        <translation>Base de datos inaccesible - reconectando...</translation>
    </message>
    <message>
        <source>%1 (%2) desconectado: tentando reabrir a porta...</source>
        <translation>%1 (%2) desconectado: intentando reabrir el puerto...</translation>
    </message>
    <message>
        <source>Leitor</source>
        <translation>Lector</translation>
    </message>
    <message>
        <source>Balança</source>
        <translation>Balanza</translation>
    </message>
</context>
<context>
    <name>tavro::TF_PainelLinha</name>
    <message>
        <source>Painel da Linha - %1 - %2</source>
        <translation>Panel de la Línea - %1 - %2</translation>
    </message>
    <message>
        <source>Falha ao ler o painel: %1</source>
        <translation>Error al leer el panel: %1</translation>
    </message>
    <message>
        <source>Caixas por minuto</source>
        <translation>Cajas por minuto</translation>
    </message>
    <message>
        <source>Gravadas</source>
        <translation>Registradas</translation>
    </message>
    <message>
        <source>Recusadas</source>
        <translation>Rechazadas</translation>
    </message>
    <message>
        <source>% acumulado</source>
        <translation>% acumulado</translation>
    </message>
    <message>
        <source>Clique numa barra para listar os registros do código</source>
        <translation>Haga clic en una barra para listar los registros del código</translation>
    </message>
    <message>
        <source>Últimas caixas</source>
        <translation>Últimas cajas</translation>
    </message>
    <message>
        <source>Falha ao atualizar o painel: %1</source>
        <translation>Error al actualizar el panel: %1</translation>
    </message>
    <message>
        <source>Atualizado às %1 (hora do servidor)</source>
        <translation>Actualizado a las %1 (hora del servidor)</translation>
    </message>
    <message>
        <source>Caixas: %1   Gravadas: %2   Recusadas: %3 (%4 %)</source>
        <translation>Cajas: %1   Registradas: %2   Rechazadas: %3 (%4 %)</translation>
    </message>
    <message>
        <source>%1 kg (%2 %)</source>
        <translation>%1 kg (%2 %)</translation>
    </message>
    <message>
        <source>Peso líquido real das %1 caixas de peso padrão: %2 kg; peso padrão: %3 kg. Peso líquido de todas as %4 caixas gravadas: %5 kg.</source>
        <translation>Peso neto real de las %1 cajas de peso estándar: %2 kg; peso estándar: %3 kg. Peso neto de todas las %4 cajas registradas: %5 kg.</translation>
    </message>
    <message>
        <source>%1: os %2 registros mais recentes</source>
        <translation>%1: los %2 registros más recientes</translation>
    </message>
    <message>
        <source>%1: 1 registro</source>
        <translation>%1: 1 registro</translation>
    </message>
    <message>
        <source>%1: %2 registros</source>
        <translation>%1: %2 registros</translation>
    </message>
    <message>
        <source>%1 lido</source>
        <translation>%1 leído</translation>
    </message>
    <message>
        <source>Lendo o dia...</source>
        <translation>Leyendo el día...</translation>
    </message>
    <message>
        <source>Caixas gravadas por hora</source>
        <translation>Cajas grabadas por hora</translation>
    </message>
    <message>
        <source>Recusas por código de erro (parte de cada causa)</source>
        <translation>Rechazos por código de error (parte de cada causa)</translation>
    </message>
    <message>
        <source>Hoje</source>
        <translation>Hoy</translation>
    </message>
    <message>
        <source>Dia anterior</source>
        <translation>Día anterior</translation>
    </message>
    <message>
        <source>Sobrepeso dos produtos de peso padrão</source>
        <translation>Sobrepeso de los productos de peso estándar</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Caixas</source>
        <translation>Cajas</translation>
    </message>
    <message>
        <source>Sobrepeso</source>
        <translation>Sobrepeso</translation>
    </message>
    <message>
        <source>Hora das %1: %2 caixas em %3 min, ritmo de %4 caixas/h</source>
        <translation>Hora de las %1: %2 cajas en %3 min, ritmo de %4 cajas/h</translation>
    </message>
    <message>
        <source>(linha sem meta de caixas por hora)</source>
        <translation>(línea sin meta de cajas por hora)</translation>
    </message>
    <message>
        <source>meta: %1 caixas/h</source>
        <translation>meta: %1 cajas/h</translation>
    </message>
    <message>
        <source>Sem caixas de produtos de peso padrão. Peso líquido das %1 caixas gravadas: %2 kg.</source>
        <translation>Sin cajas de productos de peso estándar. Peso neto de las %1 cajas grabadas: %2 kg.</translation>
    </message>
    <message>
        <source>Peso líquido real: %1 kg; peso padrão: %2 kg</source>
        <translation>Peso neto real: %1 kg; peso estándar: %2 kg</translation>
    </message>
    <message>
        <source>Sem meta</source>
        <translation>Sin meta</translation>
    </message>
    <message>
        <source>Meta: %1 caixas/h</source>
        <translation>Meta: %1 cajas/h</translation>
    </message>
</context>
<context>
    <name>tavro::TF_ProducaoAutomatizada</name>
    <message>
        <source>Linha de Produção</source>
        <translation>Línea de Producción</translation>
    </message>
    <message>
        <source>Data de Produção</source>
        <translation>Fecha de Producción</translation>
    </message>
    <message>
        <source>Estação de Trabalho</source>
        <translation>Estación de Trabajo</translation>
    </message>
    <message>
        <source>Iniciar</source>
        <translation>Iniciar</translation>
    </message>
    <message>
        <source>Atualiza Informações</source>
        <translation>Actualiza Informaciones</translation>
    </message>
    <message>
        <source>Tabela de Erros PLC/ERP</source>
        <translation>Tabla de Errores PLC/ERP</translation>
    </message>
    <message>
        <source>Legendas:</source>
        <translation>Leyendas:</translation>
    </message>
    <message>
        <source>Erros gerais</source>
        <translation>Errores generales</translation>
    </message>
    <message>
        <source>Caixa já utilizada</source>
        <translation>Caja ya utilizada</translation>
    </message>
    <message>
        <source>Monitorar</source>
        <translation>Monitorear</translation>
    </message>
    <message>
        <source>Reiniciar Processo Automaticamente</source>
        <translation>Reiniciar Proceso Automáticamente</translation>
    </message>
    <message>
        <source>Produção Automática - Asuan</source>
        <translation>Producción Automática - Asuan</translation>
    </message>
    <message>
        <source>Produção Automática - Conexão Balança/Leitor Serial</source>
        <translation>Producción Automática - Conexión Balanza/Lector Serial</translation>
    </message>
    <message>
        <source>Parar</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Painel da Linha</source>
        <translation>Panel de la Línea</translation>
    </message>
    <message>
        <source>Produção Automática</source>
        <translation>Producción Automática</translation>
    </message>
    <message>
        <source>Produção Automática - Controlador de Linha %1</source>
        <translation>Producción Automática - Controlador de Línea %1</translation>
    </message>
    <message>
        <source>Idioma</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>- Iniciar / Parar a estação</source>
        <translation>- Iniciar / Detener la estación</translation>
    </message>
</context>
<context>
    <name>tavro::TFalhasEstacao</name>
    <message>
        <source>Ciclo parado por erro</source>
        <translation>Ciclo detenido por error</translation>
    </message>
    <message>
        <source>Banco de dados inacessível</source>
        <translation>Base de datos inaccesible</translation>
    </message>
    <message>
        <source>CLP sem comunicação</source>
        <translation>PLC sin comunicación</translation>
    </message>
    <message>
        <source>Leitor desconectado</source>
        <translation>Lector desconectado</translation>
    </message>
    <message>
        <source>Balança desconectada</source>
        <translation>Balanza desconectada</translation>
    </message>
    <message>
        <source>Diário de códigos sem gravação</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Impressora sem imprimir</source>
        <translation>Impresora sin imprimir</translation>
    </message>
    <message>
        <source>Controlador da linha sem conexão</source>
        <translation>Controlador de la línea sin conexión</translation>
    </message>
</context>
<context>
    <name>tavro::TModeloProducaoAutomatica</name>
    <message>
        <source>Registro</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>Produto</source>
        <translation>Producto</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Peso Bruto</source>
        <translation>Peso Bruto</translation>
    </message>
    <message>
        <source>Tara</source>
        <translation>Tara</translation>
    </message>
    <message>
        <source>Peso Liquido</source>
        <translation>Peso Neto</translation>
    </message>
    <message>
        <source>Qtd</source>
        <translation>Cant</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>OP</translation>
    </message>
    <message>
        <source>Número</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
</context>
<context>
    <name>tavro::TRelatorioTabelaErros</name>
    <message>
        <source>Tabela de Erros do PLC / ERP</source>
        <translation>Tabla de Errores del PLC / ERP</translation>
    </message>
    <message>
        <source>Código DataMatrix</source>
        <translation>Código DataMatrix</translation>
    </message>
    <message>
        <source>Descrição do Erro</source>
        <translation>Descripción del Error</translation>
    </message>
    <message>
        <source>Página %1</source>
        <translation>Página %1</translation>
    </message>
    <message>
        <source>Impresso em %1</source>
        <translation>Impreso el %1</translation>
    </message>
    <message>
        <source>Produção automatizada - estação de embalagem</source>
        <translation>Producción automatizada - estación de embalaje</translation>
    </message>
</context>
<context>
    <name>tavro::TUltimaCaixa</name>
    <message>
        <source>líquido %1</source>
        <translation>neto %1</translation>
    </message>
    <message>
        <source>mínimo %1</source>
        <translation>mínimo %1</translation>
    </message>
    <message>
        <source>máximo %1</source>
        <translation>máximo %1</translation>
    </message>
    <message>
        <source>fora de %1 a %2</source>
        <translation>fuera de %1 a %2</translation>
    </message>
    <message>
        <source>Nenhuma caixa tratada hoje</source>
        <translation>Ninguna caja procesada hoy</translation>
    </message>
    <message>
        <source>ACEITA  Caixa %1</source>
        <translation>ACEPTADA  Caja %1</translation>
    </message>
    <message>
        <source>RECUSADA  %1</source>
        <translation>RECHAZADA  %1</translation>
    </message>
    <message>
        <source>pré-etiqueta %1</source>
        <translation>pre-etiqueta %1</translation>
    </message>
    <message>
        <source>lido %1</source>
        <translation>leído %1</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_Erro</name>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Copiar informações técnicas</source>
        <translation>Copiar información técnica</translation>
    </message>
    <message>
        <source>Fechar</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_MensagemPadrao</name>
    <message>
        <source>Mensagem</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>&amp;Sim</source>
        <translation>&amp;Sí</translation>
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
        <translation>Contenido</translation>
    </message>
    <message>
        <source>Iniciado por</source>
        <translation>Iniciado por</translation>
    </message>
    <message>
        <source>Finalizado por</source>
        <translation>Terminado en</translation>
    </message>
    <message>
        <source>&amp;Pesquisar</source>
        <translation>&amp;Buscar</translation>
    </message>
    <message>
        <source>Erro no filtro!</source>
        <translation>¡Error en el filtro!</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_PesquisaGlobal5Report</name>
    <message>
        <source>Ativos</source>
        <translation>Activos</translation>
    </message>
    <message>
        <source>Inativos</source>
        <translation>Inactivos</translation>
    </message>
    <message>
        <source>Selecionar Todos</source>
        <translation>Seleccionar todos</translation>
    </message>
    <message>
        <source>Desmarcar Todos</source>
        <translation>Desmarcar todos</translation>
    </message>
    <message>
        <source>Inverter Seleção</source>
        <translation>Invertir selección</translation>
    </message>
    <message>
        <source>Informe uma das situações, &quot;Ativo&quot; ou &quot;Inativo&quot; !</source>
        <translation>Informe una de las situaciones, &quot;Activo&quot; o &quot;Inactivo&quot; !</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_Preview</name>
    <message>
        <source>Largura da Página</source>
        <translation>Ancho de Página</translation>
    </message>
    <message>
        <source>Página Inteira</source>
        <translation>Página Entera</translation>
    </message>
    <message>
        <source>Tamanho Normal</source>
        <translation>Tamaño Normal</translation>
    </message>
    <message>
        <source>Visualização</source>
        <translation>Vista Previa</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Fechar a janela</source>
        <translation>Cerrar la ventana</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Imprime</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Imprimir el informe</translation>
    </message>
    <message>
        <source>Paginação</source>
        <translation>Paginación</translation>
    </message>
    <message>
        <source>Primeira página</source>
        <translation>Primera página</translation>
    </message>
    <message>
        <source>Página anterior</source>
        <translation>Página anterior</translation>
    </message>
    <message>
        <source>Ir para a página ...</source>
        <translation>Ir a la página ...</translation>
    </message>
    <message>
        <source>Próxima página</source>
        <translation>Página siguiente</translation>
    </message>
    <message>
        <source>Última página</source>
        <translation>Última página</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Imprime</source>
        <translation>Imprime</translation>
    </message>
    <message>
        <source>Ir para página ...</source>
        <translation>Ir a página ...</translation>
    </message>
    <message>
        <source>Sair</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Página %1 de %2</source>
        <translation>Página %1 de %2</translation>
    </message>
    <message>
        <source>Relatório não impresso</source>
        <translation>Informe no impreso</translation>
    </message>
    <message>
        <source>Gravado em %1</source>
        <translation>Guardado en %1</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_ProcessarContabilizacaoInconsistencia</name>
    <message>
        <source>Empresa</source>
        <translation>Empresa</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>Chave</source>
        <translation>Clave</translation>
    </message>
    <message>
        <source>Espécie</source>
        <translation>Especie</translation>
    </message>
    <message>
        <source>Documento</source>
        <translation>Documento</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Inconsistências Contábeis</source>
        <translation>Inconsistencias contables</translation>
    </message>
    <message>
        <source>&amp;Imprime</source>
        <translation>&amp;Imprime</translation>
    </message>
    <message>
        <source>Imprimir o relatório</source>
        <translation>Imprimir el informe</translation>
    </message>
    <message>
        <source>Relação Inconsistências Contabilização</source>
        <translation>Relación de inconsistencias de contabilización</translation>
    </message>
    <message>
        <source>Empresa:</source>
        <translation>Empresa:</translation>
    </message>
    <message>
        <source>Período:</source>
        <translation>Período:</translation>
    </message>
    <message>
        <source>Emissão:</source>
        <translation>Emisión:</translation>
    </message>
    <message>
        <source>Pag.:</source>
        <translation>Pág.:</translation>
    </message>
    <message>
        <source>Não foi possível imprimir o relatório.</source>
        <translation>No fue posible imprimir el informe.</translation>
    </message>
    <message>
        <source>Sem impressora: o relatório foi gravado em %1</source>
        <translation>Sin impresora: el informe fue grabado en %1</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TF_Single_Form5</name>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cerrar la pantalla</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TPesquisaFiltro</name>
    <message>
        <source>&amp;Maiúsculas</source>
        <translation>&amp;Mayúsculas</translation>
    </message>
    <message>
        <source>Mi&amp;núsculas</source>
        <translation>Mi&amp;núsculas</translation>
    </message>
    <message>
        <source>&amp;Idêntico</source>
        <translation>&amp;Idéntico</translation>
    </message>
    <message>
        <source>Contendo</source>
        <translation>Contiene</translation>
    </message>
    <message>
        <source>Iniciado</source>
        <translation>Inicia</translation>
    </message>
    <message>
        <source>Finalizado</source>
        <translation>Termina</translation>
    </message>
    <message>
        <source>&amp;Pesquisar</source>
        <translation>&amp;Buscar</translation>
    </message>
    <message>
        <source>&amp;Localizar</source>
        <translation>&amp;Localizar</translation>
    </message>
</context>
<context>
    <name>tavro::ui::TPesquisaGrade</name>
    <message>
        <source>Pesquisa </source>
        <translation>Búsqueda </translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancela</source>
        <translation>&amp;Cancela</translation>
    </message>
</context>
</TS>
