#pragma once

#include <QProcessEnvironment>

#include <functional>

namespace zentrova {

// The environment a helper process (the speech service) is started with: every locale
// variable that names a locale this machine cannot set is replaced by C.UTF-8 (or C where even
// that is missing). speech-dispatcher exits at once when it cannot set the locale, and a
// machine copied from another country's image often names one that was never generated; the
// panel speaks pt-BR whatever the user's locale, so nothing is lost.
QProcessEnvironment withUsableLocale(const QProcessEnvironment &environment,
                                     const std::function<bool(const QString &)> &localeExists);

// Whether the C library can set the named locale here.
bool localeExists(const QString &name);

} // namespace zentrova
