#pragma once

// The layout catalogue as the printing code reads it, and the choices made from it.

#include "labels/etiqueta.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tavro::labels {

enum class TTipoLayout {
    Campos,    // field definitions: registers of fields formatted by the database
    ModeloZPL, // a finished ZPL text per printer resolution with <<column>> placeholders
};

struct TLayoutExp {
    double ID_LAYOUT_EXP = 0;
    QString DESCRICAO;
    QString PREFIXO;
    QString EXTENSAO;
    QString TIPO;
    QVariant ID_IDIOMA;
    QString SQL;
    qint64 ATIVO = 0;
    qint64 NOVO_LAYOUT = 0;

    TTipoLayout Tipo() const { return NOVO_LAYOUT == 1 ? TTipoLayout::ModeloZPL : TTipoLayout::Campos; }
};

// One field row of a field-definition layout, with its register's order and kind.
struct TCampoLayout {
    qint64 ORDEM_REGISTRO = 0;
    qint64 ID_LAYOUT_EXP_CAMPO = 0;
    qint64 ID_LAYOUT_EXP_REGISTRO = 0;
    qint64 ORDEM = 0;
    QString TIPO;
    QString FORMATO;
    QVariant TAMANHO; // null when the field has no width
    QString CONTEUDO;
    QString NOME;
    qint64 ELIMINA_ESPACO_VAZIO = 0;
    qint64 FIXO = 0;
};

struct TModeloLayout {
    QString SQL;
    QString LAYOUT_ETIQUETA;        // 203 dpi
    QString LAYOUT_ETIQUETA_300dpi;
    QString LAYOUT_ETIQUETA_600dpi;
};

// The layout row; nothing when the id has none.
std::optional<TLayoutExp> BuscaLayout(const QString &alias, double idLayout);
// The field rows of a layout in register order, then field order.
QList<TCampoLayout> BuscaCamposLayout(const QString &alias, double idLayout);
// The template columns of a ZPL template layout; nothing when the id is not one.
std::optional<TModeloLayout> BuscaModeloLayout(const QString &alias, double idLayout);
// The station's printer resolution ("1" 203 dpi, "2" 300 dpi, "3" 600 dpi) for the session's
// company and this workstation; "1" when the station has no row or the column is blank.
QString ResolucaoImpressoraEstacao(const QString &alias);

// The layout a print uses: the primary one, or for the second print the secondary one when its
// whole part is 1 or more. Nothing for a second print without a secondary layout.
std::optional<double> EscolheLayout(const TEtiqueta &etiqueta, bool secundaria);

// A layout id as operators read it in messages: a plain number ("12", "12,5").
QString TextoId(double id);

} // namespace tavro::labels
