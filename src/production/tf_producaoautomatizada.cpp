#include "production/tf_producaoautomatizada.h"

namespace tavro {

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(tr("Produção Automatizada"));
    resize(800, 600);
}

} // namespace tavro
