// Runs the QML interaction tests of the access screens against a fake token validation.
#include "host/scenegraphbackend.h"
#include "ui/bundledfonts.h"
#include "ui/shadowimageprovider.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    // Qt Quick Test calls this before it creates an engine, so text mode and fonts are settled
    // before the first text is laid out.
    void applicationAvailable() {
        zentrova::useGreyscaleTextAntialiasing();
        zentrova::loadBundledFonts();
    }
    // Runs before the engine loads a test file, whose imports need the resource path.
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        zentrova::registerShadowImageProvider(*engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_uiaccess_interaction, Setup)

#include "tst_accessinteraction.moc"
