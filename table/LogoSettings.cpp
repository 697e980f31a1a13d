/*
 * Holds the one logo configuration that document and form share.
 */
#include "table/LogoSettings.h"

LogoSettings g_logo;
