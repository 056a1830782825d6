/*
 * Builds the SQL that renders a label layout in the database and turns the fetched records back
 * into printable text. MontaCampoLayout makes one select-list expression per layout field, and
 * MontaComandoEtiqueta wraps those expressions around the data statement as a subquery.
 * LinhasDoRegistro and TextoUnicodeDoRegistro then read the result by column alias, so the "X",
 * order and "UNICODE" parts of the alias are a contract between both halves. The text pieces go
 * into the SQL as literals rather than bound parameters, which is why they pass through literal()
 * or identificador() first. The last functions give the folder and a file name not yet taken for
 * the label.
 */
#include "labels/campo_layout.h"

#include "db/private_folder.h"
#include "db/u_tavro.h"
#include "labels/erros.h"
#include "labels/parametros_etiqueta.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlField>


#include <algorithm>
#include <cstring>

namespace tavro::labels {

namespace {

// Chooses which SQL form a field gets. Nenhuma marks a column type that has no printable form, and
// such a field yields an empty expression.
enum class Classe { Constante, Numero, Data, Texto, Nenhuma };

// Goes by the type the driver reports for the column, not by the layout. Types outside the list,
// such as booleans, times and byte arrays, end as Nenhuma.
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

// Doubles each single quote so the text cannot end the literal early: D'ouro becomes 'D''ouro'.
QString literal(const QString &texto)
{
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Double quotes make PostgreSQL keep the letter case, so the name passed in must be spelled
// exactly as the column is.
QString identificador(const QString &nome)
{
    QString t = nome;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// Month and day names in the label's language. PostgreSQL's TO_CHAR writes them in English
// (this server has no Portuguese locale to follow), so a date format with names is cut at each
// name and the name is taken from these lists by the value's month or weekday.
struct NomesIdioma {
    // Entry 0 is January; nomeIndexado writes the lists out in this order, so moving an entry
    // changes which month it names.
    const char16_t *meses[12];
    const char16_t *mesesAbrev[12];
    const char16_t *dias[7]; // from Sunday, as EXTRACT(DOW)
    const char16_t *diasAbrev[7];
};

const NomesIdioma kPortugues = {
    {u"janeiro", u"fevereiro", u"março", u"abril", u"maio", u"junho", u"julho", u"agosto", u"setembro",
     u"outubro", u"novembro", u"dezembro"},
    {u"jan", u"fev", u"mar", u"abr", u"mai", u"jun", u"jul", u"ago", u"set", u"out", u"nov", u"dez"},
    {u"domingo", u"segunda-feira", u"terça-feira", u"quarta-feira", u"quinta-feira", u"sexta-feira", u"sábado"},
    {u"dom", u"seg", u"ter", u"qua", u"qui", u"sex", u"sáb"},
};

const NomesIdioma kEspanhol = {
    {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto", u"septiembre", u"octubre",
     u"noviembre", u"diciembre"},
    {u"ene", u"feb", u"mar", u"abr", u"may", u"jun", u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"},
    {u"domingo", u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado"},
    {u"dom", u"lun", u"mar", u"mié", u"jue", u"vie", u"sáb"},
};

// TO_CHAR's name patterns, longest first; the spelling gives the letter case of the name.
struct PadraoNome {
    const char *padrao;
    bool mes;
    bool abreviado;
};
// The first match wins, so the long pattern must precede its short form: with MON ahead of MONTH,
// the letters TH would be left over as format text.
constexpr PadraoNome kPadroesNome[] = {
    {"MONTH", true, false}, {"Month", true, false}, {"month", true, false},
    {"MON", true, true},    {"Mon", true, true},    {"mon", true, true},
    {"DAY", false, false},  {"Day", false, false},  {"day", false, false},
    {"DY", false, true},    {"Dy", false, true},    {"dy", false, true},
};

// Reads the case from the first two letters of the pattern: MONTH gives MARÇO, Month gives Março
// and month gives março. The second letter is tested first because an upper-case first letter
// alone only means a capitalised name.
QString comCaixa(const QString &nome, const char *padrao)
{
    if (QChar::isUpper(padrao[1]))
        return nome.toUpper();
    if (QChar::isUpper(padrao[0]))
        return nome.left(1).toUpper() + nome.mid(1);
    return nome;
}

// The list of names as an SQL array literal, indexed by the value's month or weekday.
QString nomeIndexado(const QString &coluna, const NomesIdioma &nomes, const PadraoNome &p, bool semPreenchimento)
{
    const char16_t *const *lista = p.mes ? (p.abreviado ? nomes.mesesAbrev : nomes.meses)
                                         : (p.abreviado ? nomes.diasAbrev : nomes.dias);
    const int quantos = p.mes ? 12 : 7;
    QStringList itens;
    for (int i = 0; i < quantos; ++i) {
        // The padding is baked into each array item: "março" has five characters and gets four
        // blanks, while "segunda-feira" is already longer than nine and stays as it is.
        QString nome = comCaixa(QString::fromUtf16(lista[i]), p.padrao);
        // full names are blank-padded to nine characters, as TO_CHAR does, unless FM says not to
        if (!p.abreviado && !semPreenchimento && nome.size() < 9)
            nome += QString(9 - nome.size(), QLatin1Char(' '));
        itens << literal(nome);
    }
    // PostgreSQL arrays start at 1. EXTRACT(MONTH) runs from 1 to 12 and fits directly, but DOW
    // runs from 0 (Sunday) to 6 and needs the + 1.
    const QString indice = p.mes ? QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS integer)").arg(coluna)
                                 : QStringLiteral("CAST(EXTRACT(DOW FROM %1) AS integer) + 1").arg(coluna);
    return QStringLiteral("(ARRAY[%1])[%2]").arg(itens.join(QStringLiteral(", ")), indice);
}

// TO_CHAR of a date column with the format `formato`, names in the language `idioma` (2 Spanish,
// 3 English, anything else Portuguese).
QString dataNoIdioma(const QString &coluna, const QString &formato, int idioma)
{
    // Both values go in through a single arg() call, so a "%1" inside the format text is not taken
    // for a placeholder.
    const QString simples = QStringLiteral("TO_CHAR(%1, %2)").arg(coluna, literal(formato));
    if (idioma == 3)
        return simples; // TO_CHAR's own names
    const NomesIdioma &nomes = idioma == 2 ? kEspanhol : kPortugues;

    QStringList partes;
    QString trecho; // format text between names
    // Skips an empty stretch, so a format that starts with a name, or has two names side by side,
    // gets no pointless TO_CHAR piece.
    const auto fechaTrecho = [&] {
        if (!trecho.isEmpty())
            partes << QStringLiteral("TO_CHAR(%1, %2)").arg(coluna, literal(trecho));
        trecho.clear();
    };
    bool temNome = false;
    for (qsizetype i = 0; i < formato.size();) {
        // Without this branch, a quoted word containing "mon" or "day" would be cut as a name. The
        // quotes stay in the stretch because TO_CHAR itself interprets them.
        if (formato.at(i) == QLatin1Char('"')) { // quoted text, as it stands
            qsizetype j = i + 1;
            while (j < formato.size() && formato.at(j) != QLatin1Char('"'))
                j += formato.at(j) == QLatin1Char('\\') ? 2 : 1;
            // With an unclosed quote, or a backslash as the last character, j can pass the end;
            // the clamp makes the rest of the format count as quoted.
            j = std::min(j + 1, formato.size());
            trecho += formato.mid(i, j - i);
            i = j;
            continue;
        }
        // FM (no padding) and TM (translation) prefixes of a name
        qsizetype k = i;
        // k runs ahead over the prefixes while i stays put, so they can still be copied when no
        // name follows.
        bool fm = false;
        while (k + 1 < formato.size()) {
            const QString prefixo = formato.mid(k, 2).toUpper();
            if (prefixo == QLatin1String("FM"))
                fm = true;
            else if (prefixo != QLatin1String("TM"))
                break;
            k += 2;
        }
        const PadraoNome *achado = nullptr;
        for (const PadraoNome &p : kPadroesNome) {
            if (QStringView(formato).mid(k).startsWith(QLatin1String(p.padrao), Qt::CaseSensitive)) {
                achado = &p;
                break;
            }
        }
        // With no name here, copies the prefixes just skipped, or one character if there were
        // none, so the loop always advances. "FMDD" is copied as "FM", "D", "D".
        if (!achado) {
            trecho += formato.mid(i, std::max<qsizetype>(k - i, 1));
            i += std::max<qsizetype>(k - i, 1);
            continue;
        }
        // The pending text must be closed before the name is added, or the pieces would come out
        // of order. For Portuguese, DD "de" Month becomes TO_CHAR of 'DD "de" ' followed by the
        // month array. The prefixes are dropped here; FM lives on only as the padding flag.
        fechaTrecho();
        partes << nomeIndexado(coluna, nomes, *achado, fm);
        temNome = true;
        i = k + qsizetype(std::strlen(achado->padrao));
    }
    fechaTrecho();
    if (!temNome)
        return simples;
    return QLatin1Char('(') + partes.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

// Gives the length argument of RPAD. With NULL, RPAD returns NULL, which textoDaColuna later reads
// as empty text.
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

// Covers tabs and line breaks as well as the blank, but not the non-breaking space, which lies
// above this range.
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

// Returns an empty string for a column type that cannot be printed, and throws TErroEtiqueta when
// the column is not in `dados`. impressaoUnicode is only ever set to true, never cleared, so the
// caller can pass one flag through all fields and must initialise it first.
QString MontaCampoLayout(const TCampoLayout &campo, const QSqlRecord &dados, bool &impressaoUnicode, int idioma)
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
        // Takes the record's spelling, not the layout's: the lookup may have matched "lote" to
        // LOTE, and the quoted name is case-sensitive.
        coluna = identificador(dados.fieldName(indice));
    }

    // Quoted, so the result keeps the alias as written ("X2UNICODE"), as the register rule reads it.
    const QString alias = identificador(QStringLiteral("X%1%2").arg(campo.ORDEM_REGISTRO).arg(
        valor && unicode ? QStringLiteral("UNICODE") : QString()));
    const QString T = tamanho(campo.TAMANHO);
    const QString F = literal(campo.FORMATO);

    // The number format's D and G give comma and dot whatever the session's locale.
    const QString numero = QStringLiteral("tavro.to_char_nls(CAST(%1 AS numeric), %2)").arg(coluna, F);
    // Month and day names follow the layout's language.
    const QString data = dataNoIdioma(coluna, campo.FORMATO, idioma);

    // ELIMINA_ESPACO_VAZIO wins over FIXO when both are set. RPAD cuts as well as pads: with
    // length 5, 'AB' gains three blanks and 'ABCDEFG' becomes 'ABCDE'. For a constant, `numero`
    // and `data` were built with an empty column and must stay unused.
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

// The order of `expressoes` becomes the column order that LinhasDoRegistro groups by. Empty
// strings from MontaCampoLayout must be left out beforehand, since an empty item between commas is
// not valid SQL.
QString MontaComandoEtiqueta(const QStringList &expressoes, const QString &comandoDados)
{
    // The line break before the closing parenthesis keeps a trailing "--" comment of the data
    // statement from swallowing it; the subquery needs a name here.
    const QString origem = QStringLiteral("(") + comandoDados + QStringLiteral("\n) DADOS_ETIQUETA");
    // Still returns one row per data row, each with a single NULL column.
    if (expressoes.isEmpty())
        return QStringLiteral("SELECT NULL LINHA FROM ") + origem;
    return QStringLiteral("SELECT ") + expressoes.join(QStringLiteral(", \r")) + QStringLiteral("   FROM ") + origem;
}

// Joins neighbouring columns whose names agree up to the first underscore. Columns X1, X1, X2
// holding "AB", "CD", "EF" give the lines "ABCD" and "EF". Only neighbours are compared, so a name
// that returns later starts a new line, and X2UNICODE does not join X2. Trimming happens per
// finished line, so padding survives only between fields.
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
        // haAtual keeps the first column from closing a line that was never begun, which would put
        // an empty line on top.
        if (haAtual && registroColuna != atual) {
            linhas.append(apara(linha));
            linha = texto;
        } else {
            linha += texto;
        }
        atual = registroColuna;
        haAtual = true;
    }
    // The last line has no following column to close it. A record without columns therefore gives
    // one empty line.
    linhas.append(apara(linha));
    return linhas;
}

// Joins all columns with no separator and no trimming; those with UNICODE in the alias, as
// MontaCampoLayout writes it for type U, go through HexParaTexto first.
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
    // the station's own folder: nobody else can put a file or a link where a label is written
    return db::privateFolder(QStringLiteral("TAVRO"));
}

// `pasta` is joined as it stands, so it must already end in a separator. Slashes, backslashes and
// null characters in the box number become underscores, so it stays a single file name: 12/34
// gives etiqueta_12_34.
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
        // Allows eleven renamed tries, counted 0 to 10, and aborts the label if the last of them
        // is taken too.
        if (renomeacoes > 10)
            throw TAbortaEtiqueta();
        // Starts from `base` each time, so the time suffixes replace one another instead of piling
        // up.
        nome = base + agora().toString(QStringLiteral("ddMMyy_HH_mm_ss"));
        ++renomeacoes;
    }
    return nome;
}

} // namespace tavro::labels
