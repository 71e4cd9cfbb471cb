# The Debian package of the panel:
#   cmake --preset release && cmake --build --preset release --target package
# writes build/release/zentrova-painel_<version>_<arch>.deb. Build it with the shipped settings:
# a package made from the demo preset would point the panel at a local simulator.
include(GNUInstallDirs)

# Kiosk start-up pieces, installed but not active: a panel PC chooses one of them on purpose,
# since every user logging in on a desktop with this package would otherwise get the panel.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/zentrova-painel.service"
              "${PROJECT_SOURCE_DIR}/packaging/zentrova-painel-eglfs.service"
        DESTINATION lib/systemd/user)
configure_file("${PROJECT_SOURCE_DIR}/packaging/zentrova-painel-autostart.desktop.in"
               "${PROJECT_BINARY_DIR}/packaging/zentrova-painel.desktop" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/zentrova-painel.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zentrova-painel/autostart)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentrova-painel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Zentrova")
set(CPACK_PACKAGE_CONTACT "Zentrova <suporte@zentrova.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Painel de chamada de senhas da Zentrova")
set(CPACK_PACKAGE_DESCRIPTION
    "Mostra numa tela da sala de espera a senha chamada agora e o guichê, as últimas \
chamadas, quantas senhas aguardam e o tempo médio de espera, e anuncia cada chamada com \
um sinal sonoro e uma frase falada em português do Brasil. Lê o serviço de filas da \
Zentrova por HTTPS e recebe as chamadas ao vivo por WebSocket seguro.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zentrova.com.br")

# The libraries the executable links come from dpkg-shlibdeps: Qt's, and libsystemd0, through
# which the user units learn that the panel is up and still alive. What Qt loads at run time
# is not linked and is listed here: the QML modules the screens import (the packaging test
# checks this list against the imports; QtQml's own module folder imports Models and
# WorkerScript), the window-system plugins (Wayland's among them: through XWayland the panel could
# not keep a Wayland desktop such as Raspberry Pi OS's awake). Speech goes through the speech
# service's client library, which is linked. The fonts are built in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(ZENTROVA_DEB_RUNTIME_DEPENDS
    qml6-module-qtqml
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-layouts
    qml6-module-qtquick-window
    qml6-module-qt5compat-graphicaleffects
    qt6-qpa-plugins
    qt6-wayland)
list(JOIN ZENTROVA_DEB_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Speech needs the speech-dispatcher service with a voice; sound needs a PulseAudio server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "speech-dispatcher, speech-dispatcher-espeak-ng, pipewire-pulse | pulseaudio")

include(CPack)
