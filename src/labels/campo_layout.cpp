#include "labels/campo_layout.h"

#include "db/u_tavro.h"
#include "labels/erros.h"
#include "labels/parametros_etiqueta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlField>

#include <sys/stat.h>

namespace tavro::labels {

namespace {

enum class Classe { Constante, Numero, Data, Texto, Nenhuma };

Classe classeDaColuna(const QSqlField &campo)
{
    switch (campo.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return Classe::Numero;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return Classe::Data;
    case QMetaType::QString:
        return Classe::Texto;
    default:
        return Classe::Nenhuma;
    }
}

QString literal(const QString &texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString identificador(const QString &nome)
{
    QString t = nome;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString tamanho(const QVariant &valor)
{
    if (!valor.isValid() || valor.isNull())
        return QStringLiteral("NULL");
    return QString::number(valor.toLongLong());
}

// The exact spelling first; otherwise the first column that matches without regard to case.
int indiceDaColuna(const QSqlRecord &dados, const QString &nome)
{
    for (int i = 0; i < dados.count(); ++i) {
        if (dados.fieldName(i) == nome)
            return i;
    }
    for (int i = 0; i < dados.count(); ++i) {
        if (dados.fieldName(i).compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ehBrancoOuControle(QChar c) { return c.unicode() <= u' '; }

QString apara(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && ehBrancoOuControle(texto.at(inicio)))
        ++inicio;
    while (fim > inicio && ehBrancoOuControle(texto.at(fim - 1)))
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QString textoDaColuna(const QSqlRecord &registro, int i)
{
    const QVariant v = registro.value(i);
    return v.isNull() ? QString() : TextoDoValor(v);
}

} // namespace

QString MontaCampoLayout(const TCampoLayout &campo, const QSqlRecord &dados, bool &impressaoUnicode)
{
    const bool fixo = campo.FIXO == 1;
    const bool elimina = campo.ELIMINA_ESPACO_VAZIO == 1;
    const bool unicode = campo.TIPO == QLatin1String("U");
    const bool valor = unicode || campo.TIPO == QLatin1String("V");

    Classe classe = Classe::Constante;
    QString coluna;
    if (valor) {
        const int indice = indiceDaColuna(dados, campo.CONTEUDO);
        if (indice < 0)
            throw TErroEtiqueta(QStringLiteral("Campo '%1' não encontrado").arg(campo.CONTEUDO));
        classe = classeDaColuna(dados.field(indice));
        if (classe == Classe::Nenhuma)
            return QString();
        coluna = identificador(dados.fieldName(indice));
    }

    // Quoted, so the result keeps the alias as written ("X2UNICODE"), as the register rule reads it.
    const QString alias = identificador(QStringLiteral("X%1%2").arg(campo.ORDEM_REGISTRO).arg(
        valor && unicode ? QStringLiteral("UNICODE") : QString()));
    const QString T = tamanho(campo.TAMANHO);
    const QString F = literal(campo.FORMATO);

    // The number format's D and G give comma and dot whatever the session's locale.
    const QString numero = QStringLiteral("tavro.to_char_nls(CAST(%1 AS numeric), %2)").arg(coluna, F);
    const QString data = QStringLiteral("TO_CHAR(%1, %2)").arg(coluna, F);

    QString expressao;
    switch (classe) {
    case Classe::Constante:
        if (elimina)
            expressao = QStringLiteral("TRIM(%1)").arg(literal(campo.CONTEUDO));
        else
            expressao = fixo ? QStringLiteral("RPAD(%1, %2)").arg(literal(campo.CONTEUDO), T) : literal(campo.CONTEUDO);
        break;
    case Classe::Numero:
        if (elimina)
            expressao = QStringLiteral("TRIM(%1)").arg(numero);
        else
            expressao = fixo ? QStringLiteral("RPAD(TRIM(%1), %2)").arg(numero, T) : numero;
        break;
    case Classe::Data:
        if (elimina)
            expressao = QStringLiteral("TRIM(%1)").arg(data);
        else
            expressao = fixo ? QStringLiteral("RPAD(%1, %2)").arg(data, T) : data;
        break;
    case Classe::Texto:
        if (elimina)
            expressao = QStringLiteral("TRIM(%1)").arg(coluna);
        else
            expressao = fixo ? QStringLiteral("RPAD(%1, %2)").arg(coluna, T) : coluna;
        break;
    case Classe::Nenhuma:
        return QString();
    }
    if (valor && unicode)
        impressaoUnicode = true;
    return QLatin1Char(' ') + expressao + QStringLiteral(" AS ") + alias;
}

QString MontaComandoEtiqueta(const QStringList &expressoes, const QString &comandoDados)
{
    // The line break before the closing parenthesis keeps a trailing "--" comment of the data
    // statement from swallowing it; the subquery needs a name here.
    const QString origem = QStringLiteral("(") + comandoDados + QStringLiteral("\n) DADOS_ETIQUETA");
    if (expressoes.isEmpty())
        return QStringLiteral("SELECT NULL LINHA FROM ") + origem;
    return QStringLiteral("SELECT ") + expressoes.join(QStringLiteral(", \r")) + QStringLiteral("   FROM ") + origem;
}

QStringList LinhasDoRegistro(const QSqlRecord &registro)
{
    QStringList linhas;
    QString linha;
    QString atual;
    bool haAtual = false;
    for (int i = 0; i < registro.count(); ++i) {
        const QString nome = registro.fieldName(i);
        const qsizetype sublinhado = nome.indexOf(QLatin1Char('_'));
        const QString registroColuna = sublinhado < 0 ? nome : nome.left(sublinhado);
        const QString texto = textoDaColuna(registro, i);
        if (haAtual && registroColuna != atual) {
            linhas.append(apara(linha));
            linha = texto;
        } else {
            linha += texto;
        }
        atual = registroColuna;
        haAtual = true;
    }
    linhas.append(apara(linha));
    return linhas;
}

QString TextoUnicodeDoRegistro(const QSqlRecord &registro)
{
    QString texto;
    for (int i = 0; i < registro.count(); ++i) {
        const QString valor = textoDaColuna(registro, i);
        texto += registro.fieldName(i).contains(QLatin1String("UNICODE"), Qt::CaseInsensitive) ? HexParaTexto(valor)
                                                                                              : valor;
    }
    return texto;
}

QString PastaEtiquetas()
{
    QString temporaria = QDir::tempPath();
    if (temporaria.isEmpty())
        temporaria = QStringLiteral("/tmp");
    const QString pasta = temporaria + QStringLiteral("/TAVRO/");
    // The system temporary folder is shared by every user of the machine: a label folder made
    // here is open to all, like the temporary folder itself (sticky, so nobody removes another's
    // files), and label files are only ever created new, never opened when they exist.
    if (!QFileInfo::exists(pasta) && QDir().mkpath(pasta))
        ::chmod(QFile::encodeName(pasta).constData(), 01777);
    return pasta;
}

QString NomeArquivoEtiqueta(const QString &pasta, const QString &numeroCaixa, const std::function<QDateTime()> &agora)
{
    QString caixa = numeroCaixa;
    caixa.replace(QLatin1Char('/'), QLatin1Char('_'));
    caixa.replace(QLatin1Char('\\'), QLatin1Char('_'));
    caixa.replace(QChar(0), QLatin1Char('_'));
    const QString base = pasta + QStringLiteral("etiqueta_") + caixa;
    QString nome = base;
    int renomeacoes = 0;
    while (QFileInfo::exists(nome)) {
        if (renomeacoes > 10)
            throw TAbortaEtiqueta();
        nome = base + agora().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        ++renomeacoes;
    }
    return nome;
}

} // namespace tavro::labels
