#include "shellresources.h"

#include <QtGlobal>

const char kMakerSite[] = "https://orvane.example.com";

// The resources are part of this static library: naming their initialisers here keeps them in
// every program that links it.
static void InitImages()
{
    Q_INIT_RESOURCE(orvane);
    Q_INIT_RESOURCE(orvane_shell_);
}

void InitShellResources()
{
    static const bool done = [] {
        InitImages();
        return true;
    }();
    Q_UNUSED(done)
}
