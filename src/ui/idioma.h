#pragma once

// The interface language of the process: 1 Portuguese (the program's own texts), 2 Spanish,
// 3 English. One translation is installed in the application at a time; installing it makes Qt
// send every window a LanguageChange, and the windows that translate their texts again on it
// change at once. The host's session names the language when it hands its session over
// (TDataModule_Library::SetIdiomaAtivo); the production screen may change it while it is open.
//
// Threads: UI thread only (translators belong to the application object).

#include <QString>
#include <QStringList>

namespace tavro::ui {

inline constexpr int kIdiomaPortugues = 1;
inline constexpr int kIdiomaEspanhol = 2;
inline constexpr int kIdiomaIngles = 3;
inline constexpr int kQuantidadeIdiomas = 3;

// Folder of the translation files built into the library.
inline const QString kPastaTraducoes = QStringLiteral(":/tavro/traducoes");

int IdiomaAtivo();
// Makes `idioma` the active language (any other number means Portuguese) and returns it. A
// translation file that cannot be loaded is logged and leaves the texts in Portuguese; the
// language still counts as chosen, as the host asked for it.
int DefineIdioma(int idioma, const QString &pasta = kPastaTraducoes);
// The language's name in that language ("Português", "Español", "English"), as a person looks
// for their own; the host's parameter list calls them by their English names (NomeInterno).
QString NomeIdioma(int idioma);
QString NomeInterno(int idioma);

} // namespace tavro::ui
