#include "localeenvironment.h"

#include <clocale>

#if defined(__unix__)
#include <locale.h>
#endif

namespace zentrova {

QProcessEnvironment withUsableLocale(const QProcessEnvironment &environment,
                                     const std::function<bool(const QString &)> &localeExists) {
    static const char *const kVariables[] = {
        "LC_ALL",       "LC_CTYPE",       "LC_NUMERIC",        "LC_TIME", "LC_COLLATE",
        "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",          "LC_NAME", "LC_ADDRESS",
        "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION", "LANG"};
    const QString fallback =
        localeExists(QStringLiteral("C.UTF-8")) ? QStringLiteral("C.UTF-8") : QStringLiteral("C");
    QProcessEnvironment usable = environment;
    for (const char *variable : kVariables) {
        const QString name = QString::fromLatin1(variable);
        const QString value = environment.value(name);
        if (!value.isEmpty() && !localeExists(value))
            usable.insert(name, fallback);
    }
    return usable;
}

bool localeExists(const QString &name) {
#if defined(__unix__)
    const locale_t locale = newlocale(LC_ALL_MASK, name.toLocal8Bit().constData(), locale_t(0));
    if (!locale)
        return false;
    freelocale(locale);
    return true;
#else
    Q_UNUSED(name);
    return true;
#endif
}

} // namespace zentrova
