/*
 * Defines the global logo settings, which start as an empty text logo.
 */
#include "core/project/LogoSettings.h"

LogoSettings g_logo;
