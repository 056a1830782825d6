/*
 * Switches the whole process between its built-in Portuguese texts and one loaded translation. The
 * active number and the installed translator are kept side by side, and a switch takes the old
 * translator out before it tries the new one, so two are never installed together. The number is
 * stored before the file is loaded, so it can name a language whose texts failed to load.
 */
#include "ui/idioma.h"

#include "ui/log.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace tavro::ui {

namespace {

// The installed translation (none for Portuguese) and the active language. UI thread only.
std::unique_ptr<QTranslator> FTradutor;
int FIdioma = kIdiomaPortugues;

bool valido(int idioma)
{
    return idioma >= 1 && idioma <= kQuantidadeIdiomas;
}

} // namespace

int IdiomaAtivo()
{
    return FIdioma;
}

int DefineIdioma(int idioma, const QString &pasta)
{
    if (!valido(idioma))
        idioma = kIdiomaPortugues;
    FIdioma = idioma;
    if (FTradutor) {
        // Qt keeps only a pointer to an installed translator, so it is taken out before the object
        // is freed.
        QCoreApplication::removeTranslator(FTradutor.get());
        FTradutor.reset();
    }
    if (idioma == kIdiomaPortugues)
        return idioma;
    static const char *const kArquivos[] = {"", "tavro_producao_es", "tavro_producao_en"};
    auto tradutor = std::make_unique<QTranslator>();
    // Languages count from 1: language 3 reads entry 2, "tavro_producao_en". Entry 0 is never
    // read, since Portuguese has returned above.
    const QString arquivo = QString::fromLatin1(kArquivos[idioma - 1]);
    if (!tradutor->load(arquivo, pasta)) {
        qCWarning(lcUi, "language %d: translation %s not found; texts stay in Portuguese", idioma,
                  qUtf8Printable(arquivo));
        return idioma;
    }
    QCoreApplication::installTranslator(tradutor.get());
    FTradutor = std::move(tradutor);
    qCInfo(lcUi, "language %d (%s) active", idioma, qUtf8Printable(NomeInterno(idioma)));
    return idioma;
}

QString NomeIdioma(int idioma)
{
    switch (idioma) {
    case kIdiomaEspanhol:
        return QStringLiteral("Español");
    case kIdiomaIngles:
        return QStringLiteral("English");
    default:
        return QStringLiteral("Português");
    }
}

QString NomeInterno(int idioma)
{
    static const QStringList kNomes = {QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                                       QStringLiteral("English")};
    return kNomes.value(valido(idioma) ? idioma - 1 : 0);
}

} // namespace tavro::ui
