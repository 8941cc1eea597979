/*
 * Loads fontconfig's configuration ahead of its first use; FcInit's result is ignored.
 */
#include "platform/font_config_warmup.h"

#include <fontconfig/fontconfig.h>

void warmFontConfig()
{
    FcInit();
}
