#include "production/campo_status.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tavro {

namespace {

constexpr const char *kContexto = "tavro::TCampoStatus";

// Every text the status line is given, as it is written (a value as %1, %2). The screen's own
// texts and the reading cycle's (thread_leitura.cpp, perifericos_leitura.cpp, conexao.h): a new
// caption there needs its line here, or it is shown in Portuguese.
const char *const kTextos[] = {
    // the screen
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Parado"),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Aguardando iniciar o processo..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Aguardando a pesagem..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Ocorreu um erro: %1"),
    // the reading cycle
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "ERP Disponível - Aguardando..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "ERP Disponível - Aguardando Retorno Server Aplipack..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Lendo Peso..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Executando Processo..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Validando Retorno Server Aplipack..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Banco de dados inacessível - reconectando..."),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "%1 (%2) desconectado: tentando reabrir a porta..."),
    // the devices the texts above name (their role; the port stays as configured)
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Leitor"),
    QT_TRANSLATE_NOOP("tavro::TCampoStatus", "Balança"),
};

struct Padrao {
    QRegularExpression expressao; // the whole text, each value a group
    const char *fonte;
};

struct Catalogo {
    QHash<QString, const char *> exatos;
    QList<Padrao> padroes;
};

const Catalogo &catalogo()
{
    static const Catalogo c = [] {
        Catalogo novo;
        static const QRegularExpression marcador(QStringLiteral("%[1-9]"));
        for (const char *fonte : kTextos) {
            const QString texto = QString::fromUtf8(fonte);
            if (!texto.contains(marcador)) {
                novo.exatos.insert(texto, fonte);
                continue;
            }
            // the literal parts escaped, each value a lazy group; anchored at both ends
            QString expressao = QStringLiteral("\\A");
            qsizetype inicio = 0;
            for (const QRegularExpressionMatch &m : marcador.globalMatch(texto)) {
                expressao += QRegularExpression::escape(texto.mid(inicio, m.capturedStart() - inicio));
                expressao += QStringLiteral("(.*?)");
                inicio = m.capturedEnd();
            }
            expressao += QRegularExpression::escape(texto.mid(inicio)) + QStringLiteral("\\z");
            novo.padroes.append(
                {QRegularExpression(expressao, QRegularExpression::DotMatchesEverythingOption), fonte});
        }
        return novo;
    }();
    return c;
}

QString traduzExato(const QString &texto)
{
    const char *fonte = catalogo().exatos.value(texto, nullptr);
    return fonte ? QCoreApplication::translate(kContexto, fonte) : texto;
}

} // namespace

QString TraduzStatus(const QString &texto)
{
    const Catalogo &c = catalogo();
    if (const char *fonte = c.exatos.value(texto, nullptr))
        return QCoreApplication::translate(kContexto, fonte);
    for (const Padrao &p : c.padroes) {
        const QRegularExpressionMatch m = p.expressao.match(texto);
        if (!m.hasMatch())
            continue;
        const QString traducao = QCoreApplication::translate(kContexto, p.fonte);
        // the values in one pass, so a value holding "%1" is not taken for a place of its own
        switch (m.lastCapturedIndex()) {
        case 1:
            return traducao.arg(traduzExato(m.captured(1)));
        case 2:
            return traducao.arg(traduzExato(m.captured(1)), traduzExato(m.captured(2)));
        case 3:
            return traducao.arg(traduzExato(m.captured(1)), traduzExato(m.captured(2)), traduzExato(m.captured(3)));
        default:
            return texto;
        }
    }
    return texto;
}

TCampoStatus::TCampoStatus(QWidget *parent)
    : QLineEdit(parent)
{
    // read, never typed into: it takes no focus (nor the focus frame that would cover its start)
    setFocusPolicy(Qt::NoFocus);
    // before anyone else's handler: they see the field as it will be painted
    connect(this, &QLineEdit::textChanged, this, [this] { Traduz(); });
    Traduz();
}

void TCampoStatus::Traduz()
{
    FExibido = TraduzStatus(text());
    setToolTip(FExibido);
    update();
}

void TCampoStatus::changeEvent(QEvent *evento)
{
    if (evento->type() == QEvent::LanguageChange)
        Traduz();
    QLineEdit::changeEvent(evento);
}

void TCampoStatus::paintEvent(QPaintEvent * /*evento*/)
{
    // As QLineEdit lays out its line (frame, contents rectangle, margins of 2 by 1, centred
    // vertically), with the translation in place of the text; its start is always the part shown
    // and a text wider than the field ends in an ellipsis (the tooltip holds it whole).
    QPainter p(this);
    QStyleOptionFrame painel;
    initStyleOption(&painel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &painel, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &painel, this).marginsRemoved(textMargins());
    p.setClipRect(r);
    const QFontMetrics fm = fontMetrics();
    const QRect linha(r.x() + 2, r.y() + (r.height() - fm.height() + 1) / 2, r.width() - 4, fm.height());
    p.setPen(palette().color(QPalette::Text));
    p.drawText(linha, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(FExibido, Qt::ElideRight, linha.width()));
}

} // namespace tavro
