/*
 * Keeps one on/off state with a detail text for each fault and turns the active ones into a single
 * banner. Define writes a fault's slot, and Mostra walks the slots in enum order, so the order of
 * TFalhaEstacao decides both the order of the texts and whose colour wins. Texto and Cor are fixed
 * tables that Descricao and Mostra draw on. Quantidade sizes the array and is no fault, so the
 * methods that index by a fault turn it away before they touch a slot.
 */
#include "production/falhas_estacao.h"

#include <QCoreApplication>
#include <QStringList>

namespace tavro {

namespace {

// The enumerators count up from 0 without gaps, so a value before Quantidade is a slot of FEstados
// and Quantidade itself is one past the end.
size_t indice(TFalhaEstacao falha)
{
    return static_cast<size_t>(falha);
}

} // namespace

void TFalhasEstacao::Define(TFalhaEstacao falha, bool ativa, const QString &detalhe)
{
    if (falha == TFalhaEstacao::Quantidade)
        return;
    // Clearing also drops the detail, so the port or error text of an earlier fault is not left
    // behind.
    FEstados[indice(falha)] = Estado{ativa, ativa ? detalhe : QString()};
}

bool TFalhasEstacao::Ativa(TFalhaEstacao falha) const
{
    return falha != TFalhaEstacao::Quantidade && FEstados[indice(falha)].ativa;
}

QString TFalhasEstacao::Descricao(TFalhaEstacao falha) const
{
    if (falha == TFalhaEstacao::Quantidade)
        return QString();
    const QString &detalhe = FEstados[indice(falha)].detalhe;
    // Without a detail there are no empty parentheses. The detail is appended as it was given;
    // just the fixed text goes through translate.
    return detalhe.isEmpty() ? Texto(falha) : Texto(falha) + QStringLiteral(" (") + detalhe + QLatin1Char(')');
}

void TFalhasEstacao::LimpaDispositivos()
{
    // CicloParado, Diario, BancoInacessivel and Gravacao keep their state, since closing the
    // devices' links settles none of them. A device fault added to the enum must be added to this
    // list too, or it outlives a stop.
    for (const TFalhaEstacao f : {TFalhaEstacao::CLP, TFalhaEstacao::Leitor, TFalhaEstacao::Balanca,
                                  TFalhaEstacao::Impressora, TFalhaEstacao::Controlador})
        Define(f, false);
}

QString TFalhasEstacao::Texto(TFalhaEstacao falha)
{
    switch (falha) {
    case TFalhaEstacao::CicloParado:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Ciclo parado por erro");
    case TFalhaEstacao::Diario:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Diário de códigos sem gravação");
    case TFalhaEstacao::BancoInacessivel:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Banco de dados inacessível");
    case TFalhaEstacao::CLP:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "CLP sem comunicação");
    case TFalhaEstacao::Leitor:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Leitor desconectado");
    case TFalhaEstacao::Balanca:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Balança desconectada");
    case TFalhaEstacao::Impressora:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Impressora sem imprimir");
    case TFalhaEstacao::Controlador:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Controlador da linha sem conexão");
    case TFalhaEstacao::Gravacao:
        return QCoreApplication::translate("tavro::TFalhasEstacao", "Gravação da linha parada");
    case TFalhaEstacao::Quantidade:
        break;
    }
    // Reached for Quantidade. The switch has no default, so a compiler that warns about unhandled
    // enumerators can point at a fault added without a text.
    return QString();
}

QColor TFalhasEstacao::Cor(TFalhaEstacao falha)
{
    // distinct hues, each dark or bright enough for its text colour (Mostra) at a distance
    switch (falha) {
    case TFalhaEstacao::CicloParado:
        return QColor(140, 0, 0);
    case TFalhaEstacao::Diario:
        return QColor(90, 40, 0);
    case TFalhaEstacao::BancoInacessivel:
        return QColor(110, 0, 140);
    case TFalhaEstacao::CLP:
        return QColor(0, 70, 160);
    case TFalhaEstacao::Leitor:
        return QColor(235, 120, 0);
    case TFalhaEstacao::Balanca:
        return QColor(200, 150, 0);
    case TFalhaEstacao::Impressora:
        return QColor(150, 30, 110);
    case TFalhaEstacao::Controlador:
        return QColor(0, 110, 110);
    case TFalhaEstacao::Gravacao:
        return QColor(80, 80, 80);
    case TFalhaEstacao::Quantidade:
        break;
    }
    return QColor();
}

TFalhasEstacao::Aparencia TFalhasEstacao::Mostra() const
{
    Aparencia a;
    QStringList textos;
    // With CLP and Leitor active, CLP has the lower index: the banner takes its blue with white
    // text and reads "CLP sem comunicação  |  Leitor desconectado".
    for (size_t i = 0; i < FEstados.size(); ++i) {
        if (!FEstados[i].ativa)
            continue;
        const auto falha = static_cast<TFalhaEstacao>(i);
        if (!a.visivel) {
            a.visivel = true;
            a.fundo = Cor(falha);
            // the two light hues carry black text, the dark ones white
            a.corTexto = (falha == TFalhaEstacao::Leitor || falha == TFalhaEstacao::Balanca) ? QColor(Qt::black)
                                                                                              : QColor(Qt::white);
        }
        textos << Descricao(falha);
    }
    a.texto = textos.join(QStringLiteral("  |  "));
    return a;
}

} // namespace tavro
