// Zentrova Painel. Everything the UI needs is compiled in; there are no arguments and no
// configuration file.
#include "host/panelprogram.h"

int main(int argc, char *argv[]) {
    return zentrova::runPanelProgram(argc, argv);
}
