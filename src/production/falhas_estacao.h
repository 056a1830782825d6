#pragma once

// The faults an operator must see on the screen's status area, each with a colour of its own,
// shown until what reported it reports it resolved. The status line itself is the cycle's
// progress and is overwritten after every box; a fault is kept here instead, so a lost PLC or a
// missing scale does not read like "Aguardando".
//
// Who reports what (all handed to the UI thread):
//   BancoInacessivel  the reading thread's wait for the database, the grid refresh
//   Leitor, Balanca   the serial port watchers (a port missing at the start included)
//   Impressora        a box's label job that did not print (the printer unreachable, out of
//                     paper, refusing); cleared by the next label printed
//   Controlador       the line controller's link: no controller connected to a station that
//                     listens, or the station's connection to the controller not up
//   CLP               the PLC link's read failures (their start and their end)
//   CicloParado       the screen's cycle state "Falhou"; cleared by the next start
//   Diario            the journal of codes in hand cannot be written (its disk full or failing):
//                     the line stopped on it; cleared by a start whose journal takes records
//   Gravacao          the recording of the line's traffic stopped (its disk full or failing):
//                     the line goes on; cleared by a start whose recording opens again
// A stop by the operator clears the device faults: their links are closed.
//
// Threads: UI thread (a plain value).

#include <QColor>
#include <QString>

#include <array>

namespace tavro {

enum class TFalhaEstacao {
    CicloParado, // in order of precedence: the first active one sets the colour
    Diario,
    BancoInacessivel,
    CLP,
    Leitor,
    Balanca,
    Impressora,
    Controlador,
    Gravacao,
    Quantidade
};

class TFalhasEstacao {
public:
    struct Aparencia {
        bool visivel = false;
        QString texto;
        QColor fundo;
        QColor corTexto;
    };

    // Sets or clears a fault; `detalhe` (a port, an error text) is shown after its text.
    void Define(TFalhaEstacao falha, bool ativa, const QString &detalhe = QString());
    bool Ativa(TFalhaEstacao falha) const;
    // Its text with its detail, as the banner shows it ("Leitor desconectado (COM2)").
    QString Descricao(TFalhaEstacao falha) const;
    // Clears the faults of the line's devices (the links were closed).
    void LimpaDispositivos();
    // The text of every active fault, the most urgent first, in that one's colour.
    Aparencia Mostra() const;

    static QString Texto(TFalhaEstacao falha);
    static QColor Cor(TFalhaEstacao falha);

private:
    struct Estado {
        bool ativa = false;
        QString detalhe;
    };
    std::array<Estado, static_cast<size_t>(TFalhaEstacao::Quantidade)> FEstados{};
};

} // namespace tavro
