/*
 * Constructs the controller as a Qt child of the provider, which deletes it.
 */
#include "providers/home_controller.h"

#include "providers/zarvo_provider.h"

HomeController::HomeController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}
