/*
 * Loads a test's file in one read; the local QFile closes it.
 */
#include "testing/realio.h"

#include <QFile>

namespace zentrova::test {

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zentrova::test
