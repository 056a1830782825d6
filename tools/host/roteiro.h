#pragma once

// The host program's scripted run: the screen driven as an operator would, through its controls
// (found by name): the line and the date picked, "Iniciar" pressed, boxes counted, the board
// opened; SIGTERM and SIGINT stop it cleanly.
//
// Threads: UI thread.

#include "comum.h"

#include <QDate>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace tavro::erp {

class TRoteiro {
public:
    struct Opcoes {
        qint64 linha = -1; // -1: not picked
        QDate data;
        bool iniciar = false;
        int caixas = 0;
        int tempoMaximo = 0; // seconds, 0: none
        bool painel = false;
        QString png; // the board's picture, then the end
        bool quiosque = false;
    };

    TRoteiro(QSqlDatabase &db, const Opcoes &opcoes);

    int Codigo() const { return FCodigo; }
    QWidget *Tela() const { return FTela.data(); }

    // SIGTERM and SIGINT end the run as Encerra does (the handler only writes to a pipe).
    void InstalaSinais();

    // The screen just opened: pick, start, count.
    void Executa();

    // Closes the screen (which stops its cycle) and ends the program once it is gone. A message
    // box still open is answered first: the screen is closed only once no box waits inside it,
    // so nothing frees the screen under a box's event loop.
    void Encerra(int codigo);

private:
    // Refuses every modal box other than the screen itself; true when one was still open.
    bool FechaCaixas();

    bool EscolheLinha();

    // The board button of the screen, as an operator presses it; with --png the board is drawn
    // once its first read is shown, saved, and the program ends.
    bool AbrePainel();

    bool Inicia();

    void EstadoMudou();

    // The boxes the screen's cycle reported since the last look; the run ends after --caixas.
    void ContaCaixas();

    void ImprimeGrade();

    QSqlDatabase &FDb;
    Opcoes FOpcoes;
    QPointer<QWidget> FTela;
    QString FEstado; // the screen's estadoCiclo last seen
    bool FEncerrando = false;
    bool FTelaFechada = false;
    int FCaixas = 0; // boxes printed as handled
    int FCodigo = 0;
};

} // namespace tavro::erp
