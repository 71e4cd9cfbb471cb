import QtQuick

// The round dot before a status word: the header's connection status and the call card's
// "Chamando agora". One size from the theme; the caller gives the colour (a tone's strong one)
// and places it.
Rectangle {
    width: Theme.statusDot.size
    height: Theme.statusDot.size
    radius: width / 2
    Accessible.ignored: true
}
